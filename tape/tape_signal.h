// The raw cassette signal: a large buffer of unsigned 8-bit samples that the
// Lynx ROM reads and writes through its one-bit tape interface, as it would
// a real tape. The tape runs in real time, by the machine's own clock (the
// CPU's T-states at the model's clock rate): playing, the input bit is the
// level of the sample under the head at the moment the ROM polls the tape
// input (port 0x80), turned into a bit by a threshold, set by hand or found
// from the signal's recent swing; recording, the level of the sound port
// 0x84 is written at the tape's sample rate, held between the ROM's
// outputs. A SAVE that takes N seconds of the machine's time makes an
// N-second recording. The motor is the video latch's cassette motor bit of
// each model; the panel's buttons can pause the tape or force playback or
// recording without the motor.
//
// Recordings made one sample per poll (RUDURAR's own before its cassette ran
// in real time, their waves some 3.4 times too long) are told by their
// leader when loaded and played at their own pace: one step per poll, as
// they were made.
//
// The signal runs only in the RAW and WAV tape types. The buffer is filled
// from and written to RAW and WAV files by tape/raw_files.h. Left out: the
// real tape's mechanics (wow, flutter, a motor that takes time to start) and
// any filtering of the signal beyond the threshold and its hysteresis.
#pragma once

#include <cstdint>
#include <string>

#include "sound/sound.h"

// ---- The tape ---------------------------------------------------------------

// How the tape's contents are paced when played.
enum tape_pace_kind : uint8_t {
    TAPE_PACE_REAL_TIME = 0, // by the machine's clock (every recording RUDURAR makes now)
    TAPE_PACE_POLLS = 1      // one step per poll of the tape input (old recordings)
};

// The length of the waves of a recording's leader tells how it was made:
// the ROM's SAVE writes a 0 bit as one wave of 1.05 ms (a 1 bit as one of
// 2.1 ms); recorded one sample per poll a 0 bit became a wave of 80 samples
// at TAPE_BASE_RATE, 3.6 ms. Regular waves longer than this are taken for
// the old kind.
constexpr double TAPE_OLD_PACE_WAVE_SECONDS = 0.0026;
// The leader: at any of the ROM's tape speeds at least 768 bytes of 0 bits,
// 6,144 waves. It is the first run of this many regular waves (each within
// an eighth of the run's mean) of a length a leader's wave can have, so
// that what a cassette holds before it (hum, a tone, a beep, clicks, which
// are either of other lengths or far shorter) is passed over.
constexpr uint32_t TAPE_LEADER_RUN = 1024;
constexpr double TAPE_LEADER_WAVE_MIN_SECONDS = 0.00025;
constexpr double TAPE_LEADER_WAVE_MAX_SECONDS = 0.008;
// A swing below this many levels is silence.
constexpr int32_t TAPE_PACE_MIN_SWING = 4;
// The pace of `count` samples of a recording at `rate` Hz, from the length
// of the waves of its leader, looked for in its first minute;
// TAPE_PACE_REAL_TIME when none is found.
uint8_t tape_pace_of(const uint8_t *samples, uint32_t count, uint32_t rate);

// The quiet middle level of a sample: an erased tape holds it everywhere.
constexpr uint8_t TAPE_SILENCE = 128;
// The rate of a blank tape, the lowest rate the tape takes, and the rate a
// recording paced by polls counts in: at a higher rate such a tape moves
// raw_sample_rate / TAPE_BASE_RATE samples per step, so that it plays at the
// same speed.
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

// How far past the end of what it holds the tape plays before it has run
// out (tape_deck.tape_ran_out).
constexpr uint32_t TAPE_RUN_OUT_SECONDS = 1;
// The sample last played (0 when stopped or paused) is tape_level, which
// the speaker mixes into the sound (sound/sound.h).

