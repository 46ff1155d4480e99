// The display modes: what each mode asks of the window, the rule for small
// windows, full screen and back, and a host that cannot give a mode.
#include <gtest/gtest.h>

#include <vector>

#include "keyboard/keyboard.h"
#include "test_host.h"
#include "video/display.h"
#include "video/renderer.h"

namespace {

using vmode = test_host::video_mode;
using modes = std::vector<vmode>;

class Display : public ::testing::Test {
protected:
    void SetUp() override {
        test_host::reset();
        emu_display = 0;
        StretchEnable = 1;
        set_screenres();
        test_host::video_modes.clear();
    }
};

TEST_F(Display, EachModeSetsItsLayoutAndWindow) {
    const struct {
        int mode;
        int stretch;
        vmode window;
        int shown; // the display choice afterwards
    } cases[] = {
        {0, 1, {512, 512, VIDEO_RESIZABLE}, 0}, // "Custom"
        {1, 0, {512, 512, 0}, 1},               // "1x (Fast)"
        {2, 1, {1024, 1024, 0}, 2},             // "2x"
        {3, 0, {512, 512, 0}, 1},               // full screen is only for F7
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

TEST_F(Display, WindowsOfTooFewPixelsBecome512By512) {
    const struct {
        int w, h, resizable;
        vmode got;
    } cases[] = {
        {600, 400, 1, {512, 512, VIDEO_RESIZABLE}},   // 240,000 pixels
        {511, 513, 0, {512, 512, VIDEO_RESIZABLE}},   // 262,143: still too few
        {800, 600, 1, {800, 600, VIDEO_RESIZABLE}},   // 480,000
        {512, 512, 0, {512, 512, 0}},                 // 262,144: enough
        {2048, 128, 1, {2048, 128, VIDEO_RESIZABLE}}, // the area counts, not the sides
        {0, 0, 1, {512, 512, VIDEO_RESIZABLE}},
    };
    for (const auto &c : cases) {
        test_host::video_modes.clear();
        video_resize(c.w, c.h, c.resizable);
        EXPECT_EQ(test_host::video_modes, modes{c.got}) << c.w << " x " << c.h;
        EXPECT_EQ(get_display_w(), c.got.w);
        EXPECT_EQ(get_display_h(), c.got.h);
    }
}

TEST_F(Display, FullScreenAndBackEndsInAFixedWindowInFast1x) {
    StretchEnable = 1;
    video_fullscreen(1);
    EXPECT_EQ(emu_display, 3);
    EXPECT_EQ(test_host::video_modes,
              (modes{{800, 600, VIDEO_FULLSCREEN}, {512, 512, VIDEO_FULLSCREEN}}));
    // F7 held: the same request at every frame end.
    video_fullscreen(1);
    EXPECT_EQ(test_host::video_modes.size(), 4u);
    EXPECT_EQ(test_host::video_modes[2], test_host::video_modes[0]);
    video_fullscreen(0);
    EXPECT_EQ(emu_display, 1);
    EXPECT_EQ(test_host::video_modes.back(), (vmode{512, 512, 0}));
    EXPECT_EQ(StretchEnable, 1); // the layout is kept
    // And full screen can be entered again.
    video_fullscreen(1);
    EXPECT_EQ(emu_display, 3);
    EXPECT_EQ(test_host::video_modes.back(), (vmode{512, 512, VIDEO_FULLSCREEN}));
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

TEST_F(Display, ResizeRefusedKeepsTheWindowAsItWas) {
    set_display(2);
    test_host::refuse_video_mode = true;
    video_resize(800, 600, 1);
    EXPECT_EQ(test_host::errors, std::vector<std::string>{"Couldnt get Video MODE"});
    EXPECT_EQ(get_display_w(), 1024);
    EXPECT_EQ(get_display_h(), 1024);
    EXPECT_EQ(emu_display, 2);
}

} // namespace
