// The file dialogs of build/rudurar used from the keyboard: a typed name
// and Return saves in a Save dialog and loads in a Load dialog; each opens
// in the folder of the last file of its kind, also at the next start. And
// an alert stands in front of the Lynx window.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "desktop_fixture.h"
#include "work_dir.h"

namespace fs = std::filesystem;

namespace {

class FileDialogs : public Program {
protected:
    void start_program() {
        ASSERT_NO_FATAL_FAILURE(start_with_roms("dummy"));
        panel = find_window("RUDURAR Control Panel");
        ASSERT_NE(panel, 0u) << error_output();
    }
    // Click a button of the panel, then type `name` and Return into the
    // dialog titled `title` that it opens.
    void answer(spot button, const char *title, const std::string &name) {
        ASSERT_EQ(std::system(click_at(panel, button).c_str()), 0);
        const Window dialog = find_window(title);
        ASSERT_NE(dialog, 0u) << title << "\n" << error_output();
        ASSERT_EQ(std::system(("xdotool windowfocus --sync " + std::to_string(dialog) +
                               " type --delay 20 '" + name + "' && xdotool key Return")
                                  .c_str()),
                  0);
        // The dialog closes once it has its answer.
        const auto until = clock_type::now() + std::chrono::seconds(5);
        while (window_shown(title) && clock_type::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_FALSE(window_shown(title)) << "the dialog did not take '" << name << "'";
    }
    void quit() {
        kill(pid, SIGTERM);
        EXPECT_EQ(wait_exit(10), 0) << error_output();
    }
    std::string settings() {
        const std::vector<uint8_t> cfg = read_file("VELTCONF.CFG");
        return std::string(cfg.begin(), cfg.end());
    }
    Window panel = 0;
};

TEST_F(FileDialogs, ATypedNameAndReturnSavesAndLoads) {
    REQUIRE_48K_ROMS();
    ASSERT_NO_FATAL_FAILURE(start_program());
    fs::create_directory("disks");
    // Save: the disk in drive A as an LDF file, named by typing.
    // The dialog opens in the working folder; a name typed is a name there.
    ASSERT_NO_FATAL_FAILURE(answer(disk_save_button, "Save RAW", "disks/mine.LDF"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(fs::exists("disks/mine.LDF")) << error_output();
    EXPECT_EQ(fs::file_size("disks/mine.LDF"), 204800u);
    EXPECT_NE(settings().find("disk_folder= " + (work.path() / "disks").string() + "\n"),
              std::string::npos)
        << settings();
    // Load: the dialog opens in that folder now, so the bare name is enough.
    ASSERT_NO_FATAL_FAILURE(answer(disk_load_button, "Load RAW", "mine.LDF"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(window_shown("Alert")) << error_output();
    EXPECT_EQ(error_output().find(":("), std::string::npos) << error_output();
    quit();

    // The next start remembers the folder.
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_NO_FATAL_FAILURE(answer(disk_load_button, "Load RAW", "mine.LDF"));
    EXPECT_EQ(error_output().find(":("), std::string::npos) << error_output();
    quit();
}

// The tape's Save in TAP mode (the type a first start has) writes the
// BASIC program under the name typed into its dialog, as a record of that
// name, says where, and leaves the Lynx alone.
TEST_F(FileDialogs, TapeSaveInTapModeUsesTheNameTyped) {
    REQUIRE_48K_ROMS();
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_NO_FATAL_FAILURE(answer(tape_save_button, "Save TAP", "SQUARES.TAP"));
    const auto until = clock_type::now() + std::chrono::seconds(5);
    while (!fs::exists("SQUARES.TAP") && clock_type::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists("SQUARES.TAP")) << error_output();
    const std::vector<uint8_t> saved = read_file("SQUARES.TAP");
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + std::min<size_t>(saved.size(), 10)),
              "\"SQUARES\"B") << error_output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(error_output().find("saved in " + (work.path() / "SQUARES.TAP").string()),
              std::string::npos)
        << error_output();
    EXPECT_EQ(error_output().find(":("), std::string::npos) << error_output();
    EXPECT_FALSE(window_shown("Alert"));
    quit();
}

// An alert at start-up stands in front of the Lynx window and the panel,
// whichever window comes up last.
TEST_F(FileDialogs, AnAlertStandsInFrontOfEveryWindow) {
    REQUIRE_48K_ROMS();
    window_manager wm;
    wm.wait_until_managing();
    const std::string cfg = "emu_speed= 99\n";
    write_file("VELTCONF.CFG", std::vector<uint8_t>(cfg.begin(), cfg.end()));
    copy_48k_roms();
    start("dummy");
    const Window alert = find_window("Alert");
    ASSERT_NE(alert, 0u) << error_output();
    panel = find_window("RUDURAR Control Panel");
    ASSERT_NE(panel, 0u);
    // The Lynx window gets its caption once the start-up is over: during
    // the alert it still has the one it was made with.
    win = find_window("SDL+Win32");
    ASSERT_NE(win, 0u);
    const auto until = clock_type::now() + std::chrono::seconds(3);
    while (!(stacked_above(alert, win) && stacked_above(alert, panel)) && clock_type::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(stacked_above(alert, win)) << "the alert is behind the Lynx window";
    EXPECT_TRUE(stacked_above(alert, panel)) << "the alert is behind the panel";
    EXPECT_NE(error_output().find(":( Speed 99 is out of range (0 to 9)"), std::string::npos);
    quit();
}

} // namespace
