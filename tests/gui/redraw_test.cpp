// What the windows show after something has passed over them, read back
// from the X server: the panel and the status window uncovered show their
// first pictures again, their labels whole; the tape's labels are the same after the tape has run; the
// Lynx window shows the Lynx picture again once a file chooser over it has
// closed, also with the machine stopped or held by the debugger. The
// desktop program runs in the test process, with a window manager, under
// xvfb-run (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "gui/debug_views.h"
#include "gui/panel.h"
#include "gui/panel_widgets.h"
#include "machine/breakpoints.h"
#include "machine/machine.h"
#include "settings/views.h"
#include "tape/tape_signal.h"
#include "work_dir.h"

namespace {

std::vector<std::string> alerts;

// A rectangle in a window's coordinates.
struct area {
    int x, y, w, h;
    bool holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

area place_in_window(const Fl_Widget *w) { return {w->x(), w->y(), w->w(), w->h()}; }

// Where the toolkit draws a widget's label that sits outside it, above or
// to its left (in the window's coordinates), with a few pixels to spare.
area outside_label(Fl_Widget *w) {
    int lw = 0, lh = 0;
    fl_font(w->labelfont(), w->labelsize());
    w->measure_label(lw, lh);
    if (w->align() & FL_ALIGN_TOP)
        return {w->x() + (w->w() - lw) / 2 - 4, w->y() - lh - 2, lw + 8, lh + 2};
    return {w->x() - 3 - lw - 4, w->y() + (w->h() - lh) / 2 - 2, lw + 4, lh + 4};
}

// The pixels of `b` that differ from `a` outside `left_out`: how many, and
// the first of them.
std::string differences(const screenshot &a, const screenshot &b,
                        const std::vector<area> &left_out = {}, const area *only = nullptr) {
    if (a.w != b.w || a.h != b.h)
        return "size " + std::to_string(a.w) + "x" + std::to_string(a.h) + " became " +
               std::to_string(b.w) + "x" + std::to_string(b.h);
    int count = 0, fx = -1, fy = -1;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            if (only && !only->holds(x, y)) continue;
            bool skip = false;
            for (const area &l : left_out) skip = skip || l.holds(x, y);
            if (skip || a.at(x, y) == b.at(x, y)) continue;
            if (count++ == 0) {
                fx = x;
                fy = y;
            }
        }
    if (count == 0) return "";
    return std::to_string(count) + " pixels differ, the first at " + std::to_string(fx) + "," +
           std::to_string(fy);
}

// A window of another program over the part `part` of window `win` for a
// moment, then gone, the machine running meanwhile.
void cover_for_a_moment(Window win, area part) {
    const window_place at = place_of(win);
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    XSetWindowAttributes attr = {};
    attr.override_redirect = True; // not the window manager's to place
    attr.background_pixel = 0xFF00FF;
    const Window cover = XCreateWindow(
        dpy, DefaultRootWindow(dpy), at.x + part.x, at.y + part.y, unsigned(part.w),
        unsigned(part.h), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel, &attr);
    XMapRaised(dpy, cover);
    XSync(dpy, False);
    run_for_ms(200);
    XDestroyWindow(dpy, cover);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    run_for_ms(400);
}

class Redraw : public Desktop {
protected:
    void SetUp() override {
        alerts.clear();
        gui_alert = [](const char *text) { alerts.emplace_back(text); };
        wm.wait_until_managing();
        Desktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        panel = fl_xid(mainwind);
        ASSERT_NE(panel, 0u);
        boot_and_freeze();
        run_for_ms(500);
    }
    void TearDown() override {
        Desktop::TearDown();
        clear_breakpoints();
        EXPECT_EQ(alerts, std::vector<std::string>{});
    }
    screenshot panel_picture() {
        Fl::flush();
        XSync(fl_display, False);
        return grab_window(panel);
    }

