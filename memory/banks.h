// The five 64 KiB memory banks of the emulated Lynx, the two latch values
// and the display flags derived from the video latch.
//
// bank0 the ROM image, bank1 main RAM, bank2 and bank3 video RAM (the colour
// planes), bank4 a spare bank that no model uses.
#pragma once

#include <cstdint>

// The banks, and the working ROM as it was read from CURRENT.ROM, before
// the tape type patched anything into bank0: what a patched ROM address
// goes back to.
struct memory_state {
    uint8_t bank0[65536];
    uint8_t bank1[65536];
    uint8_t bank2[65536];
    uint8_t bank3[65536];
    uint8_t bank4[65536];
    uint8_t working_rom[65536];
};

// The memory.
extern memory_state memory;
// Put a working ROM into the machine: bank0 and working_rom both become it.
void install_rom(const uint8_t *image);

// Bank n (0 to 4), or nullptr.
uint8_t *bank_ptr(int n);

// Writes into the banks made by the emulator rather than by the processor
// (a key delay set, a TAP record loaded, a byte poked, a snapshot read, a
// ROM patched or installed), counted: whoever runs a stretch of the
// processor's work again knows by it that memory changed under it. Every
// such write counts itself, directly or through host_write_word.
extern uint32_t memory_host_writes;
// The little-endian word `value` at `address` of a bank, counted in
// memory_host_writes when it changes a byte.
void host_write_word(uint8_t *bank, uint16_t address, uint16_t value);
// The debugger's poke: `value` into `address` of bank n (0 to 4), counted.
// Returns 0 for no such bank.
int poke_bank(int n, uint16_t address, uint8_t value);

// The bank and video latches and what the machine derives from them.
struct latch_state {
    uint8_t bank_latch = 0;     // last write to the bank latch
    uint8_t video_latch = 0;    // last write to the video latch (port 0x80)
    uint8_t show_bank2 = 0;     // 48K/96K: bank2 planes displayed
    uint8_t show_bank3 = 0;     // 48K/96K: bank3 planes displayed
    uint8_t show_alt_green = 0; // 48K/96K: alternate green plane displayed
    // 1 once a video latch write has asked the CPU to wait for line
    // blanking in this scanline pass (the 48K and 96K, bit 6): the slice
    // running was cut short, and a further request in the same pass has no
    // effect. The machine loop clears it at the start of every pass.
    uint8_t line_blank = 0;
};

// The latches.
extern latch_state latches;

// Machine reset: every bank filled with 0xFF.
void reset_banks();
// Machine reset of the latches: both 0, the display flags and the line
// blank request cleared.
void reset_latches();

// 256 bytes of bank b_no from offset m_start, wrapping at the top of the bank.
void get_memscan(int b_no, int m_start, char *mscan);

// Write banks 0 to 3 to mem0.dmp .. mem3.dmp in the working directory, each
// whole through a temporary file. A file that cannot be written keeps its
// old contents and is reported (one alert for all of them); the others are
// still written. Returns 1 when all four were written.
int save_memdump();
