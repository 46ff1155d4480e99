// The Lynx 96K memory model (HW_LYNX96): 24 KiB of ROM at 0x0000-0x5FFF, a
// full 64 KiB of main RAM, the 48K's video planes and, with a disk ROM set,
// the disk ROM at 0xE000-0xFFFF. Same latch ports and write logic as the
// 48K (model48k.cpp, whose code this model uses); what differs is which
// ranges the bank latch maps and in which order, and the disk ROM.
#include <cstdint>

#include "core/z80/z80.h"
#include "disk/disk_controller.h"
#include "memory/banks.h"
#include "memory/models.h"

int disk_rom_active() { return memory.bank0[0xE000] != 0xFF && (fdc.options & 0x10) == 0; }

void initmem96k() {
    // Eight 8 KiB blocks of the ROM bank at their own offsets: the same map
    // as the 48K's.
    initmem4896(Write_Mem96);
}

void Write_Mem96(uint16_t A, uint8_t V) { Write_Mem48(A, V); }

void latch_outp_96(uint16_t port, uint8_t value) {
    switch (latch_port4896(port)) {
    case 0x7F: bank_latch96k(value); break;
    case 0x80: video_latch96k(value); break;
    default: break;
    }
}

void outp_96(uint16_t port, uint8_t value) {
    latch_outp_96(port, value);
    if (latch_port4896(port) == 0x80) set_tape_motor(value & LATCH_CASS_MOTOR_4896);
}

void bank_latch96k(uint8_t value) {
    latches.bank_latch = value;
    forget_mapped_reads4896();
    // RDEN 2/3 first: on the 96K main RAM and the ROM both win over video.
    if (value & 0x40) update_vid_maps96k();
    // /RDEN1: main RAM over the whole address space.
    if ((value & 0x20) == 0) {
        z80_map_fetch(0x0000, 0xFFFF, memory.bank1);
        z80_map_read(0x0000, 0xFFFF, memory.bank1);
    }
    // /RDEN0: the ROM, and the disk ROM when it is there and paged in. The
    // disk ROM's state is looked at only here, so a change on port 0x58
    // takes effect at the next bank latch write.
    if ((value & 0x10) == 0) {
        for (unsigned start = 0x0000; start < 0x6000; start += 0x2000) {
            z80_map_fetch(uint16_t(start), uint16_t(start + 0x1FFF), memory.bank0 + start);
            z80_map_read(uint16_t(start), uint16_t(start + 0x1FFF), memory.bank0 + start);
        }
        if (disk_rom_active()) {
            z80_map_fetch(0xE000, 0xFFFF, memory.bank0 + 0xE000);
            z80_map_read(0xE000, 0xFFFF, memory.bank0 + 0xE000);
        }
    }
    forget_mapped_reads4896();
    update_write_map4896(Write_Mem96);
}

void update_vid_maps96k() { update_vid_maps48k(); }

void video_latch96k(uint8_t value) {
    set_video_flags4896(value);
    update_vid_maps96k();
    update_write_map4896(Write_Mem96);
    line_blank_wait4896(value);
}

void vid_latch96k(uint8_t value) {
    video_latch96k(value);
    set_tape_motor(value & LATCH_CASS_MOTOR_4896);
}

uint8_t getpixel_96(uint16_t byte_offset, uint8_t bit) { return getpixel_48(byte_offset, bit); }

void update_keyrate96K() { update_keyrate48K(); }
