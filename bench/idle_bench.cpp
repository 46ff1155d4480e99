// What the desktop program costs at rest: build/rudurar started as a user
// starts it (a first start in a folder of its own, the 48K, sound off), at
// 100 % and at the top speed (32000 %), left at the BASIC prompt with its
// cursor flashing; over N seconds, the processor time it is given, in per
// cent of one core, and the same for the X server where it can be found
// (the server named by $DISPLAY, running on this host).
//
//   xvfb-run -a build/bench/idle_bench [seconds [runs]]
//
// $RUDURAR_DESKTOP names another build of the program to measure (to compare
// two builds in turn). Each run starts the program afresh at each speed in
// turn. The prompt is known when the window shows, pixel for pixel, the
// picture of the prompt that the machine, run here without a window, draws,
// except where its cursor flashes.
// A window manager (openbox) is started when none runs, as on a desktop.
// The figures come from /proc (the program's threads together, those that
// have ended included); the host's load average is printed beside them, as
// other work on the host slows what is measured. The ROM images come from
// $RUDURAR_ROM_DIR or ../shared/roms.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_dir.h"
#include "bench_stats.h"
#include "machine/machine.h"
#include "video/display.h"
#include "video/renderer.h"
#include "x_windows.h"

namespace fs = std::filesystem;

