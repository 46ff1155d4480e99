// libFuzzer target for the LSF snapshot reader: arbitrary bytes as a
// snapshot file. The decoder must refuse or accept every input without
// reading or writing outside its buffers, and a snapshot it accepts must
// come back the same after writing it out and reading it again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "loaders/lsf.h"

namespace {
lsf_state first, second;
uint8_t written[LSF_MAX_SIZE];
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (lsf_decode(data, size, &first)) return 0;
    const size_t n = lsf_encode(first, written);
    if (n > LSF_MAX_SIZE || lsf_decode(written, n, &second) ||
        std::memcmp(&first, &second, sizeof first) != 0)
        std::abort();
    return 0;
}
