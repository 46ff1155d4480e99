// What the debugger costs the whole Lynx 48K: the machine benchmark's BASIC
// busy loop (the real ROM, every scanline drawn, unpaced) run with nothing
// set, with the instruction trace on, with a watchpoint that is never hit
// (the processor's hooked interpreter) and with a PC breakpoint never
// reached (the loop one instruction at a time). The configurations take
// turns, several rounds, and each prints its median frames per second,
// the spread of its rounds and its cost against nothing set.
//
//   build/bench/debugger_bench [frames-per-round [rounds]]
//
// The ROM images come from $RUDURAR_ROM_DIR or ../shared/roms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_dir.h"
#include "core/z80/z80.h"
#include "machine/breakpoints.h"
#include "machine/machine.h"
#include "machine/typing.h"

namespace fs = std::filesystem;

namespace {

struct configuration {
    const char *name;
    void (*set)();
    std::vector<double> fps;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 3000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const fs::path work = make_bench_dir("debugger");
    if (work.empty()) return 1;
    fs::current_path(work);
    start_machine();
    for (int i = 0; i < 300; ++i) run_frame();
    char bad;
    type_text("10 A=0\r20 A=A+1\r30 GOTO 20\rRUN\r", &bad);

    configuration configs[] = {
        {"nothing set", [] {}, {}},
        {"trace on", [] { z80_set_trace(true); }, {}},
        // The top of the ROM is read by nothing the loop runs.
        {"watchpoint never hit", [] { add_watchpoint(0x3FFF, 1, BREAK_WRITE, 0); }, {}},
        {"PC breakpoint never reached", [] { add_pc_breakpoint(0x3FFF); }, {}},
    };
    for (int r = 0; r < rounds; ++r)
        for (configuration &c : configs) {
            clear_breakpoints();
            z80_set_trace(false);
            c.set();
            const auto t0 = std::chrono::steady_clock::now();
            for (long f = 0; f < frames; ++f) run_frame();
            const double secs =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            c.fps.push_back(double(frames) / secs);
        }
    clear_breakpoints();
    z80_set_trace(false);

    std::printf("Lynx 48K, BASIC busy loop, unpaced: %d rounds of %ld frames, taking turns\n",
                rounds, frames);
    const double base = median(configs[0].fps);
    for (const configuration &c : configs) {
        const double m = median(c.fps);
        std::printf("  %-28s median %7.0f frames/s (%6.0f to %6.0f), %5.1f %% of nothing set\n",
                    c.name, m, *std::min_element(c.fps.begin(), c.fps.end()),
                    *std::max_element(c.fps.begin(), c.fps.end()), 100.0 * m / base);
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
    return 0;
}
