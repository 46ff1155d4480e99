// The audio device on SDL2: the sound ring played by time (sound/playback.h)
// at the device's own rate (48,000 Hz where it is offered), 16-bit mono.
// Without a device the machine runs silent. What the device is given can
// also go into a WAV file (the More window's "Record sound..."): the
// callback copies it into a queue that the emulation thread writes out.
#include "sound/sdl_audio.h"

#include <atomic>
#include <vector>

#include "sound/playback.h"
#include "sound/sound_ring.h"
#include "sound/wav_writer.h"

SDL_AudioSpec desired, obtained, hardware_spec;

namespace {
SDL_AudioDeviceID audio_device = 0;

// The player: the callback's alone while the device plays.
sound_playback player;

// The device's buffer, in samples: 5 ms at 48,000 Hz (a whole number of
// milliseconds, which devices that wait by the millisecond keep to best).
constexpr int DEVICE_SAMPLES = 240;
// The machine may run ahead of the device by up to this much time (a frame
// at 100 % is 25 ms); further ahead (a speed above 100 %, a stall) the
// oldest time is skipped until it is the target ahead.
constexpr uint64_t MAX_AHEAD_CYCLES = SOUND_CLOCK_HZ / 1000 * 60;
constexpr uint64_t TARGET_AHEAD_CYCLES = SOUND_CLOCK_HZ / 1000 * 30;
// Run dry (or just started), the player waits for this much sound before
// it plays on.
constexpr uint64_t RESUME_CYCLES = SOUND_CLOCK_HZ / 1000 * 10;

void start_player(uint32_t rate) {
    playback_init(&player, rate, SOUND_CLOCK_HZ);
    player.max_behind = MAX_AHEAD_CYCLES;
    player.behind = TARGET_AHEAD_CYCLES;
    player.resume_at = RESUME_CYCLES;
    player.starved = true;
}

// The recording of what the device plays: a single-producer (callback),
// single-consumer (emulation thread) queue of samples.
struct capture_queue {
    static constexpr uint32_t SIZE = 1 << 17; // 2.7 s at 48,000 Hz
    int16_t samples[SIZE];
    std::atomic<uint32_t> head{0}, tail{0};
    std::atomic<bool> on{false};
    std::atomic<uint64_t> dropped{0};
    wav_writer wav;
};
capture_queue capture;

void capture_push(const int16_t *s, int n) {
    const uint32_t head = capture.head.load(std::memory_order_relaxed);
    const uint32_t tail = capture.tail.load(std::memory_order_acquire);
    const uint32_t room = capture_queue::SIZE - 1 - (head - tail);
    const uint32_t k = uint32_t(n) < room ? uint32_t(n) : room;
    for (uint32_t i = 0; i < k; ++i) capture.samples[(head + i) % capture_queue::SIZE] = s[i];
    capture.head.store(head + k, std::memory_order_release);
    if (k < uint32_t(n)) capture.dropped.fetch_add(uint32_t(n) - k, std::memory_order_relaxed);
}

void sdl_audio_callback(void *, Uint8 *stream, int len) {
    int16_t *out = reinterpret_cast<int16_t *>(stream);
    const int n = len / 2;
    playback_render(&player, out, n);
    if (capture.on.load(std::memory_order_acquire)) capture_push(out, n);
}

} // namespace

int init_sound(std::string *why) {
    if (audio_device) return 1;
    SDL_zero(desired);
    desired.freq = 48000;
    desired.format = AUDIO_S16SYS;
    desired.channels = 1;
    desired.samples = DEVICE_SAMPLES;
    desired.callback = sdl_audio_callback;
    desired.userdata = nullptr;
    // The device's own rate is taken when it offers no 48,000 Hz; the
    // format and the channels are converted by the audio layer.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
        (audio_device = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained,
                                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE)) == 0) {
        if (why) *why = SDL_GetError();
        return 0;
    }
    hardware_spec = obtained;
    start_player(uint32_t(obtained.freq));
    sound_ring_reset();
    sound_ring.listened.store(true, std::memory_order_relaxed);
    SDL_PauseAudioDevice(audio_device, 0);
    return 1;
}

bool sound_open() { return audio_device != 0; }

int sound_device_rate() { return audio_device ? obtained.freq : 0; }

uint64_t sound_device_starved_samples() {
    return player.starved_samples;
}

void hush_sound(int hushed) {
    if (!audio_device) return;
    // Paused, the device no longer calls back, so the ring and the player
    // can be reset.
    SDL_PauseAudioDevice(audio_device, 1);
    sound_ring.listened.store(!hushed, std::memory_order_relaxed);
    if (hushed) return;
    sound_ring_reset();
    start_player(player.rate);
    SDL_PauseAudioDevice(audio_device, 0);
}

void close_sound() {
    // A recording gets nothing more: the panel finishes its file.
    capture.on.store(false, std::memory_order_release);
    if (audio_device) SDL_CloseAudioDevice(audio_device);
    audio_device = 0;
    sound_ring.listened.store(false, std::memory_order_relaxed);
}

bool start_device_recording(const std::string &path, std::string *why) {
    if (capture.on.load()) stop_device_recording(nullptr);
    if (!audio_device) {
        if (why) *why = "Sound is off: tick Sound to record what it plays";
        return false;
    }
    if (!wav_open(&capture.wav, path, uint32_t(obtained.freq), why)) return false;
    capture.tail.store(capture.head.load(std::memory_order_acquire), std::memory_order_release);
    capture.dropped.store(0);
    capture.on.store(true, std::memory_order_release);
    return true;
}

bool device_recording() { return capture.on.load(std::memory_order_relaxed); }

bool drain_device_recording(std::string *why) {
    if (!capture.wav.file) return true;
    uint32_t tail = capture.tail.load(std::memory_order_relaxed);
    const uint32_t head = capture.head.load(std::memory_order_acquire);
    static int16_t chunk[4096];
    while (tail != head) {
        uint32_t k = 0;
        while (tail != head && k < 4096) chunk[k++] = capture.samples[tail++ % capture_queue::SIZE];
        if (!wav_write(&capture.wav, chunk, k, why)) {
            capture.on.store(false, std::memory_order_release);
            capture.tail.store(tail, std::memory_order_release);
            wav_close(&capture.wav, nullptr);
            return false;
        }
    }
    capture.tail.store(tail, std::memory_order_release);
    return true;
}

bool stop_device_recording(std::string *why) {
    if (!capture.wav.file) return true;
    const bool drained = drain_device_recording(why);
    capture.on.store(false, std::memory_order_release);
    if (!drained) return false;
    drain_device_recording(why);
    return wav_close(&capture.wav, why);
}
