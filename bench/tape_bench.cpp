// How fast the 48K ROM's own LOAD reads a recorded program from the raw
// tape, without a window and without pacing: a BASIC program is saved with
// SAVE onto the tape (RAW type), then loaded back with LOAD in a fresh
// machine, several times. Prints, for each load, the seconds of tape read
// per host second (samples read over the tape's rate), and the multiple of
// the machine's real time (emulated T-states over the 48K's 4 MHz clock).
//
//   build/bench/tape_bench [loads]
//
// The ROM images come from $RUDURAR_ROM_DIR or ../shared/roms.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_dir.h"
#include "bench_stats.h"
#include "machine/machine.h"
#include "machine/typing.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"

namespace fs = std::filesystem;

namespace {

using steady = std::chrono::steady_clock;

void type(const char *text) {
    char bad;
    if (!type_text(text, &bad)) {
        std::fprintf(stderr, "tape_bench: cannot type '%c'\n", bad);
        std::exit(1);
    }
}

// Run frames until the tape, once used, has stayed stopped for a second.
// The moment (host clock, machine clock, position) it was last seen moving
// is kept.
struct motor_stop {
    steady::time_point when;
    uint64_t clock;
    uint32_t position;
};

motor_stop run_until_tape_stops() {
    motor_stop end{steady::now(), machine_run.sound_clock, tape_deck.raw_position};
    bool used = false;
    for (int idle = 0, f = 0; idle < 50; ++f) {
        if (f > 20000) {
            std::fprintf(stderr, "tape_bench: the tape did not stop\n");
            std::exit(1);
        }
        run_frame();
        if (tape_deck.tape_operation != TAPE_IDLE) {
            used = true;
            idle = 0;
            end = {steady::now(), machine_run.sound_clock, tape_deck.raw_position};
        } else if (used) {
            ++idle;
        }
    }
    return end;
}

} // namespace

int main(int argc, char **argv) {
    const int loads = argc > 1 ? int(parse_count(argv[0], argv[1], "loads")) : 3;
    if (loads <= 0 || argc > 2) {
        std::fprintf(stderr, "usage: %s [loads]\n", argv[0]);
        return 2;
    }
    const fs::path work = make_bench_dir("tape");
    if (work.empty()) return 1;
    fs::current_path(work);
    start_machine();
    set_t_mode(TAPE_RAW);
    for (int i = 0; i < 150; ++i) run_frame();

    // A program of a few hundred bytes, saved.
    type("10 REM A PROGRAM TO SAVE AND LOAD BACK THROUGH THE TAPE\r"
         "20 FOR I=1 TO 10\r30 PRINT I,I*I,I*I*I\r40 NEXT I\r"
         "50 PRINT \"THE END OF THE PROGRAM\"\r");
    tape_clear();
    type("SAVE \"BENCH\"\r");
    run_until_tape_stops();
    const uint32_t recorded = tape_deck.raw_position;
    std::printf("Lynx 48K ROM, LOAD from the raw tape, unpaced: %u samples recorded by SAVE "
                "(%.1f s of tape at %u Hz)\n",
                recorded, double(recorded) / tape_deck.raw_sample_rate, tape_deck.raw_sample_rate);

    for (int run = 1; run <= loads; ++run) {
        initialise_Lynx();
        for (int i = 0; i < 150; ++i) run_frame();
        rewind_raw();
        type("LOAD \"BENCH\"");
        const auto t0 = steady::now();
        const uint64_t clock0 = machine_run.sound_clock;
        type("\r");
        const motor_stop end = run_until_tape_stops();
        const double secs = std::chrono::duration<double>(end.when - t0).count();
        const double tape_secs = double(end.position) / tape_deck.raw_sample_rate;
        const double machine_secs = double(end.clock - clock0) / 4e6;
        std::printf("  load %d: %.1f s of tape in %.3f s: %.0f s of tape per second; "
                    "%.0f times the machine's real time\n",
                    run, tape_secs, secs, tape_secs / secs, machine_secs / secs);
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
    return 0;
}
