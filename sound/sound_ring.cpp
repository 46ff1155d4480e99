// The sound ring between the emulation thread (recording) and the audio
// device's thread (playback). See sound_ring.h for who owns what.
#include "sound/sound_ring.h"

#include <cstdio>
#include <cstring>

sound_ring_state sound_ring;
std::atomic<int> sound_volume{SOUND_VOLUME_MAX};

namespace {

constexpr uint32_t ring_next(uint32_t i) { return (i + 1) % SOUND_RING_SIZE; }

// Writes by the player to its own entries, and the status view's reads
// from the emulation thread, go through atomic references so that the view
// may look at entries the player is changing. The recorder's writes to the
// entry at sound_ring.ptr_a need none: the player never touches that entry.
template <typename T> void relaxed_store(T &x, T v) { std::atomic_ref<T>(x).store(v, std::memory_order_relaxed); }
template <typename T> T relaxed_load(T &x) { return std::atomic_ref<T>(x).load(std::memory_order_relaxed); }

} // namespace

void sound_ring_reset() {
    std::memset(sound_ring.linbuf, 0, sizeof sound_ring.linbuf);
    std::memset(sound_ring.timings, 0, sizeof sound_ring.timings);
    sound_ring.ptr_b.store(0, std::memory_order_release);
    sound_ring.ptr_a.store(1, std::memory_order_release);
}

void sound_ring_record(uint8_t level, uint32_t duration) {
    // Only this thread writes sound_ring.ptr_a. The entry at it is free: the
    // player never goes onto it, and the acquire load of sound_ring.ptr_b that
    // let the index move here saw the player's last writes to it.
    const uint32_t a = sound_ring.ptr_a.load(std::memory_order_relaxed);
    sound_ring.linbuf[a] = level;
    sound_ring.timings[a] = duration;
    // Publish the entry unless the ring is full; then the index stays and
    // the next record replaces this entry.
    const uint32_t next = ring_next(a);
    if (next != sound_ring.ptr_b.load(std::memory_order_acquire))
        sound_ring.ptr_a.store(next, std::memory_order_release);
}

void my_audio_callback(void * /*userdata*/, uint8_t *stream, int len) {
    // Only this thread writes sound_ring.ptr_b.
    uint32_t b = sound_ring.ptr_b.load(std::memory_order_relaxed);
    // The volume's square, out of 100 * 100.
    const int v = sound_volume.load(std::memory_order_relaxed);
    const uint32_t gain = uint32_t(v * v);
    constexpr uint32_t full = uint32_t(SOUND_VOLUME_MAX * SOUND_VOLUME_MAX);
    for (int i = 0; i < len; ++i) {
        stream[i] = uint8_t(sound_ring.linbuf[b] * gain / full);
        const uint32_t t = sound_ring.timings[b];
        if (t > SOUND_CYCLES_PER_SAMPLE) {
            // The entry goes on playing.
            relaxed_store(sound_ring.timings[b], t - SOUND_CYCLES_PER_SAMPLE);
            continue;
        }
        // Used up: clear it and go on to the next entry, unless the ring is
        // empty; then stay on the cleared entry, which plays level 0. The
        // remaining cycles are carried into the entry played next.
        relaxed_store(sound_ring.linbuf[b], uint8_t(0));
        relaxed_store(sound_ring.timings[b], uint32_t(0));
        const uint32_t next = ring_next(b);
        if (next != sound_ring.ptr_a.load(std::memory_order_acquire)) b = next;
        relaxed_store(sound_ring.timings[b], sound_ring.timings[b] + t);
        sound_ring.ptr_b.store(b, std::memory_order_release);
    }
}

void get_sound_status(char *txt, char *txt2) {
    const uint32_t b = sound_ring.ptr_b.load(std::memory_order_acquire);
    char *p = txt, *p2 = txt2;
    char *const end = txt + SOUND_STATUS_TEXT_SIZE, *const end2 = txt2 + SOUND_STATUS_TEXT_SIZE;
    p += std::snprintf(p, size_t(end - p), " ");
    p2 += std::snprintf(p2, size_t(end2 - p2), " ");
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t e = (b + i) % SOUND_RING_SIZE;
        p += std::snprintf(p, size_t(end - p), "%02X ",
                           unsigned(relaxed_load(sound_ring.linbuf[e])));
        p2 += std::snprintf(p2, size_t(end2 - p2), "%04X ",
                            unsigned(relaxed_load(sound_ring.timings[e])));
    }
}
