// The control panel operated as a person operates it: mouse clicks sent
// with xdotool at the places where the panel's layout puts its controls.
// PanelClicks runs the desktop program in the test process, so that what a
// click did to the machine can be read back; PanelProgram starts
// build/rudurar itself (a fresh start, a restart, Exit).
#include <gtest/gtest.h>

#include <FL/x.H>

#include <cstdio>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "desktop_fixture.h"
#include "gui/debug_views.h"
#include "gui/panel.h"
#include "gui/panel_widgets.h"
#include "machine/machine.h"
#include "machine/typing.h"
#include "memory/banks.h"
#include "settings/recent_files.h"
#include "settings/views.h"
#include "sound/sound.h"
#include "sound/sound_ring.h"
#include "tap_records.h"
#include "tape/tap.h"
#include "tape/tape_monitor.h"
#include "tape/tape_signal.h"
#include "work_dir.h"

namespace {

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
    ASSERT_EQ(machine_run.run_emu, 0);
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
    EXPECT_EQ(machine_run.ss_emu, 0);
    EXPECT_NE(z80_get_reg(Z80_REG_PC), pc);
    const int fetches = ((z80_get_reg(Z80_REG_IR) & 0x7F) - r) & 0x7F;
    EXPECT_GE(fetches, 1);
    EXPECT_LE(fetches, 2);
    const uint16_t stepped = z80_get_reg(Z80_REG_PC);
    run_for_ms(300);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), stepped) << "more than one step ran";

    click(start_button);
    EXPECT_EQ(machine_run.run_emu, 1);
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
    EXPECT_EQ(machine_run.run_emu, 1);
}

