// RAW (bare 8-bit samples) and WAV files of the raw tape signal. Not built
// yet: each operation reports that it cannot do its work and returns its
// failure value.
#pragma once

// Load the samples of a file into the tape buffer: the number of samples
// loaded, or 1 when the file cannot be read (the panel sets the tape
// position to the result either way).
int load_raw(const char *path);
int load_wav(const char *path);
// Save the tape up to the current position: 0, or 1 when the file cannot
// be created.
int save_raw(const char *path);
int save_wav(const char *path);
