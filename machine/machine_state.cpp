// The machine state taken and put back device by device.
#include "machine/machine_state.h"

#include "core/hardware.h"
#include "memory/models.h"

void take_machine_state(machine_state &s) {
    z80_save_state(&s.cpu);
    s.hw_type = hw_type;
    s.memory = memory;
    s.latches = latches;
    s.port_image = port_image;
    s.crtc = crtc;
    s.speaker = speaker;
    s.keyboard = keyboard;
    s.key_queue = key_queue;
    s.tape_deck = tape_deck;
    s.tap = tap;
    s.fdc = fdc;
    s.drives = drives;
    s.renderer = renderer;
    s.speed = speed;
    s.run = machine_run;
    s.run_after_load = run_after_load;
}

void put_machine_state(const machine_state &s) {
    hw_type = s.hw_type;
    memory = s.memory;
    latches = s.latches;
    port_image = s.port_image;
    crtc = s.crtc;
    speaker = s.speaker;
    keyboard = s.keyboard;
    key_queue = s.key_queue;
    // The tape in the deck stays: the state says where the machine stands on
    // it (a state file brings its own samples in before this).
    uint8_t *const samples = tape_deck.raw_tape;
    const uint32_t length = tape_deck.raw_buflen;
    tape_deck = s.tape_deck;
    tape_deck.raw_tape = samples;
    tape_deck.raw_buflen = length;
    tap = s.tap;
    fdc = s.fdc;
    drives = s.drives;
    renderer = s.renderer;
    speed = s.speed;
    machine_run = s.run;
    run_after_load = s.run_after_load;
    z80_restore_state(&s.cpu);
    // The processor's maps are the state's; what the model last mapped is
    // not, and the next latch write maps afresh.
    forget_model_maps();
    forget_drawn_lines();
}
