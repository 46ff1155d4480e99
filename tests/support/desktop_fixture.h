// The desktop program under test: a real window on an X display (Xvfb),
// keys and clicks sent with xdotool, pictures read back from the X server;
// the desktop program run in the test process (Desktop) or as a program
// of its own (Program).
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/host.h"
#include "gui/desktop.h"
#include "gui/pacing.h"
#include "keyboard/keyboard.h"
#include "machine/machine.h"
#include "settings/views.h"
#include "sound/sound.h"
#include "video/display.h"
#include "video/renderer.h"
#include "video/screen_text.h"
#include "video/sdl_display.h"
#include "work_dir.h"
#include "x_windows.h"

using clock_type = std::chrono::steady_clock;

// The picture of a rectangle of the X display, as 0xRRGGBB values.
struct screenshot {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

inline Window x_window() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(display_window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

// What the X server shows where the display window is: a screenshot of the
// root window cut to the display window's client area (to the part of it
// on the screen, should the window reach past the screen's edge).
inline screenshot grab_window(Window win = x_window()) {
    Display *dpy = XOpenDisplay(nullptr);
    screenshot s;
    if (!dpy) return s;
    const Window root = DefaultRootWindow(dpy);
    XWindowAttributes attr;
    XGetWindowAttributes(dpy, win, &attr);
    int x, y;
    Window child;
    XTranslateCoordinates(dpy, win, root, 0, 0, &x, &y, &child);
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + attr.width, DisplayWidth(dpy, DefaultScreen(dpy)));
    const int y1 = std::min(y + attr.height, DisplayHeight(dpy, DefaultScreen(dpy)));
    XImage *img = x1 > x0 && y1 > y0 ? XGetImage(dpy, root, x0, y0, unsigned(x1 - x0),
                                                 unsigned(y1 - y0), AllPlanes, ZPixmap)
                                     : nullptr;
    if (img) {
        s.w = x1 - x0;
        s.h = y1 - y0;
        s.px.resize(size_t(s.w) * s.h);
        for (int j = 0; j < s.h; ++j)
            for (int i = 0; i < s.w; ++i)
                s.px[size_t(j) * s.w + i] = uint32_t(XGetPixel(img, i, j)) & 0xFFFFFF;
        XDestroyImage(img);
    }
    XCloseDisplay(dpy);
    return s;
}

// Where a window is on the screen and how big, as the X server has it.
struct window_place {
    int x, y, w, h;
    bool operator==(const window_place &) const = default;
};

inline window_place place_of(Window win) {
    Display *dpy = XOpenDisplay(nullptr);
    XWindowAttributes attr;
    XGetWindowAttributes(dpy, win, &attr);
    int x, y;
    Window child;
    XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    XCloseDisplay(dpy);
    return {x, y, attr.width, attr.height};
}

inline window_place x_window_place() { return place_of(x_window()); }

inline uint32_t lynx_rgb(uint8_t index) {
    const lynx_colour &c = LynxPalette[index & 7];
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// The machine in real time for `ms` milliseconds of host time.
inline void run_for_ms(int ms) {
    const auto until = clock_type::now() + std::chrono::milliseconds(ms);
    while (clock_type::now() < until) desktop_frame();
}

// The machine in real time until `done` holds (true) or three seconds have
// passed (false): the window manager takes its time.
template <typename F> inline bool run_until(F done) {
    const auto until = clock_type::now() + std::chrono::seconds(3);
    while (!done()) {
        if (clock_type::now() > until) return false;
        run_for_ms(50);
    }
    return true;
}

// Run a shell command while the machine runs in real time; returns its exit
// status once it has finished and `after_ms` more have been emulated.
inline int run_alongside(const std::string &command, int after_ms = 300) {
    auto done = std::async(std::launch::async, [command] { return std::system(command.c_str()); });
    while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) desktop_frame();
    run_for_ms(after_ms);
    return done.get();
}

// Frames as fast as the host can run them (the start-up banner and the
// BASIC prompt take a few hundred frames).
inline void run_frames_unpaced(int n) {
    for (int i = 0; i < n; ++i) {
        run_frame();
        display_show_frame();
    }
    pace_reset();
}

// Put the picture on the screen now and wait until the X server has
// drawn it.
inline void show_now() {
    display_present_now();
    SDL_PumpEvents();
    Display *dpy = XOpenDisplay(nullptr);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

// Stop the CPU so that the picture holds still (the cursor no longer
// flashes), and show it.
inline void freeze() {
    stop_emu();
    run_frames_unpaced(2);
    show_now();
}

inline std::string screen_dump() {
    std::string s;
    for (const std::string &l : screen_text()) s += "|" + l + "\n";
    return s;
}

// The desktop program's start-up in a working directory holding the 48K
// ROM files, with SDL's disk audio driver writing the sound to a file there.
class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_48K_ROMS();
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
        copy_48k_roms();
        audio_file = (work.path() / "audio.raw").string();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", audio_file.c_str(), 1);
        machine_run.run_emu = 1;
        machine_run.ss_emu = 0;
        finish_emu = 0;
        // The program's initial settings, which a first start writes to
        // VELTCONF.CFG: whatever an earlier test in this process chose.
        speed.emu_speed = 2;
        emu_display = 0;
        machine_run.mc_type = 0;
        SoundEnable = 0;
        show_status = show_memmap = show_sysvars = 0;
        memmap_bankno = 0;
        key_mode = KEY_MODE_CHARACTER;
        for (view_place &p : view_places) p = {};
        inits_before_start = machine_inits;
        desktop_start();
        started = true;
    }
    void TearDown() override {
        if (started) desktop_shutdown();
    }

