// The sound ring: the queue of (level, duration) pairs between the
// emulation thread, which records one entry each time the speaker level
// changes, and the audio device's thread, which plays the entries back at
// 22,050 samples a second, 182 CPU cycles of recorded time per sample.
//
// A single-producer, single-consumer queue without a lock:
// - the producer (emulation thread) writes only sound_ring.ptr_a and the entry at
//   sound_ring.ptr_a, and publishes an entry by moving sound_ring.ptr_a past it
//   (release store, so the entry is complete before the index moves);
// - the consumer (audio thread) writes only sound_ring.ptr_b and the entries
//   from sound_ring.ptr_b up to, not including, sound_ring.ptr_a, and hands an entry
//   back by moving sound_ring.ptr_b past it.
// Entry sound_ring.ptr_b is the one playing. The ring is empty when advancing
// sound_ring.ptr_b would give sound_ring.ptr_a (the playing entry is then a cleared
// one, level 0) and full when advancing sound_ring.ptr_a would give sound_ring.ptr_b
// (1,023 entries waiting); the two indices are never equal.
//
// This file knows nothing of the rest of the machine.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr uint32_t SOUND_RING_SIZE = 1024;
// CPU cycles of recorded time spent on each output sample.
constexpr uint32_t SOUND_CYCLES_PER_SAMPLE = 182;
// The format the playback produces: unsigned 8-bit, one channel, at this
// rate, in device buffers of this many samples.
constexpr int SOUND_SAMPLE_RATE = 22050;
constexpr int SOUND_BUFFER_SAMPLES = 1024;

// The ring: its entries and its two indices. The empty ring: entry 0 is
// playing (cleared) and entry 1 is the next one recorded. The indices are
// never equal: with both at the same entry the player would be on the
// entry being written and would count the ring as holding 1,024 entries,
// running through stale entries while new records piled up on one entry.
// The indices are atomic, so the ring is reset by sound_ring_reset, not by
// assignment.
struct sound_ring_state {
    uint8_t linbuf[SOUND_RING_SIZE] = {};   // level of each entry
    uint32_t timings[SOUND_RING_SIZE] = {}; // duration of each entry, CPU cycles
    std::atomic<uint32_t> ptr_a{1};         // producer: the entry the next record writes
    std::atomic<uint32_t> ptr_b{0};         // consumer: the entry playing
};

// The sound ring.
extern sound_ring_state sound_ring;

// Every entry to level 0, duration 0; the ring empty (playing entry 0, the
// next record going to entry 1). Call while no playback runs.
void sound_ring_reset();

// Producer side: write (level, duration) into the entry at sound_ring.ptr_a and
// publish it. When the ring is full the index stays, so the next record
// replaces this newest entry.
void sound_ring_record(uint8_t level, uint32_t duration);

// The loudness of the playback, 0 (silent) to 100 (each level as recorded,
// the start value): a sample is the level times (volume / 100) squared, cut
// toward zero, so that the steps sound even to the ear (50 is about half as
// loud). Written by the emulation thread, read once per device buffer.
constexpr int SOUND_VOLUME_MAX = 100;
extern std::atomic<int> sound_volume;

// Consumer side, the audio device's callback: fill stream with len unsigned
// 8-bit samples. Each sample is the playing entry's level, scaled by
// sound_volume; an entry lasts
// while more than 182 cycles of it remain, then its remainder is carried
// into the next entry. An empty ring plays level 0. userdata is not used.
// (uint8_t is the audio library's Uint8, so this is its callback type.)
void my_audio_callback(void *userdata, uint8_t *stream, int len);

// Size of each buffer that get_sound_status fills. txt needs
// 1 + 10 * 3 + 1 = 32 bytes. A recorded duration has at most five hex
// digits (0xFFFFF), but up to 182 cycles carried in from the entry before
// can give it a sixth; this size holds even eight digits per timing
// (1 + 10 * 9 + 1 = 92 bytes).
constexpr size_t SOUND_STATUS_TEXT_SIZE = 96;

// The sound ring's status lines, from the playing entry on: txt is a space
// and then "%02X " for the levels of ten entries, txt2 a space and then
// "%04X " for their durations. Both buffers must hold
// SOUND_STATUS_TEXT_SIZE bytes. Runs on the emulation thread; the snapshot
// may lag the playing position.
void get_sound_status(char *txt, char *txt2);
