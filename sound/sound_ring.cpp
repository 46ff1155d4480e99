// The sound ring between the emulation thread (recording) and the player
// (sound/playback.cpp). See sound_ring.h for who owns what.
#include "sound/sound_ring.h"

#include <cstdio>
#include <cstring>

sound_ring_state sound_ring;
std::atomic<int> sound_volume{SOUND_VOLUME_MAX};

namespace {

constexpr uint32_t ring_next(uint32_t i) { return (i + 1) % SOUND_RING_SIZE; }

// The status view's reads from the emulation thread go through atomic
// references, so that the view may look at entries the player is changing.
template <typename T> T relaxed_load(T &x) { return std::atomic_ref<T>(x).load(std::memory_order_relaxed); }

} // namespace

void sound_ring_reset() {
    std::memset(sound_ring.linbuf, 0, sizeof sound_ring.linbuf);
    std::memset(sound_ring.timings, 0, sizeof sound_ring.timings);
    sound_ring.pending = false;
    sound_ring.recorded_cycles.store(0, std::memory_order_relaxed);
    sound_ring.lost_cycles.store(0, std::memory_order_relaxed);
    sound_ring.played_cycles.store(0, std::memory_order_relaxed);
    sound_ring.skipped_cycles.store(0, std::memory_order_relaxed);
    sound_ring.ptr_b.store(0, std::memory_order_release);
    sound_ring.ptr_a.store(1, std::memory_order_release);
}

void sound_ring_record(uint8_t level, uint32_t duration) {
    // Only this thread writes sound_ring.ptr_a. The entry at it is free: the
    // player never goes onto it, and the acquire load of sound_ring.ptr_b that
    // let the index move here saw the player's last writes to it.
    uint32_t a = sound_ring.ptr_a.load(std::memory_order_relaxed);
    sound_ring.recorded_cycles.store(sound_ring.recorded_cycles.load(std::memory_order_relaxed) + duration,
                                     std::memory_order_release);
    if (sound_ring.pending) {
        // The entry a full ring held back goes out first, if there is room
        // now; if not, the time goes on in it, at its level.
        const uint32_t next = ring_next(a);
        if (next == sound_ring.ptr_b.load(std::memory_order_acquire)) {
            const uint64_t sum = uint64_t(sound_ring.timings[a]) + duration;
            sound_ring.timings[a] = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
            if (sound_ring.listened.load(std::memory_order_relaxed))
                sound_ring.lost_cycles.store(sound_ring.lost_cycles.load(std::memory_order_relaxed) + duration,
                                             std::memory_order_relaxed);
            return;
        }
        sound_ring.ptr_a.store(next, std::memory_order_release);
        sound_ring.pending = false;
        a = next;
    }
    sound_ring.linbuf[a] = level;
    sound_ring.timings[a] = duration;
    // Publish the entry unless the ring is full; then the index stays and
    // the entry waits, taking the time of the records after it.
    const uint32_t next = ring_next(a);
    if (next != sound_ring.ptr_b.load(std::memory_order_acquire))
        sound_ring.ptr_a.store(next, std::memory_order_release);
    else
        sound_ring.pending = true;
}

uint64_t sound_ring_waiting_cycles() {
    const uint64_t played = sound_ring.played_cycles.load(std::memory_order_acquire);
    const uint64_t recorded = sound_ring.recorded_cycles.load(std::memory_order_acquire);
    return recorded > played ? recorded - played : 0;
}

uint64_t sound_lost_cycles() {
    return sound_ring.lost_cycles.load(std::memory_order_relaxed) +
           sound_ring.skipped_cycles.load(std::memory_order_relaxed);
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

void get_sound_lost_text(char *text, size_t size) {
    const double ms = double(sound_lost_cycles()) * 1000.0 / SOUND_CLOCK_HZ;
    std::snprintf(text, size, "Lost %.0f ms", ms);
}
