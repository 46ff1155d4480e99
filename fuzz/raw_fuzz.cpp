// Fuzz target of the RAW tape file reader: arbitrary bytes as a RAW file,
// loaded onto a tape of 512 samples. A file is refused only when empty;
// otherwise its first samples are loaded, byte for byte.
#include <cstdlib>
#include <cstring>

#include "tape/raw_files.h"
#include "tape_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tape_fuzz::check_load(data, size, load_raw);
    const size_t want = size < raw_buflen ? size : raw_buflen;
    if (raw_samples != (size ? want : 23) || (size && std::memcmp(raw_tape, data, want) != 0))
        std::abort();
    return 0;
}
