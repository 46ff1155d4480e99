// The raw cassette signal: the tape buffer, the motor, the tape moving by the
// machine's clock (or one step per poll, for the old recordings), playback
// through a threshold, recording from the sound port, and the panel's
// transport controls. Left out: anything of a real tape's mechanics.
#include "tape/tape_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/hardware.h"
#include "core/host.h"
#include "core/port_image.h"
#include "core/setting_range.h"
#include "core/z80/z80.h"
#include "memory/models.h"
#include "sound/sound.h"
#include "tape/tap.h"
#include "tape/tap_signal.h"

uint8_t *raw_tape = nullptr;
uint32_t raw_buflen = 0;
uint32_t raw_position = 0;
uint32_t raw_samples = 0;
uint32_t raw_sample_rate = TAPE_BASE_RATE;

uint32_t raw_motor = 0;
uint8_t tape_operation = TAPE_IDLE;
int32_t tape_override = TAPE_AUTO;
uint8_t raw_threshold = 0x70;
uint8_t tape_auto_threshold = 1;
uint32_t tape_spd = 20;
int32_t tape_spd_adjust = 0;
uint8_t tape_pace = TAPE_PACE_REAL_TIME;
int fast_tape = 1;
uint8_t tape_full = 0;
uint32_t tape_end = 0;
uint8_t tape_ran_out = 0;

namespace {

std::unique_ptr<uint8_t[]> tape_buffer;

// The CPU's cycle count in its slice at the previous playback step.
uint32_t last_poll_cycles = 0;
// What is left over of the rate's fraction of a base-rate sample: a tape
// at 44,100 Hz moves two samples a step, one at 48,000 Hz two and now and
// then three.
uint64_t rate_remainder = 0;

// The panel's counter and slider are refreshed whenever the position
// enters another block of this many samples (the slider's unit), not at
// every step: the tape steps up to some hundred thousand times a second of
// emulated time, and a stop or a button refreshes the exact position.
constexpr uint32_t TAPE_DISPLAY_STEP = 1000;
uint32_t shown_block = 0;

// Real time: the machine's time and the tape position at the last moment
// the tape was settled (while it moves, the position follows from them),
// and the level a recording holds until the next output.
uint64_t anchor_cycles = 0;
uint32_t anchor_position = 0;
uint8_t held_level = TAPE_SILENCE;

// The automatic threshold: the top and the bottom of the recent swing, in
// 256ths of a level (each drifting back toward the other), and the bit last
// read, kept while the level stays within the hysteresis around the middle.
int32_t swing_high = TAPE_SILENCE << 8, swing_low = TAPE_SILENCE << 8;
uint8_t auto_bit = 1;

// The last bit read from blank tape.
uint8_t hiss_bit = 0;

// Whether the swing holds anything yet: a tape put in, rewound or wound on
// learns its swing afresh, from the first sample under the head.
bool swing_known = false;

void forget_swing() {
    swing_known = false;
    swing_high = swing_low = TAPE_SILENCE << 8;
    auto_bit = 1;
}

// Integer multiple of the base rate, at least 1.
uint32_t rate_quotient() { return std::max<uint32_t>(1, raw_sample_rate / TAPE_BASE_RATE); }

// Samples one base-rate sample's worth of time covers now.
uint32_t samples_this_step() {
    rate_remainder += raw_sample_rate;
    const uint64_t n = rate_remainder / TAPE_BASE_RATE;
    rate_remainder %= TAPE_BASE_RATE;
    return uint32_t(std::min<uint64_t>(n, raw_buflen));
}

void refresh_when_moved() {
    const uint32_t block = raw_position / TAPE_DISPLAY_STEP;
    if (block == shown_block) return;
    shown_block = block;
    host_changed(CHANGED_TAPE);
}

void refresh_display() {
    shown_block = raw_position / TAPE_DISPLAY_STEP;
    host_changed(CHANGED_TAPE);
}

void use_buffer(std::unique_ptr<uint8_t[]> buffer, uint32_t samples) {
    tape_buffer = std::move(buffer);
    raw_tape = tape_buffer.get();
    raw_buflen = raw_tape ? samples : 0;
    if (raw_tape) std::memset(raw_tape, TAPE_SILENCE, raw_buflen);
    raw_position = 0;
    raw_samples = 0;
    rate_remainder = 0;
    shown_block = 0;
    anchor_position = 0;
    anchor_cycles = z80_get_total_cycles();
    tape_pace = TAPE_PACE_REAL_TIME;
    tape_full = 0;
    tape_end = 0;
    tape_ran_out = 0;
    forget_swing();
}

std::unique_ptr<uint8_t[]> allocate(uint64_t samples) {
    if (samples == 0 || samples > UINT32_MAX) return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[samples]);
}

} // namespace

