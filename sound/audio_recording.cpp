// The runner's recording of the sound through the player.
#include "sound/audio_recording.h"

#include "sound/playback.h"
#include "sound/sound.h"
#include "sound/sound_ring.h"

namespace {

struct runner_recording {
    bool active = false;
    wav_writer wav;
    sound_playback player;
    int16_t buffer[4096];
};
runner_recording rec;

} // namespace

bool start_sound_recording(const std::string &path, uint32_t rate, std::string *why) {
    if (rec.active) finish_sound_recording(nullptr);
    if (!wav_open(&rec.wav, path, rate, why)) return false;
    playback_init(&rec.player, rate, SOUND_CLOCK_HZ);
    // From this point on: what the ring held before is not this recording's,
    // and the interval running now starts it.
    take_sound_cycles();
    speaker.sound_port_last = int8_t(speaker.sound_port);
    sound_ring_reset();
    // The ring is reset before it is marked as listened to, and active is set last, so a file that
    // could not be opened leaves no recording behind.
    sound_ring.listened.store(true, std::memory_order_relaxed);
    SoundEnable = 1;
    rec.active = true;
    return true;
}

bool sound_recording_active() { return rec.active; }

bool sound_recording_frame(std::string *why) {
    if (!rec.active) return true;
    // Drains the ring a buffer at a time: 10000 samples ready are written as 4096, 4096 and 1808,
    // and the next call's 0 ends the loop.
    for (;;) {
        const int n = playback_render_available(&rec.player, rec.buffer, int(sizeof rec.buffer / 2));
        if (n == 0) return true;
        if (!wav_write(&rec.wav, rec.buffer, size_t(n), why)) {
            rec.active = false;
            sound_ring.listened.store(false, std::memory_order_relaxed);
            // Closed with nullptr so that *why keeps the write's reason. With active already
            // false, a later finish_sound_recording returns true without touching the file.
            wav_close(&rec.wav, nullptr);
            return false;
        }
    }
}

bool finish_sound_recording(std::string *why) {
    if (!rec.active) return true;
    update_sound();
    if (!sound_recording_frame(why)) return false;
    // The drain holds back the newest samples, which a later step could still change; no more
    // steps come now, so the flush hands them out. It must follow the drain.
    const int n = playback_flush(&rec.player, rec.buffer, int(sizeof rec.buffer / 2));
    bool ok = wav_write(&rec.wav, rec.buffer, size_t(n), why);
    rec.active = false;
    sound_ring.listened.store(false, std::memory_order_relaxed);
    // *why is passed on only if the write succeeded, so the first failure's reason stays.
    if (!wav_close(&rec.wav, ok ? why : nullptr)) ok = false;
    return ok;
}
