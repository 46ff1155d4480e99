// The player of the sound ring: turns the machine's (level, duration)
// stream into 16-bit samples at any output rate, by time. Every level
// change sounds at its T-state and every level lasts exactly its T-states;
// an entry shorter than a sample gives that sample its share. The changes
// are band-limited steps (a windowed-sinc step, 32 samples wide, cut off at
// 0.45 of the output rate), so the square waves of the speaker do not fold
// back into the audible band as aliases.
//
// Plain C++: the desktop's audio callback (sound/sdl_audio.cpp), the
// runner's --record-audio (sound/audio_recording.h) and the tests all play
// through it. It runs on one thread, the ring's consumer (sound_ring.h).
// Not here: the device itself, files.
#pragma once

#include <cstdint>

// The band-limited step's half width in output samples: the output lags
// the machine's time by this many samples (it starts with that many
// samples of level 0).
constexpr int PLAYBACK_STEP_HALF = 16;
// Samples being built ahead of those handed out (a power of two above
// twice the half width).
constexpr int PLAYBACK_BUILD = 64;

// A sample handed out is (level x (volume / 100)^2 - 128) x
// PLAYBACK_SCALE, cut to 16 bits: level 0 (the speaker at rest) is the
// bottom of the range and 0xFC the top, as the 8-bit output of the
// machine's sound ever was, with room for the steps' overshoot.
constexpr int PLAYBACK_SCALE = 200;

struct sound_playback {
    uint32_t rate = 48000;                // output samples per second
    uint64_t clock_hz = 182 * 22050;      // the machine's T-states per second
    // Time is counted in ticks: a T-state is `rate` ticks, an output sample
    // `clock_hz` ticks, so that no rounding ever adds up.
    uint64_t pos = 0;        // ticks into the sample being made
    uint64_t entry_left = 0; // ticks left of the entry playing
    uint64_t taken_ticks = 0; // ticks of the ring's time played or skipped
    float level = 0;         // the level playing (0 to 255)
    uint64_t made = 0;       // the sample whose interval is being filled
    uint64_t handed = 0;     // the next sample to hand out
    float build[PLAYBACK_BUILD] = {};
    // The ring ran empty: what plays is level 0, not the machine's time.
    bool starved = false;
    uint64_t starved_samples = 0;
    // A device plays in real time: when the machine is further ahead than
    // max_behind T-states (the machine running faster than 100 %, or a
    // stall of the device), the oldest time is skipped until it is
    // `behind` T-states ahead. 0: never (a recording plays all of it).
    uint64_t max_behind = 0;
    uint64_t behind = 0;
    // A device's player that has run dry (or not started) plays level 0
    // until this many T-states wait in the ring, so that it starts again
    // with some in hand. 0: at once.
    uint64_t resume_at = 0;
    bool holding = false;
};

// A player at `rate` samples a second for a machine clock of `clock_hz`
// T-states a second, starting at level 0.
void playback_init(sound_playback *p, uint32_t rate, uint32_t clock_hz);

// The audio device's side: exactly n samples. Where the ring runs empty the
// samples go on at level 0 (the machine has not made that time yet).
void playback_render(sound_playback *p, int16_t *out, int n);

// A recording's side: as many samples as the machine's time in the ring
// makes (never starving), at most n; returns how many.
int playback_render_available(sound_playback *p, int16_t *out, int n);

// The end of a recording: the samples that the step's width still holds
// back (PLAYBACK_STEP_HALF + 1 at most), the level held; returns how many.
// Afterwards the output covers the machine's time played to within one
// sample.
int playback_flush(sound_playback *p, int16_t *out, int n);

// The band-limited step: the part of a unit step at 0 seen at x (output
// samples) that differs from the plain step (0 below 0, 1 from 0 on); 0 for
// |x| >= PLAYBACK_STEP_HALF.
float playback_step_residue(double x);