    // Boot to the BASIC prompt, then freeze().
    void boot_and_freeze() {
        run_frames_unpaced(300);
        freeze();
    }

    TempWorkDir work;
    std::string audio_file;
    bool started = false;
    unsigned inits_before_start = 0; // machine_inits before desktop_start
};

// The machine's clock against the host's over a few seconds of BASIC, at
// the speed it has now.
inline double measured_pace() {
    desktop_frame(); // the new speed's reckoning starts here
    const uint64_t c0 = machine_run.sound_clock;
    const auto t0 = clock_type::now();
    while (clock_type::now() - t0 < std::chrono::seconds(3)) desktop_frame();
    const double host_s = std::chrono::duration<double>(clock_type::now() - t0).count();
    return double(machine_run.sound_clock - c0) / PACE_RATE_100 / host_s;
}

// The same at speed index `speed`.
inline double measured_speed(int speed) {
    set_speed(speed);
    return measured_pace();
}

// xdotool, pointed at the display window: give it the keyboard focus, then
// `keys` (an xdotool command chain).
inline std::string xdotool(const std::string &keys, Window win = x_window()) {
    return "xdotool windowfocus --sync " + std::to_string(win) + " " + keys;
}

// Each key held for a tenth of a second, as a person types slowly.
inline std::string typed(std::initializer_list<const char *> keys) {
    std::string chain;
    for (const char *k : keys)
        chain += std::string(" keydown ") + k + " sleep 0.1 keyup " + k + " sleep 0.1";
    return chain;
}

// What the window manager sends when the user clicks the window's close
// button.
inline void ask_window_to_close(Window win) {
    Display *dpy = XOpenDisplay(nullptr);
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, win, False, NoEventMask, &ev);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

