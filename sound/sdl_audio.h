// The audio device on SDL2: plays the sound ring through my_audio_callback.
// The device is opened only when sound is wanted (the panel's Sound ticked,
// or ticked in the saved settings); without one the machine runs silent.
#pragma once

#include <SDL.h>

#include <string>

// The format asked of the device, the one it reported, and the kept copy.
extern SDL_AudioSpec desired, obtained, hardware_spec;

// Open the audio device (22,050 Hz, unsigned 8-bit, mono, 1,024-sample
// buffers) and start playback, unless it is open already. Returns 1, or 0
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
