// The display modes: the picture's place in the machine's proportions, a
// window fitted to the screen's work area, what each mode asks of the
// window, the size and place the user gives it, full screen and back, and a
// host that cannot give a mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/keyboard.h"
#include "test_host.h"
#include "video/display.h"
#include "video/renderer.h"

namespace {

using vmode = test_host::video_mode;
using modes = std::vector<vmode>;
using moves = std::vector<test_host::window_move>;

TEST(PictureSize, ScaledPictureKeepsItsShapeAndIsCentred) {
    const struct {
        int out_w, out_h;
        display_rect place;
    } cases[] = {
        {512, 512, {0, 0, 512, 512}},         // 1:1
        {1024, 1024, {0, 0, 1024, 1024}},     // a whole multiple fills it
        {800, 600, {100, 0, 600, 600}},       // wider: bars at the sides
        {600, 800, {0, 100, 600, 600}},       // taller: bars above and below
        {1280, 1100, {90, 0, 1100, 1100}},    // a full screen
        {300, 200, {50, 0, 200, 200}},        // smaller than the picture
        {801, 600, {100, 0, 600, 600}},       // an odd bar: the extra pixel right
        {1, 1, {0, 0, 1, 1}},
        {0, 600, {0, 0, 0, 0}},               // nothing to draw on
    };
    for (const auto &c : cases)
        EXPECT_EQ(picture_place(c.out_w, c.out_h, true), c.place) << c.out_w << " x " << c.out_h;
}

TEST(PictureSize, UnscaledPictureStays512By512Centred) {
    EXPECT_EQ(picture_place(512, 512, false), (display_rect{0, 0, 512, 512}));
    EXPECT_EQ(picture_place(800, 600, false), (display_rect{144, 44, 512, 512}));
    EXPECT_EQ(picture_place(400, 512, false), (display_rect{-56, 0, 512, 512}));
}

TEST(PictureSize, WindowTooLargeForTheWorkAreaShrinksKeepingItsShape) {
    const struct {
        int w, h, area_w, area_h;
        int fit_w, fit_h;
    } cases[] = {
        {1024, 1024, 1280, 875, 875, 875},  // "2x" on a 1280 x 900 screen
        {1024, 1024, 1280, 1100, 1024, 1024}, // fits: unchanged
        {2000, 1000, 1000, 1000, 1000, 500}, // too wide
        {1000, 2000, 1000, 1000, 500, 1000}, // too high
        {1200, 900, 1000, 600, 800, 600},   // both, the height decides
        {1200, 900, 600, 1000, 600, 450},   // both, the width decides
        {16384, 64, 100, 100, 100, 1},      // never below one pixel
    };
    for (const auto &c : cases) {
        const display_rect r = fit_window(c.w, c.h, c.area_w, c.area_h);
        EXPECT_EQ(r.w, c.fit_w) << c.w << " x " << c.h << " in " << c.area_w << " x " << c.area_h;
        EXPECT_EQ(r.h, c.fit_h) << c.w << " x " << c.h << " in " << c.area_w << " x " << c.area_h;
    }
}

TEST(PictureSize, WindowOffTheWorkAreaMovesOntoIt) {
    const display_rect area = {0, 25, 1280, 875};
    const struct {
        display_rect wanted, placed;
    } cases[] = {
        {{20, 0, 512, 512}, {20, 25, 512, 512}},       // under the top panel
        {{100, 100, 512, 512}, {100, 100, 512, 512}},  // inside: unchanged
        {{1000, 600, 512, 512}, {768, 388, 512, 512}}, // past the right and bottom
        {{-300, 50, 512, 512}, {0, 50, 512, 512}},     // left of the screen
        {{50, 50, 1400, 1000}, {0, 25, 1400, 1000}},   // larger: the top-left corner
    };
    for (const auto &c : cases) EXPECT_EQ(place_in(c.wanted, area), c.placed);
}

class Display : public ::testing::Test {
protected:
    void SetUp() override {
        test_host::reset();
        emu_display = 0;
        StretchEnable = 1;
        set_screenres();
        set_display_x(20);
        set_display_y(0);
        test_host::reset();
    }
};

TEST_F(Display, EachModeSetsItsLayoutAndAResizableWindow) {
    const struct {
        int mode;
        int stretch;
        vmode window;
        int shown; // the display choice afterwards
    } cases[] = {
        {2, 1, {1024, 1024, VIDEO_RESIZABLE}, 2},                     // "2x"
        {0, 1, {1024, 1024, VIDEO_RESIZABLE}, 0},                     // "Custom" keeps the size
        {1, 0, {512, 512, VIDEO_RESIZABLE | VIDEO_MIN_PICTURE}, 1},   // "1x (Fast)"
        {0, 1, {512, 512, VIDEO_RESIZABLE}, 0},
        {3, 0, {512, 512, VIDEO_RESIZABLE | VIDEO_MIN_PICTURE}, 1},   // full screen is F7's
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        StretchEnable = 1 - c.stretch;
        test_host::video_modes.clear();
        set_display(c.mode);
        EXPECT_EQ(StretchEnable, c.stretch);
        EXPECT_EQ(test_host::video_modes, modes{c.window});
        EXPECT_EQ(emu_display, c.shown);
        EXPECT_EQ(test_host::gui_display, c.shown);
        EXPECT_EQ(get_display_w(), c.window.w);
        EXPECT_EQ(get_display_h(), c.window.h);
    }
}

TEST_F(Display, UnknownModeOnlyChangesTheNumber) {
    set_display(7);
    EXPECT_EQ(emu_display, 7);
    EXPECT_EQ(StretchEnable, 1);
    EXPECT_TRUE(test_host::video_modes.empty());
    EXPECT_EQ(get_display_w(), 512);
}

TEST_F(Display, DoubleOnASmallScreenFitsItsWorkAreaAndStaysOnIt) {
    test_host::work_area = {1, 24, 1278, 875}; // 1280 x 900 less a frame
    set_display(2);
    EXPECT_EQ(test_host::video_modes, (modes{{875, 875, VIDEO_RESIZABLE}}));
    EXPECT_EQ(test_host::window_moves, (moves{{20, 24}}));
    EXPECT_EQ(get_display_w(), 875);
    EXPECT_EQ(get_display_y(), 24);
}

// A 1,366 x 768 screen with the panel at 550, 30: the room for the window
// is the work area beside the panel (the part kept clear grown by both
// frames), never over it.
constexpr test_host::area small_screen = {1, 24, 1364, 743};
constexpr test_host::area panel_kept_clear = {541, 0, 355, 762};

TEST_F(Display, DoubleFitsTheRoomBesideThePanel) {
    test_host::work_area = small_screen;
    test_host::keep_clear = panel_kept_clear;
    set_display(2);
    // Left of the panel (540 across) is larger than right of it (469).
    EXPECT_EQ(test_host::video_modes, (modes{{540, 540, VIDEO_RESIZABLE}}));
    EXPECT_EQ(test_host::window_moves, (moves{{1, 24}}));
}

TEST_F(Display, APlaceOverThePanelIsMovedBesideIt) {
    test_host::work_area = small_screen;
    test_host::keep_clear = panel_kept_clear;
    const struct {
        int x, y;
        test_host::window_move to;
    } cases[] = {
        {600, 100, {29, 100}},  // over the panel's left half: to its left
        {700, 200, {29, 200}},  // over its middle: left has room, right has not
        {20, 0, {20, 24}},      // clear of it already: only onto the work area
    };
    for (const auto &c : cases) {
        test_host::window_moves.clear();
        set_display_x(c.x);
        set_display_y(c.y);
        EXPECT_EQ(test_host::window_moves.back(), c.to) << c.x << "," << c.y;
    }
    // On a wider screen, the right side has room for it too: the nearer side.
    test_host::work_area = {0, 24, 1920, 1000};
    test_host::window_moves.clear();
    set_display_x(800);
    EXPECT_EQ(test_host::window_moves.back(), (test_host::window_move{896, 24}));
}

// F8 brings back the window the user had before F7, over the panel or not.
TEST_F(Display, BackFromFullScreenTheUsersWindowStaysOverThePanel) {
    test_host::work_area = small_screen;
    test_host::keep_clear = panel_kept_clear;
    display_window_resized(700, 600);
    display_window_moved(600, 100);
    video_fullscreen(1);
    test_host::reset();
    test_host::work_area = small_screen;
    test_host::keep_clear = panel_kept_clear;
    video_fullscreen(0);
    EXPECT_EQ(test_host::video_modes, (modes{{700, 600, VIDEO_RESIZABLE}}));
    EXPECT_EQ(test_host::window_moves, (moves{{600, 100}}));
}

TEST_F(Display, TheUsersSizeAndPlaceAreKept) {
    test_host::reset();
    display_window_resized(700, 300);
    display_window_moved(-40, 333);
    EXPECT_EQ(get_display_w(), 700);
    EXPECT_EQ(get_display_h(), 300);
    EXPECT_EQ(get_display_x(), -40);
    EXPECT_EQ(get_display_y(), 333);
    // Nothing is asked back of the window: it has that size already.
    EXPECT_TRUE(test_host::video_modes.empty());
    EXPECT_TRUE(test_host::window_moves.empty());
    // Kept within what the settings file takes back.
    display_window_resized(10, 20000);
    EXPECT_EQ(get_display_w(), 64);
    EXPECT_EQ(get_display_h(), 16384);
    display_window_resized(700, 300);
    // "Custom" keeps it; "1x (Fast)" is never smaller than its picture.
    set_display(0);
    EXPECT_EQ(test_host::video_modes.back(), (vmode{700, 300, VIDEO_RESIZABLE}));
    set_display(1);
    EXPECT_EQ(test_host::video_modes.back(), (vmode{512, 512, VIDEO_RESIZABLE | VIDEO_MIN_PICTURE}));
    set_display_w(900);
    EXPECT_EQ(test_host::video_modes.back(), (vmode{900, 512, VIDEO_RESIZABLE | VIDEO_MIN_PICTURE}));
    set_display_h(100);
    EXPECT_EQ(test_host::video_modes.back(), (vmode{900, 512, VIDEO_RESIZABLE | VIDEO_MIN_PICTURE}));
    EXPECT_EQ(get_display_h(), 512);
}

TEST_F(Display, SavedSizeAndPlaceAreAppliedOntoTheScreen) {
    test_host::work_area = {0, 20, 1280, 880};
    set_display_w(640);
    set_display_h(480);
    set_display_x(2000); // a larger screen's place
    set_display_y(-5);
    EXPECT_EQ(test_host::video_modes, (modes{{640, 512, VIDEO_RESIZABLE}, {640, 480, VIDEO_RESIZABLE}}));
    EXPECT_EQ(test_host::window_moves.back(), (test_host::window_move{640, 20}));
    EXPECT_EQ(get_display_x(), 640);
    EXPECT_EQ(get_display_y(), 20);
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(Display, OutOfRangeSizesAndPlacesAreRefusedAndChangeNothing) {
    const struct {
        void (*set)(int);
        int value;
        const char *error;
    } cases[] = {
        {set_display_w, 63, ":( Window width 63 is out of range (64 to 16384)"},
        {set_display_w, 16385, ":( Window width 16385 is out of range (64 to 16384)"},
        {set_display_h, -512, ":( Window height -512 is out of range (64 to 16384)"},
        {set_display_x, 16385, ":( Window place across 16385 is out of range (-16384 to 16384)"},
        {set_display_y, -16385, ":( Window place down -16385 is out of range (-16384 to 16384)"},
    };
    for (const auto &c : cases) {
        test_host::reset();
        c.set(c.value);
        EXPECT_EQ(test_host::errors, std::vector<std::string>{c.error});
        EXPECT_TRUE(test_host::video_modes.empty());
        EXPECT_TRUE(test_host::window_moves.empty());
        EXPECT_EQ(get_display_w(), 512);
        EXPECT_EQ(get_display_h(), 512);
        EXPECT_EQ(get_display_x(), 20);
        EXPECT_EQ(get_display_y(), 0);
    }
}

TEST_F(Display, FullScreenAndBackReturnsToTheWindowAndModeBefore) {
    set_display(2);
    display_window_resized(800, 700);
    display_window_moved(30, 40);
    test_host::reset();
    video_fullscreen(1);
    EXPECT_EQ(emu_display, 3);
    EXPECT_EQ(get_display_mode(), 2); // what the settings keep meanwhile
    EXPECT_EQ(test_host::video_modes, (modes{{512, 512, VIDEO_FULLSCREEN}}));
    // F7 held: nothing more is asked; the screen's size is not the window's.
    video_fullscreen(1);
    display_window_resized(1280, 1100);
    display_window_moved(0, 0);
    EXPECT_EQ(test_host::video_modes.size(), 1u);
    EXPECT_EQ(get_display_w(), 800);
    EXPECT_EQ(get_display_x(), 30);
    video_fullscreen(0);
    EXPECT_EQ(emu_display, 2);
    EXPECT_EQ(test_host::gui_display, 2);
    EXPECT_EQ(test_host::video_modes.back(), (vmode{800, 700, VIDEO_RESIZABLE}));
    EXPECT_EQ(test_host::window_moves.back(), (test_host::window_move{30, 40}));
    EXPECT_EQ(StretchEnable, 1); // the layout is kept
    // F8 held, or pressed in a window: nothing changes.
    const size_t asked = test_host::video_modes.size();
    video_fullscreen(0);
    EXPECT_EQ(test_host::video_modes.size(), asked);
    EXPECT_EQ(emu_display, 2);
}

TEST_F(Display, FixedWindowRefusedEndsTheProgram) {
    test_host::refuse_video_mode = true;
    try {
        set_screenres();
        FAIL() << "the program went on without a window";
    } catch (const test_host::exit_called &e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(test_host::errors, std::vector<std::string>{"Couldnt get Video MODE"});
}

TEST_F(Display, ModeRefusedKeepsTheWindowAsItWas) {
    set_display(2);
    test_host::refuse_video_mode = true;
    set_display_w(800);
    EXPECT_EQ(test_host::errors, std::vector<std::string>{"Couldnt get Video MODE"});
    EXPECT_EQ(get_display_w(), 1024);
    EXPECT_EQ(get_display_h(), 1024);
    EXPECT_EQ(emu_display, 2);
    // Full screen refused: still the window, in its mode.
    test_host::errors.clear();
    video_fullscreen(1);
    EXPECT_EQ(emu_display, 2);
    EXPECT_EQ(test_host::errors, std::vector<std::string>{"Couldnt get Video MODE"});
}

} // namespace
