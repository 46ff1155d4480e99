// What the fuzz targets of the RAW and WAV readers share: the input written
// to a file of its own (the readers take a path, as the panel gives them),
// a tape of a few hundred samples so that files longer than the tape are
// reached, and the reader's promises checked after every input. The
// reader's alerts go to standard error (run with -close_fd_mask=2 to keep
// them out of the log).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tape/tape_signal.h"

namespace tape_fuzz {

constexpr uint32_t TAPE_SAMPLES = 512;

// The file the inputs are written to: in memory (/dev/shm) where there is
// one, since a file written to disk for every input would slow the
// fuzzer down a hundredfold; else in the temporary folder.
inline const std::string &input_path() {
    static const std::string path = [] {
        const char *dir = std::getenv("TMPDIR");
        std::string folder = dir && *dir ? dir : "/tmp";
        if (access("/dev/shm", W_OK) == 0) folder = "/dev/shm";
        return folder + "/rudurar-tape-fuzz-" + std::to_string(getpid());
    }();
    return path;
}

inline void write_input(const uint8_t *data, size_t size) {
    FILE *f = std::fopen(input_path().c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
}

struct tape_state {
    std::vector<uint8_t> samples;
    uint32_t position, rate, loaded, end;
    bool operator==(const tape_state &) const = default;
};

inline tape_state tape_now() {
    return {std::vector<uint8_t>(tape_deck.raw_tape, tape_deck.raw_tape + tape_deck.raw_buflen),
            tape_deck.raw_position, tape_deck.raw_sample_rate, tape_deck.raw_samples,
            tape_deck.tape_end};
}

// Load the input through `load` onto a tape filled with a pattern: a file
// refused (0) leaves the tape exactly as it was; a file loaded gives at
// least one sample and no more than the tape holds, rewound, at a rate the
// tape can play, the tape holding what was loaded. The tape stood at
// 44,100 Hz before (as after a WAV file of that rate).
inline int check_load(const uint8_t *data, size_t size, int (*load)(const char *)) {
    static const bool ready = [] {
        if (!set_raw_buffer_samples(TAPE_SAMPLES)) std::abort();
        return true;
    }();
    (void)ready;
    for (uint32_t i = 0; i < tape_deck.raw_buflen; ++i) tape_deck.raw_tape[i] = uint8_t(i * 13 + 1);
    tape_deck.raw_position = 17;
    tape_deck.raw_samples = 23;
    tape_deck.tape_end = 29;
    tape_deck.raw_sample_rate = 44100;
    const tape_state before = tape_now();
    write_input(data, size);
    const int n = load(input_path().c_str());
    std::remove(input_path().c_str()); // none left behind when the fuzzer stops
    if (n == 0) {
        if (!(tape_now() == before)) std::abort();
        return 0;
    }
    if (n < 0 || uint32_t(n) > tape_deck.raw_buflen || tape_deck.raw_samples != uint32_t(n) ||
        tape_deck.raw_position != 0 || tape_deck.raw_sample_rate < TAPE_BASE_RATE ||
        tape_deck.tape_end != uint32_t(n) || tape_deck.tape_ran_out)
        std::abort();
    return 0;
}

} // namespace tape_fuzz
