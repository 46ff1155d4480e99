// The whole machine's state in one value: every device's state, composed.
// (A stand-in on this branch, to be replaced by the machine's own when the
// devices' last loose variables have gone into their structs: it copies
// the loose variables into structs of the same names.)
#pragma once

#include <cstdint>

#include "core/z80/z80.h"
#include "disk/disk_controller.h"
#include "keyboard/key_queue.h"
#include "keyboard/keyboard.h"
#include "memory/banks.h"
#include "sound/sound.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"
#include "video/crtc.h"
#include "video/renderer.h"

struct memory_state {
    uint8_t bank0[65536], bank1[65536], bank2[65536], bank3[65536], bank4[65536];
    uint8_t working_rom[65536];
};
struct port_image_state {
    uint8_t z80ports_in[65536];
};
struct speed_state {
    int emu_speed;
};
struct tap_state {
    uint32_t tape_mode;
    uint8_t lbuffer[TAP_BUFFER_SIZE];
    int file_id;
};
struct drive_state {
    int drive_types[DISK_DRIVES];
    int disk_mode;
    uint8_t disk_number;
};
struct renderer_state {
    uint8_t frame_pixels[FRAME_WIDTH * FRAME_HEIGHT];
};
struct machine_run_state {
    int mc_type;
    long emu_cycles_lineblank, emu_cycles_scanline, emu_cycles;
    int run_emu, ss_emu;
    uint16_t scanline;
    uint64_t sound_clock;
    bool keyboard_at_prompt;
};
struct speaker_stand_in : speaker_state {
    uint8_t tape_level;
};

struct machine_state {
    z80_state cpu;
    memory_state memory;
    latch_state latches;
    port_image_state port_image;
    crtc_state crtc;
    speaker_stand_in speaker;
    keyboard_state keyboard;
    key_queue_state key_queue;
    tape_deck_state tape_deck;
    tap_state tap;
    fdc_state fdc;
    drive_state drives;
    renderer_state renderer;
    speed_state speed;
    machine_run_state run;
};

void take_machine_state(machine_state &s);
void put_machine_state(const machine_state &s);
