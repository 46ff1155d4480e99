// The debugging views on a 1280 x 1024 screen with a window manager, as a
// person uses them: each opens on the screen clear of the panel, closing one
// by the window manager unticks its box and saves that, and the memory
// scanner's Start takes an address typed with Return, running or stopped.
// Runs under xvfb-run (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "desktop_fixture.h"
#include "gui/panel_widgets.h"
#include "gui/debug_views.h"
#include "machine/breakpoints.h"
#include "machine/machine.h"
#include "settings/views.h"

namespace {

std::string settings_file() {
    std::ifstream in("VELTCONF.CFG");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The value saved for `key` (e.g. "show_status="), -1 when it is not there.
int saved_value(const char *key) {
    const std::string s = settings_file();
    const size_t at = s.find(key);
    if (at == std::string::npos) return -1;
    return std::atoi(s.c_str() + at + std::strlen(key));
}

bool overlaps(const window_place &a, const window_place &b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

std::string text_of(const window_place &p) {
    return std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(p.w) + "x" +
           std::to_string(p.h);
}

class Views : public Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        if (!started) return;
        run_frames_unpaced(300);
        wm = std::make_unique<window_manager>();
        run_for_ms(1000); // the window manager takes the windows over
        panel = find_window("RUDURAR Control Panel");
    }
    void TearDown() override {
        wm.reset();
        Desktop::TearDown();
    }
    std::unique_ptr<window_manager> wm;
    Window panel = 0;
};

TEST_F(Views, EachOpensOnTheScreenClearOfThePanel) {
    ASSERT_NE(panel, 0u);
    Display *dpy = XOpenDisplay(nullptr);
    const int screen_w = DisplayWidth(dpy, DefaultScreen(dpy));
    const int screen_h = DisplayHeight(dpy, DefaultScreen(dpy));
    XCloseDisplay(dpy);
    ASSERT_EQ(screen_w, 1280);
    ASSERT_EQ(screen_h, 1024);
    const window_place panel_place = place_of(panel);
    struct view_case {
        const char *title;
        void (*open)();
        void (*close)();
    };
    const view_case cases[] = {
        {"VELT Status", [] { set_show_status(1); }, [] { set_show_status(0); }},
        {"SysTem vArIAbLeS", [] { set_show_sysvars(1); }, [] { set_show_sysvars(0); }},
        {"Bank 0", [] { set_show_memmap(1); }, [] { set_show_memmap(0); }},
        {"Memory Scanner", [] { cb_butMemscan(nullptr, nullptr); }, [] { wndMemScan->hide(); }},
        {"Tape Monitor", [] { cb_butTapeMonitor(nullptr, nullptr); }, [] { window3->hide(); }},
    };
    for (const view_case &c : cases) {
        SCOPED_TRACE(c.title);
        c.open();
        run_for_ms(300);
        const Window w = find_window(c.title);
        ASSERT_NE(w, 0u);
        run_for_ms(300);
        const window_place p = place_of(w);
        EXPECT_GE(p.x, 0) << text_of(p);
        EXPECT_GE(p.y, 0) << text_of(p);
        EXPECT_LE(p.x + p.w, screen_w) << text_of(p);
        EXPECT_LE(p.y + p.h, screen_h) << text_of(p);
        EXPECT_FALSE(overlaps(p, panel_place)) << text_of(p) << " covers the panel at "
                                               << text_of(panel_place);
        c.close();
        run_for_ms(200);
    }
    // Two open at once do not cover each other, where there is room.
    set_show_sysvars(1);
    cb_butTapeMonitor(nullptr, nullptr);
    run_for_ms(300);
    const Window a = find_window("SysTem vArIAbLeS"), b = find_window("Tape Monitor");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_FALSE(overlaps(place_of(a), place_of(b)));
    set_show_sysvars(0);
    window3->hide();
}

// A stop for the debugger opens the status window with its listing and the
// debugger below, the whole of it on the screen, as it was open already
// or not.
TEST_F(Views, TheStatusWindowOfAStopIsOnTheScreen) {
    Display *dpy = XOpenDisplay(nullptr);
    const int screen_w = DisplayWidth(dpy, DefaultScreen(dpy));
    const int screen_h = DisplayHeight(dpy, DefaultScreen(dpy));
    XCloseDisplay(dpy);
    for (bool open_before : {false, true}) {
        SCOPED_TRACE(open_before ? "open before" : "closed before");
        if (open_before) {
            set_show_status(1);
            ASSERT_TRUE(run_until([] { return window_shown("VELT Status"); }));
        }
        clear_breakpoints();
        // The 48K's keyboard routine, which its prompt runs all the time.
        add_pc_breakpoint(0x09D6);
        start_emu();
        ASSERT_TRUE(run_until([] { return machine_run.run_emu == 0; }));
        const Window w = find_window("VELT Status");
        ASSERT_NE(w, 0u);
        run_for_ms(300);
        const window_place p = place_of(w);
        EXPECT_EQ(p.h, STATUS_DEBUGGER_HEIGHT) << text_of(p);
        EXPECT_GE(p.y, 0) << text_of(p);
        EXPECT_LE(p.y + p.h, screen_h) << text_of(p);
        EXPECT_LE(p.x + p.w, screen_w) << text_of(p);
        clear_breakpoints();
        set_debugger_shown(0);
        set_show_status(0);
        run_for_ms(200);
    }
}

// Paced at 100 %, the FPS box reads the Lynx's frame rate within a couple of
// seconds: about 40 a second, never more (a busy host may fall short, and
// then says how far).
TEST_F(Views, FpsReadsTheFramesOfTheDesktopLoop) {
    set_speed(2);
    txtoFPS->value("");
    run_for_ms(2500);
    const std::string shown = txtoFPS->value();
    ASSERT_FALSE(shown.empty());
    const long fps = std::atol(shown.c_str());
    EXPECT_GT(fps, 0) << shown;
    EXPECT_LE(fps, 45) << shown;
    const size_t word = shown.find(" fps");
    ASSERT_NE(word, std::string::npos) << shown;
    const std::string rest = shown.substr(word + 4);
    EXPECT_TRUE(rest.empty() || (rest.back() == '%' && std::atol(rest.c_str()) < 95)) << shown;
}

// A window moved by the user keeps its place when it opens again.
TEST_F(Views, AViewMovedKeepsItsPlace) {
    set_show_sysvars(1);
    run_for_ms(300);
    const Window w = find_window("SysTem vArIAbLeS");
    ASSERT_NE(w, 0u);
    ASSERT_EQ(run_alongside("xdotool windowmove " + std::to_string(w) + " 40 500", 500), 0);
    const window_place moved = place_of(w);
    set_show_sysvars(0);
    run_for_ms(300);
    set_show_sysvars(1);
    run_for_ms(300);
    const Window again = find_window("SysTem vArIAbLeS");
    ASSERT_NE(again, 0u);
    const window_place p = place_of(again);
    EXPECT_EQ(p.x, moved.x);
    EXPECT_EQ(p.y, moved.y);
    set_show_sysvars(0);
}

// The program itself, started twice in the same folder: a view the user
// moved opens where they put it at the next start.
TEST_F(Program, AViewMovedOpensThereAtTheNextStart) {
    window_manager wm;
    wm.wait_until_managing();
    copy_48k_roms();
    {
        std::ofstream cfg("VELTCONF.CFG");
        cfg << "show_sysvars= 1\n";
    }
    start();
    Window w = 0;
    for (int i = 0; i < 100 && !(w = find_window("SysTem vArIAbLeS")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(w, 0u) << error_output();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(std::system(("xdotool windowmove --sync " + std::to_string(w) + " 40 500").c_str()),
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const window_place moved = place_of(w);
    const Window lynx = find_window("RuduRAR");
    ASSERT_NE(lynx, 0u);
    ask_window_to_close(lynx);
    ASSERT_EQ(wait_exit(10), 0) << error_output();
    EXPECT_NE(settings_file().find("\nview_places= - - "), std::string::npos) << settings_file();

    start();
    w = 0;
    for (int i = 0; i < 100 && !(w = find_window("SysTem vArIAbLeS")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(w, 0u) << error_output();
    window_place again{};
    const auto until = clock_type::now() + std::chrono::seconds(5);
    while (((again = place_of(w)).x != moved.x || again.y != moved.y) && clock_type::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(again.x, moved.x) << settings_file();
    EXPECT_EQ(again.y, moved.y) << settings_file();
}

TEST_F(Views, ClosingByTheWindowManagerUnticksAndSaves) {
    struct close_case {
        const char *title;
        void (*open)(int);
        int *flag;
        Fl_Check_Button **check;
        const char *key;
    };
    const close_case cases[] = {
        {"VELT Status", set_show_status, &show_status, &chkStatus, "show_status="},
        {"SysTem vArIAbLeS", set_show_sysvars, &show_sysvars, &chkSysvars, "show_sysvars="},
        {"Bank 0", set_show_memmap, &show_memmap, &chkMemmap, "show_memmap="},
    };
    for (const close_case &c : cases) {
        SCOPED_TRACE(c.title);
        c.open(1);
        run_for_ms(300);
        const Window w = find_window(c.title);
        ASSERT_NE(w, 0u);
        EXPECT_EQ(saved_value(c.key), 1);
        // What the window manager sends for its close button.
        ask_window_to_close(w);
        EXPECT_TRUE(run_until([&] { return *c.flag == 0; }));
        EXPECT_EQ((*c.check)->value(), 0);
        EXPECT_FALSE(window_shown(c.title));
        EXPECT_EQ(saved_value(c.key), 0);
    }
}

// Start typed as a person types it: a click in the field, the old text
// selected and replaced, Return.
TEST_F(Views, ScannerStartTakesWhatIsTypedWithReturn) {
    cb_butMemscan(nullptr, nullptr);
    run_for_ms(300);
    const Window w = find_window("Memory Scanner");
    ASSERT_NE(w, 0u);
    struct typed_case {
        const char *typed;
        int start; // -1: refused
    };
    const typed_case cases[] = {{"694D", 0x694D}, {"#26957", 26957}, {"0x1000", 0x1000},
                                {"26957.", 26957}, {"$7F00", 0x7F00}, {"xyz", -1}};
    for (int running : {1, 0}) {
        if (running)
            start_emu();
        else
            stop_emu();
        for (const typed_case &c : cases) {
            SCOPED_TRACE(std::string(running ? "running, " : "stopped, ") + c.typed);
            set_memscan_start(0x4321);
            run_for_ms(100);
            const spot start_field = {85, 572};
            // (xdotool's "type" takes the rest of its command as the text.)
            ASSERT_EQ(run_alongside(click_at(w, start_field, " key ctrl+a") + " && xdotool type '" +
                                        c.typed + "' && xdotool key Return",
                                    300),
                      0);
            EXPECT_EQ(memscan_start, c.start < 0 ? 0x4321u : unsigned(c.start))
                << "Start shows \"" << txtiMemScanStart->value() << "\"";
            if (c.start < 0) {
                EXPECT_EQ(std::string(txtoMemScanNote->label()).rfind("Start not changed", 0),
                          0u);
            }
        }
    }
    start_emu();
    wndMemScan->hide();
}

} // namespace
