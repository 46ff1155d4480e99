// RAW and WAV files of the raw tape signal (tape/tape_signal.h).
//
// A RAW file is the bare samples, unsigned 8-bit, one per byte, no header,
// at 22,050 Hz (TAPE_BASE_RATE): loaded, it makes the tape's rate that,
// and a tape at another rate (from a WAV file) is not saved as one. A WAV file is written as the
// canonical 44-byte RIFF WAVE header (PCM, one channel, 8 bits, the tape's
// rate) and the samples. Any RIFF WAVE file of PCM samples is read (8, 16
// or 24 bits, any number of channels mixed down, other chunks anywhere, at
// 22,050 Hz or more): its samples become the tape's unsigned 8-bit samples
// at the file's own rate. Left out: compressed or floating-point WAV data,
// and resampling (a file plays at its own rate).
#pragma once

#include <cstddef>
#include <cstdint>

// The header of a WAV file as written.
constexpr size_t WAV_HEADER_SIZE = 44;

// Load the samples of a file at the start of the tape and rewind it; the
// samples after them stay as they were. Returns the number of samples
// loaded, or 0 when nothing was loaded: the file is read and checked whole
// first, so a file that cannot be loaded is reported and leaves the tape
// (its samples, position, rate and sample count) as it was. A file longer
// than the tape loads what fits, with "RAW file too big" or "WAV file too
// big". An empty file is refused.
int load_raw(const char *path);
int load_wav(const char *path);

// Save the tape from its start up to, not including, the current position,
// through a temporary file that replaces any old one only when all is
// written. save_raw then rewinds the tape; save_wav leaves the position.
// Returns 0, or 1 when the file could not be written (reported; any old
// file and the tape are kept). save_raw refuses a tape whose rate is not
// TAPE_BASE_RATE (said), writing nothing.
int save_raw(const char *path);
int save_wav(const char *path);

// The 44-byte header of a canonical WAV file of `samples` unsigned 8-bit
// mono samples at `rate` Hz.
void wav_header(uint8_t *out, uint32_t samples, uint32_t rate);
