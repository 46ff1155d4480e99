// The control panel operated as a person operates it: mouse clicks sent
// with xdotool at the places where the panel's layout puts its controls.
// PanelClicks runs the desktop program in the test process, so that what a
// click did to the machine can be read back; PanelProgram starts
// build/rudurar itself (a fresh start, a restart, Exit).
#include <gtest/gtest.h>

#include <FL/x.H>

#include <string>
#include <vector>

#include "core/machine.h"
#include "core/typing.h"
#include "core/views.h"
#include "core/z80.h"
#include "desktop_fixture.h"
#include "gui/panel.h"
#include "gui/panel_widgets.h"
#include "sound/sound.h"
#include "work_dir.h"

namespace {

// The centre of each control of the main window, from its layout (x + w/2,
// y + h/2 of its place in the window).
struct spot {
    int x, y;
};
constexpr spot LIST_button = {305, 12};
constexpr spot status_check = {15, 97};   // the box of "Status Display"
constexpr spot speed_choice = {107, 212};
constexpr spot sound_check = {140, 297};  // the box of "Sound"
constexpr spot RUN_button = {272, 310};
constexpr spot reset_button = {32, 347};
constexpr spot stop_button = {97, 332};
constexpr spot step_button = {97, 362};
constexpr spot start_button = {162, 347};
constexpr spot exit_button = {270, 375};

// xdotool's words for a click at `s` in window `win` (then `more`).
std::string click_at(Window win, spot s, const std::string &more = "") {
    return "xdotool mousemove --sync --window " + std::to_string(win) + " " + std::to_string(s.x) +
           " " + std::to_string(s.y) + " click 1" + more;
}

std::vector<std::string> alerts;

class PanelClicks : public Desktop {
protected:
    void SetUp() override {
        // An alert box here would stop the test process: record them.
        alerts.clear();
        gui_alert = [](const char *text) { alerts.emplace_back(text); };
        Desktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        panel = fl_xid(mainwind);
        ASSERT_NE(panel, 0u);
        run_frames_unpaced(300); // to the BASIC prompt
    }
    void TearDown() override {
        Desktop::TearDown();
        EXPECT_EQ(alerts, std::vector<std::string>{});
    }

    // A click on the panel while the machine runs in real time.
    void click(spot s, const std::string &more = "") {
        ASSERT_EQ(run_alongside(click_at(panel, s, more)), 0);
    }

    // Whether the screen shows a line that is exactly `line`.
    static bool screen_has(const std::string &line) {
        for (const std::string &l : screen_text())
            if (l == line) return true;
        return false;
    }

    Window panel = 0;
};

// The settings applied at start-up (speed, machine, display, sound...)
// leave one machine initialisation, not one per setter.
TEST_F(PanelClicks, StartUpInitialisesTheMachineOnce) {
    EXPECT_EQ(machine_inits - inits_before_start, 1u);
}

TEST_F(PanelClicks, StopHoldsTheMachineStepRunsOneInstructionStartRunsIt) {
    click(stop_button);
    ASSERT_EQ(run_emu, 0);
    // Frame interrupts would move a stopped CPU on (it takes them): keep
    // them out to see the steps alone.
    z80_set_reg(Z80_REG_IFF1, 0);
    z80_set_reg(Z80_REG_IFF2, 0);
    const uint16_t pc = z80_get_reg(Z80_REG_PC);
    const uint8_t r = z80_get_reg(Z80_REG_IR) & 0x7F;
    run_for_ms(300);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), pc) << "a stopped machine ran";
    EXPECT_EQ(z80_get_reg(Z80_REG_IR) & 0x7F, r);

    // One instruction: R counts one opcode fetch (two with a prefix).
    click(step_button);
    EXPECT_EQ(ss_emu, 0);
    EXPECT_NE(z80_get_reg(Z80_REG_PC), pc);
    const int fetches = ((z80_get_reg(Z80_REG_IR) & 0x7F) - r) & 0x7F;
    EXPECT_GE(fetches, 1);
    EXPECT_LE(fetches, 2);
    const uint16_t stepped = z80_get_reg(Z80_REG_PC);
    run_for_ms(300);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), stepped) << "more than one step ran";

    click(start_button);
    EXPECT_EQ(run_emu, 1);
    const uint8_t r_started = z80_get_reg(Z80_REG_IR) & 0x7F;
    run_for_ms(100);
    EXPECT_NE(z80_get_reg(Z80_REG_IR) & 0x7F, r_started) << "the machine does not run";
}

TEST_F(PanelClicks, ResetInitialisesTheMachineAgain) {
    char bad;
    ASSERT_EQ(type_text("PRINT 12345\r", &bad), 1);
    run_frames_unpaced(20);
    ASSERT_TRUE(screen_has(" 12345"));
    const unsigned inits = machine_inits;
    click(reset_button);
    EXPECT_EQ(machine_inits, inits + 1);
    run_frames_unpaced(300);
    EXPECT_FALSE(screen_has(" 12345")) << screen_dump();
    EXPECT_EQ(run_emu, 1);
}

