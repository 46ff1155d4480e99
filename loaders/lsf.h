// LSF snapshots and multi-part Level 9 games: two file kinds that go
// straight into the machine's memory and CPU registers, without the ROM's
// tape routines and without a tape signal.
//
// An LSF snapshot holds the CPU registers (16-bit values high byte first),
// the video and bank latches, the 6845's 18 registers and the three RAM
// banks bank1..bank3, each compressed with a run-length code that uses 0xED
// as escape. bank0 (the ROM) and bank4 are not in it, nor the HALT state (a
// snapshot taken on a HALT has its PC on the opcode, which halts again).
//
// A Level 9 game's parts 3, 4 and 5 are TAP-like blocks (optional sync byte
// 0xA5, type, load address, length, data) in the files <base>3.tap,
// <base>4.tap and <base>5.tap; this loader stores all three and starts the
// game at 0x7056.
//
// Both loaders read and check a file whole in staging buffers before they
// change anything: a file that cannot be read, or is short or malformed, is
// reported and leaves the machine exactly as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ------------------------------------------------------------ LSF snapshots

constexpr size_t LSF_HEADER_SIZE = 51;
constexpr int LSF_REGISTERS = 18; // Z80_REG_AF .. Z80_REG_IRQLine
constexpr int LSF_BANKS = 3;      // bank1, bank2, bank3
constexpr size_t LSF_BANK_SIZE = 65536;
constexpr int LSF_ESCAPE = 0xED;
constexpr int LSF_MAX_RUN = 240;
// No record decodes to less than one byte per three read, so a whole
// snapshot never needs more than this (the end marker included).
constexpr size_t LSF_MAX_SIZE = LSF_HEADER_SIZE + 3 * LSF_BANKS * LSF_BANK_SIZE + 2;

// Everything a snapshot holds, as the machine holds it.
struct lsf_state {
    uint16_t regs[LSF_REGISTERS]; // by z80_register number
    uint8_t video_latch;
    uint8_t bank_latch;
    uint8_t crtc[18];
    uint8_t ram[LSF_BANKS][LSF_BANK_SIZE];
};

// Decode and check the `size` bytes of a snapshot into *out. Returns
// nullptr when the snapshot is whole (header, three complete banks, end
// marker; bytes after the marker are not read), otherwise the reason in
// words, *out then holding nothing of use.
const char *lsf_decode(const uint8_t *data, size_t size, lsf_state *out);

// The run-length code of one bank: appends it at `out` (room for
// 3 * LSF_BANK_SIZE bytes) and returns the bytes written.
size_t lsf_compress_bank(const uint8_t *bank, uint8_t *out);

// The whole snapshot file of `s` at `out` (room for LSF_MAX_SIZE bytes);
// returns its size.
size_t lsf_encode(const lsf_state &s, uint8_t *out);

// Restore the snapshot at `path`; 1 when restored. A file that cannot be
// read or is not a whole snapshot is reported and changes nothing (0).
int load_LSF(const char *path);
// Write a snapshot of the machine to `path` (through a temporary file, so a
// failed save leaves any old file as it was); 1 when written, 0 reported.
int save_LSF(const char *path);

// ---------------------------------------------------------- Level 9 games

constexpr size_t LEVEL9_PART_MAX = 12288; // bytes read of each part file
constexpr uint16_t LEVEL9_START = 0x7056;

// Where a checked part goes: `length` bytes from `data` (inside the part
// file's bytes) to bank `bank` (1 or 2) at `offset`.
struct level9_block {
    int bank;
    uint16_t offset;
    uint16_t length;
    const uint8_t *data;
};

// Check part `part` (3, 4 or 5) held in `size` bytes (the bytes read of its
// file). Returns nullptr and fills *out when the block is whole and fits
// its place, otherwise the reason in words.
const char *level9_check_part(int part, const uint8_t *data, size_t size, level9_block *out);

// The base name of a chosen path: the path up to the last '.' of its own
// file name (the whole path when the file name has none).
std::string level9_base_name(const char *path);

// Parts 3 to 5 of the Level 9 game named by `path`; 1 when all three were
// read, checked and stored and the PC set to LEVEL9_START. A missing, short
// or malformed part is reported and leaves memory and PC as they were (0).
int load_level9_tap(const char *path);