// A window manager on the X display while the object lives: full screen is
// something the window manager grants.
class window_manager {
public:
    window_manager() {
        // The last test's window manager gone first (the X server lets go
        // of its redirection a moment after it ends; one started before
        // that finds "a window manager already running" and quits).
        wait_for_redirection(false);
        pid_ = fork();
        if (pid_ == 0) {
            execlp("openbox", "openbox", static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~window_manager() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    window_manager(const window_manager &) = delete;
    window_manager &operator=(const window_manager &) = delete;

    // For a program started next as a process of its own: wait until the
    // window manager holds the root window's redirection (a window mapped
    // before that may be mapped by nobody, and SDL waits for its map
    // without end), at most five seconds. Another client asking for the
    // same redirection is refused with BadAccess once it does.
    void wait_until_managing() {
        wait_for_redirection(true);
        // Its own start-up done: it maps what is asked of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

private:
    static int refused(Display *, XErrorEvent *e) {
        access_refused = access_refused || e->error_code == BadAccess;
        return 0;
    }
    static inline bool access_refused = false;
    // Until some client holds the root window's redirection (held true) or
    // none does (false), at most five seconds.
    static void wait_for_redirection(bool held) {
        Display *dpy = XOpenDisplay(nullptr);
        if (!dpy) return;
        const auto old = XSetErrorHandler(refused);
        const Window root = DefaultRootWindow(dpy);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            access_refused = false;
            XSelectInput(dpy, root, SubstructureRedirectMask);
            XSync(dpy, False);
            if (!access_refused) {
                XSelectInput(dpy, root, NoEventMask);
                XSync(dpy, False);
            }
            if (access_refused == held || std::chrono::steady_clock::now() > until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XSetErrorHandler(old);
        XCloseDisplay(dpy);
    }
    pid_t pid_;
};



inline int ignore_x_error(Display *, XErrorEvent *) { return 0; }

inline Window shown_window(const char *title) {
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) return 0;
    // Windows come and go while the tree is read: a window gone is no error.
    const auto old = XSetErrorHandler(ignore_x_error);
    const Window found = shown_window_below(dpy, DefaultRootWindow(dpy), title, 4);
    XSync(dpy, False);
    XSetErrorHandler(old);
    XCloseDisplay(dpy);
    return found;
}

inline bool window_shown(const char *title) { return shown_window(title) != 0; }

// The window of that title, once it is shown (0 after ten seconds).
inline Window find_window(const char *title) {
    const auto until = clock_type::now() + std::chrono::seconds(10);
    for (;;) {
        if (const Window w = shown_window(title)) return w;
        if (clock_type::now() > until) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The program's alert box (titled "Alert"), closed with Return as a user
// closes it. False when no alert came within ten seconds.
inline bool dismiss_alert() {
    const Window alert = find_window("Alert");
    if (!alert) return false;
    return std::system(("xdotool windowfocus --sync " + std::to_string(alert) + " key Return").c_str()) == 0;
}

// The centre of each control of the main window, from its layout (x + w/2,
// y + h/2 of its place in the window).
struct spot {
    int x, y;
};
constexpr spot LIST_button = {305, 12};
constexpr spot status_check = {15, 97};   // the box of "Status Display"
constexpr spot speed_choice = {107, 212};
constexpr spot tape_choice = {287, 167};
constexpr spot sound_check = {140, 297};  // the box of "Sound"
constexpr spot RUN_button = {272, 310};
constexpr spot reset_button = {32, 347};
constexpr spot stop_button = {97, 332};
constexpr spot step_button = {97, 362};
constexpr spot start_button = {162, 347};
constexpr spot exit_button = {270, 375};
constexpr spot monitor_button = {125, 515};
constexpr spot tape_load_button = {230, 197};
constexpr spot tape_save_button = {300, 197};
constexpr spot disk_load_button = {230, 257};
constexpr spot disk_save_button = {300, 257};

// xdotool's words for a click at `s` in window `win` (then `more`). The
// pointer first goes one pixel aside: xdotool's --sync waits for the pointer
// to leave where it stands, which takes it many seconds when it already
// stands on the spot (the same control clicked twice).
inline std::string click_at(Window win, spot s, const std::string &more = "") {
    const std::string w = std::to_string(win);
    return "xdotool mousemove --window " + w + " " + std::to_string(s.x + 1) + " " +
           std::to_string(s.y + 1) + " mousemove --sync --window " + w + " " +
           std::to_string(s.x) + " " + std::to_string(s.y) + " click 1" + more;
}

// The program's top-level windows as the window manager stacks them,
// bottom first (_NET_CLIENT_LIST_STACKING; empty without a window
// manager that keeps it).
inline std::vector<Window> stacking_order() {
    std::vector<Window> order;
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) return order;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    const Atom list = XInternAtom(dpy, "_NET_CLIENT_LIST_STACKING", False);
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), list, 0, 1024, False, XA_WINDOW, &type,
                           &format, &items, &after, &data) == Success &&
        data) {
        const auto *w = reinterpret_cast<const unsigned long *>(data);
        order.assign(w, w + items);
        XFree(data);
    }
    XCloseDisplay(dpy);
    return order;
}

// Whether window `upper` stands above window `lower` in the stacking order.
inline bool stacked_above(Window upper, Window lower) {
    const std::vector<Window> order = stacking_order();
    const auto u = std::find(order.begin(), order.end(), upper);
    const auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
}

// build/rudurar itself, started in a working directory as a user starts it.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Start the program with `args` and its standard error going to a file.
    void start(const char *audio_driver = "disk", const std::vector<std::string> &args = {}) {
        err_file = (work.path() / "stderr.txt").string();
        const std::string audio = (work.path() / "audio.raw").string();
        pid = fork();
        if (pid == 0) {
            std::freopen(err_file.c_str(), "w", stderr);
            setenv("SDL_AUDIODRIVER", audio_driver, 1);
            setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
            std::vector<char *> argv = {const_cast<char *>(RUDURAR_DESKTOP)};
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(RUDURAR_DESKTOP, argv.data());
            _exit(127);
        }
        ASSERT_GT(pid, 0);
    }
    // The program's exit status, or -1 when it is still running after
    // `seconds`.
    int wait_exit(int seconds) {
        const auto until = clock_type::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (clock_type::now() < until) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    std::string error_output() {
        const std::vector<uint8_t> bytes = read_file(err_file);
        return std::string(bytes.begin(), bytes.end());
    }
    // Start it with the 48K ROM files beside it and find its window (win).
    void start_with_roms(const char *audio_driver = "disk") {
        copy_48k_roms();
        start(audio_driver);
        win = find_window("RuduRAR");
        ASSERT_NE(win, 0u) << "no window titled RuduRAR\n" << error_output();
    }

    TempWorkDir work;
    pid_t pid = -1;
    std::string err_file;
    Window win = 0;
};

