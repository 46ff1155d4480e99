// RUN typed after the ROM's LOAD of a BASIC program from the tape's
// signal (see machine/run_after_load.h): a check at each frame end, which
// queues the keys for the ROM's prompt to read.
#include "machine/run_after_load.h"

#include "keyboard/key_queue.h"
#include "keyboard/keyboard.h"
#include "keyboard/rom_keys.h"
#include "machine/machine.h"
#include "memory/banks.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"

run_after_load_state run_after_load;

namespace {

// Frames of waiting for the motor to start: some ten seconds of Lynx time.
constexpr int MOTOR_START_FRAMES = 500;

run_after_load_state &pending = run_after_load;

uint16_t word_at(uint16_t addr) { return uint16_t(memory.bank1[addr] | memory.bank1[uint16_t(addr + 1)] << 8); }

} // namespace

void run_after_tape_load(uint16_t length) {
    pending = {true, tape_deck.raw_motor != 0, length, MOTOR_START_FRAMES, keyboard.escape_reads};
}

bool run_after_tape_load_pending() { return pending.active; }

void serve_run_after_tape_load() {
    if (!pending.active) return;
    // The machine has seen an Escape (which breaks the ROM's load), or the
    // tape is another kind now.
    if ((tap.tape_mode != TAPE_RAW && tap.tape_mode != TAPE_WAV) ||
        keyboard.escape_reads != pending.escapes) {
        pending.active = false;
        return;
    }
    if (tape_deck.raw_motor) {
        pending.motor_seen = true;
        return;
    }
    if (!pending.motor_seen) {
        if (--pending.frames_left <= 0) pending.active = false;
        return;
    }
    // Stopped: the ROM prints the name and comes back to its prompt.
    if (!machine_run.keyboard_at_prompt) return;
    const uint16_t sob = word_at(SOB_ADDR), eob = word_at(EOB_ADDR);
    if (pending.length != 0 && eob != uint16_t(sob + pending.length - 1)) {
        // Not all in: the ROM stops the motor between the header and the
        // program, and may read its keyboard at the prompt's pace in that
        // gap. The load goes on when the motor starts again (within the
        // same wait as at the start).
        pending.motor_seen = false;
        pending.frames_left = MOTOR_START_FRAMES;
        return;
    }
    pending.active = false;
    if (pending.length == 0) return;
    if (!current_rom_key_tables()) return;
    for (char c : {'R', 'U', 'N', '\r'}) {
        typed_key k;
        if (!rom_key_for(c, &k) || !queue_key_tap(k.pos, k.shift)) return;
    }
}