uint32_t tape_play_speed() { return current_model().tape_play_speed / rate_quotient(); }

uint32_t tape_record_speed() { return current_model().tape_record_speed / rate_quotient(); }

uint8_t tape_record_sample() {
    const lynx_model &m = current_model();
    return uint8_t(speaker.sound_port * m.dac_scale + m.dac_offset);
}

namespace {

bool paused_or_off() { return tape_mode < TAPE_RAW || tape_override == TAPE_PAUSE || !raw_tape; }

bool recording() {
    return tape_operation == TAPE_RECORDING || tape_override == TAPE_FORCED_RECORD;
}

bool playing() { return tape_operation == TAPE_PLAYING || tape_override == TAPE_FORCED_PLAY; }

// The tape runs by the clock: recording always, playing unless the
// recording is one paced by polls.
bool runs_by_the_clock() {
    return !paused_or_off() && (recording() || (playing() && tape_pace == TAPE_PACE_REAL_TIME));
}

// The sample `after` T-states after the anchor; past the end of the tape
// when the tape has run off it.
uint64_t position_after(uint64_t after) { return uint64_t(anchor_position) + tape_samples_in(after); }

// A sample passed under the head in playback: the swing follows it. A new
// top or bottom is taken at once; otherwise both close in on each other by
// 1/4096 of the gap a sample, so that a swing is forgotten over some
// thousands of samples (a fifth of a second at 22,050 Hz), far longer than
// the slowest wave of a recording.
void follow_swing(uint8_t level) {
    const int32_t l = int32_t(level) << 8;
    if (!swing_known) {
        swing_high = swing_low = l;
        swing_known = true;
        return;
    }
    const int32_t close_in = (swing_high - swing_low) >> 12;
    swing_high = l > swing_high ? l : swing_high - close_in;
    swing_low = l < swing_low ? l : swing_low + close_in;
}

// A recording on a full tape is refused: said at once, shown by the panel.
void say_tape_full() {
    gui_error("The tape is full");
    host_changed(CHANGED_TAPE);
}

// The first record's name on the tape, for the message when the tape has
// run out: empty when none can be read.
bool first_record_name(std::string *name) {
    tape_header head;
    const uint32_t n = std::min(tape_end, raw_buflen);
    if (n == 0 || !read_tape_header(raw_tape, n, tape_threshold_for(raw_tape, n), &head))
        return false;
    *name = head.name;
    return true;
}

// The machine plays on past what the tape holds: the tape has run out.
// Said once (until the tape is wound back or stopped), and the desktop no
// longer runs fast for it.
void check_run_out() {
    if (tape_ran_out || tape_operation != TAPE_PLAYING || !raw_tape) return;
    const uint64_t mark = std::min<uint64_t>(uint64_t(tape_end) + raw_sample_rate * TAPE_RUN_OUT_SECONDS,
                                             raw_buflen - 1);
    if (raw_position < mark) return;
    tape_ran_out = 1;
    std::string text = "The tape has run out at " + tape_time_text(raw_position) + " (";
    if (tape_end == 0)
        text += "it is blank";
    else
        text += "what it holds ends at " + tape_time_text(tape_end);
    text += "), and the Lynx is still reading it: its LOAD waits for a record of the name it was "
            "given";
    if (hw_type == HW_LYNX48)
        text += ", and the 48K ROM takes a record only by its whole name (LOAD \"\" only one "
                "saved as \"\")";
    std::string name;
    if (first_record_name(&name)) text += ". The first record on this tape is \"" + name + "\"";
    text += ". Press Escape, or rewind the tape (<<) and LOAD a record by its name";
    host_message(text.c_str());
    host_changed(CHANGED_TAPE);
}

// The tape brought to the machine's present under the state it has had
// since the anchor. While it runs by the clock the anchor stays where it
// is, so that no fraction of a sample is lost between two outputs; a tape
// standing still is anchored at the present.
void settle() {
    if (!raw_tape) return;
    const uint64_t now = z80_get_total_cycles();
    if (!runs_by_the_clock()) {
        anchor_cycles = now;
        anchor_position = raw_position;
        return;
    }
    // The head stops on the last sample. A recording running off the end
    // writes it too, and then the tape is full: nothing more is recorded
    // (the head stays on the last sample) until it is wound back.
    const uint64_t target = position_after(now - anchor_cycles);
    const uint32_t last = raw_buflen - 1;
    if (recording()) {
        if (tape_full) {
            anchor_cycles = now;
            anchor_position = raw_position;
            return;
        }
        const uint32_t end = uint32_t(std::min<uint64_t>(target, raw_buflen));
        for (uint32_t p = raw_position; p < end; ++p) raw_tape[p] = held_level;
        tape_end = std::max(tape_end, end);
        raw_position = std::min(end, last);
        if (target >= raw_buflen) {
            tape_full = 1;
            say_tape_full();
        }
    } else {
        const uint32_t end = uint32_t(std::min<uint64_t>(target, last));
        for (uint32_t p = raw_position; p < end; ++p) follow_swing(raw_tape[p]);
        raw_position = end;
        check_run_out();
    }
}

// After a change of what the tape does (or of its position or speed): it
// runs on by the clock from here.
void reanchor() {
    anchor_cycles = z80_get_total_cycles();
    anchor_position = raw_position;
}

// One step per poll, for recordings made that way.
void step_by_polls() {
    // Cycles since the previous playback step; a count below the kept one
    // means a new CPU slice has begun.
    const uint32_t now = uint32_t(z80_get_cycles_elapsed());
    const uint32_t interval = now < last_poll_cycles ? now : now - last_poll_cycles;
    last_poll_cycles = now;
    const int64_t step = std::max<int64_t>(0, int64_t(tape_spd) + tape_spd_adjust);
    if (int64_t(interval) > step) {
        tape_level = raw_tape[raw_position];
        follow_swing(tape_level);
        const uint32_t n = samples_this_step();
        raw_position = uint32_t(std::min<uint64_t>(uint64_t(raw_position) + n, raw_buflen - 1));
        check_run_out();
    }
}

// The automatic threshold in 256ths of a level. The ROM tells a bit by how
// many polls the high half of its wave lasts, so where the threshold cuts
// the wave matters: a recording in real time reads best a tenth of the
// swing above its middle (measured on the 48K ROM's LOAD of its own SAVE:
// from 0.04 to 0.19 of the swing above the middle for either polarity), one
// made a sample per poll a sixth below it (from 0.29 below to just below
// the middle).
int32_t threshold_in_swing(int32_t high, int32_t low) {
    const int32_t swing = high - low;
    const int32_t middle = (high + low) / 2;
    return tape_pace == TAPE_PACE_POLLS ? middle - swing / 6 : middle + swing / 10;
}

int32_t auto_threshold() { return threshold_in_swing(swing_high, swing_low); }

// The input bit of the level under the head: 1 at or below the threshold.
// The automatic threshold has a hysteresis of a sixteenth of the swing
// either side, so that light noise near it does not make waves of its own.
uint8_t input_bit(uint8_t level) {
    if (!tape_auto_threshold) return level > raw_threshold ? 0 : 1;
    const int32_t l = int32_t(level) << 8;
    const int32_t threshold = auto_threshold();
    const int32_t hysteresis = (swing_high - swing_low) / 16;
    if (l > threshold + hysteresis) auto_bit = 0;
    if (l < threshold - hysteresis) auto_bit = 1;
    return auto_bit;
}

// The input past the end of what the tape holds: the hiss of blank tape,
// the bit changing at every read. The ROM's reader looks at the Escape key
// once a wave, so that on a silent input (no waves at all) nothing but a
// reset would end its wait.
uint8_t blank_tape_bit() {
    hiss_bit ^= 1;
    return hiss_bit;
}

} // namespace