TEST_F(PanelClicks, SpeedChoiceAt200PercentDoublesThePace) {
    // The choice opens its menu on "100%"; the next item down is "200%".
    click(speed_choice, " sleep 0.5 key Down sleep 0.2 key Return");
    ASSERT_EQ(speed.emu_speed, 3);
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

// The status window's texts while the machine runs and while it stands.
TEST_F(PanelClicks, StatusRegistersChangeWhileRunningAndStandWhileStopped) {
    click(status_check);
    ASSERT_TRUE(run_until([] { return window_shown("VELT Status"); }));
    run_for_ms(100);
    const std::string running = txtoStatusregs->value();
    EXPECT_EQ(running.substr(0, 3), "PC:") << running;
    run_for_ms(200);
    EXPECT_NE(txtoStatusregs->value(), running) << "the registers stood still";

    click(stop_button);
    ASSERT_EQ(machine_run.run_emu, 0);
    // A stopped CPU still takes the frame interrupts: keep them out.
    z80_set_reg(Z80_REG_IFF1, 0);
    z80_set_reg(Z80_REG_IFF2, 0);
    run_for_ms(100);
    const std::string stopped = txtoStatusregs->value(), stack = txtoStatusStack->value();
    run_for_ms(300);
    EXPECT_EQ(txtoStatusregs->value(), stopped);
    EXPECT_EQ(txtoStatusStack->value(), stack);
}

// The listing's line marked "->" and the line after it.
struct marked_lines {
    std::string marked, next;
};
marked_lines marked_in(const std::string &listing) {
    marked_lines m;
    const size_t at = listing.find("->");
    if (at == std::string::npos) return m;
    const size_t end = listing.find('\n', at);
    m.marked = listing.substr(at, end - at);
    const size_t next_end = listing.find('\n', end + 1);
    if (end != std::string::npos) m.next = listing.substr(end + 1, next_end - end - 1);
    return m;
}

TEST_F(PanelClicks, SingleStepMovesTheMarkToTheNextInstructionOfTheListing) {
    click(status_check);
    ASSERT_TRUE(run_until([] { return window_shown("VELT Status"); }));
    // Beside the panel on this screen there is room only for the window
    // without its listing: ">" widens it.
    if (!show_disas) {
        ASSERT_EQ(run_alongside(click_at(fl_xid(statuswind), {447, 77})), 0);
        ASSERT_EQ(show_disas, 1);
    }
    click(stop_button);
    ASSERT_EQ(machine_run.run_emu, 0);
    z80_set_reg(Z80_REG_IFF1, 0);
    z80_set_reg(Z80_REG_IFF2, 0);
    // The ROM's start: di; ld a,$20; out ($80),a - straight on, no jump.
    z80_set_reg(Z80_REG_PC, 0x0000);
    run_for_ms(100);
    marked_lines before = marked_in(txtoDisas->value());
    ASSERT_EQ(before.marked, "->   0\tdi") << txtoDisas->value();
    for (uint16_t pc : {0x0001, 0x0003}) {
        ASSERT_FALSE(before.next.empty());
        click(step_button);
        run_for_ms(100);
        EXPECT_EQ(z80_get_reg(Z80_REG_PC), pc);
        const marked_lines after = marked_in(txtoDisas->value());
        EXPECT_EQ(after.marked, "->" + before.next) << txtoDisas->value();
        before = after;
    }
    EXPECT_EQ(before.marked, "->   3\tout    ($80),a");
}

// The memory map window as the X server shows it: a grey pixel per byte of
// the bank, right of the column of buttons and markers, nothing over it.
TEST_F(PanelClicks, MemoryMapPixelsAreTheBanksBytes) {
    for (unsigned a = 0; a < 65536; ++a) memory.bank4[a] = uint8_t(a * 37 + (a >> 7));
    set_memmap_bankno(4);
    set_show_memmap(1);
    ASSERT_TRUE(run_until([] { return window_shown("Bank 4"); }));
    auto compare = [&] {
        show_now();
        const screenshot shot = grab_window(fl_xid(window2));
        if (shot.w != MEMMAP_PICTURE_X + 128 || shot.h != 512)
            return std::string("window grabbed as ") + std::to_string(shot.w) + " x " +
                   std::to_string(shot.h);
        int wrong = 0;
        std::string first;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 128; ++x) {
                const uint32_t g = memory.bank4[y * 128 + x];
                if (shot.at(MEMMAP_PICTURE_X + x, y) != (g << 16 | g << 8 | g)) {
                    if (!wrong++)
                        first = "first at " + std::to_string(x) + "," + std::to_string(y);
                }
            }
        return wrong ? std::to_string(wrong) + " pixels differ, " + first : std::string();
    };
    run_for_ms(200);
    EXPECT_EQ(compare(), "");
    // The picture follows the memory from frame to frame.
    for (unsigned a = 0; a < 65536; ++a) memory.bank4[a] = uint8_t(255 - a % 251);
    run_for_ms(200);
    EXPECT_EQ(compare(), "");
    set_show_memmap(0);
    set_memmap_bankno(0);
}