    window_manager wm;
    Window panel = 0;
};

// Parts of a window uncovered: each starts where a label runs on past the
// right edge of the widget it belongs to (the panel's "Command",
// "F7/F8=Fullscreen", "VELT SDL", "Options", "Precomp"; the status
// window's "VIDEO LATCH (0x80)" and "BANK LATCH (0x7F)"), so that the
// label's own widget stays covered only in part or not at all. The window
// shows its first picture again, but for the frames-a-second box, which
// changes by itself.
TEST_F(Redraw, AWindowUncoveredShowsItsFirstPictureAgain) {
    struct window_case {
        const char *title;
        Fl_Window *window;
        std::vector<int> lefts; // where the uncovered part starts
    };
    set_show_status(1);
    ASSERT_TRUE(run_until([] { return window_shown("VELT Status"); }));
    run_for_ms(500);
    const window_case cases[] = {{"RUDURAR Control Panel", mainwind, {40, 75, 150}},
                                 {"VELT Status", statuswind, {130, 340}}};
    const std::vector<area> changing = {place_in_window(txtoFPS)};
    for (const window_case &c : cases) {
        const Window win = fl_xid(c.window);
        auto picture = [win] {
            Fl::flush();
            XSync(fl_display, False);
            return grab_window(win);
        };
        const screenshot first = picture();
        ASSERT_GT(first.w, 0);
        for (int left : c.lefts) {
            SCOPED_TRACE(std::string(c.title) + " uncovered from x " + std::to_string(left));
            ASSERT_NO_FATAL_FAILURE(
                cover_for_a_moment(win, {left, 0, c.window->w() - left, c.window->h()}));
            EXPECT_EQ(differences(first, picture(), c.window == mainwind ? changing
                                                                          : std::vector<area>{}),
                      "");
        }
    }
    set_show_status(0);
}

// The tape run, stopped, wound back: its labels beside and above the
// transport's controls ("Motor", "Speed Adj.", "Threshold") are drawn as
// they were, not again over themselves.
TEST_F(Redraw, TheTapeLabelsAreTheSameAfterTheTapeHasRun) {
    const screenshot first = panel_picture();
    ASSERT_GT(first.w, 0);
    // The transport's buttons (gui/panel_layout.cpp), clicked as a person
    // clicks them.
    constexpr spot play = {107, 480}, pause = {72, 500}, rewind = {37, 480}, automatic = {72, 475};
    start_emu();
    for (int round = 0; round < 2; ++round)
        for (spot button : {play, pause, rewind})
            ASSERT_EQ(run_alongside(click_at(panel, button), 300), 0);
    ASSERT_EQ(run_alongside(click_at(panel, automatic)), 0);
    EXPECT_EQ(tape_deck.tape_override, TAPE_AUTO);
    freeze();
    run_for_ms(300);
    const screenshot after = panel_picture();
    for (Fl_Widget *w : {static_cast<Fl_Widget *>(txtoMotor),
                         static_cast<Fl_Widget *>(sldTapeAdjust),
                         static_cast<Fl_Widget *>(sldTapeThresh)}) {
        SCOPED_TRACE(w->label());
        const area label = outside_label(w);
        EXPECT_EQ(differences(first, after, {}, &label), "");
    }
}

// The machine stopped (Stop) or held where the debugger stopped it: no new
// frame comes, but a file chooser opened from the panel, moved over the
// Lynx window and cancelled leaves the Lynx picture there again, not the
// chooser's.
TEST_F(Redraw, TheLynxWindowShowsTheLynxAgainAfterAChooserOverItHasClosed) {
    struct stop_case {
        const char *name;
        bool held; // by a breakpoint, as against the Stop button
    };
    const stop_case cases[] = {{"stopped", false}, {"held by the debugger", true}};
    const Window lynx = x_window();
    ASSERT_NE(lynx, 0u);
    for (const stop_case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.held) {
            // The ROM's keyboard routine, run many times a frame at the
            // prompt.
            start_emu();
            ASSERT_GT(add_pc_breakpoint(0x09D6), 0);
            ASSERT_TRUE(run_until([] { return machine_run.run_emu == 0; }));
            clear_breakpoints();
            // The status window it opens, out of the way.
            set_show_status(0);
            run_for_ms(300);
        }
        show_now();
        run_for_ms(300);
        const screenshot before = grab_window(lynx);
        ASSERT_GT(before.w, 0);
        const window_place at = place_of(lynx);
        const std::string chooser = "xdotool search --sync --onlyvisible --name '^Load TAP$'";
        ASSERT_EQ(run_alongside(click_at(panel, tape_load_button) + " && " + chooser +
                                    " windowmove --sync %1 " + std::to_string(at.x + 20) + " " +
                                    std::to_string(at.y + 40) + " && sleep 0.5 && " + chooser +
                                    " windowfocus --sync %1 && xdotool key Escape",
                                600),
                  0);
        EXPECT_FALSE(window_shown("Load TAP"));
        EXPECT_EQ(differences(before, grab_window(lynx)), "");
        EXPECT_EQ(machine_run.run_emu, 0);
    }
}

} // namespace