uint64_t tape_samples_in(uint64_t cycles) {
    // rate x (1000 + correction) / 1000 samples a second of the model's
    // clock; 128 bits, so that hours of T-states never overflow.
    const unsigned __int128 scaled =
        (unsigned __int128)cycles * raw_sample_rate * uint64_t(1000 + tape_spd_adjust);
    return uint64_t(scaled / ((unsigned __int128)current_model().cpu_hz * 1000u));
}

void set_tape_position(uint32_t position) {
    settle();
    raw_position = raw_buflen ? std::min(position, raw_buflen - 1) : 0;
    tape_full = 0;
    tape_ran_out = 0;
    forget_swing();
    reanchor();
    refresh_display();
}

uint8_t tape_pace_of(const uint8_t *samples, uint32_t count, uint32_t rate) {
    if (!samples || count < 2 || rate == 0) return TAPE_PACE_REAL_TIME;
    // The first minute is plenty: whatever comes before it on a cassette
    // (hum, a tone, clicks, the machine's own beep) lasts seconds, and the
    // slowest leader, one recorded a sample per poll, some 22 seconds.
    const uint32_t n = uint32_t(std::min<uint64_t>(count, uint64_t(rate) * 60));
    // The waves a leader's can be: from a quarter of a millisecond (the
    // ROM's fastest tape speed) to 8 ms (the old kind at its slowest). Mains
    // hum (20 ms, 16.7 ms a wave) is far outside.
    const double shortest = rate * TAPE_LEADER_WAVE_MIN_SECONDS;
    const double longest = rate * TAPE_LEADER_WAVE_MAX_SECONDS;
    // The middle follows the signal's recent swing, as playback's threshold
    // does: a new top or bottom at once, otherwise both closing in by
    // 1/4096 of the gap a sample, so that a loud noise before the leader is
    // forgotten in a fraction of a second and a quiet hum gives way at once
    // to a louder leader. Levels in 256ths.
    int32_t high = int32_t(samples[0]) << 8, low = high;
    bool above = false, seen_rise = false;
    uint32_t last_rise = 0, run = 0;
    uint64_t run_sum = 0;
    double run_period = 0;
    auto break_run = [&] {
        run = 0;
        run_sum = 0;
    };
    for (uint32_t i = 1; i < n; ++i) {
        const int32_t l = int32_t(samples[i]) << 8;
        const int32_t close_in = (high - low) >> 12;
        high = l > high ? l : high - close_in;
        low = l < low ? l : low + close_in;
        const int32_t gap = high - low;
        if (gap < TAPE_PACE_MIN_SWING << 8) { // silence: no waves
            break_run();
            seen_rise = false;
            continue;
        }
        const int32_t middle = (high + low) / 2, hysteresis = gap / 8;
        // Periods between rising crossings of the middle, with hysteresis.
        if (above && l < middle - hysteresis) above = false;
        if (above || l <= middle + hysteresis) continue;
        above = true;
        if (seen_rise) {
            const double period = double(i - last_rise);
            if (period < shortest || period > longest) {
                break_run(); // no wave of a leader
            } else {
                // A wave more than an eighth away from the run's mean starts
                // a run of its own.
                if (run > 0 && std::abs(period - run_period) > run_period / 8) break_run();
                run_sum += i - last_rise;
                ++run;
                run_period = double(run_sum) / run;
                if (run >= TAPE_LEADER_RUN)
                    return run_period / rate > TAPE_OLD_PACE_WAVE_SECONDS ? TAPE_PACE_POLLS
                                                                          : TAPE_PACE_REAL_TIME;
            }
        }
        seen_rise = true;
        last_rise = i;
    }
    return TAPE_PACE_REAL_TIME;
}

