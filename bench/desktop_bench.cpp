// How fast the desktop program runs at the top speed (32000 %) with the
// panel and every debugging view open, against the headless runner on the
// same machine in the same run: both run the real 48K ROM on a BASIC busy
// loop, every scanline drawn; the desktop also shows its frames, refreshes
// its views and pumps the panel. Prints the frames per second of each and
// the desktop's share of the runner's.
//
// The desktop holds 32000 % to the host clock: on a host that runs the Lynx
// faster than that, it waits at frame ends, so its frames per second are
// those of the speed, not of the host. The desktop is therefore measured
// twice: as it runs (paced), and with the same frame loop less the wait
// (what the panel and views cost against the runner).
//
//   xvfb-run -a build/bench/desktop_bench [frames]
//
// The ROM images come from $RUDURAR_ROM_DIR or ../shared/roms. Needs an X
// display (Xvfb will do).
#include <FL/Fl_Double_Window.H>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_dir.h"
#include "gui/desktop.h"
#include "gui/pacing.h"
#include "gui/panel.h"
#include "gui/panel_widgets.h"
#include "machine/machine.h"
#include "machine/typing.h"
#include "settings/views.h"
#include "video/sdl_display.h"

namespace fs = std::filesystem;

namespace {

using bench_clock = std::chrono::steady_clock;

const char busy_loop[] = "10 A=0\r20 A=A+1\r30 GOTO 20\rRUN\r";
constexpr int top_speed = 9; // 32000 %

double seconds_since(bench_clock::time_point t0) {
    return std::chrono::duration<double>(bench_clock::now() - t0).count();
}

// The headless runner in `dir`: boot, type the loop, then `frames` frames at
// the top speed. Returns the host seconds the whole run took (-1 on failure).
double time_headless(const fs::path &dir, long frames) {
    const std::string cmd = std::string("'") + RUDURAR_HEADLESS + "' --dir '" + dir.string() +
                            "' --frames 300 --type '" + "10 A=0\\r20 A=A+1\\r30 GOTO 20\\rRUN\\r" +
                            "' --speed " + std::to_string(top_speed) + " --frames " +
                            std::to_string(frames) + " > /dev/null";
    const auto t0 = bench_clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    return seconds_since(t0);
}

} // namespace

int main(int argc, char **argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 300;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "desktop_bench: no X display (run it under xvfb-run -a)\n");
        return 1;
    }
    const fs::path work = make_bench_dir("desktop");
    if (work.empty()) return 1;

    // The headless runner first: the same frames, less the same run with
    // none of them (start-up, boot and typing).
    const double with_frames = time_headless(work, frames);
    const double without = time_headless(work, 0);
    if (with_frames < 0 || without < 0) {
        std::fprintf(stderr, "desktop_bench: the headless runner failed\n");
        return 1;
    }
    const double headless_fps = double(frames) / (with_frames - without);

    // The desktop program in this process, with every view open.
    fs::current_path(work);
    fs::remove(work / "VELTCONF.CFG");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    gui_alert = [](const char *text) { std::fprintf(stderr, "alert: %s\n", text); };
    desktop_start();
    for (int i = 0; i < 300; ++i) run_frame();
    char bad;
    type_text(busy_loop, &bad);
    set_speed(top_speed);
    set_show_status(1);
    set_show_memmap(1);
    set_show_sysvars(1);
    wndMemScan->show();
    window3->show();
    for (int i = 0; i < 20; ++i) desktop_frame(); // the windows come up
    auto t0 = bench_clock::now();
    for (long f = 0; f < frames && !finish_emu; ++f) desktop_frame();
    const double paced_fps = double(frames) / seconds_since(t0);
    // The desktop's frame less its wait: scanline passes with their frame
    // end (views, panel), then the picture shown.
    const uint64_t clock0 = machine_run.sound_clock;
    t0 = bench_clock::now();
    for (long f = 0; f < frames && !finish_emu; ++f) {
        while (scanline_pass()) {
        }
        display_show_frame();
    }
    const double unpaced_fps = double(frames) / seconds_since(t0);
    // The frames per second that hold 32000 %: the T-states of a frame at
    // that speed against 320 times the Lynx's clock.
    const double frame_tstates = double(machine_run.sound_clock - clock0) / double(frames);
    const double target_fps = PACE_RATE_100 * 320.0 / frame_tstates;
    desktop_shutdown();

    std::printf("Lynx 48K at 32000 %%, BASIC busy loop, %ld frames\n", frames);
    std::printf("  headless runner (unpaced):                 %8.1f frames per second\n",
                headless_fps);
    std::printf("  desktop, every view open, unpaced:         %8.1f frames per second (%.1f %%)\n",
                unpaced_fps, 100.0 * unpaced_fps / headless_fps);
    std::printf("  desktop, every view open, as it runs:      %8.1f frames per second (%.1f %%)\n",
                paced_fps, 100.0 * paced_fps / headless_fps);
    std::printf("  32000 %% of the Lynx's clock is             %8.1f frames per second\n",
                target_fps);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
    return 0;
}
