// Fuzz target of the RAW tape file reader: arbitrary bytes as a RAW file,
// loaded onto a tape of 512 samples. A file is refused only when empty;
// otherwise its first samples are loaded, byte for byte, and the tape is at
// 22,050 Hz whatever rate it had before (a RAW file holds none). The whole
// input is also measured for its leader, as a recording of any length is
// when loaded, at 22,050 and 48,000 Hz.
#include <cstdlib>
#include <cstring>

#include "tape/raw_files.h"
#include "tape_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tape_fuzz::check_load(data, size, load_raw);
    const size_t want = size < tape_deck.raw_buflen ? size : tape_deck.raw_buflen;
    if (tape_deck.raw_samples != (size ? want : 23) ||
        (size && std::memcmp(tape_deck.raw_tape, data, want) != 0))
        std::abort();
    if (size && tape_deck.raw_sample_rate != TAPE_BASE_RATE) std::abort();
    for (uint32_t rate : {22050u, 48000u}) {
        const uint8_t pace = tape_pace_of(data, uint32_t(size), rate);
        if (pace != TAPE_PACE_REAL_TIME && pace != TAPE_PACE_POLLS) std::abort();
    }
    return 0;
}
