// WAV files of 16-bit mono samples, written as they come: the header
// first, its sizes filled in when the file is closed. Plain C++.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// A WAV file being written: the header first, its sizes filled in when it
// is closed.
struct wav_writer {
    std::FILE *file = nullptr;
    uint32_t rate = 0;
    uint64_t samples = 0;
};

// Create `path` (replacing a file of that name) for 16-bit mono at `rate`.
// Returns false, with the reason in *why, when it cannot be created.
bool wav_open(wav_writer *w, const std::string &path, uint32_t rate, std::string *why);
// Append n samples; false with the reason when they cannot be written.
bool wav_write(wav_writer *w, const int16_t *samples, size_t n, std::string *why);
// Fill in the sizes and close; false with the reason when that fails. The
// writer is closed either way.
bool wav_close(wav_writer *w, std::string *why);

