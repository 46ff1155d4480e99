// How fast the whole Lynx 48K runs without a window and without pacing:
// the real ROM running a BASIC busy loop, every scanline drawn. Prints the
// emulated frames per host second and the multiple of real time (emulated
// T-states per host second over the 48K's 4 MHz clock).
//
//   build/bench/machine_bench [frames]
//
// The ROM images come from $RUDURAR_ROM_DIR or ../shared/roms.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_dir.h"
#include "machine/machine.h"
#include "machine/typing.h"

namespace fs = std::filesystem;

int main(int argc, char **argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 20000;
    const fs::path work = make_bench_dir("machine");
    if (work.empty()) return 1;
    fs::current_path(work);
    start_machine();
    for (int i = 0; i < 300; ++i) run_frame();
    char bad;
    type_text("10 A=0\r20 A=A+1\r30 GOTO 20\rRUN\r", &bad);

    // The machine's clock counts every slice the loop runs.
    const uint64_t clock0 = sound_clock;
    const auto t0 = std::chrono::steady_clock::now();
    for (long f = 0; f < frames; ++f) run_frame();
    const uint64_t tstates = sound_clock - clock0;
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double fps = double(frames) / secs;
    const double per_sec = double(tstates) / secs;
    std::printf("Lynx 48K, BASIC busy loop, unpaced: %ld frames in %.3f s\n", frames, secs);
    std::printf("  %.0f frames per second (%.0f T-states per frame)\n", fps,
                double(tstates) / double(frames));
    std::printf("  %.1f times real time (%.1f million T-states/s against 4 MHz)\n",
                per_sec / 4e6, per_sec / 1e6);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
    return 0;
}
