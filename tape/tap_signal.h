// TAP records as cassette signals: the samples that the Lynx 48K ROM's own
// SAVE (a BASIC record) or MSAVE (a machine-code record) would record on the
// raw tape for the record's bytes, so that the ROM's own LOAD or MLOAD reads
// it back from the tape without any ROM patch; and the name and type of the
// first record on a signal, read back as the ROM reads a tape. The signal is the one the ROM
// writes at its start-up tape speed (TAPE 0), in the 48K and 96K sample
// levels. Data records ('A') and other record types have no tape form that
// the 48K ROM reads and are refused; multi-block machine code is not made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tape/tap.h"

// The ROM's tape speed at start-up (TAPE 0): three blocks of 256 zero bytes
// before each sync byte, and how many table steps a bit advances.
constexpr unsigned TAPE_LEADER_BYTES = 3 * 256;
// Levels the ROM writes for a 1 bit and for a 0 bit: a whole wave of its
// 80-level table, or every other level of it.
constexpr unsigned LEVELS_ONE_BIT = 80, LEVELS_ZERO_BIT = 40;
// The byte the ROM writes between a machine-code record's checksum and its
// run address when no further block follows.
constexpr uint8_t TAPE_LAST_BLOCK = 'E';

// The bytes the ROM writes to tape for the record `rec` read from the file
// image `bytes`: a leader, the sync byte, the quoted name; a second leader,
// the sync byte and the record (for 'B': type, length, the program, the run
// address and its high byte once more; for 'M': type, length, load address,
// the code, the file's checksum, 'E', the run address and its high byte
// once more). Empty for a type the ROM cannot load from tape.
std::vector<uint8_t> tap_tape_bytes(const tap_record &rec, const uint8_t *bytes);

// The number of samples that `tape_bytes` take on a tape at `rate` Hz: as
// long as the ROM's SAVE takes to write them, in real time.
uint64_t tape_signal_length(const std::vector<uint8_t> &tape_bytes, uint32_t rate);

// Write the samples of `tape_bytes` at `rate` Hz to `out`
// (tape_signal_length of them): each bit, the most significant first, a
// wave of the ROM's level table, each level held as long as the ROM holds
// it, as the recorder keeps it from a rewound tape.
void write_tape_signal(const std::vector<uint8_t> &tape_bytes, uint32_t rate, uint8_t *out);

// Whether `path` names a TAP file: its name ends in ".TAP", in any case.
bool is_tap_name(const char *path);

// Load the TAP file at `path` onto the raw tape as its signal at the tape's
// rate, from its first sample, and rewind it, like a RAW file (the samples
// after the signal stay as they were). Returns the number of samples, or 0
// when nothing was loaded (said why): the file is read and checked whole and
// the signal measured against the tape first, so a file that cannot be
// loaded leaves the tape exactly as it was.
int load_tap_signal(const char *path);

// The head of the first record found on a cassette signal.
struct tape_header {
    std::string name; // the bytes between the quotes of its name block
    uint8_t type = 0; // its type byte ('B', 'M'), 0 when the signal ends before it
    // A BASIC record read to its end: its length (the bytes the ROM's LOAD
    // puts from SOB on) and its run address (0 for none); whole is false
    // for other types and for a signal that ends before the run address.
    bool whole = false;
    uint16_t length = 0, run = 0;
};

// Read the first name block of the `count` samples at `samples`, and the
// type byte of the record block after it, as the ROM reads a tape: a
// sample above `threshold` is the high half of a wave, a wave whose high
// half is about twice as long as a leader's waves a 1 bit, one as long a 0
// bit. A block is a leader (at least 256 waves of 0 bits), the sync byte
// 0xA5, then its bytes; the name is the bytes between the first two quotes
// (bytes before the first are skipped, as the ROM skips them). Any rate and
// TAPE speed reads alike, the bits being told apart by their length
// relative to the leader's. Returns true with the name (and the type, when
// the signal goes on that far) in *out; false when no whole name block is
// found (silence, noise, a signal cut short). A BASIC record is read on
// through its program to its run address (whole, length, run).
bool read_tape_header(const uint8_t *samples, size_t count, uint8_t threshold, tape_header *out);
