// The core's save state in its frame of fixed size (libretro_state.h).
#include "libretro/libretro_state.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "keyboard/key_queue.h"
#include "state/state_file.h"
#include "tape/tape_signal.h"

namespace {
size_t fixed_size = 0;

// The tape as the content brought it (its samples up to the last that is
// not blank tape; blank tape after them), the span the Lynx has recorded
// over since [span_lo, span_hi), and the head's place when the span was last
// brought up to date.
std::vector<uint8_t> pristine;
const uint8_t *pristine_tape = nullptr;
uint32_t span_lo = 0, span_hi = 0;
uint32_t last_position = 0;
// "The recording has outgrown ..." said once.
bool outgrown_said = false;

uint8_t pristine_at(uint32_t i) { return i < pristine.size() ? pristine[i] : TAPE_SILENCE; }

// The span grown by the samples that differ from the content's between the
// head's last place and its place now (the head only moves on between two
// calls, a sample at a time, so nothing else can have been recorded).
void track_recording() {
    const tape_deck_state &t = tape_deck;
    if (!t.raw_tape || t.raw_tape != pristine_tape) return;
    uint32_t a = std::min(last_position, t.raw_position);
    uint32_t b = std::min(std::max(last_position, t.raw_position) + 1, t.raw_buflen);
    last_position = t.raw_position;
    for (uint32_t i = a; i < b; ++i) {
        if (t.raw_tape[i] == pristine_at(i)) continue;
        if (span_lo == span_hi) {
            span_lo = i;
            span_hi = i + 1;
        } else {
            span_lo = std::min(span_lo, i);
            span_hi = std::max(span_hi, i + 1);
        }
    }
}

void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

void libretro_tape_take_pristine() {
    const tape_deck_state &t = tape_deck;
    pristine.clear();
    pristine_tape = t.raw_tape;
    span_lo = span_hi = 0;
    last_position = t.raw_position;
    outgrown_said = false;
    if (!t.raw_tape) return;
    uint32_t n = t.raw_buflen;
    while (n > 0 && t.raw_tape[n - 1] == TAPE_SILENCE) --n;
    pristine.assign(t.raw_tape, t.raw_tape + n);
}

void libretro_tape_track() { track_recording(); }

void libretro_state_fix_size() {
    const size_t now = encode_state(false).size();
    // The queue's changes now are in `now`; the queue full takes the rest.
    const size_t queued = size_t(key_queue.queue_count) * LIBRETRO_KEY_CHANGE_BYTES;
    fixed_size = LIBRETRO_STATE_HEAD + LIBRETRO_TAPE_WINDOW + now - queued + size_t(KEY_QUEUE_SIZE) *
                                                          LIBRETRO_KEY_CHANGE_BYTES;
}

size_t libretro_state_size() { return fixed_size; }

bool libretro_state_save(uint8_t *data, size_t size) {
    if (fixed_size == 0 || size < fixed_size) return false;
    const std::vector<uint8_t> state = encode_state(false);
    track_recording();
    const uint32_t span = span_hi - span_lo;
    if (span > LIBRETRO_TAPE_WINDOW) {
        if (!outgrown_said) {
            outgrown_said = true;
            host_message(("The Lynx has recorded over " + std::to_string(span) +
                          " samples of the tape, more than a state holds (" +
                          std::to_string(LIBRETRO_TAPE_WINDOW) +
                          "): no states (save states, rewind, run-ahead) until the content "
                          "or a state of before is loaded again.")
                             .c_str());
        }
        return false;
    }
    if (LIBRETRO_STATE_HEAD + state.size() + span > fixed_size) return false;
    std::memcpy(data, LIBRETRO_STATE_MAGIC, 4);
    put32(data + 4, uint32_t(state.size()));
    put32(data + 8, span_lo);
    put32(data + 12, span_hi);
    std::memcpy(data + LIBRETRO_STATE_HEAD, state.data(), state.size());
    if (span) std::memcpy(data + LIBRETRO_STATE_HEAD + state.size(), tape_deck.raw_tape + span_lo, span);
    const size_t used = LIBRETRO_STATE_HEAD + state.size() + span;
    std::memset(data + used, 0, size - used);
    return true;
}

bool libretro_state_load(const uint8_t *data, size_t size, std::string *why) {
    if (!data || size < LIBRETRO_STATE_HEAD || std::memcmp(data, LIBRETRO_STATE_MAGIC, 4) != 0) {
        *why = "it is not a RUDURAR core state";
        return false;
    }
    const size_t len = get32(data + 4);
    if (size < fixed_size || len > size - LIBRETRO_STATE_HEAD) {
        *why = "the state is truncated";
        return false;
    }
    const uint32_t lo = get32(data + 8), hi = get32(data + 12);
    const tape_deck_state &t = tape_deck;
    const bool tracked = t.raw_tape && t.raw_tape == pristine_tape;
    if (lo > hi || hi - lo > LIBRETRO_TAPE_WINDOW || (lo != hi && (!tracked || hi > t.raw_buflen))) {
        *why = "the state is damaged (its recorded tape lies beyond the tape)";
        return false;
    }
    if (hi - lo > size - LIBRETRO_STATE_HEAD - len) {
        *why = "the state is truncated";
        return false;
    }
    // The rest is zeros in a state this core saved.
    static const uint8_t zeros[4096] = {};
    for (size_t i = LIBRETRO_STATE_HEAD + len + (hi - lo); i < size; i += sizeof zeros)
        if (std::memcmp(data + i, zeros, std::min(sizeof zeros, size - i)) != 0) {
            *why = "the state is damaged (bytes after its end)";
            return false;
        }
    if (!decode_state(data + LIBRETRO_STATE_HEAD, len, *why)) return false;
    // The machine is the state's: the tape too. What was recorded since
    // goes back to the content's samples, then the state's recording is
    // written.
    if (tracked) {
        for (uint32_t i = span_lo; i < span_hi; ++i) t.raw_tape[i] = pristine_at(i);
        std::memcpy(t.raw_tape + lo, data + LIBRETRO_STATE_HEAD + len, hi - lo);
    }
    span_lo = lo;
    span_hi = hi;
    last_position = t.raw_position;
    return true;
}
