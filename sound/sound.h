// The speaker: every write to the sound port 0x84 (and every tape step)
// closes the interval the previous level lasted and records it in the
// sound ring, which the audio device plays back.
#pragma once

#include <cstdint>

#include "sound/sound_ring.h"

// The panel's sound switch: 0 and writes to port 0x84 record nothing.
extern int SoundEnable;

extern uint8_t speaker_enable; // bit 0 of the last write to port 0x80
extern uint8_t sound_port;     // the last value written to port 0x84

// The speaker's ports: the video latch (port 0x80) carries the speaker
// enable in bit 0; port 0x84 sets the level (low six bits).
void speaker_latch_write(uint8_t value);
void sound_port_write(uint8_t value);

// Machine reset: speaker off, level 0, the level in effect 0. The ring and
// the audio device are left to play on.
void reset_speaker();

// The panel's Sound check and the settings file: SoundEnable = flag, the
// check button ticked when flag is not 0; saves the settings.
void set_SoundEnable(int flag);

// Close the current interval: record the level in effect since the last
// update (the sound port value then, times 4, plus the tape level, modulo
// 256) with the CPU cycles run since (take_sound_cycles, modulo 1,048,576),
// and take the current sound_port as the new level.
void update_sound();

// The sound ring cleared and the level in effect back to 0.
void sound_reset();
