// The Lynx 48K memory model (HW_LYNX48): 16 KiB of ROM at 0x0000-0x3FFF,
// main RAM readable at 0x6000-0x9FFF, and four 8 KiB colour planes in
// bank2 and bank3. Reads and fetches are switched in the CPU's page maps by
// the bank latch (port 0x7F) and the video latch (port 0x80). One write can
// land in three banks: while the latches send writes to one bank only (main
// RAM, as BASIC runs) they are mapped straight into it, otherwise they go
// through Write_Mem48. Bit 1 of the video latch runs the cassette motor.
//
// The 96K (model96k.cpp) shares the write handler, port decoding, video
// read maps, display flags, line-blank wait, pixel fetch and key delay
// defined here.
#include <cstdint>

#include "core/z80/z80.h"
#include "memory/banks.h"
#include "memory/models.h"

namespace {

uint32_t new_keyval = 0;

// What the last remaps left in the CPU's maps, so that a latch write that
// changes nothing they depend on (the ROM's line-blank wait writes the video
// latch on every line) does not rewrite all 256 pages again. -1: not known,
// map again. Every other mapping of reads or writes sets them to -1.
int mapped_video_reads = -1;  // video latch bits 2-3 of the last update_vid_maps48k
int mapped_write_banks = -1;  // write_banks48 of the last update_write_map4896
void (*mapped_write_handler)(uint16_t, uint8_t) = nullptr;

// Offset in bank2/bank3 of a CPU access to video RAM at address A: bit 14
// picks the plane (0xA000 or 0xC000), the low 13 bits the byte within it;
// bits 13 and 15 are ignored.
inline uint16_t video_offset(uint16_t A) {
    return uint16_t(((A & 0x4000) ? 0xC000 : 0xA000) | (A & 0x1FFF));
}

// Map data reads (never fetches) of the whole address space onto one video
// bank, each 8 KiB block to the plane its bit 14 selects.
void map_video_reads(uint8_t *bank) {
    for (unsigned block = 0; block < 0x10000; block += 0x2000) {
        const uint16_t start = uint16_t(block);
        z80_map_read(start, uint16_t(start + 0x1FFF), bank + video_offset(start));
    }
}

// Map data writes of the whole address space onto one video bank, as
// map_video_reads maps reads.
void map_video_writes(uint8_t *bank) {
    for (unsigned block = 0; block < 0x10000; block += 0x2000) {
        const uint16_t start = uint16_t(block);
        z80_map_write(start, uint16_t(start + 0x1FFF), bank + video_offset(start));
    }
}

} // namespace

// A write lands in one bank, none or several by the two latches
// (write_banks48). The common case, one bank, is mapped in the CPU's write
// map, so that a write is a store; none or several go through the model's
// write handler.
void update_write_map4896(void (*write_handler)(uint16_t, uint8_t)) {
    const int banks = write_banks48(0);
    if (banks == mapped_write_banks && write_handler == mapped_write_handler) return;
    mapped_write_banks = banks;
    mapped_write_handler = write_handler;
    switch (banks) {
    case 1u << 1: z80_map_write(0x0000, 0xFFFF, memory.bank1); break;
    case 1u << 2: map_video_writes(memory.bank2); break;
    case 1u << 3: map_video_writes(memory.bank3); break;
    default: z80_add_write(0x0000, 0xFFFF, Z80_MAP_HANDLED, write_handler); break;
    }
}

uint8_t latch_port4896(uint16_t port) {
    // Bits 0-6 and 13 all set: the bank latch, whatever bit 7 says.
    if ((port & 0x207F) == 0x207F) port = 0x7F;
    switch (port & 0xFF) {
    case 0x7F: return 0x7F;
    case 0x80: return 0x80;
    default: return 0;
    }
}

void set_video_flags4896(uint8_t value) {
    latches.video_latch = value;
    latches.show_alt_green = (value >> 4) & 1;
    latches.show_bank2 = (value & 0x04) ? 0 : 1;
    latches.show_bank3 = (value & 0x08) ? 0 : 1;
}

void line_blank_wait4896(uint8_t value) {
    if ((value & 0x40) && latches.line_blank == 0) {
        latches.line_blank = 1;
        z80_stop_emulating();
    }
}

void forget_mapped_reads4896() { mapped_video_reads = -1; }

void forget_model_maps() { mapped_video_reads = mapped_write_banks = -1; }

