// How fast the whole Lynx 48K runs without a window and without pacing:
// the real ROM running a BASIC busy loop, every scanline drawn. The same
// stretch of frames is timed several times over (the machine going on
// from where the last run left it); each run prints the emulated frames
// per host second and the multiple of real time (emulated T-states per
// host second over the 48K's 4 MHz clock), and the last lines give the
// median and the spread (lowest-highest) of the runs; then the same by the
// processor time the runs had, which other work on the host does not
// shorten.
//
//   build/bench/machine_bench [frames-per-run [runs]]   (default 10000 7)
//
// The ROM images come from $RUDURAR_ROM_DIR or ../shared/roms.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "busy_loop.h"

namespace fs = std::filesystem;

int main(int argc, char **argv) {
    const long frames = argc > 1 ? parse_count(argv[0], argv[1], "frames") : 10000;
    const int runs = argc > 2 ? parse_runs(argv[0], argv[2]) : 7;
    if (frames <= 0 || runs <= 0 || argc > 3) {
        std::fprintf(stderr, "usage: %s [frames-per-run [runs]]\n", argv[0]);
        return 2;
    }
    const fs::path work = start_busy_loop("machine");
    if (work.empty()) return 1;

    std::printf("Lynx 48K, BASIC busy loop, unpaced: %d runs of %ld frames\n", runs, frames);
    std::vector<double> fps, real_time, mtstates, per_frame, cpu_fps, cpu_real_time;
    for (int run = 0; run < runs; ++run) {
        // The machine's clock counts every slice the loop runs.
        const uint64_t clock0 = machine_run.sound_clock;
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = thread_cpu_seconds();
        for (long f = 0; f < frames; ++f) run_frame();
        const uint64_t tstates = machine_run.sound_clock - clock0;
        const double cpu_secs = thread_cpu_seconds() - cpu0;
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double per_sec = double(tstates) / secs;
        fps.push_back(double(frames) / secs);
        real_time.push_back(per_sec / 4e6);
        mtstates.push_back(per_sec / 1e6);
        per_frame.push_back(double(tstates) / double(frames));
        cpu_fps.push_back(double(frames) / cpu_secs);
        cpu_real_time.push_back(double(tstates) / cpu_secs / 4e6);
        std::printf("  run %d: %.3f s (%.3f s of processor time), %.0f frames per second, %.1f "
                    "times real time\n",
                    run + 1, secs, cpu_secs, fps.back(), real_time.back());
        std::fflush(stdout);
    }
    std::printf("  frames per second: ");
    print_spread(spread_of(fps), 0);
    std::printf(" (%.0f T-states per frame)\n", spread_of(per_frame).median);
    std::printf("  times real time: ");
    print_spread(spread_of(real_time), 1);
    std::printf("\n  million T-states/s (against 4 MHz): ");
    print_spread(spread_of(mtstates), 1);
    std::printf("\n  by processor time: frames per second ");
    print_spread(spread_of(cpu_fps), 0);
    std::printf(", times real time ");
    print_spread(spread_of(cpu_real_time), 1);
    std::printf("\n");
    end_busy_loop(work);
    return 0;
}
