// How fast the whole Lynx 48K runs without a window and without pacing:
// the real ROM running a BASIC busy loop, every scanline drawn. The same
// stretch of frames is timed several times over (the machine going on
// from where the last run left it); each run prints the emulated frames
// per host second and the multiple of real time (emulated T-states per
// host second over the 48K's 4 MHz clock), and the last lines give the
// median and the spread (lowest-highest) of the runs; then the same by the
// processor time the runs had, which other work on the host does not
// shorten.
// With --rewind, every other run keeps the rewind history as the desktop
// does (state/rewind.h: a snapshot every few frames, spaced out to keep
// within its share of the host's time); the runs with and without it take
// turns, so that both meet the same host, and the last lines give both
// medians, what the history costs (the difference of the medians, and the
// share of each run's time spent in its calls, which other work on the
// host does not blur), the memory it held, and what one snapshot takes.
//
//   build/bench/machine_bench [--rewind] [frames-per-run [runs]]   (default 10000 7)
//
// The ROM images come from $RUDURAR_ROM_DIR or ../shared/roms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "busy_loop.h"
#include "state/rewind.h"
#include "state/state_file.h"

namespace fs = std::filesystem;

int main(int argc, char **argv) {
    const char *program = argv[0];
    const bool rewind = argc > 1 && std::string(argv[1]) == "--rewind";
    if (rewind) {
        --argc;
        ++argv;
    }
    const long frames = argc > 1 ? parse_count(program, argv[1], "frames") : 10000;
    const int runs = argc > 2 ? parse_runs(program, argv[2]) : 7;
    if (frames <= 0 || runs <= 0 || argc > 3) {
        std::fprintf(stderr, "usage: %s [--rewind] [frames-per-run [runs]]\n", program);
        return 2;
    }
    const fs::path work = start_busy_loop("machine");
    if (work.empty()) return 1;

    std::printf("Lynx 48K, BASIC busy loop, unpaced: %d runs of %ld frames%s\n", runs, frames,
                rewind ? ", and as many keeping the rewind history" : "");
    std::vector<double> fps, real_time, mtstates, per_frame, cpu_fps, cpu_real_time;
    std::vector<double> rewind_cpu_fps, rewind_fps, inside_share;
    size_t most_memory = 0;
    for (int run = 0; run < (rewind ? 2 * runs : runs); ++run) {
        // With --rewind the odd runs keep the history, from empty.
        const bool keeping = rewind && run % 2 == 1;
        if (keeping) {
            rewind_clear();
            std::chrono::steady_clock::duration inside{};
            const uint64_t clock0 = machine_run.sound_clock;
            const auto t0 = std::chrono::steady_clock::now();
            const double cpu0 = thread_cpu_seconds();
            for (long f = 0; f < frames; ++f) {
                run_frame();
                const auto a = std::chrono::steady_clock::now();
                rewind_frame_ended();
                inside += std::chrono::steady_clock::now() - a;
                most_memory = std::max(most_memory, rewind_memory());
            }
            const double cpu_secs = thread_cpu_seconds() - cpu0;
            const double secs =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            rewind_fps.push_back(double(frames) / secs);
            inside_share.push_back(100.0 * std::chrono::duration<double>(inside).count() / secs);
            rewind_cpu_fps.push_back(double(frames) / cpu_secs);
            std::printf("  run %d with the rewind history: %.3f s (%.3f s of processor time), "
                        "%.0f frames per second, %.1f times real time, %.1f %% of it in the "
                        "history; %d snapshots, %.1f s back, %.2f MB\n",
                        run / 2 + 1, secs, cpu_secs, rewind_fps.back(),
                        double(machine_run.sound_clock - clock0) / secs / 4e6, inside_share.back(),
                        rewind_snapshots(),
                        double(rewind_frames_held()) / 50.0, double(rewind_memory()) / 1e6);
            std::fflush(stdout);
            continue;
        }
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
                    (rewind ? run / 2 : run) + 1, secs, cpu_secs, fps.back(), real_time.back());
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
    if (rewind) {
        const double without = spread_of(cpu_fps).median, with = spread_of(rewind_cpu_fps).median;
        std::printf("  keeping the rewind history: frames per second ");
        print_spread(spread_of(rewind_fps), 0);
        std::printf(", by processor time ");
        print_spread(spread_of(rewind_cpu_fps), 0);
        std::printf("\n  the history's cost (medians by processor time): %.1f %% "
                    "(%.0f against %.0f frames per second); the time spent in its calls: ",
                    100.0 * (without - with) / without, with, without);
        print_spread(spread_of(inside_share), 1);
        std::printf(" %%\n");
        std::printf("  the history's memory: %.2f MB at most (%d snapshots, %.1f s of machine "
                    "time)\n",
                    double(most_memory) / 1e6, rewind_snapshots(),
                    double(rewind_frames_held()) / 50.0);
        rewind_clear();
        // What one snapshot costs, and winding back to it.
        constexpr int times = 20;
        size_t bytes = 0;
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<uint8_t> state;
        for (int i = 0; i < times; ++i) {
            state = encode_state(false);
            bytes = state.size();
        }
        const auto t1 = std::chrono::steady_clock::now();
        std::string why;
        for (int i = 0; i < times; ++i) decode_state(state.data(), state.size(), why);
        const auto t2 = std::chrono::steady_clock::now();
        std::printf("  a snapshot (a compact state, %zu bytes) takes %.2f ms; putting one back "
                    "%.2f ms\n",
                    bytes, std::chrono::duration<double, std::milli>(t1 - t0).count() / times,
                    std::chrono::duration<double, std::milli>(t2 - t1).count() / times);
    }
    end_busy_loop(work);
    return 0;
}
