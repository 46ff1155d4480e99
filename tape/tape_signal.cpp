// The raw cassette signal: the tape buffer, the motor, playback stepped by
// the CPU's own polls of the tape input, recording from the sound port, and
// the panel's transport controls. Left out: anything of a real tape's
// mechanics; the tape moves exactly as fast as the ROM reads or writes it.
#include "tape/tape_signal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/host.h"
#include "core/port_image.h"
#include "core/z80/z80.h"
#include "memory/models.h"
#include "sound/sound.h"
#include "tape/tap.h"

uint8_t *raw_tape = nullptr;
uint32_t raw_buflen = 0;
uint32_t raw_position = 0;
uint32_t raw_samples = 0;
uint32_t raw_sample_rate = TAPE_BASE_RATE;

uint32_t raw_motor = 0;
uint8_t tape_operation = TAPE_IDLE;
int32_t tape_override = TAPE_AUTO;
uint8_t raw_threshold = 0x70;
uint32_t tape_spd = 20;
int32_t tape_spd_adjust = 0;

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

// Integer multiple of the base rate, at least 1.
uint32_t rate_quotient() { return std::max<uint32_t>(1, raw_sample_rate / TAPE_BASE_RATE); }

// Samples one base-rate sample's worth of time covers now.
uint32_t samples_this_step() {
    rate_remainder += raw_sample_rate;
    const uint64_t n = rate_remainder / TAPE_BASE_RATE;
    rate_remainder %= TAPE_BASE_RATE;
    return uint32_t(std::min<uint64_t>(n, raw_buflen));
}

// One sample on: the position never passes the last sample.
void advance_position() {
    if (raw_position + 1 < raw_buflen) ++raw_position;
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
    return uint8_t(sound_port * m.dac_scale + m.dac_offset);
}

void update_tape() {
    if (tape_mode < TAPE_RAW || tape_override == TAPE_PAUSE || !raw_tape) return;

    // Recording first: the value twice, however long since the last step.
    if (tape_operation == TAPE_RECORDING || tape_override == TAPE_FORCED_RECORD) {
        const uint8_t value = tape_record_sample();
        for (int half = 0; half < 2; ++half) {
            for (uint32_t n = samples_this_step(); n > 0; --n) {
                raw_tape[raw_position] = value;
                advance_position();
            }
        }
    }

    if (tape_operation == TAPE_PLAYING || tape_override == TAPE_FORCED_PLAY) {
        // Cycles since the previous playback step; a count below the kept
        // one means a new CPU slice has begun.
        const uint32_t now = uint32_t(z80_get_cycles_elapsed());
        const uint32_t interval = now < last_poll_cycles ? now : now - last_poll_cycles;
        last_poll_cycles = now;
        const int64_t step = std::max<int64_t>(0, int64_t(tape_spd) + tape_spd_adjust);
        if (int64_t(interval) > step) {
            tape_level = raw_tape[raw_position];
            const uint32_t n = samples_this_step();
            raw_position = uint32_t(std::min<uint64_t>(uint64_t(raw_position) + n, raw_buflen - 1));
        }
    }
    refresh_when_moved();
}

void start_tape_play() {
    tape_operation = TAPE_PLAYING;
    tape_spd = tape_play_speed();
    raw_motor = 1;
    refresh_display();
}

void start_tape_record() {
    tape_operation = TAPE_RECORDING;
    tape_spd = tape_record_speed();
    raw_motor = 1;
    refresh_display();
}

void stop_tape() {
    tape_operation = TAPE_IDLE;
    raw_motor = 0;
    tape_level = 0;
    refresh_display();
}

void set_tape_motor(int on) {
    if (on) {
        raw_motor = 1;
    } else if (raw_motor || tape_operation != TAPE_IDLE || tape_level != 0) {
        // The latch is written all the time with the motor bit clear: only
        // a change stops the tape (and refreshes the panel).
        stop_tape();
    }
}

void tape_port_read(uint16_t port) {
    if ((port & 0xFF) == 0x80 && raw_motor == 1 && speaker_enable == 0) {
        if (tape_operation == TAPE_IDLE) start_tape_play();
        update_tape();
        update_sound();
        set_port_input_bit(0x0080, 0, tape_level > raw_threshold ? 0 : 1);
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
    if (tape_operation == TAPE_RECORDING) update_tape();
}

void reset_tape_signal() {
    raw_motor = 0;
    tape_operation = TAPE_IDLE;
    tape_level = 0;
    last_poll_cycles = 0;
}

void rewind_raw() {
    raw_position = 0;
    rate_remainder = 0;
}

void force_raw_auto() { tape_override = TAPE_AUTO; }

void force_raw_stop() {
    tape_override = TAPE_PAUSE;
    tape_level = 0;
}

void force_raw_play() {
    tape_override = TAPE_FORCED_PLAY;
    tape_spd = tape_play_speed();
}

void force_raw_rec() {
    tape_spd = tape_record_speed();
    tape_override = TAPE_FORCED_RECORD;
    tape_operation = TAPE_RECORDING;
}

void raw_clear() {
    if (raw_tape) std::memset(raw_tape, TAPE_SILENCE, raw_buflen);
    rewind_raw();
}

void tape_clear() {
    raw_clear();
    refresh_display();
}

void set_raw_thresh(int v) { raw_threshold = uint8_t(std::clamp(v, 0, 255)); }

void set_tape_spd_adjust(int v) { tape_spd_adjust = std::clamp(v, 0, 100) - 50; }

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
