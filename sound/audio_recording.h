// Recording the sound as the audio device would play it, into a WAV file
// (16-bit, one channel, at the player's rate), through the same player
// (sound/playback.h). The runner's --record-audio plays the ring into it at
// every frame end, by the machine's time, however fast the machine runs;
// the desktop's "Record sound..." writes what its audio device was given.
// Plain C++: no device, no window.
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

// The runner's recording: from now on the ring is played into `path` at
// `rate` samples a second (the ring emptied first; the speaker recorded
// whatever the Sound setting, as with sound on). Returns false with the
// reason when the file cannot be made; a recording already going is ended
// first.
bool start_sound_recording(const std::string &path, uint32_t rate, std::string *why);
// A frame end: the ring's time so far played into the file. A write that
// fails ends the recording, with the reason in *why (returns false).
bool sound_recording_frame(std::string *why);
// The end of the run: the time up to now played and the file closed.
// Returns false with the reason when the file could not be finished.
bool finish_sound_recording(std::string *why);
bool sound_recording_active();

// The rates a recording may have.
constexpr uint32_t RECORD_RATE_MIN = 8000, RECORD_RATE_MAX = 192000;
constexpr uint32_t RECORD_RATE_DEFAULT = 48000;
