// The desktop's audio path between real threads, built with
// ThreadSanitizer, with SDL's dummy audio driver standing in for a sound
// card: SDL's audio thread runs the callback (the player and the copy of
// what it plays for a recording) while this thread does what the emulation
// thread does at its frames: records a frame of a square wave into the
// ring and closes it, reads how far the player is behind and the status
// text, writes the recording out; halfway it hushes the device and plays
// on, as the desktop does around fast frames. Any data race the sanitizer
// sees ends the run with a failure; so does a recording that holds less
// than half the time the device played.
//
// A program of its own (the sound ring, the player, the device's code and
// SDL, not the machine): returns 0 when all of that holds.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "sound/sdl_audio.h"
#include "sound/sound_ring.h"

int main() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string why;
    if (!init_sound(&why)) {
        std::printf("SKIPPED: SDL's dummy audio driver cannot be opened: %s\n", why.c_str());
        return 0;
    }
    char folder[] = "/tmp/rudurar-tsan-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string path = std::string(folder) + "/sound.wav";
    if (!start_device_recording(path, &why)) {
        std::printf("FAILED: %s\n", why.c_str());
        return 1;
    }
    char txt[SOUND_STATUS_TEXT_SIZE], txt2[SOUND_STATUS_TEXT_SIZE], lost[48];
    const auto start = std::chrono::steady_clock::now();
    uint8_t level = 0;
    for (int frame = 0; frame < 80; ++frame) {
        // A frame's square wave (a change every 669 T-states), its end
        // closed as the machine closes it.
        uint32_t left = 102008;
        while (left > 0) {
            const uint32_t d = left < 669 ? left : 669;
            sound_ring_record(level, d);
            level ^= 0xFC;
            left -= d;
        }
        (void)sound_ring_waiting_cycles();
        get_sound_status(txt, txt2);
        get_sound_lost_text(lost, sizeof lost);
        if (!drain_device_recording(&why)) {
            std::printf("FAILED: %s\n", why.c_str());
            return 1;
        }
        if (frame == 40) {
            hush_sound(1);
            hush_sound(0);
        }
        std::this_thread::sleep_until(start + std::chrono::milliseconds(25 * (frame + 1)));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!stop_device_recording(&why)) {
        std::printf("FAILED: %s\n", why.c_str());
        return 1;
    }
    const int rate = sound_device_rate();
    close_sound();
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    std::filesystem::remove_all(folder, ec);
    const double recorded = (double(bytes) - 44) / 2 / rate;
    if (recorded < seconds / 2) {
        std::printf("FAILED: %.2f s recorded of %.2f s played\n", recorded, seconds);
        return 1;
    }
    std::printf("PASSED: %.2f s played at %d Hz, %.2f s recorded\n", seconds, rate, recorded);
    return 0;
}
