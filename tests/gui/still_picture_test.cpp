// The Lynx window at rest: a picture that stands still is not handed to the
// window again at every frame, the picture that changes (the cursor
// flashing at the BASIC prompt) still reaches it, and whatever the window
// system asks to be drawn again (the window uncovered, resized) is drawn
// again although the picture has not changed. Runs under xvfb-run
// (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>

#include "desktop_fixture.h"
#include "gui/desktop.h"
#include "gui/panel_widgets.h"
#include "machine/machine.h"
#include "video/display.h"
#include "video/renderer.h"
#include "video/sdl_display.h"

namespace {

// Wait until the X server has drawn what the program asked of it.
void x_sync() {
    SDL_PumpEvents();
    Display *dpy = XOpenDisplay(nullptr);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

// How many host pixels of the window differ from the frame pixel that the
// layout puts there: scaled, the 512 x 256 frame image, or unscaled, the
// 512 x 512 picture (each Lynx line two rows), filling a square window of
// w x h host pixels, a whole multiple each way.
int pixels_unlike_the_frame(const screenshot &s) {
    const int rows = StretchEnable ? FRAME_HEIGHT / 2 : FRAME_HEIGHT;
    int wrong = 0;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const uint8_t index =
                renderer.frame_pixels[size_t(y * rows / s.h) * FRAME_WIDTH + size_t(x * FRAME_WIDTH / s.w)];
            if (s.at(x, y) != lynx_rgb(index)) {
                if (++wrong <= 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << s.at(x, y)
                                  << ", the frame's " << lynx_rgb(index);
            }
        }
    return wrong;
}

struct mode_case {
    int mode;
    const char *label;
    int w, h; // the window's size in that mode
};

class StandingPicture : public Desktop, public ::testing::WithParamInterface<mode_case> {};

// The picture standing still (the CPU stopped): frame ends in real time hand
// nothing to the window, in each display mode, whichever layout the
// renderer writes.
TEST_P(StandingPicture, IsNotDrawnAgainAtEachFrame) {
    const mode_case &m = GetParam();
    // The screen has no room for 2x beside the panel: the panel hidden
    // (the window keeps clear only of a panel that is shown).
    if (m.mode == 2) mainwind->hide();
    set_display(m.mode);
    boot_and_freeze();
    // Whatever the window system still had to say about the window.
    run_for_ms(300);
    const unsigned long before = display_presents;
    for (int i = 0; i < 50; ++i) desktop_frame(); // over a second of frames
    EXPECT_EQ(display_presents - before, 0u);
    // And what the window shows is the picture all the same.
    x_sync();
    const screenshot s = grab_window();
    ASSERT_EQ(s.w, m.w);
    ASSERT_EQ(s.h, m.h);
    EXPECT_EQ(pixels_unlike_the_frame(s), 0);
}

const mode_case modes[] = {
    {0, "Custom", 512, 512},
    {1, "1x", 512, 512},
    {2, "2x", 1024, 1024},
};

INSTANTIATE_TEST_SUITE_P(StillPicture, StandingPicture, ::testing::ValuesIn(modes),
                         [](const auto &info) { return std::string(info.param.label); });

// At the prompt, at 100 %: the cursor's flashes reach the window, the frames
// in between do not, and the window shows each frame's picture.
TEST_F(Desktop, AtThePromptOnlyTheCursorsFlashesAreDrawn) {
    run_frames_unpaced(300);
    const unsigned long before = display_presents;
    int frames = 0;
    const auto until = clock_type::now() + std::chrono::seconds(3);
    while (clock_type::now() < until) {
        desktop_frame();
        ++frames;
    }
    const unsigned long drawn = display_presents - before;
    EXPECT_GT(drawn, 0u) << "the cursor's flashes never reached the window";
    EXPECT_LT(drawn, unsigned(frames / 3)) << drawn << " pictures for " << frames << " frames";
    // A frame that came too soon after the one before is shown with the
    // next: the last one shown now.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    display_show_frame();
    x_sync();
    EXPECT_EQ(pixels_unlike_the_frame(grab_window()), 0);
}

// Something the window system does to the window, after which it must be
// drawn again: what it showed is lost, or no longer fits it.
struct window_event_case {
    const char *label;
    void (*act)();
    int w, h; // the window's size afterwards
};

// Another window over the Lynx window (white, as an alert or a file
// chooser covers it), then gone.
void cover_and_uncover() {
    const window_place p = x_window_place();
    Display *dpy = XOpenDisplay(nullptr);
    XSetWindowAttributes attr = {};
    attr.override_redirect = True;
    attr.background_pixel = WhitePixel(dpy, DefaultScreen(dpy));
    const Window over =
        XCreateWindow(dpy, DefaultRootWindow(dpy), p.x, p.y, unsigned(p.w), unsigned(p.h), 0,
                      CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel, &attr);
    XMapRaised(dpy, over);
    XSync(dpy, False);
    run_for_ms(300);
    XDestroyWindow(dpy, over);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

// The window made larger, as the user drags its corner.
void resize_to_1024() {
    Display *dpy = XOpenDisplay(nullptr);
    XResizeWindow(dpy, x_window(), 1024, 1024);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

class WindowEvents : public Desktop, public ::testing::WithParamInterface<window_event_case> {};

TEST_P(WindowEvents, TheStandingPictureIsDrawnAgain) {
    const window_event_case &c = GetParam();
    boot_and_freeze();
    c.act();
    run_for_ms(500);
    x_sync();
    const screenshot s = grab_window();
    ASSERT_EQ(s.w, c.w);
    ASSERT_EQ(s.h, c.h);
    EXPECT_EQ(pixels_unlike_the_frame(s), 0) << c.label;
}

const window_event_case window_events[] = {
    {"covered and uncovered", cover_and_uncover, 512, 512},
    {"resized", resize_to_1024, 1024, 1024},
};

INSTANTIATE_TEST_SUITE_P(StillPicture, WindowEvents, ::testing::ValuesIn(window_events),
                         [](const auto &info) {
                             std::string name = info.param.label;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

} // namespace
