// Running a BASIC program once the ROM's own LOAD has read it from a
// recording on the tape, as a program opened from a TAP file is RUN: the
// ROM's LOAD of a BASIC record stops at its prompt (only a record saved
// with a run line runs by itself), and the recording takes seconds to
// play, so RUN is typed at a frame end after the load, not with it.
//
// The load counts as done when the cassette motor, started for it, has
// stopped and the ROM reads its keyboard at its prompt, with EOB where the
// record's length puts it (the ROM sets EOB only after the whole program
// is in). An Escape the machine reads meanwhile, another tape type, a reset (EOB back at SOB) or a
// motor that does not start within some ten seconds of Lynx time give up
// the RUN. Left out: machine code (the ROM's MLOAD starts it itself) and
// programs with a run line.
#pragma once

#include <cstdint>

// A RUN waiting for a load: whether one waits, whether the motor has run
// for it, the record's length, the frames left for the motor to start, and
// keyboard.escape_reads when it began.
struct run_after_load_state {
    bool active = false;
    bool motor_seen = false;
    uint16_t length = 0;
    int frames_left = 0;
    uint32_t escapes = 0;
};

// The RUN waiting.
extern run_after_load_state run_after_load;

// RUN to be typed after the ROM's LOAD of a BASIC program of `length`
// bytes (the record read from the signal) now starting.
void run_after_tape_load(uint16_t length);

// Whether a RUN waits for a load.
bool run_after_tape_load_pending();

// The frame-end check: types RUN once the load is done, or gives it up.
void serve_run_after_tape_load();
