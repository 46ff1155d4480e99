// The Lynx window under a window manager (openbox) on a screen of
// 1280 x 900, as a user handles it: "2x" asked on a screen too small for
// 1024 x 1024, and the size and place the user gave the window found again
// at the next start of the program. Runs under xvfb-run with that screen
// (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "desktop_fixture.h"
#include "gui/panel_widgets.h"
#include "video/display.h"
#include "work_dir.h"

namespace {

// The window manager's frame around a client window: left, right, top,
// bottom (_NET_FRAME_EXTENTS; all 0 without one).
struct frame_extents {
    long left = 0, right = 0, top = 0, bottom = 0;
};

frame_extents frame_of(Window win) {
    frame_extents f;
    Display *dpy = XOpenDisplay(nullptr);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, win, XInternAtom(dpy, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
        data && items == 4) {
        const auto *v = reinterpret_cast<const long *>(data);
        f = {v[0], v[1], v[2], v[3]};
    }
    if (data) XFree(data);
    XCloseDisplay(dpy);
    return f;
}

std::string text(const window_place &p) {
    return std::to_string(p.w) + " x " + std::to_string(p.h) + " at " + std::to_string(p.x) +
           ", " + std::to_string(p.y);
}

TEST_F(Desktop, DoubleOnA900LineScreenFitsTheScreenFrameAndAll) {
    window_manager wm;
    run_for_ms(1000); // the window manager takes the window over
    // The panel at the screen's right edge, so that the room beside it is
    // limited by the screen's height (2x keeps off the panel).
    mainwind->position(1280 - mainwind->w() - 10, 30);
    run_for_ms(500);
    set_display(2);
    window_place p{};
    // Settled: the same place twice in a row, a fifth of a second apart.
    ASSERT_TRUE(run_until([&] {
        const window_place now = x_window_place();
        const bool same = now == p;
        p = now;
        run_for_ms(200);
        return same && x_window_place() == p;
    }));
    const frame_extents f = frame_of(x_window());
    EXPECT_GT(f.top, 0) << "no window manager frame";
    // Scaled down to fit, keeping its square shape: the frame on the
    // screen, from its top to its bottom edge.
    EXPECT_EQ(p.w, p.h) << text(p);
    EXPECT_GT(p.h, 800) << text(p);
    EXPECT_GE(p.y - f.top, 0) << text(p);
    EXPECT_LE(p.y + p.h + f.bottom, 900) << text(p);
    EXPECT_GE(p.x - f.left, 0) << text(p);
    EXPECT_LE(p.x + p.w + f.right, 1280) << text(p);
    EXPECT_LE(p.x + p.w + f.right, mainwind->x()) << text(p) << " over the panel";
    EXPECT_EQ(get_display_w(), p.w);
    EXPECT_EQ(emu_display, 2);
    // The picture fills the square window: every frame-buffer pixel lit,
    // no black bar.
    boot_and_freeze();
    for (int y = 0; y < FRAME_HEIGHT / 2; ++y)
        for (int x = 0; x < FRAME_WIDTH; ++x)
            renderer.frame_pixels[size_t(y) * FRAME_WIDTH + x] = uint8_t(1 + (x + y) % 7);
    host_present_frame();
    show_now();
    const screenshot s = grab_window();
    ASSERT_EQ(s.w, p.w);
    ASSERT_EQ(s.h, p.h);
    int black = 0;
    for (uint32_t px : s.px) black += px == 0;
    EXPECT_EQ(black, 0);
}

// The program itself, started twice in the same folder: the window the user
// resized and moved (beside the panel) comes back the same, in the same
// place.
TEST_F(Program, NextStartKeepsTheWindowsSizeAndPlace) {
    window_manager wm;
    wm.wait_until_managing();
    copy_48k_roms();
    start();
    win = find_window("RuduRAR");
    ASSERT_NE(win, 0u) << error_output();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string w = std::to_string(win);
    ASSERT_EQ(std::system(("xdotool windowsize --sync " + w + " 500 400 windowmove --sync " + w +
                           " 30 200")
                              .c_str()),
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const window_place before = place_of(win);
    ASSERT_EQ(before.w, 500);
    ASSERT_EQ(before.h, 400);
    ask_window_to_close(win);
    ASSERT_EQ(wait_exit(10), 0) << error_output();

    start();
    win = find_window("RuduRAR");
    ASSERT_NE(win, 0u) << error_output();
    window_place after{};
    const auto until = clock_type::now() + std::chrono::seconds(5);
    while ((after = place_of(win)) != before && clock_type::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(after, before) << "first " << text(before) << ", then " << text(after);
    // And the picture has its proportions there: 400 x 400, in the middle.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const screenshot s = grab_window(win);
    int left = s.w, right = -1;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (s.at(x, y) == 0xFFFFFF) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GE(left, 50) << "the text reaches into the left bar";
    EXPECT_LT(right, 50 + 400) << "the text reaches into the right bar";
    EXPECT_GT(right, left) << "no text shown";
}

} // namespace
