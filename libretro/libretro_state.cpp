// The core's save state in its frame of fixed size (libretro_state.h).
#include "libretro/libretro_state.h"

#include <cstring>
#include <vector>

#include "keyboard/key_queue.h"
#include "state/state_file.h"

namespace {
size_t fixed_size = 0;

void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

void libretro_state_fix_size() {
    const size_t now = encode_state(false).size();
    // The queue's changes now are in `now`; the queue full takes the rest.
    const size_t queued = size_t(key_queue.queue_count) * LIBRETRO_KEY_CHANGE_BYTES;
    fixed_size = LIBRETRO_STATE_HEAD + now - queued + size_t(KEY_QUEUE_SIZE) *
                                                          LIBRETRO_KEY_CHANGE_BYTES;
}

size_t libretro_state_size() { return fixed_size; }

bool libretro_state_save(uint8_t *data, size_t size) {
    if (fixed_size == 0 || size < fixed_size) return false;
    const std::vector<uint8_t> state = encode_state(false);
    if (LIBRETRO_STATE_HEAD + state.size() > fixed_size) return false;
    std::memcpy(data, LIBRETRO_STATE_MAGIC, 4);
    put32(data + 4, uint32_t(state.size()));
    std::memcpy(data + LIBRETRO_STATE_HEAD, state.data(), state.size());
    std::memset(data + LIBRETRO_STATE_HEAD + state.size(), 0,
                size - LIBRETRO_STATE_HEAD - state.size());
    return true;
}

bool libretro_state_load(const uint8_t *data, size_t size, std::string *why) {
    if (!data || size < LIBRETRO_STATE_HEAD || std::memcmp(data, LIBRETRO_STATE_MAGIC, 4) != 0) {
        *why = "it is not a RUDURAR core state";
        return false;
    }
    const size_t len = get32(data + 4);
    if (len > size - LIBRETRO_STATE_HEAD) {
        *why = "the state is truncated";
        return false;
    }
    return decode_state(data + LIBRETRO_STATE_HEAD, len, *why);
}