namespace {

using bench_clock = std::chrono::steady_clock;

constexpr int speed_100 = 2;
constexpr int top_speed = 9; // 32000 %

// A picture of the Lynx window, 512 x 512 (a first start's size), as
// 0xRRGGBB values.
using picture = std::vector<uint32_t>;

uint32_t lynx_rgb(uint8_t index) {
    const lynx_colour &c = LynxPalette[index & 7];
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// The window's picture of the frame the renderer has drawn, in either layout.
picture window_picture() {
    picture p(size_t(PICTURE_W) * PICTURE_H);
    for (int y = 0; y < PICTURE_H; ++y)
        for (int x = 0; x < PICTURE_W; ++x) {
            const int row = StretchEnable ? y / 2 : y;
            p[size_t(y) * PICTURE_W + x] = lynx_rgb(renderer.frame_pixels[size_t(row) * FRAME_WIDTH + x]);
        }
    return p;
}

// The prompt as the window shows it: a picture of it, and where the pictures
// of the prompt differ from one another (the flashing cursor), which may
// show either way, or half drawn when the machine runs fast.
struct prompt_picture {
    picture pixels;
    std::vector<bool> cursor;
};

// The prompt: the machine booted without a window in `folder`, then each
// picture it shows over a few seconds of its time (the cursor on, the
// cursor off).
prompt_picture prompt_pictures(const fs::path &folder) {
    const fs::path back = fs::current_path();
    fs::current_path(folder);
    start_machine();
    for (int i = 0; i < 300; ++i) run_frame();
    std::vector<picture> seen;
    for (int i = 0; i < 200; ++i) {
        run_frame();
        picture p = window_picture();
        bool known = false;
        for (const picture &q : seen) known = known || q == p;
        if (!known) seen.push_back(std::move(p));
    }
    fs::current_path(back);
    prompt_picture prompt{seen[0], std::vector<bool>(seen[0].size())};
    for (const picture &p : seen)
        for (size_t i = 0; i < p.size(); ++i)
            if (p[i] != seen[0][i]) prompt.cursor[i] = true;
    return prompt;
}

// Whether `shown` is the prompt, the cursor as it may be.
bool is_prompt(const picture &shown, const prompt_picture &prompt) {
    if (shown.size() != prompt.pixels.size()) return false;
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != prompt.pixels[i] && !prompt.cursor[i]) return false;
    return true;
}

// ---- The X display ------------------------------------------------------------

int ignore_x_error(Display *, XErrorEvent *) { return 0; }

// Whether a window manager runs: one that follows the desktop's conventions
// (openbox among them) names itself on the root window once it is ready.
// (Asked without taking the root window's redirection, which a window
// manager starting at that moment would find taken.)
bool window_manager_runs() {
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    Atom type = None;
    int format;
    unsigned long items = 0, after;
    unsigned char *data = nullptr;
    XGetWindowProperty(dpy, DefaultRootWindow(dpy),
                       XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                       AnyPropertyType, &type, &format, &items, &after, &data);
    if (data) XFree(data);
    XCloseDisplay(dpy);
    return items == 1;
}

// What the screen shows of window `win`: `out` is cleared where it is not
// 512 x 512 or not wholly on the screen.
void grab(Display *dpy, Window win, picture *out) {
    out->clear();
    XWindowAttributes attr;
    if (!XGetWindowAttributes(dpy, win, &attr) || attr.width != PICTURE_W ||
        attr.height != PICTURE_H)
        return;
    int x, y;
    Window child;
    const Window root = DefaultRootWindow(dpy);
    XTranslateCoordinates(dpy, win, root, 0, 0, &x, &y, &child);
    if (x < 0 || y < 0 || x + PICTURE_W > DisplayWidth(dpy, DefaultScreen(dpy)) ||
        y + PICTURE_H > DisplayHeight(dpy, DefaultScreen(dpy)))
        return;
    XImage *img = XGetImage(dpy, root, x, y, PICTURE_W, PICTURE_H, AllPlanes, ZPixmap);
    if (!img) return;
    out->resize(size_t(PICTURE_W) * PICTURE_H);
    for (int j = 0; j < PICTURE_H; ++j)
        for (int i = 0; i < PICTURE_W; ++i)
            (*out)[size_t(j) * PICTURE_W + i] = uint32_t(XGetPixel(img, i, j)) & 0xFFFFFF;
    XDestroyImage(img);
}

// Until the Lynx window ("RuduRAR") shows the prompt, at most a minute;
// false when it never did.
bool wait_for_prompt(const prompt_picture &prompt) {
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    const auto old = XSetErrorHandler(ignore_x_error);
    const auto until = bench_clock::now() + std::chrono::seconds(60);
    bool seen = false;
    picture shown;
    while (!seen && bench_clock::now() < until) {
        if (const Window win = shown_window_below(dpy, DefaultRootWindow(dpy), "RuduRAR", 4)) {
            grab(dpy, win, &shown);
            seen = is_prompt(shown, prompt);
        }
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XSetErrorHandler(old);
    XCloseDisplay(dpy);
    return seen;
}

// ---- Processes -----------------------------------------------------------------

// Processor time (user and system) of process `pid` and all its threads
// so far, in clock ticks; -1 when it cannot be read.
long cpu_ticks(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The name (field 2) is in brackets and may hold spaces: count the
    // fields after its closing bracket, field 3 on.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 1));
    std::string field;
    long utime = -1, stime = -1;
    for (int n = 3; n <= 15 && rest >> field; ++n) {
        if (n == 14) utime = std::atol(field.c_str());
        if (n == 15) stime = std::atol(field.c_str());
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}

// The X server of $DISPLAY on this host (Xvfb, Xorg ...): the process whose
// program is one of those and one of whose arguments is ":N"; 0 when none
// is found.
pid_t x_server_pid() {
    const char *display = std::getenv("DISPLAY");
    if (!display || display[0] != ':') return 0;
    std::string number = display;
    number = number.substr(0, number.find('.')); // ":N.S" -> ":N"
    for (const fs::directory_entry &e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream f(e.path() / "cmdline");
        std::string cmdline((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        std::string arg;
        for (char c : cmdline) {
            if (c) {
                arg += c;
            } else {
                args.push_back(arg);
                arg.clear();
            }
        }
        if (args.empty()) continue;
        const std::string program = fs::path(args[0]).filename().string();
        if (program != "Xvfb" && program != "Xorg" && program != "X" && program != "Xwayland" &&
            program != "Xvnc")
            continue;
        for (size_t i = 1; i < args.size(); ++i)
            if (args[i] == number) return pid_t(std::stol(name));
    }
    return 0;
}

// The program measured.
const char *desktop_program() {
    const char *env = std::getenv("RUDURAR_DESKTOP");
    return env && *env ? env : RUDURAR_DESKTOP;
}

// The program started in `folder` at speed index `speed`, its standard
// output and error going to a file there; 0 when it could not be started.
pid_t start_desktop(const fs::path &folder, int speed) {
    const char *program = desktop_program();
    const std::string out = (folder / "output.txt").string();
    const std::string dir = folder.string();
    const std::string speed_arg = std::to_string(speed);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(program, program, "--dir", dir.c_str(), "--speed", speed_arg.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid < 0 ? 0 : pid;
}

// SIGTERM, as the desktop's log-out sends it; SIGKILL after five seconds.
void end_process(pid_t pid) {
    kill(pid, SIGTERM);
    const auto until = bench_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (bench_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

double load_average() {
    double one = -1;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

// A fresh folder `name` in `work` holding the ROM files of `work`.
fs::path fresh_folder(const fs::path &work, const char *name) {
    const fs::path folder = work / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char *f : {"lynx48-1.rom", "lynx48-2.rom"}) fs::copy_file(work / f, folder / f);
    return folder;
}

struct measured {
    double program = -1, x_server = -1;
};

// One run at `speed`: start, wait for the prompt, let it settle for a
// second, then `seconds` of its processor time and the X server's.
bool measure(const fs::path &work, int speed, double seconds, const prompt_picture &prompt,
             measured *m) {
    const fs::path folder = fresh_folder(work, "desktop");
    const pid_t pid = start_desktop(folder, speed);
    if (!pid) return false;
    if (!wait_for_prompt(prompt)) {
        std::fprintf(stderr, "idle_bench: the prompt never showed in the window (see %s)\n",
                     (folder / "output.txt").c_str());
        end_process(pid);
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const pid_t xpid = x_server_pid();
    const double tick = double(sysconf(_SC_CLK_TCK));
    const long p0 = cpu_ticks(pid), x0 = xpid ? cpu_ticks(xpid) : -1;
    const auto t0 = bench_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long p1 = cpu_ticks(pid), x1 = xpid ? cpu_ticks(xpid) : -1;
    const double wall = std::chrono::duration<double>(bench_clock::now() - t0).count();
    end_process(pid);
    if (p0 < 0 || p1 < 0) return false;
    m->program = double(p1 - p0) / tick / wall * 100.0;
    m->x_server = x0 >= 0 && x1 >= 0 ? double(x1 - x0) / tick / wall * 100.0 : -1;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    const long seconds = argc > 1 ? parse_count(argv[0], argv[1], "seconds", 3600) : 10;
    const int runs = argc > 2 ? parse_runs(argv[0], argv[2]) : 3;
    if (seconds <= 0 || runs <= 0 || argc > 3) {
        std::fprintf(stderr, "usage: %s [seconds [runs]]\n", argv[0]);
        return 2;
    }
    // A connection held for the whole run: an X server started without
    // -noreset (as xvfb-run starts it) resets when its last client leaves,
    // and a client connecting then is refused.
    Display *held = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    if (!held) {
        std::fprintf(stderr, "idle_bench: no X display (run it under xvfb-run -a)\n");
        return 1;
    }
    const fs::path work = make_bench_dir("idle");
    if (work.empty()) return 1;

    const prompt_picture prompt = prompt_pictures(fresh_folder(work, "reference"));

    pid_t wm = 0;
    if (!window_manager_runs()) {
        wm = fork();
        if (wm == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            execlp("openbox", "openbox", static_cast<char *>(nullptr));
            _exit(127);
        }
        const auto until = bench_clock::now() + std::chrono::seconds(10);
        while (!window_manager_runs() && bench_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const bool managed = window_manager_runs();
    const bool x_found = x_server_pid() != 0;

    std::printf("%s idle at the 48K's BASIC prompt, %ld s a run, %d runs%s\n", desktop_program(),
                seconds, runs, managed ? ", under a window manager" : ", no window manager");
    if (!x_found) std::printf("  (the X server of $DISPLAY was not found on this host)\n");
    const struct {
        int speed;
        const char *label;
    } speeds[] = {{speed_100, "100 %"}, {top_speed, "32000 %"}};
    std::vector<double> program[2], x_server[2];
    bool ok = true;
    for (int run = 0; run < runs && ok; ++run)
        for (int s = 0; s < 2 && ok; ++s) {
            const double load = load_average();
            measured m;
            ok = measure(work, speeds[s].speed, double(seconds), prompt, &m);
            if (!ok) break;
            program[s].push_back(m.program);
            std::printf("  run %d, %7s: rudurar %5.1f %% of a core", run + 1, speeds[s].label,
                        m.program);
            if (m.x_server >= 0) {
                x_server[s].push_back(m.x_server);
                std::printf(", X server %5.1f %%", m.x_server);
            }
            std::printf("  (load average %.2f)\n", load);
            std::fflush(stdout);
        }
    if (ok)
        for (int s = 0; s < 2; ++s) {
            std::printf("  %7s: rudurar ", speeds[s].label);
            print_spread(spread_of(program[s]), 1);
            std::printf(" %% of a core");
            if (!x_server[s].empty()) {
                std::printf(", X server ");
                print_spread(spread_of(x_server[s]), 1);
                std::printf(" %%");
            }
            std::printf("\n");
        }
    if (wm > 0) {
        kill(wm, SIGTERM);
        waitpid(wm, nullptr, 0);
    }
    XCloseDisplay(held);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
    return ok ? 0 : 1;
}