uint8_t tape_threshold_for(const uint8_t *samples, uint32_t count) {
    if (!tape_auto_threshold || !samples || count == 0) return raw_threshold;
    const uint32_t n = std::min<uint32_t>(count, raw_sample_rate * 30);
    const auto [low, high] = std::minmax_element(samples, samples + n);
    return uint8_t(std::clamp(threshold_in_swing(int32_t(*high) << 8, int32_t(*low) << 8) >> 8, 0, 255));
}

uint8_t tape_threshold_now() {
    return tape_auto_threshold ? uint8_t(std::clamp(auto_threshold() >> 8, 0, 255)) : raw_threshold;
}

void update_tape() {
    if (paused_or_off()) return;
    if (runs_by_the_clock()) {
        settle();
        if (!recording()) tape_level = raw_tape[raw_position];
    } else if (playing()) {
        step_by_polls();
    }
    refresh_when_moved();
}

void start_tape_play() {
    settle();
    tape_operation = TAPE_PLAYING;
    tape_spd = tape_play_speed();
    raw_motor = 1;
    reanchor();
    refresh_display();
}

void start_tape_record() {
    settle();
    tape_operation = TAPE_RECORDING;
    tape_ran_out = 0;
    tape_spd = tape_record_speed();
    // What is recorded now is paced by the clock, as it was made.
    tape_pace = TAPE_PACE_REAL_TIME;
    held_level = tape_record_sample();
    raw_motor = 1;
    reanchor();
    refresh_display();
    if (tape_full) say_tape_full();
}

