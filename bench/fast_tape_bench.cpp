// How long the desktop program at 100 % takes to load a 60-second
// recording with Fast tape on (and, given "off", with it off): a block of
// machine code saved as a TAP file, made into the signal the ROM's SAVE
// makes of it, written as a 22,050 Hz WAV file and loaded into the WAV
// deck; then the ROM's MLOAD reads it while the desktop's own frame loop
// runs, Return pressed as a user presses it. Prints the recording's length,
// the host seconds the load took, the machine seconds it covered, and the
// speed measured over three seconds after the motor stopped. Then
// MLOAD "" (which the 48K ROM's LOAD takes only for a record saved as "")
// plays the rewound tape past its end: the host time until the tape has
// run out, and the speed and the processor time of the emulation thread
// over three seconds of the wait that follows, at 100 % again.
//
//   xvfb-run -a build/bench/fast_tape_bench [off]
//
// The ROM images come from $RUDURAR_ROM_DIR or ../shared/roms. Needs an X
// display (Xvfb will do).
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_dir.h"
#include "gui/desktop.h"
#include "gui/pacing.h"
#include "gui/panel.h"
#include "keyboard/key_queue.h"
#include "loaders/tape_files.h"
#include "machine/machine.h"
#include "machine/typing.h"
#include "memory/banks.h"
#include "tap_records.h"
#include "tape/tap.h"
#include "tape/tap_signal.h"
#include "tape/tape_signal.h"

namespace fs = std::filesystem;

namespace {

using bench_clock = std::chrono::steady_clock;

double seconds_since(bench_clock::time_point t0) {
    return std::chrono::duration<double>(bench_clock::now() - t0).count();
}

constexpr uint16_t LOAD_AT = 0x7000;

// A block of `n` bytes to be loaded at LOAD_AT, returning to BASIC.
std::vector<uint8_t> block(size_t n) {
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i) data[i] = uint8_t(i * 131 + 7);
    return record("LONG", 'M', LOAD_AT, data, 0);
}

// Seconds of signal the record makes at 22,050 Hz.
double signal_seconds(const std::vector<uint8_t> &tap) {
    tap_record rec;
    std::string why;
    if (!check_lynx_tap(tap.data(), tap.size(), 0, &rec, &why)) return 0;
    return double(tape_signal_length(tap_tape_bytes(rec, tap.data()), TAPE_BASE_RATE)) /
           TAPE_BASE_RATE;
}

// Processor seconds the calling thread has been given.
double thread_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv) {
    const bool fast = !(argc > 1 && std::strcmp(argv[1], "off") == 0);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "fast_tape_bench: no X display (run it under xvfb-run -a)\n");
        return 1;
    }
    const fs::path work = make_bench_dir("fast-tape");
    if (work.empty()) return 1;
    fs::current_path(work);

    // The smallest block whose signal lasts a minute.
    size_t n = 1000;
    std::vector<uint8_t> tap = block(n);
    while (signal_seconds(tap) < 60.0) tap = block(n += 50);
    std::ofstream("LONG.TAP", std::ios::binary)
        .write(reinterpret_cast<const char *>(tap.data()), std::streamsize(tap.size()));

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    gui_alert = [](const char *text) { std::fprintf(stderr, "alert: %s\n", text); };
    desktop_start();
    for (int i = 0; i < 300; ++i) run_frame();
    set_fast_tape(fast ? 1 : 0);
    // The TAP file as a signal, saved as a WAV file and that file loaded.
    set_t_mode(TAPE_WAV);
    char info[TAP_INFO_SIZE] = "";
    if (!tape_load_file("LONG.TAP", info) || !tape_save_file("LONG.WAV") ||
        !tape_load_file("LONG.WAV", info)) {
        std::fprintf(stderr, "fast_tape_bench: the recording could not be made\n");
        return 1;
    }
    rewind_raw();
    const double recording = double(tape_deck.raw_samples) / tape_deck.raw_sample_rate;

    char bad = 0;
    type_text("MLOAD \"LONG\"", &bad);
    for (int i = 0; i < 20; ++i) desktop_frame();
    key_event(HK_RETURN, 1);
    const uint64_t clock0 = machine_run.sound_clock;
    const auto t0 = bench_clock::now();
    int calls = 0;
    bool used = false;
    uint64_t stopped_at = 0;
    double host = 0;
    // Until the motor has run and stayed off for a second of the machine's
    // time (the ROM stops it for a moment after the name, too).
    while (seconds_since(t0) < 600) {
        desktop_frame();
        if (++calls == 5) key_event(HK_RETURN, 0);
        if (tape_deck.raw_motor) {
            used = true;
            stopped_at = 0;
        } else if (used && !stopped_at) {
            stopped_at = machine_run.sound_clock;
            host = seconds_since(t0);
        }
        if (stopped_at && machine_run.sound_clock - stopped_at > uint64_t(PACE_RATE_100)) break;
    }
    const double machine = double(stopped_at - clock0) / PACE_RATE_100;
    // The data follows the quoted name, the type, the length and the address.
    const bool loaded = std::memcmp(memory.bank1 + LOAD_AT, tap.data() + 11, n) == 0;

    // The speed afterwards, over three seconds of the desktop's frames.
    desktop_frame();
    const uint64_t c1 = machine_run.sound_clock;
    const auto t1 = bench_clock::now();
    while (seconds_since(t1) < 3) desktop_frame();
    const double after = double(machine_run.sound_clock - c1) / PACE_RATE_100 / seconds_since(t1);

    // A LOAD that finds nothing of its name: run out, then paced.
    rewind_raw();
    type_text("MLOAD \"\"", &bad);
    for (int i = 0; i < 20; ++i) desktop_frame();
    key_event(HK_RETURN, 1);
    const auto t2 = bench_clock::now();
    calls = 0;
    while (!tape_deck.tape_ran_out && seconds_since(t2) < 600) {
        desktop_frame();
        if (++calls == 5) key_event(HK_RETURN, 0);
    }
    const double to_run_out = seconds_since(t2);
    const bool ran_out = tape_deck.tape_ran_out;
    desktop_frame();
    const uint64_t c3 = machine_run.sound_clock;
    const auto t3 = bench_clock::now();
    const double cpu3 = thread_seconds();
    while (seconds_since(t3) < 3) desktop_frame();
    const double waiting_wall = seconds_since(t3);
    const double waiting = double(machine_run.sound_clock - c3) / PACE_RATE_100 / waiting_wall;
    const double waiting_cpu = (thread_seconds() - cpu3) / waiting_wall;
    desktop_shutdown();

    std::printf("Lynx 48K at 100 %%, MLOAD of a %zu-byte block, Fast tape %s\n", n,
                fast ? "on" : "off");
    std::printf("  recording:                   %8.1f s (22,050 Hz WAV)\n", recording);
    std::printf("  host time to the motor's end: %7.2f s\n", host);
    std::printf("  machine time of the load:    %8.1f s (%.0f times the host's)\n", machine,
                host > 0 ? machine / host : 0.0);
    std::printf("  loaded intact:               %8s\n", loaded ? "yes" : "NO");
    std::printf("  speed afterwards:            %8.1f %%\n", after * 100);
    std::printf("MLOAD \"\" past the end of the tape\n");
    std::printf("  host time to the run-out:    %8.2f s%s\n", to_run_out, ran_out ? "" : " (NOT run out)");
    std::printf("  speed while it waits:        %8.1f %%\n", waiting * 100);
    std::printf("  processor while it waits:    %8.1f %% of a core\n", waiting_cpu * 100);
    return loaded && ran_out ? 0 : 1;
}
