// The sound ring: the queue of (level, duration) pairs between the
// emulation thread, which records one entry each time the speaker level
// changes (and, while something plays the ring, at every frame end), and
// the thread that plays the entries back by time (sound/playback.h): the
// audio device's callback on the desktop, the runner's sound recording.
//
// A single-producer, single-consumer queue without a lock:
// - the producer (emulation thread) writes only sound_ring.ptr_a, the entry at
//   sound_ring.ptr_a and the producer's counters, and publishes an entry by
//   moving sound_ring.ptr_a past it (release store, so the entry is complete
//   before the index moves);
// - the consumer (the player) writes only sound_ring.ptr_b, the entries
//   from sound_ring.ptr_b up to, not including, sound_ring.ptr_a, and
//   played_cycles, and hands an entry back by moving sound_ring.ptr_b past it.
// Entry sound_ring.ptr_b is the one playing. The ring is empty when advancing
// sound_ring.ptr_b would give sound_ring.ptr_a (the playing entry is then a
// cleared one, level 0) and full when advancing sound_ring.ptr_a would give
// sound_ring.ptr_b; the two indices are never equal.
//
// The ring holds 131,070 entries waiting (and one held back): 0.36 s of the busiest sound the
// sound port can make (a change every 11 T-states at 4 MHz), 0.24 s at the
// 128K's 6 MHz. Should it fill all the same (nothing playing it, or a player
// that has stopped), no time is dropped: the durations of further records
// are added to the newest entry, which keeps its level, and while something
// plays the ring those T-states are counted as lost.
//
// This file knows nothing of the rest of the machine.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr uint32_t SOUND_RING_SIZE = 131072;
// The machine's time at 100 %, in T-states per host second: the rate at
// which the desktop paces the machine and the player plays the ring (182
// T-states to each sample of a 22,050 Hz device, the Lynx's 4 MHz to
// within 0.33 %).
constexpr uint32_t SOUND_CLOCK_HZ = 182 * 22050;

// The ring: its entries, its two indices and the time that went through
// it. The empty ring: entry 0 is playing (cleared) and entry 1 is the next
// one recorded. The indices are never equal: with both at the same entry
// the player would be on the entry being written and would count the ring
// as holding every entry. The indices and counters are atomic, so the ring
// is reset by sound_ring_reset, not by assignment.
struct sound_ring_state {
    uint8_t linbuf[SOUND_RING_SIZE] = {};   // level of each entry
    uint32_t timings[SOUND_RING_SIZE] = {}; // duration of each entry, CPU cycles
    std::atomic<uint32_t> ptr_a{1};         // producer: the entry the next record writes
    std::atomic<uint32_t> ptr_b{0};         // consumer: the entry playing
    // Producer: every T-state recorded since the reset; the T-states that
    // a full ring added to its newest entry while something played it.
    std::atomic<uint64_t> recorded_cycles{0};
    std::atomic<uint64_t> lost_cycles{0};
    // Producer: the entry at ptr_a holds a record that a full ring could
    // not publish yet; further records are added to it.
    bool pending = false;
    // Consumer: the T-states played or skipped since the reset, and of
    // them those it skipped to catch up with the machine.
    std::atomic<uint64_t> played_cycles{0};
    std::atomic<uint64_t> skipped_cycles{0};
    // Something plays the ring (the audio device, a recording): the machine
    // then closes the current interval at every frame end, so that the ring
    // always holds the machine's time up to the last frame end.
    std::atomic<bool> listened{false};
};

// The sound ring.
extern sound_ring_state sound_ring;

// Every entry to level 0, duration 0; the ring empty (playing entry 0, the
// next record going to entry 1); the counters 0. `listened` is left as it
// is. Call while no playback runs.
void sound_ring_reset();

// Producer side: write (level, duration) into the entry at sound_ring.ptr_a and
// publish it. When the ring is full the index stays, and further records
// add their durations to this newest entry until it can be published.
void sound_ring_record(uint8_t level, uint32_t duration);

// The T-states recorded and not yet played: how far the player is behind
// the machine. Either thread may ask.
uint64_t sound_ring_waiting_cycles();

// The machine's time that did not play as recorded since the reset: the
// T-states a full ring had to add to its newest entry, and those the
// player skipped to catch up with the machine.
uint64_t sound_lost_cycles();

// The loudness of the playback, 0 (silent) to 100 (each level as recorded,
// the start value): a sample is the level times (volume / 100) squared, so
// that the steps sound even to the ear (50 is about half as loud). Written
// by the emulation thread, read once per device buffer.
constexpr int SOUND_VOLUME_MAX = 100;
extern std::atomic<int> sound_volume;

// Size of each buffer that get_sound_status fills. txt needs
// 1 + 10 * 3 + 1 = 32 bytes. A recorded duration has at most five hex
// digits (0xFFFFF), but a full ring adds to its newest entry; this size
// holds even eight digits per timing (1 + 10 * 9 + 1 = 92 bytes).
constexpr size_t SOUND_STATUS_TEXT_SIZE = 96;

// The sound ring's status lines, from the playing entry on: txt is a space
// and then "%02X " for the levels of ten entries, txt2 a space and then
// "%04X " for their durations (what is left to play of the playing one).
// Both buffers must hold SOUND_STATUS_TEXT_SIZE bytes. Runs on the
// emulation thread; the snapshot may lag the playing position.
void get_sound_status(char *txt, char *txt2);

// The status window's line of the time lost: "Lost 0 ms" with the
// T-states of sound_lost_cycles in milliseconds of the machine's time at
// 100 %. text must hold 48 bytes.
void get_sound_lost_text(char *text, size_t size);
