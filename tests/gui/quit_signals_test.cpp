// SIGTERM, SIGINT and SIGHUP end build/rudurar in order in every state: the
// machine running, stopped, an alert waiting for an answer, a file dialog
// open. The program ends with status 0 and its settings file is whole.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "desktop_fixture.h"
#include "work_dir.h"

namespace {

enum program_state { RUNNING, STOPPED, ALERT_OPEN, FILE_DIALOG_OPEN };

struct signal_case {
    int sig;
    const char *sig_name;
};

class QuitSignals
    : public Program,
      public ::testing::WithParamInterface<std::tuple<signal_case, program_state>> {};

// The settings file as the program writes it: the header, every line, the
// last key, a line end at the end.
void expect_whole_settings(const std::string &cfg) {
    EXPECT_EQ(cfg.rfind(std::string(67, '=') + "\nRUDURAR configuration file\n", 0), 0u) << cfg;
    EXPECT_NE(cfg.find("\nkey_mode= "), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\npicture_folder="), std::string::npos) << cfg;
    EXPECT_EQ(cfg.back(), '\n');
}

TEST_P(QuitSignals, EndTheProgramInOrder) {
    REQUIRE_48K_ROMS();
    const auto [sig, state] = GetParam();
    if (state == ALERT_OPEN) {
        // A setting out of range in the saved file: an alert at start-up.
        const std::string cfg = "emu_speed= 99\n";
        write_file("VELTCONF.CFG", std::vector<uint8_t>(cfg.begin(), cfg.end()));
    }
    copy_48k_roms();
    start("dummy");
    const Window panel = find_window("RUDURAR Control Panel");
    ASSERT_NE(panel, 0u) << error_output();
    switch (state) {
    case RUNNING: std::this_thread::sleep_for(std::chrono::milliseconds(500)); break;
    case STOPPED:
        ASSERT_EQ(std::system(click_at(panel, stop_button).c_str()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        break;
    case ALERT_OPEN: ASSERT_NE(find_window("Alert"), 0u) << error_output(); break;
    case FILE_DIALOG_OPEN:
        ASSERT_EQ(std::system(click_at(panel, tape_load_button).c_str()), 0);
        ASSERT_NE(find_window("Load TAP"), 0u) << error_output();
        break;
    }
    const auto sent = clock_type::now();
    ASSERT_EQ(kill(pid, sig.sig), 0);
    EXPECT_EQ(wait_exit(5), 0) << sig.sig_name << "\n" << error_output();
    // Within a second, with room for a busy machine.
    EXPECT_LT(clock_type::now() - sent, std::chrono::seconds(3));
    const std::vector<uint8_t> cfg = read_file("VELTCONF.CFG");
    expect_whole_settings(std::string(cfg.begin(), cfg.end()));
}

const signal_case signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

std::string case_name(const ::testing::TestParamInfo<QuitSignals::ParamType> &info) {
    static const char *const states[] = {"Running", "Stopped", "AlertOpen", "FileDialogOpen"};
    return std::string(std::get<0>(info.param).sig_name) + "_" + states[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryState, QuitSignals,
                         ::testing::Combine(::testing::ValuesIn(signals),
                                            ::testing::Values(RUNNING, STOPPED, ALERT_OPEN,
                                                              FILE_DIALOG_OPEN)),
                         case_name);

} // namespace