void stop_tape() {
    settle();
    tape_operation = TAPE_IDLE;
    tape_ran_out = 0;
    raw_motor = 0;
    tape_level = 0;
    reanchor();
    refresh_display();
}

void set_tape_motor(int on) {
    if (on) {
        if (raw_motor) return;
        raw_motor = 1;
        refresh_display();
    } else if (raw_motor || tape_operation != TAPE_IDLE || tape_level != 0) {
        // The latch is written all the time with the motor bit clear: only
        // a change stops the tape (and refreshes the panel).
        stop_tape();
    }
}

void tape_port_read(uint16_t port) {
    if ((port & 0xFF) == 0x80 && raw_motor == 1 && speaker.enable == 0) {
        if (tape_operation == TAPE_IDLE) start_tape_play();
        update_tape();
        update_sound();
        set_port_input_bit(0x0080, 0, tape_ran_out ? blank_tape_bit() : input_bit(tape_level));
    }
    // Forced play or record: the tape moves on every IN.
    if (tape_override == TAPE_FORCED_PLAY || tape_override == TAPE_FORCED_RECORD) {
        update_tape();
        update_sound();
    }
}

void tape_sound_port_written() {
    // The motor running with the tape idle: a write to the speaker starts a
    // recording.
    if (raw_motor == 1 && tape_operation == TAPE_IDLE) start_tape_record();
    if (recording()) {
        // The level held so far up to now, the new one from now on.
        update_tape();
        held_level = tape_record_sample();
    }
}

void reset_tape_signal() {
    settle();
    raw_motor = 0;
    tape_operation = TAPE_IDLE;
    tape_ran_out = 0;
    tape_level = 0;
    last_poll_cycles = 0;
    reanchor();
    // The motor has stopped: the panel shows it.
    refresh_display();
}

