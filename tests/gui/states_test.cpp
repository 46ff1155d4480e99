// The desktop's save states and rewind as a person uses them, in a real
// window under Xvfb: F2 saves, the Lynx runs on, F3 brings the picture back;
// F4 held winds the machine back five seconds and the picture is the one of
// five seconds before; Save state... and Load state... with the chooser;
// a state file opened by its kind whatever its name. Runs under xvfb-run
// (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <FL/x.H>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "headless_runner.h"
#include "gui/panel.h"
#include "gui/panel_widgets.h"
#include "gui/states.h"
#include "keyboard/key_queue.h"
#include "core/z80/z80.h"
#include "loaders/open_file.h"
#include "machine/machine.h"
#include "memory/banks.h"
#include "state/rewind.h"
#include "state/state_file.h"
#include "video/renderer.h"
#include "video/screen_text.h"

namespace {

std::string message() { return txtoMessage->value(); }

bool same_picture(const screenshot &a, const screenshot &b) {
    return a.w == b.w && a.h == b.h && a.w > 0 && a.px == b.px;
}

// The machine's RAM and picture as they stand.
std::vector<uint8_t> ram() { return std::vector<uint8_t>(::memory.bank1, ::memory.bank1 + 65536); }
std::vector<uint8_t> picture() {
    return std::vector<uint8_t>(std::begin(::renderer.frame_pixels),
                                std::end(::renderer.frame_pixels));
}

// Run the loop until the rewind history has just taken a snapshot.
void run_to_a_snapshot() {
    do desktop_frame();
    while (rewind_frames_since_snapshot() != 0);
}

// Wait until SDL has the release of the key the test let go of (xdotool
// has sent it; the X server passes it on), at most three seconds.
bool key_release_arrived() {
    const auto until = clock_type::now() + std::chrono::seconds(3);
    for (;;) {
        SDL_PumpEvents();
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYUP, SDL_KEYUP) > 0) return true;
        if (clock_type::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

class States : public Desktop {};

// F2 in the Lynx window saves QUICK.state; the Lynx runs on and a line is
// typed; F3 brings back the picture, the RAM and the screen of the moment
// of F2.
TEST_F(States, QuickSaveRunOnQuickLoadBringsThePictureBack) {
    boot_and_freeze();
    const screenshot saved = grab_window();
    const std::vector<uint8_t> saved_ram = ram(), saved_picture = picture();
    const std::string saved_text = screen_dump();
    ASSERT_EQ(run_alongside(xdotool(typed({"F2"})), 100), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(work.path() / QUICK_STATE_FILE));
    EXPECT_EQ(message().rfind("Quick save (F2): the Lynx's state saved in ", 0), 0u) << message();
    EXPECT_NE(message().find((work.path() / QUICK_STATE_FILE).string()), std::string::npos);
    EXPECT_EQ(key_queue_length(), 0) << "F2 reached the Lynx";

    // Run on: a line typed changes the screen.
    start_emu();
    ASSERT_EQ(run_alongside(xdotool("type 'print 12345'") + " key Return", 500), 0);
    freeze();
    ASSERT_NE(screen_dump().find("12345"), std::string::npos) << screen_dump();
    ASSERT_FALSE(same_picture(grab_window(), saved));

    ASSERT_EQ(run_alongside(xdotool(typed({"F3"})), 100), 0);
    EXPECT_EQ(message().rfind("Quick load (F3): the Lynx goes on from the state in ", 0), 0u)
        << message();
    freeze();
    EXPECT_TRUE(same_picture(grab_window(), saved)) << "the picture did not come back";
    EXPECT_TRUE(picture() == saved_picture);
    EXPECT_TRUE(ram() == saved_ram);
    EXPECT_EQ(screen_dump(), saved_text);
    // From the panel too (its shortcut), after another change.
    start_emu();
    ASSERT_EQ(run_alongside(xdotool("type 'print 9'") + " key Return", 500), 0);
    freeze();
    ASSERT_NE(screen_dump(), saved_text);
    Fl::e_keysym = FL_F + 3;
    Fl::e_text = const_cast<char *>("");
    Fl::e_length = 0;
    EXPECT_TRUE(Fl::handle(FL_SHORTCUT, mainwind));
    freeze();
    EXPECT_EQ(screen_dump(), saved_text);
    EXPECT_TRUE(ram() == saved_ram);
}

// F3 with no quick save yet says so and changes nothing.
TEST_F(States, QuickLoadWithoutAQuickSaveSaysSo) {
    boot_and_freeze();
    const std::vector<uint8_t> before = ram();
    quick_load();
    EXPECT_EQ(message(), "Quick load (F3): no QUICK.state in the working folder yet; F2 saves one");
    EXPECT_TRUE(ram() == before);
}

// F4 held winds the machine back: after five seconds of machine time in
// which a line was typed, holding F4 until the history stands five seconds
// back shows the picture of then, exactly; let go, the message says how
// far back it went and the Lynx runs on from there.
TEST_F(States, RewindForFiveSecondsShowsThePictureOfFiveSecondsBefore) {
    run_frames_unpaced(300);
    rewind_clear();
    run_for_ms(500);
    run_to_a_snapshot();
    show_now();
    const screenshot then = grab_window();
    const std::vector<uint8_t> then_ram = ram(), then_picture = picture();
    const long then_held = rewind_frames_held();

    // Five seconds on (at 100 %: 250 frames), a line typed meanwhile.
    ASSERT_EQ(run_alongside(xdotool("type 'print 54321'") + " key Return", 0), 0);
    while (rewind_frames_held() < then_held + 250) desktop_frame();
    show_now();
    ASSERT_NE(screen_dump().find("54321"), std::string::npos) << screen_dump();
    ASSERT_FALSE(same_picture(grab_window(), then));
    const long back = rewind_frames_held() - then_held;
    ASSERT_LT(back, 300) << "more than six seconds ran";

    // F4 held: the loop winds back, a snapshot a frame, until it stands
    // where `then` was taken.
    ASSERT_EQ(std::system(xdotool("keydown F4").c_str()), 0);
    const auto start = clock_type::now(), until = start + std::chrono::seconds(20);
    int steps = 0;
    while (rewind_frames_held() > then_held && clock_type::now() < until) {
        const long held = rewind_frames_held();
        desktop_frame();
        if (rewind_frames_held() < held) ++steps;
    }
    const double took = std::chrono::duration<double>(clock_type::now() - start).count();
    ASSERT_EQ(rewind_frames_held(), then_held);
    // A step a frame's time (20 ms), not as fast as the host can.
    EXPECT_GE(took, 0.019 * (steps - 1)) << steps << " steps";
    EXPECT_TRUE(rewind_key_held());
    EXPECT_EQ(message(), "Rewinding: let go of F4 to run on from there");
    show_now();
    EXPECT_TRUE(same_picture(grab_window(), then)) << "not the picture of five seconds before";
    EXPECT_TRUE(picture() == then_picture);
    EXPECT_TRUE(ram() == then_ram);
    EXPECT_EQ(screen_dump().find("54321"), std::string::npos) << screen_dump();

    // Let go: it says how far back, and runs on from there.
    ASSERT_EQ(std::system(xdotool("keyup F4").c_str()), 0);
    ASSERT_TRUE(key_release_arrived());
    desktop_frame();
    EXPECT_FALSE(rewind_key_held());
    char expected[80];
    std::snprintf(expected, sizeof expected, "Rewound %.1f s: the Lynx runs on from there",
                  double(back) / 50.0);
    EXPECT_EQ(message(), expected);
    EXPECT_EQ(key_queue_length(), 0) << "F4 reached the Lynx";
    const uint64_t cycles = z80_get_total_cycles();
    run_for_ms(300);
    EXPECT_GT(z80_get_total_cycles(), cycles);
    EXPECT_GT(rewind_frames_held(), then_held);
}

// F4 held in the panel winds back as in the Lynx window; its release,
// which goes to the panel, ends it there too.
TEST_F(States, F4HeldInThePanelWindsBackUntilLetGo) {
    run_frames_unpaced(300);
    window_manager wm;
    run_for_ms(1000); // the window manager takes the windows over
    rewind_clear();
    run_for_ms(1500);
    const long held_before = rewind_frames_held();
    ASSERT_GT(held_before, 50);
    const Window panel = fl_xid(mainwind);
    ASSERT_EQ(std::system(xdotool("keydown F4", panel).c_str()), 0);
    const auto until = clock_type::now() + std::chrono::seconds(10);
    while (rewind_frames_held() > held_before - 25 && clock_type::now() < until) desktop_frame();
    EXPECT_TRUE(rewind_key_held());
    EXPECT_LE(rewind_frames_held(), held_before - 25) << "it did not wind back";
    ASSERT_EQ(std::system(xdotool("keyup F4", panel).c_str()), 0);
    const auto until_up = clock_type::now() + std::chrono::seconds(5);
    while (rewind_key_held() && clock_type::now() < until_up) desktop_frame();
    EXPECT_FALSE(rewind_key_held()) << "letting go did not end it";
    EXPECT_EQ(message().rfind("Rewound ", 0), 0u) << message();
    EXPECT_EQ(key_queue_length(), 0) << "F4 reached the Lynx";
}

// More's Save state... and Load state... through the chooser; a state file
// of any name opened by its kind (the command line's and a drop's way).
TEST_F(States, SaveAndLoadStateWithTheChooserAndByKind) {
    boot_and_freeze();
    const std::vector<uint8_t> saved_ram = ram();
    const std::string saved_text = screen_dump();
    static std::string chosen;
    auto *const old_chooser = file_chooser;
    file_chooser = [](const char *, const char *, bool, int) { return chosen; };
    chosen = (work.path() / "at the prompt.state").string();
    cb_butSaveState(butSaveState, nullptr);
    EXPECT_EQ(message(), "Save state: the Lynx's state saved in " + chosen);
    ASSERT_TRUE(std::filesystem::is_regular_file(chosen));

    start_emu();
    ASSERT_EQ(run_alongside(xdotool("type 'print 777'") + " key Return", 500), 0);
    freeze();
    ASSERT_NE(screen_dump(), saved_text);
    cb_butLoadState(butLoadState, nullptr);
    EXPECT_EQ(message(), "Load state: the Lynx goes on from the state in " + chosen);
    freeze();
    EXPECT_EQ(screen_dump(), saved_text);
    EXPECT_TRUE(ram() == saved_ram);
    // Cancelled: nothing happens.
    chosen.clear();
    cb_butLoadState(butLoadState, nullptr);
    EXPECT_EQ(screen_dump(), saved_text);
    file_chooser = old_chooser;

    // By its kind: the same bytes named as a tape, dropped.
    const std::string odd = (work.path() / "game.TAP").string();
    std::filesystem::copy_file(work.path() / "at the prompt.state", odd);
    EXPECT_EQ(recognise_lynx_file(odd.c_str()), LYNX_FILE_STATE);
    start_emu();
    ASSERT_EQ(run_alongside(xdotool("type 'print 888'") + " key Return", 500), 0);
    freeze();
    ASSERT_NE(screen_dump(), saved_text);
    desktop_drop(odd);
    desktop_frame();
    EXPECT_EQ(message(), "State: the Lynx goes on from " + odd);
    freeze();
    EXPECT_EQ(screen_dump(), saved_text);
    EXPECT_TRUE(ram() == saved_ram);
    EXPECT_EQ(rewind_snapshots(), 0) << "the history starts afresh after a state";
}

// build/rudurar with a state file named on its command line, whatever its
// name: opened by its kind, the message says so.
TEST_F(Program, AStateNamedOnTheCommandLineIsOpenedByItsKind) {
    copy_48k_roms();
    const std::string state = (work.path() / "prompt.bin").string();
    const run_result made = run({"--frames", "300", "--save-state", state});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(std::filesystem::is_regular_file(state)) << made.err;
    start("disk", {state});
    win = find_window("RuduRAR");
    ASSERT_NE(win, 0u) << error_output();
    const auto until = clock_type::now() + std::chrono::seconds(10);
    while (error_output().find("State: the Lynx goes on from " + state) == std::string::npos &&
           clock_type::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(error_output().find("State: the Lynx goes on from " + state), std::string::npos)
        << error_output();
}

} // namespace
