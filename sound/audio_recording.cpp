// WAV files of the sound, and the runner's recording through the player.
#include "sound/audio_recording.h"

#include <cerrno>
#include <cstring>

#include "sound/playback.h"
#include "sound/sound.h"
#include "sound/sound_ring.h"

namespace {

void put32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put16(unsigned char *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void header(unsigned char *h, uint32_t rate, uint64_t samples) {
    const uint64_t bytes = samples * 2;
    const uint32_t data = bytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu - 36 : uint32_t(bytes);
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, 1); // one channel
    put32(h + 24, rate);
    put32(h + 28, rate * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
}

std::string reason(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

struct runner_recording {
    bool active = false;
    wav_writer wav;
    sound_playback player;
    int16_t buffer[4096];
};
runner_recording rec;

} // namespace

bool wav_open(wav_writer *w, const std::string &path, uint32_t rate, std::string *why) {
    *w = wav_writer{};
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (why) *why = reason(("cannot create " + path).c_str());
        return false;
    }
    unsigned char h[44];
    header(h, rate, 0);
    if (std::fwrite(h, 1, sizeof h, f) != sizeof h) {
        if (why) *why = reason(("cannot write " + path).c_str());
        std::fclose(f);
        return false;
    }
    w->file = f;
    w->rate = rate;
    return true;
}

bool wav_write(wav_writer *w, const int16_t *samples, size_t n, std::string *why) {
    if (!w->file) return false;
    unsigned char bytes[8192];
    while (n > 0) {
        const size_t k = n < sizeof bytes / 2 ? n : sizeof bytes / 2;
        for (size_t i = 0; i < k; ++i) put16(bytes + 2 * i, uint16_t(samples[i]));
        if (std::fwrite(bytes, 2, k, w->file) != k) {
            if (why) *why = reason("the sound recording cannot be written");
            return false;
        }
        w->samples += k;
        samples += k;
        n -= k;
    }
    return true;
}

bool wav_close(wav_writer *w, std::string *why) {
    if (!w->file) return false;
    unsigned char h[44];
    header(h, w->rate, w->samples);
    bool ok = std::fflush(w->file) == 0 && std::fseek(w->file, 0, SEEK_SET) == 0 &&
              std::fwrite(h, 1, sizeof h, w->file) == sizeof h;
    if (!ok && why) *why = reason("the sound recording cannot be finished");
    if (std::fclose(w->file) != 0 && ok) {
        ok = false;
        if (why) *why = reason("the sound recording cannot be finished");
    }
    w->file = nullptr;
    return ok;
}

bool start_sound_recording(const std::string &path, uint32_t rate, std::string *why) {
    if (rec.active) finish_sound_recording(nullptr);
    if (!wav_open(&rec.wav, path, rate, why)) return false;
    playback_init(&rec.player, rate, SOUND_CLOCK_HZ);
    // From this point on: what the ring held before is not this recording's,
    // and the interval running now starts it.
    take_sound_cycles();
    speaker.sound_port_last = int8_t(speaker.sound_port);
    sound_ring_reset();
    sound_ring.listened.store(true, std::memory_order_relaxed);
    SoundEnable = 1;
    rec.active = true;
    return true;
}

bool sound_recording_active() { return rec.active; }

bool sound_recording_frame(std::string *why) {
    if (!rec.active) return true;
    for (;;) {
        const int n = playback_render_available(&rec.player, rec.buffer, int(sizeof rec.buffer / 2));
        if (n == 0) return true;
        if (!wav_write(&rec.wav, rec.buffer, size_t(n), why)) {
            rec.active = false;
            sound_ring.listened.store(false, std::memory_order_relaxed);
            wav_close(&rec.wav, nullptr);
            return false;
        }
    }
}

bool finish_sound_recording(std::string *why) {
    if (!rec.active) return true;
    update_sound();
    if (!sound_recording_frame(why)) return false;
    const int n = playback_flush(&rec.player, rec.buffer, int(sizeof rec.buffer / 2));
    bool ok = wav_write(&rec.wav, rec.buffer, size_t(n), why);
    rec.active = false;
    sound_ring.listened.store(false, std::memory_order_relaxed);
    if (!wav_close(&rec.wav, ok ? why : nullptr)) ok = false;
    return ok;
}
