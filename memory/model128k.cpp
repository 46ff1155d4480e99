// The Lynx 128K memory model (HW_LYNX128): 24 KiB of ROM at 0x0000-0x5FFF,
// the disk ROM at 0xE000-0xFFFF with a disk ROM set, 64 KiB of main RAM in
// bank1 and 64 KiB of video RAM in bank2. The bank latch at port 0x82
// switches whole 64 KiB banks and every write goes to exactly one bank, so
// writes are mapped in the CPU's write map with no handler. The video latch
// at port 0x80 is stored and drives the cassette motor (bit 3).
#include <cstdint>

#include "core/z80/z80.h"
#include "memory/banks.h"
#include "memory/models.h"

namespace {

uint32_t new_keyval = 0;

void map_fetch_read(uint16_t start, uint16_t end, uint8_t *mem) {
    z80_map_fetch(start, end, mem);
    z80_map_read(start, end, mem);
}

} // namespace

void initmem128k() {
    z80_init_memmap();
    map_fetch_read(0x0000, 0x5FFF, memory.bank0);
    map_fetch_read(0x6000, 0xFFFF, memory.bank1 + 0x6000);
    z80_map_write(0x0000, 0xFFFF, memory.bank1);
    z80_end_memmap();
}

void latch_outp_128(uint16_t port, uint8_t value) {
    switch (port & 0xFF) {
    case 0x80: latches.video_latch = value; break;
    case 0x82: bank_latch128k(value); break;
    default: break;
    }
}

void outp_128(uint16_t port, uint8_t value) {
    latch_outp_128(port, value);
    if ((port & 0xFF) == 0x80) set_tape_motor(value & LATCH_CAS_MOTOR_128);
}

void bank_latch128k(uint8_t value) {
    latches.bank_latch = value;
    // WREN2, then /WREN1, which wins when both are on. Neither: the write
    // map stays as it was.
    if (value & 0x40) z80_map_write(0x0000, 0xFFFF, memory.bank2);
    if ((value & 0x80) == 0) z80_map_write(0x0000, 0xFFFF, memory.bank1);
    // Read selection by /RDEN1 (bit 2) and RDEN2 (bit 1).
    switch (value & 0x06) {
    case 0x00: map_fetch_read(0x0000, 0xFFFF, memory.bank1); break;
    case 0x02:
        z80_map_fetch(0x0000, 0xFFFF, memory.bank1);
        z80_map_read(0x0000, 0xFFFF, memory.bank2);
        break;
    case 0x04: break; // neither bank: reads and fetches stay as they were
    case 0x06: map_fetch_read(0x0000, 0xFFFF, memory.bank2); break;
    }
    // /RDEN0: the ROM over whatever was selected, and the disk ROM when it
    // is there and paged in.
    if ((value & 0x08) == 0) {
        map_fetch_read(0x0000, 0x5FFF, memory.bank0);
        if (disk_rom_active()) map_fetch_read(0xE000, 0xFFFF, memory.bank0 + 0xE000);
    }
}

void vid_latch128k(uint8_t value) {
    latches.video_latch = value;
    set_tape_motor(value & LATCH_CAS_MOTOR_128);
}

uint8_t getpixel_128(uint16_t byte_offset, uint8_t bit) {
    return plane_pixel(planes_128(byte_offset), bit);
}

void update_keyrate128K() {
    // Nothing is written while the first byte of video RAM is 0.
    if (memory.bank2[0] == 0) return;
    // The same at every speed (as on the 48K).
    new_keyval = 3072u;
    host_write_word(memory.bank1, KDEL_ADDR, uint16_t(new_keyval));
}