// The threshold the automatic one has found (for the monitor's line).
uint8_t tape_threshold_now();
// The threshold to read `count` samples at `samples` with, from their
// start, as playback would: the hand-set one, or the automatic one's place
// in the swing of the first half minute (for reading a recording's first
// name before it plays).
uint8_t tape_threshold_for(const uint8_t *samples, uint32_t count);

// The tape deck: the tape (its samples, its length and rate, where the
// head stands and how far it has been recorded), the machine's motor and
// operation, the panel's transport command, threshold and speed
// correction, and how playback and recording stand. The values here are
// those of start-up, before any buffer.
struct tape_deck_state {
    // The tape: one unsigned 8-bit sample per byte, 128 the quiet middle level.
    // nullptr before the RAW or WAV tape type first needs it (init_tapestuff)
    // and when no buffer could be allocated; every tape operation then does
    // nothing.
    uint8_t *raw_tape = nullptr;
    // Size of raw_tape in samples (0 without a buffer).
    uint32_t raw_buflen = 0;
    // Index of the next sample to play or record; always below raw_buflen (0
    // without a buffer).
    uint32_t raw_position = 0;
    // Samples the last RAW or WAV load brought in.
    uint32_t raw_samples = 0;
    // The tape's sample rate in Hz, never below TAPE_BASE_RATE.
    uint32_t raw_sample_rate = TAPE_BASE_RATE;
    uint8_t tape_pace = TAPE_PACE_REAL_TIME;
    uint32_t raw_motor = 0;             // cassette motor: 1 on, 0 off
    uint8_t tape_operation = TAPE_IDLE; // enum tape_operation_kind
    int32_t tape_override = TAPE_AUTO;  // enum tape_override_kind
    // 1 once a recording has reached the end of the tape: it wrote the last
    // sample, "The tape is full" was said (gui_error) and the panel shows it,
    // and nothing more is recorded, the head standing on the last sample;
    // starting a recording again says it again. 0 again when the tape is
    // wound back (rewound, its position set, erased, loaded) or a new buffer
    // is made.
    uint8_t tape_full = 0;
    // The samples the tape holds from its start: the end of what the last load
    // brought in or of the furthest recording since (0 on a blank tape).
    uint32_t tape_end = 0;
    // 1 once the machine has played the tape TAPE_RUN_OUT_SECONDS past
    // tape_end (or to its last sample): the tape has run out. It is said once
    // (host_message: where the tape ended, what the Lynx's LOAD waits for, the
    // first record's name), the desktop stops running fast for it, and the
    // input reads as blank tape's hiss, a bit changing at every read, so that
    // the ROM's reader, which looks at the Escape key once a wave, can be left
    // with Escape. 0 again when the tape stops or is wound back, loaded or
    // erased, or records.
    uint8_t tape_ran_out = 0;
    // Set by hand (tape_auto_threshold 0): samples at or below it read as input
    // bit 1, above it as 0.
    uint8_t raw_threshold = 0x70;
    // 1 (the default): the threshold follows the middle of the signal's recent
    // swing, with some hysteresis against noise, so that a quiet recording, one
    // with a DC offset or of either polarity reads as well as a loud one.
    uint8_t tape_auto_threshold = 1;
    // The user's correction of the tape's speed, -50 to 50 tenths of a per
    // cent, as a real recorder's speed drifts. For a recording played one step
    // per poll, CPU cycles added to tape_spd instead (a sum below zero counting
    // as zero).
    int32_t tape_spd_adjust = 0;
    // One step per poll (TAPE_PACE_POLLS): CPU cycles that must pass between two
    // polls of the tape input for the tape to move on. Set from the hardware
    // type and the rate whenever playback or recording starts.
    uint32_t tape_spd = 20;

