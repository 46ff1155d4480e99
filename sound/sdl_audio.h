// The audio device on SDL2: plays the sound ring through the player
// (sound/playback.h).
// The device is opened only when sound is wanted (the panel's Sound ticked,
// or ticked in the saved settings); without one the machine runs silent.
#pragma once

#include <SDL.h>

#include <string>

// The format asked of the device, the one it reported, and the kept copy.
extern SDL_AudioSpec desired, obtained, hardware_spec;

// Open the audio device (48,000 Hz where offered, else its own rate;
// 16-bit mono; 240-sample buffers) and start playback, unless it is open
// already. Returns 1, or 0
// with SDL's reason in *why; it reports nothing itself.
int init_sound(std::string *why = nullptr);

// The device is open and playing.
bool sound_open();

// Hush the device (playing silence, the ring left alone) or, hushed not
// 1, play the ring again from now on: what was recorded meanwhile is
// dropped. Nothing without a device.
void hush_sound(int hushed);

// Stop playback and close the device (the machine stays as it is).
void close_sound();

// The rate the device plays at, 0 without one.
int sound_device_rate();
// Samples the device has played at level 0 because the ring ran dry (since
// it was last opened or played again): a figure for benchmarks, to be read
// once it is closed or hushed.
uint64_t sound_device_starved_samples();

// The More window's "Record sound...": what the device plays from now on
// goes into the WAV file `path` (at the device's rate), until stopped.
// Needs an open device; false with the reason otherwise, or when the file
// cannot be made.
bool start_device_recording(const std::string &path, std::string *why);
bool device_recording();
// The emulation thread, at a frame end: what the device played meanwhile
// written out. A write that fails ends the recording cleanly (the file
// closed) and returns false with the reason.
bool drain_device_recording(std::string *why);
// The recording ended and the file finished; false with the reason when
// that fails.
bool stop_device_recording(std::string *why);