// "Monitor" opens the tape monitor, whose pixels as the X server shows them
// are the trace of the samples before the tape position, followed while
// the window is open.
TEST_F(PanelClicks, MonitorButtonOpensTheTapeMonitorShowingTheTrace) {
    // The signal's buffer comes with the RAW tape type. The choice opens its
    // menu on "TAP"; RAW is three items down.
    click(tape_choice, " sleep 0.5 key Down sleep 0.2 key Down sleep 0.2 key Down sleep 0.2"
                       " key Return");
    ASSERT_EQ(tap.tape_mode, uint32_t(TAPE_RAW));
    EXPECT_STREQ(chcTtype->text(), "RAW Files");
    ASSERT_NE(tape_deck.raw_tape, nullptr);
    for (uint32_t k = 0; k < 20000; ++k)
        tape_deck.raw_tape[k] = uint8_t(k % 97 * 5 / 2 + (k / 97 % 3) * 6);
    tape_deck.raw_position = 5000;
    ASSERT_FALSE(window_shown("Tape Monitor"));
    click(monitor_button);
    ASSERT_TRUE(run_until([] { return window_shown("Tape Monitor"); }));
    auto compare = [] {
        std::vector<uint8_t> want(size_t(MONITOR_WIDTH) * MONITOR_HEIGHT);
        build_monitor_pic(want.data(), tape_deck.raw_tape, tape_deck.raw_buflen,
                          tape_deck.raw_position, tape_threshold_now());
        show_now();
        const screenshot shot = grab_window(fl_xid(window3));
        if (shot.w != MONITOR_WIDTH || shot.h != MONITOR_HEIGHT)
            return std::string("window grabbed as ") + std::to_string(shot.w) + " x " +
                   std::to_string(shot.h);
        int wrong = 0, lit = 0;
        std::string first;
        for (int y = 0; y < MONITOR_HEIGHT; ++y)
            for (int x = 0; x < MONITOR_WIDTH; ++x) {
                const uint32_t g = want[size_t(y) * MONITOR_WIDTH + x];
                lit += g != 0;
                if (shot.at(x, y) != (g << 16 | g << 8 | g) && !wrong++)
                    first = "first at " + std::to_string(x) + "," + std::to_string(y);
            }
        if (lit < MONITOR_WIDTH * 2) return std::string("too little trace to tell");
        return wrong ? std::to_string(wrong) + " pixels differ, " + first : std::string();
    };
    // The automatic threshold, the start value, nothing played yet: the
    // middle level.
    run_for_ms(200);
    EXPECT_EQ(compare(), "");
    // Another place on the tape and another threshold: the picture follows.
    tape_deck.raw_position = 12345;
    set_raw_thresh(0x98);
    run_for_ms(200);
    EXPECT_EQ(compare(), "");
    window3->hide();
    set_raw_thresh(0x70);
    set_tape_auto_threshold(1);
    tape_deck.raw_position = 0;
    set_t_mode(TAPE_TAP);
}

TEST_F(PanelClicks, ExitEndsTheLoop) {
    click(exit_button);
    EXPECT_EQ(finish_emu, 1);
}

// The arrow beside the tape Load button, its menu's first item taken with
// the keyboard: the tape opened last is loaded again, in its type.
constexpr spot recent_tapes_arrow = {255, 197};
// The volume fader's lower end (197,285 to 217,340).
constexpr spot volume_bottom = {207, 337};

TEST_F(PanelClicks, RecentTapeChosenFromTheArrowsMenuIsLoadedAgain) {
    clear_recent_files();
    write_file("AGAIN.TAP", record("AGAIN", 'M', 0x7000, {0xC9}, 0));
    add_recent_file(RECENT_TAPE, TAPE_TAP, "AGAIN.TAP");
    chcTtype->value(TAPE_RAW);
    cb_chcTtype(chcTtype, nullptr);
    click(recent_tapes_arrow, " sleep 0.5 key Down sleep 0.2 key Return");
    EXPECT_EQ(tap.tape_mode, uint32_t(TAPE_TAP));
    EXPECT_NE(std::string(txtoTapeInfo->value()).find("Loaded AGAIN.TAP"), std::string::npos)
        << txtoTapeInfo->value();
    EXPECT_EQ(std::string(txtoMessage->value()).rfind("TAP: machine code \"AGAIN\"", 0), 0u)
        << txtoMessage->value();
    clear_recent_files();
}

TEST_F(PanelClicks, VolumeFaderClickedAtItsFootTurnsTheSoundDown) {
    ASSERT_EQ(sound_volume.load(), SOUND_VOLUME_MAX);
    click(volume_bottom);
    EXPECT_LT(sound_volume.load(), 15);
    // Saved at once.
    char line[40];
    std::snprintf(line, sizeof line, "\nsound_volume= %6d\n", sound_volume.load());
    const std::vector<uint8_t> cfg = read_file("VELTCONF.CFG");
    EXPECT_NE(std::string(cfg.begin(), cfg.end()).find(line), std::string::npos) << line;
    set_sound_volume(SOUND_VOLUME_MAX);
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
    EXPECT_EQ(p, (window_place{550, 30, 337, PANEL_HEIGHT}));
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
