// The whole emulated Lynx as one value: the state of every device, each
// the one instance its own header declares, composed. Taking it copies
// every device's instance; putting it back makes the machine exactly what
// it was then, to the T-state. The instruction trace's checkpoints are
// such copies, and a state file is one written out (state/state_file.h).
//
// Left out, as the host's and not the machine's: the panel's settings and
// the windows, the debugger's breakpoints and goals, the sound ring that
// the audio device plays from, and the tape's samples and the disks'
// images themselves (the tape deck holds a pointer to its samples, the
// drives are files): a copy says where the machine stands on them.
#pragma once

#include <cstdint>

#include "core/port_image.h"
#include "core/speed.h"
#include "core/z80/z80.h"
#include "disk/disk_controller.h"
#include "disk/drives.h"
#include "keyboard/key_queue.h"
#include "keyboard/keyboard.h"
#include "machine/machine.h"
#include "machine/run_after_load.h"
#include "memory/banks.h"
#include "sound/sound.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"
#include "video/crtc.h"
#include "video/renderer.h"

struct machine_state {
    z80_state cpu;
    int hw_type;
    memory_state memory;
    latch_state latches;
    port_image_state port_image;
    crtc_state crtc;
    speaker_state speaker;
    keyboard_state keyboard;
    key_queue_state key_queue;
    tape_deck_state tape_deck;
    tap_state tap;
    fdc_state fdc;
    drive_state drives;
    renderer_state renderer;
    speed_state speed;
    machine_run_state run;
    run_after_load_state run_after_load;
};

// Copy every device's state into `s` (between two z80_emulate calls).
void take_machine_state(machine_state &s);
// Make the machine `s`: every device's state put back, the memory model's
// maps re-derived from the latches. The tape in the deck stays the one
// there (its samples and length), the head where `s` has it, which the
// caller has checked to lie on it. Nothing is told to the host.
void put_machine_state(const machine_state &s);
