// How long a state takes to save and to load, and its size, on the 48K at
// its prompt and half-way through a SAVE to the raw tape: in memory
// (encode_state and decode_state, with the media inside and without, as
// the rewind history keeps them) and as a file (save_state_file and
// load_state_file, with the media). Each figure is the median of a number
// of rounds, with its spread.
//
//   build/bench/state_bench [rounds]
//
// The ROM images come from $RUDURAR_ROM_DIR or ../shared/roms.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_dir.h"
#include "bench_stats.h"
#include "machine/machine.h"
#include "machine/typing.h"
#include "state/state_file.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"

namespace fs = std::filesystem;

namespace {

using steady = std::chrono::steady_clock;

double ms_since(steady::time_point t0) {
    return std::chrono::duration<double, std::milli>(steady::now() - t0).count();
}

void type(const char *text) {
    char bad;
    if (!type_text(text, &bad)) {
        std::fprintf(stderr, "state_bench: cannot type '%c'\n", bad);
        std::exit(1);
    }
}

void line(const char *what, const std::vector<double> &ms) {
    std::printf("    %-34s", what);
    print_spread(spread_of(ms), 2);
    std::printf(" ms\n");
}

// The figures of the machine as it stands.
void measure(const char *moment, int rounds) {
    std::printf("%s:\n", moment);
    for (bool media : {false, true}) {
        std::vector<double> enc, dec;
        size_t size = 0;
        for (int i = 0; i < rounds; ++i) {
            auto t0 = steady::now();
            const std::vector<uint8_t> s = encode_state(media);
            enc.push_back(ms_since(t0));
            size = s.size();
            std::string why;
            t0 = steady::now();
            if (!decode_state(s.data(), s.size(), why)) {
                std::fprintf(stderr, "state_bench: %s\n", why.c_str());
                std::exit(1);
            }
            dec.push_back(ms_since(t0));
        }
        std::printf("  in memory, %s: %zu bytes\n", media ? "with the media" : "without the media",
                    size);
        line("encode_state", enc);
        line("decode_state", dec);
    }
    std::vector<double> save, load;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = steady::now();
        if (!save_state_file("bench.state")) std::exit(1);
        save.push_back(ms_since(t0));
        t0 = steady::now();
        if (!load_state_file("bench.state")) std::exit(1);
        load.push_back(ms_since(t0));
    }
    std::printf("  as a file, with the media: %ju bytes\n",
                uintmax_t(fs::file_size("bench.state")));
    line("save_state_file", save);
    line("load_state_file", load);
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? int(parse_count(argv[0], argv[1], "rounds", 10000)) : 20;
    if (rounds <= 0 || argc > 2) {
        std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
        return 2;
    }
    const fs::path work = make_bench_dir("state");
    if (work.empty()) return 1;
    fs::current_path(work);
    start_machine();
    for (int i = 0; i < 150; ++i) run_frame();
    measure("Lynx 48K at its prompt", rounds);

    set_t_mode(TAPE_RAW);
    tape_clear();
    type("10 REM A PROGRAM SAVED TO THE RAW TAPE\r20 PRINT 6*7\r");
    type("SAVE \"BENCH\"\r");
    for (int i = 0; i < 20; ++i) run_frame();
    if (tape_deck.tape_operation != TAPE_RECORDING) {
        std::fprintf(stderr, "state_bench: the SAVE is not recording\n");
        return 1;
    }
    char moment[160];
    std::snprintf(moment, sizeof moment,
                  "Lynx 48K half-way through a SAVE to the raw tape (%.1f s recorded, a tape of "
                  "%u samples)",
                  double(tape_deck.tape_end) / tape_deck.raw_sample_rate, tape_deck.raw_buflen);
    measure(moment, rounds);

    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
    return 0;
}