TEST_F(PanelClicks, SpeedChoiceAt200PercentDoublesThePace) {
    // The choice opens its menu on "100%"; the next item down is "200%".
    click(speed_choice, " sleep 0.5 key Down sleep 0.2 key Return");
    ASSERT_EQ(emu_speed, 3);
    EXPECT_STREQ(chcSpeed->text(), "200%");
    EXPECT_NEAR(measured_pace(), 2.0, 0.06);
    // The choice is saved at once.
    const std::vector<uint8_t> cfg = read_file("VELTCONF.CFG");
    EXPECT_NE(std::string(cfg.begin(), cfg.end()).find("emu_speed=      3"), std::string::npos);
}

TEST_F(PanelClicks, SoundCheckSwitchesTheSpeakerAndIsSaved) {
    ASSERT_EQ(SoundEnable, 0); // a first start is silent
    click(sound_check);
    EXPECT_EQ(SoundEnable, 1);
    std::vector<uint8_t> cfg = read_file("VELTCONF.CFG");
    EXPECT_NE(std::string(cfg.begin(), cfg.end()).find("SoundEnable=      1"), std::string::npos);
    click(sound_check);
    EXPECT_EQ(SoundEnable, 0);
}

TEST_F(PanelClicks, RunAndListTypeIntoTheMachine) {
    char bad;
    ASSERT_EQ(type_text("10 PRINT 6*7\r", &bad), 1);
    click(RUN_button);
    run_frames_unpaced(50);
    EXPECT_TRUE(screen_has(" 42")) << screen_dump();
    click(LIST_button);
    run_frames_unpaced(50);
    EXPECT_TRUE(screen_has(" 10 PRINT 6*7")) << screen_dump();
}

TEST_F(PanelClicks, StatusDisplayCheckOpensTheStatusWindowAndIsSaved) {
    ASSERT_FALSE(statuswind->shown());
    click(status_check);
    EXPECT_EQ(show_status, 1);
    EXPECT_TRUE(chkStatus->value());
    ASSERT_TRUE(run_until([] { return window_shown("VELT Status"); }));
    std::vector<uint8_t> cfg = read_file("VELTCONF.CFG");
    EXPECT_NE(std::string(cfg.begin(), cfg.end()).find("show_status=      1"), std::string::npos);
    click(status_check);
    EXPECT_EQ(show_status, 0);
    EXPECT_TRUE(run_until([] { return !window_shown("VELT Status"); }));
}

TEST_F(PanelClicks, ExitEndsTheLoop) {
    click(exit_button);
    EXPECT_EQ(finish_emu, 1);
}

// build/rudurar with the panel, as a user starts it.
class PanelProgram : public Program {
protected:
    // Start it with the 48K ROM files beside it; find both of its windows.
    // (SDL's silent audio driver says nothing on standard error.)
    void start_program() {
        ASSERT_NO_FATAL_FAILURE(start_with_roms("dummy"));
        panel = find_window("RUDURAR Control Panel");
        ASSERT_NE(panel, 0u) << error_output();
    }
    void click(spot s) { ASSERT_EQ(std::system(click_at(panel, s).c_str()), 0); }
    std::string settings() {
        const std::vector<uint8_t> cfg = read_file("VELTCONF.CFG");
        return std::string(cfg.begin(), cfg.end());
    }
    Window panel = 0;
};

TEST_F(PanelProgram, AFirstStartShowsTheLynxAndThePanelWithoutAnAlert) {
    REQUIRE_48K_ROMS();
    ASSERT_NO_FATAL_FAILURE(start_program());
    const window_place p = place_of(panel);
    EXPECT_EQ(p, (window_place{550, 30, 337, 656}));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_FALSE(window_shown("RUDURAR")) << "an alert at start-up: " << error_output();
    EXPECT_EQ(error_output(), "");
    // Both settings files written, with the first-run values.
    EXPECT_NE(settings().find("emu_speed=      2"), std::string::npos) << settings();
    EXPECT_EQ(read_file("VELTROM.CFG").empty(), false);
    click(exit_button);
    EXPECT_EQ(wait_exit(10), 0) << error_output();
}

TEST_F(PanelProgram, TheStatusWindowChosenComesBackAfterARestart) {
    REQUIRE_48K_ROMS();
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_FALSE(window_shown("VELT Status"));
    click(status_check);
    ASSERT_NE(find_window("VELT Status"), 0u) << error_output();
    click(exit_button);
    ASSERT_EQ(wait_exit(10), 0) << error_output();
    EXPECT_NE(settings().find("show_status=      1"), std::string::npos) << settings();

    ASSERT_NO_FATAL_FAILURE(start_program());
    EXPECT_NE(find_window("VELT Status"), 0u) << "not restored\n" << error_output();
    click(exit_button);
    EXPECT_EQ(wait_exit(10), 0) << error_output();
}

} // namespace
