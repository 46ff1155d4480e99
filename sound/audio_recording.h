// Recording the sound as the audio device would play it, into a WAV file
// (16-bit, one channel, at the player's rate), through the same player
// (sound/playback.h). The runner's --record-audio plays the ring into it at
// every frame end, by the machine's time, however fast the machine runs;
// the desktop's "Record sound..." writes what its audio device was given.
// Plain C++: no device, no window.
#pragma once

#include <cstdint>
#include <string>

#include "sound/wav_writer.h"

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