void initmem4896(void (*write_handler)(uint16_t, uint8_t)) {
    z80_init_memmap();
    mapped_video_reads = mapped_write_banks = -1;
    z80_map_fetch(0x0000, 0xFFFF, memory.bank0);
    z80_map_read(0x0000, 0xFFFF, memory.bank0);
    update_write_map4896(write_handler);
    z80_end_memmap();
}

void initmem48k() { initmem4896(Write_Mem48); }

void Write_Mem48(uint16_t A, uint8_t V) {
    if ((latches.bank_latch & 0x01) == 0) memory.bank1[A] = V;
    if ((latches.bank_latch & 0x02) && (latches.video_latch & 0x04) == 0)
        memory.bank2[video_offset(A)] = V;
    if ((latches.bank_latch & 0x04) && (latches.video_latch & 0x08) == 0)
        memory.bank3[video_offset(A)] = V;
}

// The banks Write_Mem48 stores a write in: bit 1 main RAM, bits 2 and 3 the
// video banks.
uint8_t write_banks48(uint16_t) {
    uint8_t banks = 0;
    if ((latches.bank_latch & 0x01) == 0) banks |= 1u << 1;
    if ((latches.bank_latch & 0x02) && (latches.video_latch & 0x04) == 0) banks |= 1u << 2;
    if ((latches.bank_latch & 0x04) && (latches.video_latch & 0x08) == 0) banks |= 1u << 3;
    return banks;
}

void latch_outp_48(uint16_t port, uint8_t value) {
    switch (latch_port4896(port)) {
    case 0x7F: bank_latch48k(value); break;
    case 0x80: video_latch48k(value); break;
    default: break;
    }
}

void outp_48(uint16_t port, uint8_t value) {
    latch_outp_48(port, value);
    if (latch_port4896(port) == 0x80) set_tape_motor(value & LATCH_CASS_MOTOR_4896);
}

void bank_latch48k(uint8_t value) {
    latches.bank_latch = value;
    forget_mapped_reads4896();
    // /RDEN1: main RAM readable at 0x6000-0x9FFF.
    if ((value & 0x20) == 0) {
        z80_map_fetch(0x6000, 0x7FFF, memory.bank1 + 0x6000);
        z80_map_read(0x6000, 0x7FFF, memory.bank1 + 0x6000);
        z80_map_fetch(0x8000, 0x9FFF, memory.bank1 + 0x8000);
        z80_map_read(0x8000, 0x9FFF, memory.bank1 + 0x8000);
    }
    // RDEN 2/3: data reads from the enabled video bank, over main RAM.
    if (value & 0x40) update_vid_maps48k();
    // /RDEN0: the ROM, over the video planes.
    if ((value & 0x10) == 0) {
        z80_map_fetch(0x0000, 0x1FFF, memory.bank0);
        z80_map_read(0x0000, 0x1FFF, memory.bank0);
        z80_map_fetch(0x2000, 0x3FFF, memory.bank0 + 0x2000);
        z80_map_read(0x2000, 0x3FFF, memory.bank0 + 0x2000);
    }
    forget_mapped_reads4896();
    update_write_map4896(Write_Mem48);
}

void update_vid_maps48k() {
    if ((latches.bank_latch & 0x40) == 0) return;
    const int planes = latches.video_latch & 0x0C;
    if (planes == mapped_video_reads) return;
    mapped_video_reads = planes;
    if ((latches.video_latch & 0x04) == 0) map_video_reads(memory.bank2);
    // Mapped last, so bank3 wins when both banks are enabled.
    if ((latches.video_latch & 0x08) == 0) map_video_reads(memory.bank3);
}

void video_latch48k(uint8_t value) {
    set_video_flags4896(value);
    update_vid_maps48k();
    update_write_map4896(Write_Mem48);
    line_blank_wait4896(value);
}

void vid_latch48k(uint8_t value) {
    video_latch48k(value);
    set_tape_motor(value & LATCH_CASS_MOTOR_4896);
}

uint8_t getpixel_48(uint16_t byte_offset, uint8_t bit) {
    return plane_pixel(planes_4896(byte_offset), bit);
}

// The ROM's key repeat delay, counted in its keyboard scans: the same at
// every speed, so that a held key repeats at the ROM's own rate in the
// machine's time (typed keys are held only as long as the ROM needs to
// read them, keyboard/key_queue.h).
void update_keyrate48K() {
    new_keyval = 2048u;
    host_write_word(memory.bank1, KDEL_ADDR, uint16_t(new_keyval));
}
