// The speaker: every write to the sound port 0x84 (and every tape step)
// closes the interval the previous level lasted and records it in the
// sound ring, which the audio device plays back.
#pragma once

#include "sound/sound_ring.h"

// The panel's sound switch: 0 and writes to port 0x84 record nothing.
extern int SoundEnable;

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