void rewind_raw() {
    settle();
    raw_position = 0;
    tape_full = 0;
    tape_ran_out = 0;
    rate_remainder = 0;
    forget_swing();
    reanchor();
}

void force_raw_auto() {
    settle();
    tape_override = TAPE_AUTO;
    reanchor();
}

void force_raw_stop() {
    settle();
    tape_override = TAPE_PAUSE;
    tape_level = 0;
    reanchor();
}

void force_raw_play() {
    settle();
    tape_override = TAPE_FORCED_PLAY;
    tape_spd = tape_play_speed();
    reanchor();
}

void force_raw_rec() {
    settle();
    tape_spd = tape_record_speed();
    tape_override = TAPE_FORCED_RECORD;
    tape_operation = TAPE_RECORDING;
    tape_pace = TAPE_PACE_REAL_TIME;
    held_level = tape_record_sample();
    reanchor();
    if (tape_full) say_tape_full();
}

void raw_clear() {
    if (raw_tape) std::memset(raw_tape, TAPE_SILENCE, raw_buflen);
    rewind_raw();
    tape_pace = TAPE_PACE_REAL_TIME;
    // A blank tape: nothing of the file that was on it stays, its rate
    // neither.
    raw_sample_rate = TAPE_BASE_RATE;
    raw_samples = 0;
    tape_end = 0;
}

void tape_clear() {
    raw_clear();
    refresh_display();
}

void set_raw_thresh(int v) {
    raw_threshold = uint8_t(std::clamp(v, 0, 255));
    tape_auto_threshold = 0;
}

void set_tape_auto_threshold(int on) { tape_auto_threshold = on ? 1 : 0; }

void set_tape_spd_adjust(int v) {
    // The tape so far at the old speed, from now on at the new one.
    settle();
    tape_spd_adjust = std::clamp(v, 0, 100) - 50;
    reanchor();
}

void set_fast_tape(int on) {
    if (!setting_in_range("Fast tape", on, 1)) return;
    fast_tape = on;
    host_changed(CHANGED_FAST_TAPE);
    host_setting_changed();
}

bool tape_wants_fast() {
    return fast_tape && tape_mode >= TAPE_RAW && raw_motor && raw_tape && !tape_ran_out;
}

std::string tape_time_text(uint32_t position) {
    const uint64_t tenths = uint64_t(position) * 10 / std::max<uint32_t>(raw_sample_rate, 1);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%llu", (unsigned long long)(tenths / 600),
                  (unsigned long long)(tenths / 10 % 60), (unsigned long long)(tenths % 10));
    return text;
}

void init_tapestuff() {
    if (!raw_tape && tape_mode >= TAPE_RAW) set_rawbuflen(TAPE_START_UNITS);
}

int set_rawbuflen(int n) {
    if (n > 0) {
        if (auto buffer = allocate(uint64_t(n) * TAPE_BUFFER_UNIT)) {
            use_buffer(std::move(buffer), uint32_t(uint64_t(n) * TAPE_BUFFER_UNIT));
            return 1;
        }
    }
    gui_error("Couldn't Allocate enough Memory for the TAPE buffer");
    // The old buffer goes first, so that the smaller one can be had.
    use_buffer(nullptr, 0);
    if (auto buffer = allocate(TAPE_FALLBACK_SAMPLES)) {
        use_buffer(std::move(buffer), TAPE_FALLBACK_SAMPLES);
        return 0;
    }
    gui_error("Couldn't Allocate enough Memory for ANY tape buffer :(");
    return 0;
}

int set_raw_buffer_samples(uint32_t n) {
    if (n == 0) {
        use_buffer(nullptr, 0);
        return 1;
    }
    auto buffer = allocate(n);
    if (!buffer) return 0;
    use_buffer(std::move(buffer), n);
    return 1;
}