    // The CPU's cycle count in its slice at the previous playback step.
    uint32_t last_poll_cycles = 0;
    // What is left over of the rate's fraction of a base-rate sample: a
    // tape at 44,100 Hz moves two samples a step, one at 48,000 Hz two and
    // now and then three.
    uint64_t rate_remainder = 0;
    // Real time: the machine's time and the tape position at the last
    // moment the tape was settled (while it moves, the position follows
    // from them), and the level a recording holds until the next output.
    uint64_t anchor_cycles = 0;
    uint32_t anchor_position = 0;
    uint8_t held_level = TAPE_SILENCE;
    // The automatic threshold: the top and the bottom of the recent swing,
    // in 256ths of a level (each drifting back toward the other), and the
    // bit last read, kept while the level stays within the hysteresis
    // around the middle.
    int32_t swing_high = TAPE_SILENCE << 8, swing_low = TAPE_SILENCE << 8;
    uint8_t auto_bit = 1;
    // The last bit read from blank tape.
    uint8_t hiss_bit = 0;
    // Whether the swing holds anything yet: a tape put in, rewound or wound
    // on learns its swing afresh, from the first sample under the head.
    bool swing_known = false;
};

// The tape deck.
extern tape_deck_state tape_deck;

// The speed constants: tape_spd for playback and recording on the current
// hardware type at the current rate.
uint32_t tape_play_speed();
uint32_t tape_record_speed();
// The value a recording step writes: derived from the last sound port value
// for the current hardware type.
uint8_t tape_record_sample();

// The tape brought up to the machine's present moment. Recording (the
// machine records, or the panel forces it) writes the level held since the
// last output up to the sample of this moment; playback (the machine
// plays, or the panel forces it) moves the head to it and sets tape_level
// to the sample there. A recording paced by polls moves one sample's worth
// instead, when more than tape_spd + tape_spd_adjust CPU cycles have passed
// since the previous step. Nothing in the TAP, LSF and Level 9 types, nor
// while paused.
void update_tape();
// The sample of `cycles` T-states of the machine's time at the tape's rate
// and speed, on the model running.
uint64_t tape_samples_in(uint64_t cycles);
// The tape stands at `position` now (a load, the counter set): what came
// before is settled, and the tape moves on from there.
void set_tape_position(uint32_t position);
void start_tape_play();   // the machine starts playing: motor on
void start_tape_record(); // the machine starts recording: motor on
void stop_tape();         // idle, motor off, level 0

// The cassette motor bit of a model's video latch, set_tape_motor (declared
// with the latches in memory/models.h): on, or off and the tape stopped.

// The tape's side of the port map.
// An IN from any port: while the motor runs with the speaker off, a read of
// port 0x80 brings the tape to the present and sets bit 0 of the keyboard
// row 0 image from the level; a forced play or record brings the tape to
// the present on every IN.
void tape_port_read(uint16_t port);
// An OUT to the sound port 0x84: with the motor running and the tape idle
// it starts a recording; while recording the level held so far is written
// up to this moment, and the new one is held from now on.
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
void tape_clear();     // "Erase": every sample TAPE_SILENCE, rewound, at TAPE_BASE_RATE
void raw_clear();      // tape_clear without the refresh
void set_raw_thresh(int v);      // "Threshold" slider, 8 to 248: set by hand
void set_tape_auto_threshold(int on); // "Threshold" slider at "auto" (on not 0)
void set_tape_spd_adjust(int v); // "Speed Adj." slider, 0 to 100 (50 = none)

// "Fast tape" (the More window, saved; 1 at start): while the cassette
// motor runs in the RAW and WAV types the desktop runs the machine as fast
// as the host allows, without sound, and at the chosen speed again once
// the motor stops.
extern int fast_tape;
// The More window's check and the settings file: fast_tape = on, 0 or 1
// (another value is reported and changes nothing), the host told.
void set_fast_tape(int on);
// Whether the machine should run fast now: fast_tape, a RAW or WAV tape
// and the motor on, and the tape not run out.
bool tape_wants_fast();

// The time of `position` on the tape at its rate, as "M:SS.s" (tenths of a
// second), for the counter.
std::string tape_time_text(uint32_t position);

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
