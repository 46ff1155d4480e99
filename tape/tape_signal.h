// The raw cassette signal: a large buffer of unsigned 8-bit samples that the
// Lynx ROM reads and writes through its one-bit tape interface, as it would
// a real tape. Playback moves the tape one step per poll of the tape input
// (port 0x80) and turns the sample into the input bit by a threshold;
// recording appends the value written to the sound port 0x84. The motor is
// the video latch's cassette motor bit of each model; the panel's buttons
// can pause the tape or force playback or recording without the motor.
//
// The signal runs only in the RAW and WAV tape types. The buffer is filled
// from and written to RAW and WAV files by tape/raw_files.h. Left out: the
// real tape's mechanics (wow, flutter, a motor that takes time to start) and
// any filtering of the signal beyond the threshold.
#pragma once

#include <cstdint>

#include "sound/sound.h"

// ---- The tape ---------------------------------------------------------------

// The tape: one unsigned 8-bit sample per byte, 128 the quiet middle level.
// nullptr before the RAW or WAV tape type first needs it (init_tapestuff)
// and when no buffer could be allocated; every tape operation then does
// nothing.
extern uint8_t *raw_tape;
// Size of raw_tape in samples (0 without a buffer).
extern uint32_t raw_buflen;
// Index of the next sample to play or record; always below raw_buflen (0
// without a buffer).
extern uint32_t raw_position;
// Samples the last RAW or WAV load brought in.
extern uint32_t raw_samples;
// The tape's sample rate in Hz, never below TAPE_BASE_RATE.
extern uint32_t raw_sample_rate;

// The quiet middle level of a sample: an erased tape holds it everywhere.
constexpr uint8_t TAPE_SILENCE = 128;
// The rate the tape's timing is counted in. A tape at a higher rate moves
// raw_sample_rate / TAPE_BASE_RATE samples per step, so that it plays at
// the same speed.
constexpr uint32_t TAPE_BASE_RATE = 22050;
// set_rawbuflen's unit, the size at start in units, and the fallback size
// when that much cannot be had.
constexpr uint32_t TAPE_BUFFER_UNIT = 1024000;
constexpr int TAPE_START_UNITS = 64;
constexpr uint32_t TAPE_FALLBACK_SAMPLES = 1000000;

// ---- The machine side ---------------------------------------------------------

// What the machine is doing with the tape (tape_operation).
enum tape_operation_kind : uint8_t { TAPE_IDLE = 0, TAPE_PLAYING = 1, TAPE_RECORDING = 2 };
// The panel's command (tape_override).
enum tape_override_kind : int32_t {
    TAPE_AUTO = 0,         // the machine decides
    TAPE_PAUSE = 1,        // frozen whatever the machine does
    TAPE_FORCED_PLAY = 2,  // plays without the motor
    TAPE_FORCED_RECORD = 3 // records without the motor
};

extern uint32_t raw_motor;      // cassette motor: 1 on, 0 off
extern uint8_t tape_operation;  // enum tape_operation_kind
extern int32_t tape_override;   // enum tape_override_kind
// The sample last played (0 when stopped or paused) is tape_level, which
// the speaker mixes into the sound (sound/sound.h).

// Samples at or below it read as input bit 1, above it as 0.
extern uint8_t raw_threshold;
// Playback step: CPU cycles that must pass between two polls of the tape
// input for the tape to move on. Set from the hardware type and the rate
// whenever playback or recording starts.
extern uint32_t tape_spd;
// The user's correction added to tape_spd, -50 to 50. A sum below zero
// counts as zero: every poll then moves the tape.
extern int32_t tape_spd_adjust;

// The speed constants: tape_spd for playback and recording on the current
// hardware type at the current rate.
uint32_t tape_play_speed();
uint32_t tape_record_speed();
// The value a recording step writes: derived from the last sound port value
// for the current hardware type.
uint8_t tape_record_sample();

// One step of the tape. Recording (the machine records, or the panel forces
// it) writes the recorded value as two samples' worth; playback (the machine
// plays, or the panel forces it) moves on one sample's worth and sets
// tape_level to the sample passed over, when more than tape_spd +
// tape_spd_adjust CPU cycles have passed since the previous playback step.
// Nothing in the TAP, LSF and Level 9 types, nor while paused.
void update_tape();
void start_tape_play();   // the machine starts playing: motor on
void start_tape_record(); // the machine starts recording: motor on
void stop_tape();         // idle, motor off, level 0

// The cassette motor bit of a model's video latch, set_tape_motor (declared
// with the latches in memory/models.h): on, or off and the tape stopped.

// The tape's side of the port map.
// An IN from any port: while the motor runs with the speaker off, a read of
// port 0x80 steps the tape and sets bit 0 of the keyboard row 0 image from
// the level; a forced play or record steps the tape on every IN.
void tape_port_read(uint16_t port);
// An OUT to the sound port 0x84: with the motor running and the tape idle
// it starts a recording; while recording it steps the tape.
void tape_sound_port_written();

// A machine reset clears the video latch, which stops the motor and the
// tape. The tape's contents, its position and the panel's tape settings
// stay.
void reset_tape_signal();

// ---- The panel ------------------------------------------------------------------
// Each is followed by the caller's refresh of the tape display.

void rewind_raw();     // "<<": back to the start
void force_raw_auto(); // "auto": the machine decides
void force_raw_stop(); // "II": paused, level 0
void force_raw_play(); // ">": plays without the motor
void force_raw_rec();  // "R": records without the motor
void tape_clear();     // "Erase": every sample TAPE_SILENCE, rewound
void raw_clear();      // tape_clear without the refresh
void set_raw_thresh(int v);      // "Threshold" slider, 8 to 248
void set_tape_spd_adjust(int v); // "Speed Adj." slider, 0 to 100 (50 = none)

// ---- The buffer -----------------------------------------------------------------

// The buffer of TAPE_START_UNITS units, unless one is there, once the tape
// needs it: in the RAW and WAV tape types. It is called at start and by
// set_t_mode whenever the tape type changes, so that a machine in the TAP,
// LSF or Level 9 types (which never touch the signal) does without the
// buffer's 62.5 MiB until the user picks RAW or WAV.
void init_tapestuff();
// A buffer of n units of TAPE_BUFFER_UNIT samples; failing that, one of
// TAPE_FALLBACK_SAMPLES ("Couldn't Allocate enough Memory for the TAPE
// buffer"); failing that, none ("Couldn't Allocate enough Memory for ANY
// tape buffer :("). Returns 1 when the n units were had.
int set_rawbuflen(int n);
// A buffer of exactly n samples, for tests and the fuzz targets that need
// a small one; 0 gives no buffer at all, as when none could be allocated.
// Returns 1, or 0 (buffer left as it was) when it cannot be had.
int set_raw_buffer_samples(uint32_t n);
// Any new buffer is erased (every sample TAPE_SILENCE), rewound, with no
// samples loaded; the rate stays.
