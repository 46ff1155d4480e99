// The audio device on SDL2: plays the sound ring through my_audio_callback.
#pragma once

#include <SDL.h>

// The format asked of the device, the one it reported, and the kept copy.
extern SDL_AudioSpec desired, obtained, hardware_spec;

// Open the audio device (22,050 Hz, unsigned 8-bit, mono, 1,024-sample
// buffers) and start playback. Without a device: "Cant Open the Audio", and
// the machine runs silent.
void init_sound();

// Stop playback and close the device (the machine stays as it is).
void close_sound();
