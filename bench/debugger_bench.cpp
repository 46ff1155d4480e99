// What the debugger costs the whole Lynx 48K: the machine benchmark's BASIC
// busy loop (the real ROM, every scanline drawn, unpaced) run with nothing
// set, with the instruction trace on, with a watchpoint that is never hit
// (the processor's hooked interpreter) and with a PC breakpoint never
// reached (the loop one instruction at a time). The configurations take
// turns, several rounds, and each prints its median frames per second,
// the spread of its rounds and its share of the speed with nothing set, by
// the wall clock and by the processor time the rounds had. After each round
// with the trace on, the trace is read once, as a stop reads it, and the
// time its rebuild took is printed too.
//
//   build/bench/debugger_bench [frames-per-round [rounds]]
//
// The ROM images come from $RUDURAR_ROM_DIR or ../shared/roms.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_stats.h"
#include "busy_loop.h"
#include "core/z80/z80.h"
#include "machine/breakpoints.h"
#include "machine/instruction_trace.h"
#include "machine/machine.h"

namespace fs = std::filesystem;

namespace {

struct configuration {
    const char *name;
    void (*set)();
    std::vector<double> fps, cpu_fps; // by the wall clock, by processor time
};

} // namespace

int main(int argc, char **argv) {
    const long frames = argc > 1 ? parse_count(argv[0], argv[1], "frames") : 3000;
    const int rounds = argc > 2 ? parse_runs(argv[0], argv[2]) : 5;
    if (frames <= 0 || rounds <= 0 || argc > 3) {
        std::fprintf(stderr, "usage: %s [frames-per-round [rounds]]\n", argv[0]);
        return 2;
    }
    const fs::path work = start_busy_loop("debugger");
    if (work.empty()) return 1;

    configuration configs[] = {
        {"nothing set", [] {}, {}, {}},
        {"trace on", [] { set_instruction_trace(true); }, {}, {}},
        // The top of the ROM is read by nothing the loop runs.
        {"watchpoint never hit", [] { add_watchpoint(0x3FFF, 1, BREAK_WRITE, 0); }, {}, {}},
        {"PC breakpoint never reached", [] { add_pc_breakpoint(0x3FFF); }, {}, {}},
    };
    static z80_trace_entry trace[Z80_TRACE_SIZE];
    std::vector<double> rebuild_ms;
    for (int r = 0; r < rounds; ++r)
        for (configuration &c : configs) {
            clear_breakpoints();
            set_instruction_trace(false);
            c.set();
            const auto t0 = std::chrono::steady_clock::now();
            const double cpu0 = thread_cpu_seconds();
            for (long f = 0; f < frames; ++f) run_frame();
            c.cpu_fps.push_back(double(frames) / (thread_cpu_seconds() - cpu0));
            const double secs =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            c.fps.push_back(double(frames) / secs);
            if (instruction_trace_on()) {
                const auto r0 = std::chrono::steady_clock::now();
                get_instruction_trace(trace, Z80_TRACE_SIZE);
                rebuild_ms.push_back(std::chrono::duration<double, std::milli>(
                                         std::chrono::steady_clock::now() - r0)
                                         .count());
            }
        }
    clear_breakpoints();
    set_instruction_trace(false);

    std::printf("Lynx 48K, BASIC busy loop, unpaced: %d rounds of %ld frames, taking turns\n",
                rounds, frames);
    const double base = spread_of(configs[0].fps).median;
    const double cpu_base = spread_of(configs[0].cpu_fps).median;
    for (const configuration &c : configs) {
        const run_spread s = spread_of(c.fps), cpu = spread_of(c.cpu_fps);
        std::printf("  %-28s frames/s ", c.name);
        print_spread(s, 0);
        std::printf(", %5.1f %% of nothing set\n  %-28s by processor time ", 100.0 * s.median / base, "");
        print_spread(cpu, 0);
        std::printf(", %5.1f %%\n", 100.0 * cpu.median / cpu_base);
    }
    std::printf("  reading the trace after a round with it on: ms ");
    print_spread(spread_of(rebuild_ms), 2);
    std::printf("\n");
    end_busy_loop(work);
    return 0;
}
