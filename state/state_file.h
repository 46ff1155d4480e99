// State files: the whole machine at one moment, in RUDURAR's own binary
// format, to be put back later (in this process or another) so that the
// machine goes on exactly from there. The format is described in README.md
// ("State files"): a header (magic, format version, flags, the machine
// type and a hash of its ROM set), then one tagged, length-prefixed section
// per device, every number little-endian and written field by field, and a
// last section holding a CRC-32 of everything before it.
//
// Loading checks the whole file (its form, its checksum, its version, the
// machine type and ROM set it was made on, every size, index and position
// in it) before anything changes; a refused file leaves the machine and
// every file as they were. What is not machine state is not in a file: the
// panel's and the window's settings, the host's sound playback, the
// debugger's breakpoints, the tape monitor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first bytes of every state file, and the format version written.
constexpr char STATE_MAGIC[8] = {'R', 'U', 'D', 'S', 'T', 'A', 'T', 'E'};
constexpr uint16_t STATE_FORMAT_VERSION = 1;
// Header flag: the tape's samples and both drives' working images are inside.
constexpr uint16_t STATE_FLAG_MEDIA = 1;
// The usual extension of a state file (a file is known by its magic,
// whatever its name).
constexpr char STATE_FILE_EXTENSION[] = ".state";

// Encode the whole machine as a state file's bytes. With `media`, the tape's
// samples and both drives' working images are inside; without, only where
// the machine stands on them (for the rewind history).
std::vector<uint8_t> encode_state(bool media);

// Check `data` completely; with everything right, put it into the machine
// and return true; else return false with `why` saying the reason, the
// machine and every file unchanged. A state encoded without media leaves
// the tape's samples and the disks as they are.
bool decode_state(const uint8_t *data, size_t size, std::string &why);

// Whole files (the runner, the desktop): 1 on success; 0 with the reason
// reported (gui_error), the machine and every file then as they were.
int save_state_file(const char *path);
int load_state_file(const char *path);

// Whether a file's first bytes are a state file's magic (for opening files
// by kind).
bool is_state_file(const uint8_t *data, size_t size);

// The 64-bit FNV-1a hash of `size` bytes: the header's hash of the ROM set.
uint64_t fnv1a_64(const uint8_t *data, size_t size);
// The CRC-32 (as zlib and PNG have it) of `size` bytes: the END section's.
uint32_t crc32_of(const uint8_t *data, size_t size);

// The largest state file load_state_file reads: two 80-track disks and the
// longest tape the machine keeps, with room for the rest.
constexpr size_t STATE_FILE_LIMIT = size_t(160) << 20;
