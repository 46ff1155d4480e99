// The tape monitor picture: the 256 samples before the tape position as a
// trace, samples above the threshold as bars reaching down to it, and the
// threshold as a dotted line. Rebuilt whole each time; it reads the tape and
// changes nothing of it.
#include "tape/tape_monitor.h"

#include <cstring>

#include "tape/tape_signal.h"

uint8_t monitor_pic[MONITOR_WIDTH * MONITOR_HEIGHT];

namespace {
constexpr uint8_t LIT = 255;
}

int monitor_row(int v) { return 64 + (128 - v) / 4; } // C++ division cuts toward zero

void build_monitor_pic(uint8_t *pic, const uint8_t *tape, uint32_t length, uint32_t position,
                       uint8_t threshold) {
    std::memset(pic, 0, size_t(MONITOR_WIDTH) * MONITOR_HEIGHT);
    const int threshold_row = monitor_row(threshold);
    for (int i = 0; i < MONITOR_WIDTH; ++i) {
        int s = 0;
        if (tape && position >= uint32_t(MONITOR_WIDTH)) {
            const uint32_t at = position - MONITOR_WIDTH + uint32_t(i);
            if (at < length) s = tape[at];
        }
        uint8_t *column = pic + i;
        column[monitor_row(s) * MONITOR_WIDTH] = LIT;
        // A sample above the threshold: a bar down to just above it.
        for (int v = s; v > threshold; --v) column[monitor_row(v) * MONITOR_WIDTH] = LIT;
        if (i % 2 == 0) column[threshold_row * MONITOR_WIDTH] = LIT;
    }
}

void make_monitor_pic() {
    build_monitor_pic(monitor_pic, tape_deck.raw_tape, tape_deck.raw_buflen, tape_deck.raw_position,
                      tape_threshold_now());
}
