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

tape_deck_state tape_deck;
int fast_tape = 1;

namespace {

std::unique_ptr<uint8_t[]> tape_buffer;

// The panel's counter and slider are refreshed whenever the position
// enters another block of this many samples (the slider's unit), not at
// every step: the tape steps up to some hundred thousand times a second of
// emulated time, and a stop or a button refreshes the exact position.
constexpr uint32_t TAPE_DISPLAY_STEP = 1000;
uint32_t shown_block = 0;

void forget_swing() {
    tape_deck.swing_known = false;
    tape_deck.swing_high = tape_deck.swing_low = TAPE_SILENCE << 8;
    tape_deck.auto_bit = 1;
}

// Integer multiple of the base rate, at least 1.
uint32_t rate_quotient() {
    return std::max<uint32_t>(1, tape_deck.raw_sample_rate / TAPE_BASE_RATE);
}

// Samples one base-rate sample's worth of time covers now.
uint32_t samples_this_step() {
    tape_deck.rate_remainder += tape_deck.raw_sample_rate;
    const uint64_t n = tape_deck.rate_remainder / TAPE_BASE_RATE;
    tape_deck.rate_remainder %= TAPE_BASE_RATE;
    return uint32_t(std::min<uint64_t>(n, tape_deck.raw_buflen));
}

void refresh_when_moved() {
    const uint32_t block = tape_deck.raw_position / TAPE_DISPLAY_STEP;
    if (block == shown_block) return;
    shown_block = block;
    host_changed(CHANGED_TAPE);
}

void refresh_display() {
    shown_block = tape_deck.raw_position / TAPE_DISPLAY_STEP;
    host_changed(CHANGED_TAPE);
}

void use_buffer(std::unique_ptr<uint8_t[]> buffer, uint32_t samples) {
    tape_buffer = std::move(buffer);
    tape_deck.raw_tape = tape_buffer.get();
    tape_deck.raw_buflen = tape_deck.raw_tape ? samples : 0;
    if (tape_deck.raw_tape) std::memset(tape_deck.raw_tape, TAPE_SILENCE, tape_deck.raw_buflen);
    tape_deck.raw_position = 0;
    tape_deck.raw_samples = 0;
    tape_deck.rate_remainder = 0;
    shown_block = 0;
    tape_deck.anchor_position = 0;
    tape_deck.anchor_cycles = z80_get_total_cycles();
    tape_deck.tape_pace = TAPE_PACE_REAL_TIME;
    tape_deck.tape_full = 0;
    tape_deck.tape_end = 0;
    tape_deck.tape_ran_out = 0;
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

bool paused_or_off() {
    return tap.tape_mode < TAPE_RAW || tape_deck.tape_override == TAPE_PAUSE || !tape_deck.raw_tape;
}

bool recording() {
    return tape_deck.tape_operation == TAPE_RECORDING ||
           tape_deck.tape_override == TAPE_FORCED_RECORD;
}

bool playing() {
    return tape_deck.tape_operation == TAPE_PLAYING || tape_deck.tape_override == TAPE_FORCED_PLAY;
}

// The tape runs by the clock: recording always, playing unless the
// recording is one paced by polls.
bool runs_by_the_clock() {
    return !paused_or_off() &&
           (recording() || (playing() && tape_deck.tape_pace == TAPE_PACE_REAL_TIME));
}

// The sample `after` T-states after the anchor; past the end of the tape
// when the tape has run off it.
uint64_t position_after(uint64_t after) {
    return uint64_t(tape_deck.anchor_position) + tape_samples_in(after);
}

// A sample passed under the head in playback: the swing follows it. A new
// top or bottom is taken at once; otherwise both close in on each other by
// 1/4096 of the gap a sample, so that a swing is forgotten over some
// thousands of samples (a fifth of a second at 22,050 Hz), far longer than
// the slowest wave of a recording.
void follow_swing(uint8_t level) {
    const int32_t l = int32_t(level) << 8;
    if (!tape_deck.swing_known) {
        tape_deck.swing_high = tape_deck.swing_low = l;
        tape_deck.swing_known = true;
        return;
    }
    const int32_t close_in = (tape_deck.swing_high - tape_deck.swing_low) >> 12;
    tape_deck.swing_high = l > tape_deck.swing_high ? l : tape_deck.swing_high - close_in;
    tape_deck.swing_low = l < tape_deck.swing_low ? l : tape_deck.swing_low + close_in;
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
    const uint32_t n = std::min(tape_deck.tape_end, tape_deck.raw_buflen);
    if (n == 0 ||
        !read_tape_header(tape_deck.raw_tape, n, tape_threshold_for(tape_deck.raw_tape, n), &head))
        return false;
    *name = head.name;
    return true;
}

// The machine plays on past what the tape holds: the tape has run out.
// Said once (until the tape is wound back or stopped), and the desktop no
// longer runs fast for it.
void check_run_out() {
    if (tape_deck.tape_ran_out || tape_deck.tape_operation != TAPE_PLAYING || !tape_deck.raw_tape)
        return;
    const uint64_t mark = std::min<uint64_t>(uint64_t(tape_deck.tape_end) +
                                                 tape_deck.raw_sample_rate * TAPE_RUN_OUT_SECONDS,
                                             tape_deck.raw_buflen - 1);
    if (tape_deck.raw_position < mark) return;
    tape_deck.tape_ran_out = 1;
    std::string text = "The tape has run out at " + tape_time_text(tape_deck.raw_position) + " (";
    if (tape_deck.tape_end == 0)
        text += "it is blank";
    else
        text += "what it holds ends at " + tape_time_text(tape_deck.tape_end);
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
    if (!tape_deck.raw_tape) return;
    const uint64_t now = z80_get_total_cycles();
    if (!runs_by_the_clock()) {
        tape_deck.anchor_cycles = now;
        tape_deck.anchor_position = tape_deck.raw_position;
        return;
    }
    // The head stops on the last sample. A recording running off the end
    // writes it too, and then the tape is full: nothing more is recorded
    // (the head stays on the last sample) until it is wound back.
    const uint64_t target = position_after(now - tape_deck.anchor_cycles);
    const uint32_t last = tape_deck.raw_buflen - 1;
    if (recording()) {
        if (tape_deck.tape_full) {
            tape_deck.anchor_cycles = now;
            tape_deck.anchor_position = tape_deck.raw_position;
            return;
        }
        const uint32_t end = uint32_t(std::min<uint64_t>(target, tape_deck.raw_buflen));
        for (uint32_t p = tape_deck.raw_position; p < end; ++p)
            tape_deck.raw_tape[p] = tape_deck.held_level;
        tape_deck.tape_end = std::max(tape_deck.tape_end, end);
        tape_deck.raw_position = std::min(end, last);
        if (target >= tape_deck.raw_buflen) {
            tape_deck.tape_full = 1;
            say_tape_full();
        }
    } else {
        const uint32_t end = uint32_t(std::min<uint64_t>(target, last));
        for (uint32_t p = tape_deck.raw_position; p < end; ++p) follow_swing(tape_deck.raw_tape[p]);
        tape_deck.raw_position = end;
        check_run_out();
    }
}

// After a change of what the tape does (or of its position or speed): it
// runs on by the clock from here.
void reanchor() {
    tape_deck.anchor_cycles = z80_get_total_cycles();
    tape_deck.anchor_position = tape_deck.raw_position;
}

// One step per poll, for recordings made that way.
void step_by_polls() {
    // Cycles since the previous playback step; a count below the kept one
    // means a new CPU slice has begun.
    const uint32_t now = uint32_t(z80_get_cycles_elapsed());
    const uint32_t interval =
        now < tape_deck.last_poll_cycles ? now : now - tape_deck.last_poll_cycles;
    tape_deck.last_poll_cycles = now;
    const int64_t step =
        std::max<int64_t>(0, int64_t(tape_deck.tape_spd) + tape_deck.tape_spd_adjust);
    if (int64_t(interval) > step) {
        speaker.tape_level = tape_deck.raw_tape[tape_deck.raw_position];
        follow_swing(speaker.tape_level);
        const uint32_t n = samples_this_step();
        tape_deck.raw_position = uint32_t(
            std::min<uint64_t>(uint64_t(tape_deck.raw_position) + n, tape_deck.raw_buflen - 1));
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
    return tape_deck.tape_pace == TAPE_PACE_POLLS ? middle - swing / 6 : middle + swing / 10;
}

int32_t auto_threshold() { return threshold_in_swing(tape_deck.swing_high, tape_deck.swing_low); }

// The input bit of the level under the head: 1 at or below the threshold.
// The automatic threshold has a hysteresis of a sixteenth of the swing
// either side, so that light noise near it does not make waves of its own.
uint8_t input_bit(uint8_t level) {
    if (!tape_deck.tape_auto_threshold) return level > tape_deck.raw_threshold ? 0 : 1;
    const int32_t l = int32_t(level) << 8;
    const int32_t threshold = auto_threshold();
    const int32_t hysteresis = (tape_deck.swing_high - tape_deck.swing_low) / 16;
    if (l > threshold + hysteresis) tape_deck.auto_bit = 0;
    if (l < threshold - hysteresis) tape_deck.auto_bit = 1;
    return tape_deck.auto_bit;
}

// The input past the end of what the tape holds: the hiss of blank tape,
// the bit changing at every read. The ROM's reader looks at the Escape key
// once a wave, so that on a silent input (no waves at all) nothing but a
// reset would end its wait.
uint8_t blank_tape_bit() {
    tape_deck.hiss_bit ^= 1;
    return tape_deck.hiss_bit;
}

} // namespace

uint64_t tape_samples_in(uint64_t cycles) {
    // rate x (1000 + correction) / 1000 samples a second of the model's
    // clock; 128 bits, so that hours of T-states never overflow.
    const unsigned __int128 scaled = (unsigned __int128)cycles * tape_deck.raw_sample_rate *
                                     uint64_t(1000 + tape_deck.tape_spd_adjust);
    return uint64_t(scaled / ((unsigned __int128)current_model().cpu_hz * 1000u));
}

void set_tape_position(uint32_t position) {
    settle();
    tape_deck.raw_position =
        tape_deck.raw_buflen ? std::min(position, tape_deck.raw_buflen - 1) : 0;
    tape_deck.tape_full = 0;
    tape_deck.tape_ran_out = 0;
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
    if (!tape_deck.tape_auto_threshold || !samples || count == 0) return tape_deck.raw_threshold;
    const uint32_t n = std::min<uint32_t>(count, tape_deck.raw_sample_rate * 30);
    const auto [low, high] = std::minmax_element(samples, samples + n);
    return uint8_t(std::clamp(threshold_in_swing(int32_t(*high) << 8, int32_t(*low) << 8) >> 8, 0, 255));
}

uint8_t tape_threshold_now() {
    return tape_deck.tape_auto_threshold ? uint8_t(std::clamp(auto_threshold() >> 8, 0, 255))
                                         : tape_deck.raw_threshold;
}

void update_tape() {
    if (paused_or_off()) return;
    if (runs_by_the_clock()) {
        settle();
        if (!recording()) speaker.tape_level = tape_deck.raw_tape[tape_deck.raw_position];
    } else if (playing()) {
        step_by_polls();
    }
    refresh_when_moved();
}

void start_tape_play() {
    settle();
    tape_deck.tape_operation = TAPE_PLAYING;
    tape_deck.tape_spd = tape_play_speed();
    tape_deck.raw_motor = 1;
    reanchor();
    refresh_display();
}

void start_tape_record() {
    settle();
    tape_deck.tape_operation = TAPE_RECORDING;
    tape_deck.tape_ran_out = 0;
    tape_deck.tape_spd = tape_record_speed();
    // What is recorded now is paced by the clock, as it was made.
    tape_deck.tape_pace = TAPE_PACE_REAL_TIME;
    tape_deck.held_level = tape_record_sample();
    tape_deck.raw_motor = 1;
    reanchor();
    refresh_display();
    if (tape_deck.tape_full) say_tape_full();
}

void stop_tape() {
    settle();
    tape_deck.tape_operation = TAPE_IDLE;
    tape_deck.tape_ran_out = 0;
    tape_deck.raw_motor = 0;
    speaker.tape_level = 0;
    reanchor();
    refresh_display();
}

void set_tape_motor(int on) {
    if (on) {
        if (tape_deck.raw_motor) return;
        tape_deck.raw_motor = 1;
        refresh_display();
    } else if (tape_deck.raw_motor || tape_deck.tape_operation != TAPE_IDLE || speaker.tape_level != 0) {
        // The latch is written all the time with the motor bit clear: only
        // a change stops the tape (and refreshes the panel).
        stop_tape();
    }
}

void tape_port_read(uint16_t port) {
    if ((port & 0xFF) == 0x80 && tape_deck.raw_motor == 1 && speaker.enable == 0) {
        if (tape_deck.tape_operation == TAPE_IDLE) start_tape_play();
        update_tape();
        update_sound();
        set_port_input_bit(0x0080, 0,
                           tape_deck.tape_ran_out ? blank_tape_bit() : input_bit(speaker.tape_level));
    }
    // Forced play or record: the tape moves on every IN.
    if (tape_deck.tape_override == TAPE_FORCED_PLAY ||
        tape_deck.tape_override == TAPE_FORCED_RECORD) {
        update_tape();
        update_sound();
    }
}

void tape_sound_port_written() {
    // The motor running with the tape idle: a write to the speaker starts a
    // recording.
    if (tape_deck.raw_motor == 1 && tape_deck.tape_operation == TAPE_IDLE) start_tape_record();
    if (recording()) {
        // The level held so far up to now, the new one from now on.
        update_tape();
        tape_deck.held_level = tape_record_sample();
    }
}

void reset_tape_signal() {
    settle();
    tape_deck.raw_motor = 0;
    tape_deck.tape_operation = TAPE_IDLE;
    tape_deck.tape_ran_out = 0;
    speaker.tape_level = 0;
    tape_deck.last_poll_cycles = 0;
    reanchor();
    // The motor has stopped: the panel shows it.
    refresh_display();
}

void rewind_raw() {
    settle();
    tape_deck.raw_position = 0;
    tape_deck.tape_full = 0;
    tape_deck.tape_ran_out = 0;
    tape_deck.rate_remainder = 0;
    forget_swing();
    reanchor();
}

void force_raw_auto() {
    settle();
    tape_deck.tape_override = TAPE_AUTO;
    reanchor();
}

void force_raw_stop() {
    settle();
    tape_deck.tape_override = TAPE_PAUSE;
    speaker.tape_level = 0;
    reanchor();
}

void force_raw_play() {
    settle();
    tape_deck.tape_override = TAPE_FORCED_PLAY;
    tape_deck.tape_spd = tape_play_speed();
    reanchor();
}

void force_raw_rec() {
    settle();
    tape_deck.tape_spd = tape_record_speed();
    tape_deck.tape_override = TAPE_FORCED_RECORD;
    tape_deck.tape_operation = TAPE_RECORDING;
    tape_deck.tape_pace = TAPE_PACE_REAL_TIME;
    tape_deck.held_level = tape_record_sample();
    reanchor();
    if (tape_deck.tape_full) say_tape_full();
}

void raw_clear() {
    if (tape_deck.raw_tape) std::memset(tape_deck.raw_tape, TAPE_SILENCE, tape_deck.raw_buflen);
    rewind_raw();
    tape_deck.tape_pace = TAPE_PACE_REAL_TIME;
    // A blank tape: nothing of the file that was on it stays, its rate
    // neither.
    tape_deck.raw_sample_rate = TAPE_BASE_RATE;
    tape_deck.raw_samples = 0;
    tape_deck.tape_end = 0;
}

void tape_clear() {
    raw_clear();
    refresh_display();
}

void set_raw_thresh(int v) {
    tape_deck.raw_threshold = uint8_t(std::clamp(v, 0, 255));
    tape_deck.tape_auto_threshold = 0;
}

void set_tape_auto_threshold(int on) { tape_deck.tape_auto_threshold = on ? 1 : 0; }

void set_tape_spd_adjust(int v) {
    // The tape so far at the old speed, from now on at the new one.
    settle();
    tape_deck.tape_spd_adjust = std::clamp(v, 0, 100) - 50;
    reanchor();
}

void set_fast_tape(int on) {
    if (!setting_in_range("Fast tape", on, 1)) return;
    fast_tape = on;
    host_changed(CHANGED_FAST_TAPE);
    host_setting_changed();
}

bool tape_wants_fast() {
    return fast_tape && tap.tape_mode >= TAPE_RAW && tape_deck.raw_motor && tape_deck.raw_tape &&
           !tape_deck.tape_ran_out;
}

std::string tape_time_text(uint32_t position) {
    const uint64_t tenths =
        uint64_t(position) * 10 / std::max<uint32_t>(tape_deck.raw_sample_rate, 1);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%llu", (unsigned long long)(tenths / 600),
                  (unsigned long long)(tenths / 10 % 60), (unsigned long long)(tenths % 10));
    return text;
}

void init_tapestuff() {
    if (!tape_deck.raw_tape && tap.tape_mode >= TAPE_RAW) set_rawbuflen(TAPE_START_UNITS);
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
