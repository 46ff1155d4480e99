// The speaker: every write to the sound port 0x84 (and every tape step)
// closes the interval the previous level lasted and records it in the
// sound ring, which the audio device plays back. Intervals are measured in
// the CPU's T-states: the machine loop tells the speaker when a slice whose
// T-states count for the sound begins and ends.
#pragma once

#include <cstdint>

#include "sound/sound_ring.h"

// The speaker's state, and the T-states that its next change is timed by.
struct speaker_state {
    uint8_t enable = 0;         // bit 0 of the last write to port 0x80
    uint8_t sound_port = 0;     // the last value written to port 0x84
    int8_t sound_port_last = 0; // the sound port value in effect since the last update
    // T-states run since the sound last took them: every slice of the CPU
    // that the machine loop runs (the scanline slices and the end-of-frame
    // slice), not the slices of typed input.
    uint32_t sound_cycles = 0;
    // A CPU slice whose T-states count for the sound is running, and how
    // many of them the sound has taken already.
    bool sound_slice = false;
    uint32_t sound_slice_taken = 0;
    // The cassette signal mixed into the speaker: the tape sample last
    // played (0 when the tape is stopped or paused). The raw tape
    // (tape/tape_signal.h) sets it.
    uint8_t tape_level = 0;
};

// The speaker.
extern speaker_state speaker;

// The machine loop's slice of the CPU whose T-states count for the sound
// begins, and ends having run t T-states: they are added to
// speaker.sound_cycles, less those the sound has taken meanwhile.
void sound_slice_begin();
void sound_slice_end(uint32_t t);

// For the sound: speaker.sound_cycles, plus the T-states of the slice now
// running up to the current instruction (a speaker change is timed to the
// T-state, not to the end of its slice); all of them then count as taken.
uint32_t take_sound_cycles();

// The panel's sound switch: 0 and writes to port 0x84 record nothing.
extern int SoundEnable;

// The speaker's ports: the video latch (port 0x80) carries the speaker
// enable in bit 0; port 0x84 sets the level (low six bits).
void speaker_latch_write(uint8_t value);
void sound_port_write(uint8_t value);

// Machine reset: speaker off, level 0, the level in effect 0. The ring and
// the audio device are left to play on.
void reset_speaker();

// The panel's Sound check and the settings file: SoundEnable = flag, and the
// host told (the check button ticked when flag is not 0, the settings
// saved).
void set_SoundEnable(int flag);

// The panel's volume slider and the settings file: the playback's loudness
// 0 to 100 (sound_volume, sound/sound_ring.h); another value is refused with
// a message and changes nothing. Tells the host (the slider moved, the
// settings saved).
void set_sound_volume(int volume);

// Close the current interval: record the level in effect since the last
// update (the sound port value then, times 4, plus the tape level, modulo
// 256) with the CPU cycles run since (take_sound_cycles; an interval longer
// than SOUND_ENTRY_MAX as several entries of that level), and take the
// current speaker.sound_port as the new level.
constexpr uint32_t SOUND_ENTRY_MAX = 0xFFFFF;
void update_sound();

// The machine's frame end: while something plays the sound ring
// (sound_ring.listened), the current interval is closed (update_sound), so
// that the ring holds the machine's time up to now even while the level
// stands still.
void sound_frame_end();

// The sound ring cleared and the level in effect back to 0.
void sound_reset();
