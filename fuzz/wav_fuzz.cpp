// Fuzz target of the WAV tape file reader (through libsndfile): arbitrary
// bytes as a WAV file, loaded onto a tape of 512 samples. Refused files
// leave the tape as it was; loaded ones fit the tape, rewound, at 22,050 Hz
// or more.
#include "tape/raw_files.h"
#include "tape_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return tape_fuzz::check_load(data, size, load_wav);
}
