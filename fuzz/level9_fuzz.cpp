// libFuzzer target for the Level 9 part reader: arbitrary bytes cut into
// the three part files (the first four bytes give the sizes of parts 3 and
// 4, 16-bit little-endian, cut to what is there; the rest is part 5). Every block the checker accepts must lie inside
// its part's bytes and inside its 64 KiB bank; it is copied into one to let
// the sanitizers see any byte out of place.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "loaders/lsf.h"

namespace {
uint8_t bank[65536];
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    size_t sizes[3];
    size_t left = size - 4;
    sizes[0] = size_t(data[0] | data[1] << 8) % (left + 1);
    left -= sizes[0];
    sizes[1] = size_t(data[2] | data[3] << 8) % (left + 1);
    sizes[2] = left - sizes[1];
    const uint8_t *part = data + 4;
    for (int i = 0; i < 3; ++i) {
        // Each part in a buffer of its own size, so that a read past it is
        // caught rather than landing in the next part.
        const size_t n = sizes[i] < LEVEL9_PART_MAX ? sizes[i] : LEVEL9_PART_MAX;
        uint8_t *own = static_cast<uint8_t *>(std::malloc(n ? n : 1));
        std::memcpy(own, part, n);
        level9_block b;
        if (!level9_check_part(3 + i, own, n, &b)) {
            if (b.data < own || b.data + b.length > own + n ||
                size_t(b.offset) + b.length > sizeof bank || (b.bank != 1 && b.bank != 2))
                std::abort();
            std::memcpy(bank + b.offset, b.data, b.length);
        }
        std::free(own);
        part += sizes[i];
    }
    return 0;
}
