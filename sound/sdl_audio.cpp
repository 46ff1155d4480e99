// The audio device on SDL2, playing the sound ring at 22,050 Hz, unsigned
// 8-bit mono. Without a device the machine runs silent.
#include "sound/sdl_audio.h"

#include "sound/sound.h"

SDL_AudioSpec desired, obtained, hardware_spec;

namespace {
SDL_AudioDeviceID audio_device = 0;
}

int init_sound(std::string *why) {
    if (audio_device) return 1;
    SDL_zero(desired);
    desired.freq = 22050;
    desired.format = AUDIO_U8;
    desired.channels = 1;
    desired.samples = 1024;
    desired.callback = my_audio_callback;
    desired.userdata = nullptr;
    // The audio layer converts when the device works in another format, so
    // the callback always writes what it was asked for.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
        (audio_device = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained, 0)) == 0) {
        if (why) *why = SDL_GetError();
        return 0;
    }
    hardware_spec = obtained;
    sound_ring_reset();
    SDL_PauseAudioDevice(audio_device, 0);
    return 1;
}

bool sound_open() { return audio_device != 0; }

void hush_sound(int hushed) {
    if (!audio_device) return;
    // Paused, the device no longer calls back, so the ring can be reset.
    SDL_PauseAudioDevice(audio_device, 1);
    if (hushed) return;
    sound_ring_reset();
    SDL_PauseAudioDevice(audio_device, 0);
}

void close_sound() {
    if (audio_device) SDL_CloseAudioDevice(audio_device);
    audio_device = 0;
}
