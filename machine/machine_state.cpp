// The whole machine's state in one value (a stand-in on this branch: it
// copies the loose variables of the devices into structs of their names).
#include "machine/machine_state.h"

#include <cstring>

#include "core/port_image.h"
#include "core/speed.h"
#include "disk/drives.h"
#include "machine/machine.h"
#include "memory/models.h"

void take_machine_state(machine_state &s) {
    z80_save_state(&s.cpu);
    std::memcpy(s.memory.bank0, bank0, sizeof bank0);
    std::memcpy(s.memory.bank1, bank1, sizeof bank1);
    std::memcpy(s.memory.bank2, bank2, sizeof bank2);
    std::memcpy(s.memory.bank3, bank3, sizeof bank3);
    std::memcpy(s.memory.bank4, bank4, sizeof bank4);
    std::memcpy(s.memory.working_rom, working_rom, sizeof working_rom);
    s.latches = latches;
    std::memcpy(s.port_image.z80ports_in, z80ports_in, sizeof z80ports_in);
    s.crtc = crtc;
    static_cast<speaker_state &>(s.speaker) = speaker;
    s.speaker.tape_level = tape_level;
    s.keyboard = keyboard;
    s.key_queue = key_queue;
    s.tape_deck = tape_deck;
    s.tap.tape_mode = tape_mode;
    std::memcpy(s.tap.lbuffer, lbuffer, sizeof lbuffer);
    s.tap.file_id = file_id;
    s.fdc = fdc;
    for (int d = 0; d < DISK_DRIVES; ++d) s.drives.drive_types[d] = drive_types[d];
    s.drives.disk_mode = disk_mode;
    s.drives.disk_number = disk_number;
    std::memcpy(s.renderer.frame_pixels, frame_pixels, sizeof frame_pixels);
    s.speed.emu_speed = emu_speed;
    s.run = {mc_type, emu_cycles_lineblank, emu_cycles_scanline, emu_cycles, run_emu,
             ss_emu,  scanline,             sound_clock,         keyboard_at_prompt};
}

void put_machine_state(const machine_state &s) {
    z80_restore_state(&s.cpu);
    std::memcpy(bank0, s.memory.bank0, sizeof bank0);
    std::memcpy(bank1, s.memory.bank1, sizeof bank1);
    std::memcpy(bank2, s.memory.bank2, sizeof bank2);
    std::memcpy(bank3, s.memory.bank3, sizeof bank3);
    std::memcpy(bank4, s.memory.bank4, sizeof bank4);
    std::memcpy(working_rom, s.memory.working_rom, sizeof working_rom);
    ++memory_host_writes;
    std::memcpy(z80ports_in, s.port_image.z80ports_in, sizeof z80ports_in);
    crtc = s.crtc;
    keyboard = s.keyboard;
    key_queue = s.key_queue;
    tape_mode = s.tap.tape_mode;
    std::memcpy(lbuffer, s.tap.lbuffer, sizeof lbuffer);
    file_id = s.tap.file_id;
    fdc = s.fdc;
    for (int d = 0; d < DISK_DRIVES; ++d) drive_types[d] = s.drives.drive_types[d];
    disk_mode = s.drives.disk_mode;
    disk_number = s.drives.disk_number;
    std::memcpy(frame_pixels, s.renderer.frame_pixels, sizeof frame_pixels);
    forget_drawn_lines();
    emu_speed = s.speed.emu_speed;
    mc_type = s.run.mc_type;
    emu_cycles_lineblank = s.run.emu_cycles_lineblank;
    emu_cycles_scanline = s.run.emu_cycles_scanline;
    emu_cycles = s.run.emu_cycles;
    run_emu = s.run.run_emu;
    ss_emu = s.run.ss_emu;
    scanline = s.run.scanline;
    sound_clock = s.run.sound_clock;
    keyboard_at_prompt = s.run.keyboard_at_prompt;
    forget_model_maps();
    latches = s.latches;
    speaker = s.speaker;
    tape_level = s.speaker.tape_level;
    tape_deck = s.tape_deck;
}
