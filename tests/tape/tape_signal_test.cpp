// The raw tape signal without a ROM: small Z80 programs poll the tape input
// and write the sound port at exact T-state intervals, on each model. The
// tape in real time (the clock of each model, the rate, the speed
// correction, the motor, pause, forced play and record, recorded values),
// the threshold by hand and automatic, the old recordings' step per poll
// and how they are told apart, the buffer and the panel's transport
// controls. A halted program lets the machine's time run on to the end of
// its slice, so positions are read straight after what moved the tape.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "sound/sound.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"
#include "test_host.h"

namespace {

constexpr uint16_t CODE = 0x0100;
constexpr uint32_t SMALL_TAPE = 4096;

// The motor bit of each model's video latch.
uint8_t motor_bit(int hw) { return hw == 2 ? 0x08 : 0x02; }

// Padding of exactly `t` T-states from NOP (4), INC HL (6) and LD A,n (7);
// false when t cannot be made of them.
bool padding(int t, std::vector<uint8_t> &out) {
    for (int c = 0; c <= 3; ++c)
        for (int b = 0; b <= 3; ++b) {
            const int rest = t - 7 * c - 6 * b;
            if (rest < 0 || rest % 4) continue;
            for (int i = 0; i < c; ++i) out.insert(out.end(), {0x3E, 0x00});
            for (int i = 0; i < b; ++i) out.push_back(0x23);
            for (int i = 0; i < rest / 4; ++i) out.push_back(0x00);
            return true;
        }
    return false;
}

// LD BC,0x0080; LD A,latch; OUT (0x80),A; 200 T-states; then `polls`
// reads of port 0x80, `interval` T-states from the start of one to the
// start of the next (IN A,(C), 12 T, or IN A,(0x80), 11 T, then padding);
// HALT. The first read comes 228 T-states after the start, more than any
// step, so it always moves the tape.
std::vector<uint8_t> poll_program(uint8_t latch, int polls, int interval) {
    std::vector<uint8_t> p = {0x01, 0x80, 0x00, 0x3E, latch, 0xD3, 0x80};
    EXPECT_TRUE(padding(200, p));
    for (int i = 0; i < polls; ++i) {
        std::vector<uint8_t> pad;
        if (i + 1 == polls || padding(interval - 12, pad)) {
            p.insert(p.end(), {0xED, 0x78});
        } else {
            pad.clear();
            EXPECT_TRUE(padding(interval - 11, pad)) << "no poll " << interval << " T-states apart";
            p.insert(p.end(), {0xDB, 0x80});
        }
        if (i + 1 < polls) p.insert(p.end(), pad.begin(), pad.end());
    }
    p.push_back(0x76);
    return p;
}

void run(const std::vector<uint8_t> &code, int budget = 200000) {
    std::memcpy(memory.bank0 + CODE, code.data(), code.size());
    z80_set_reg(Z80_REG_PC, CODE);
    z80_set_halted(0);
    // One slice: the step's cycle count never starts again in between.
    z80_emulate(budget);
    ASSERT_TRUE(z80_get_halted());
}

uint8_t reg_a() { return uint8_t(z80_get_reg(Z80_REG_AF) >> 8); }

// A ramp on the tape, so that every position has its own level.
uint8_t ramp(uint32_t i) { return uint8_t(i * 7 + 3); }

// The sample `t` T-states after the tape started, at `rate` Hz and a speed
// correction of `adjust` tenths of a per cent, on a CPU of `hz`: worked out
// here apart from the tape's own arithmetic.
uint32_t sample_after(uint64_t t, uint32_t rate, int adjust, uint32_t hz) {
    return uint32_t(t * rate * uint64_t(1000 + adjust) / (uint64_t(hz) * 1000));
}

uint32_t clock_of(int hw) { return hw == 2 ? 6000000 : 4000000; }

class TapeSignal : public ::testing::Test {
protected:
    void SetUp() override {
        test_host::reset();
        ASSERT_EQ(set_raw_buffer_samples(SMALL_TAPE), 1);
    }
    void TearDown() override {
        tap.tape_mode = TAPE_TAP;
        tape_deck.raw_sample_rate = TAPE_BASE_RATE;
        tape_deck.tape_spd_adjust = 0;
        tape_deck.tape_override = TAPE_AUTO;
        tape_deck.tape_pace = TAPE_PACE_REAL_TIME;
        tape_deck.tape_auto_threshold = 1;
    }

    // Hardware type hw after a reset, RAW tape type, the ramp on the tape,
    // the threshold set by hand, the tape paced in real time.
    void machine(int hw, uint32_t rate = TAPE_BASE_RATE) {
        fresh_machine(hw);
        tap.tape_mode = TAPE_RAW;
        tape_deck.raw_sample_rate = rate;
        set_raw_thresh(0x70);
        tape_deck.tape_spd_adjust = 0;
        tape_deck.tape_override = TAPE_AUTO;
        tape_deck.tape_pace = TAPE_PACE_REAL_TIME;
        for (uint32_t i = 0; i < tape_deck.raw_buflen; ++i) tape_deck.raw_tape[i] = ramp(i);
        rewind_raw();
    }
    // The same with a recording made one sample per poll, which plays one
    // step per poll.
    void old_machine(int hw, uint32_t rate = TAPE_BASE_RATE) {
        machine(hw, rate);
        tape_deck.tape_pace = TAPE_PACE_POLLS;
    }
};

// ---------------------------------------------------------------------------
// Playback in real time.

// Polls of the tape input 1,000 T-states apart: the head is at the sample of
// the time since the tape started (the first poll), at the tape's rate and
// speed correction by the model's clock, counted from the start and not
// poll by poll (so no fraction of a sample is lost on the way); tape_level
// is the sample there, and the input bit says whether it is at or below the
// threshold.
TEST_F(TapeSignal, PlaybackFollowsTheClock) {
    struct clock_case {
        int hw;
        uint32_t rate;
        int adjust;
    };
    const clock_case cases[] = {
        {0, 22050, 0},  {1, 22050, 0},   {2, 22050, 0},   {1, 44100, 0},  {1, 48000, 0},
        {2, 48000, 0},  {1, 22050, 50},  {1, 22050, -50}, {2, 44100, -20}, {0, 96000, 7},
        {1, 11025, 0},
    };
    for (const clock_case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "hw " << c.hw << " at " << c.rate << " Hz, adjust "
                                          << c.adjust);
        machine(c.hw, c.rate);
        set_tape_spd_adjust(c.adjust + 50);
        const int polls = 9, interval = 1000;
        run(poll_program(motor_bit(c.hw), polls, interval));
        EXPECT_EQ(tape_deck.tape_operation, TAPE_PLAYING);
        EXPECT_EQ(tape_deck.raw_motor, 1u);
        const uint32_t at = sample_after(uint64_t(polls - 1) * interval, c.rate, c.adjust, clock_of(c.hw));
        EXPECT_EQ(tape_deck.raw_position, at);
        EXPECT_EQ(speaker.tape_level, ramp(at));
        EXPECT_EQ(reg_a() & 1, speaker.tape_level <= tape_deck.raw_threshold ? 1 : 0);
    }
}

TEST_F(TapeSignal, ThresholdSplitsTheLevels) {
    struct threshold_case {
        uint8_t sample;
        int threshold;
        int bit;
    };
    const threshold_case cases[] = {{112, 112, 1}, {113, 112, 0}, {8, 8, 1},
                                    {9, 8, 0},     {248, 248, 1}, {255, 248, 0}};
    for (const threshold_case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "sample " << int(c.sample) << " threshold " << c.threshold);
        machine(0);
        set_raw_thresh(c.threshold);
        tape_deck.raw_tape[0] = c.sample;
        run(poll_program(motor_bit(0), 1, 0));
        EXPECT_EQ(speaker.tape_level, c.sample);
        EXPECT_EQ(reg_a() & 1, c.bit);
        EXPECT_EQ(port_image.z80ports_in[0x0080] & 1, c.bit);
    }
}

// LD BC,0x0080; LD HL,0x8000; LD A,latch; OUT (0x80),A; then `polls` reads
// of the tape input `interval` T-states apart, each kept at (HL) and HL
// moved on; HALT.
constexpr uint16_t POLLS_KEPT = 0x8000;
std::vector<uint8_t> poll_and_keep_program(uint8_t latch, int polls, int interval) {
    std::vector<uint8_t> p = {0x01, 0x80, 0x00, 0x21, 0x00, 0x80, 0x3E, latch, 0xD3, 0x80};
    for (int i = 0; i < polls; ++i) {
        p.insert(p.end(), {0xED, 0x78, 0x77, 0x23}); // IN A,(C); LD (HL),A; INC HL: 25 T
        EXPECT_TRUE(padding(interval - 25, p)) << interval;
    }
    p.push_back(0x76);
    return p;
}

// A square wave of `period` samples between two levels.
void square_wave(uint8_t low, uint8_t high, uint32_t period) {
    for (uint32_t i = 0; i < tape_deck.raw_buflen; ++i)
        tape_deck.raw_tape[i] = (i % period) < period / 2 ? low : high;
}

// The automatic threshold finds the middle of the swing of any signal,
// whatever its level, its loudness and its polarity: after the first wave
// every poll reads 1 in the low half and 0 in the high half.
TEST_F(TapeSignal, AutomaticThresholdFollowsTheSwing) {
    struct swing_case {
        const char *what;
        uint8_t low, high;
    };
    const swing_case cases[] = {
        {"full scale", 0, 255},      {"centred", 88, 168},       {"at -20 dB", 116, 141},
        {"offset up", 170, 230},     {"offset down", 10, 60},    {"barely there", 126, 131},
    };
    for (const swing_case &c : cases) {
        SCOPED_TRACE(c.what);
        machine(1);
        set_tape_auto_threshold(1);
        constexpr uint32_t PERIOD = 40; // samples, 1.8 ms at 22,050 Hz
        square_wave(c.low, c.high, PERIOD);
        const int polls = 300, interval = 100;
        run(poll_and_keep_program(motor_bit(1), polls, interval), 400000);
        int checked = 0;
        for (int i = 0; i < polls; ++i) {
            const uint32_t at = sample_after(uint64_t(i) * interval, TAPE_BASE_RATE, 0, 4000000);
            if (at < PERIOD) continue; // the first wave teaches the swing
            const int expected = tape_deck.raw_tape[at] == c.low ? 1 : 0;
            ASSERT_EQ(memory.bank1[POLLS_KEPT + i] & 1, expected) << "poll " << i << " at sample " << at;
            ++checked;
        }
        EXPECT_GT(checked, 200);
        const uint8_t now = tape_threshold_now();
        EXPECT_GT(now, c.low);
        EXPECT_LT(now, c.high);
    }
}

// Light noise around the threshold does not make waves of its own: the bit
// read last holds until the level leaves the hysteresis.
TEST_F(TapeSignal, AutomaticThresholdHoldsAgainstNoise) {
    machine(1);
    set_tape_auto_threshold(1);
    // Two waves between 100 and 156 (threshold about 133), ending high;
    // then levels dancing between 132 and 135; then low again.
    for (uint32_t i = 0; i < tape_deck.raw_buflen; ++i) {
        uint8_t level = (i % 40) < 20 ? 100 : 156;
        if (i >= 80 && i < 200) level = (i & 1) ? 132 : 135;
        if (i >= 200) level = 100;
        tape_deck.raw_tape[i] = level;
    }
    const int polls = 250, interval = 100;
    run(poll_and_keep_program(motor_bit(1), polls, interval), 400000);
    for (int i = 0; i < polls; ++i) {
        const uint32_t at = sample_after(uint64_t(i) * interval, TAPE_BASE_RATE, 0, 4000000);
        if (at < 60 || at == 200) continue;
        const int expected = at < 200 ? 0 : 1;
        ASSERT_EQ(memory.bank1[POLLS_KEPT + i] & 1, expected) << "poll " << i << " at sample " << at;
    }
}

// The slider at "auto" and back: setting the threshold by hand turns the
// automatic one off, and the threshold shown is the one in use.
TEST_F(TapeSignal, ThresholdByHandOrAutomatic) {
    machine(1);
    set_tape_auto_threshold(1);
    EXPECT_EQ(tape_deck.tape_auto_threshold, 1);
    set_raw_thresh(0x90);
    EXPECT_EQ(tape_deck.tape_auto_threshold, 0);
    EXPECT_EQ(tape_threshold_now(), 0x90);
    // A level that the automatic threshold reads as 1 (the low half of a
    // quiet wave high above 0x90) reads as 0 by hand.
    square_wave(0xA0, 0xC0, 40);
    run(poll_and_keep_program(motor_bit(1), 60, 100), 400000);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(memory.bank1[POLLS_KEPT + i] & 1, 0) << i;
    set_tape_auto_threshold(1);
    rewind_raw();
    run(poll_and_keep_program(motor_bit(1), 200, 100), 400000);
    EXPECT_EQ(memory.bank1[POLLS_KEPT + 199] & 1,
              tape_deck.raw_tape[tape_deck.raw_position] == 0xA0 ? 1 : 0);
    EXPECT_GT(tape_threshold_now(), 0xA0);
    EXPECT_LT(tape_threshold_now(), 0xC0);
}

// Each model's own motor bit starts the tape; the other model's bit, or the
// speaker on, leaves the tape and the input bit alone.
TEST_F(TapeSignal, MotorBitOfEachModel) {
    for (int hw : {0, 1, 2}) {
        SCOPED_TRACE(hw);
        machine(hw);
        run(poll_program(motor_bit(hw), 3, 1000));
        EXPECT_EQ(tape_deck.raw_position, sample_after(2000, TAPE_BASE_RATE, 0, clock_of(hw)));

        const uint8_t other = hw == 2 ? 0x02 : 0x08;
        for (uint8_t latch : {other, uint8_t(motor_bit(hw) | 0x01)}) {
            SCOPED_TRACE(int(latch));
            machine(hw);
            for (uint32_t i = 0; i < 20; ++i) tape_deck.raw_tape[i] = 0xF0; // above the threshold
            run(poll_program(latch, 3, 1000));
            EXPECT_EQ(tape_deck.raw_position, 0u);
            EXPECT_EQ(tape_deck.tape_operation, TAPE_IDLE);
            EXPECT_EQ(reg_a() & 1, 1) << "the keyboard's bit, not the tape's";
        }
    }
}

TEST_F(TapeSignal, MotorOffStopsTheTape) {
    machine(1);
    run(poll_program(motor_bit(1), 3, 1000));
    ASSERT_EQ(tape_deck.tape_operation, TAPE_PLAYING);
    const int refreshes = test_host::tape_gui_updates;
    // OUT (0x80),A with the motor bit clear.
    run({0x3E, 0x00, 0xD3, 0x80, 0x76});
    EXPECT_EQ(tape_deck.tape_operation, TAPE_IDLE);
    EXPECT_EQ(tape_deck.raw_motor, 0u);
    EXPECT_EQ(speaker.tape_level, 0);
    EXPECT_GT(test_host::tape_gui_updates, refreshes);
    // The next read of port 0x80 no longer touches bit 0 of its image, and
    // the tape stays where it stopped however long the machine runs.
    const uint32_t position = tape_deck.raw_position;
    port_image.z80ports_in[0x0080] = 0xFE;
    std::vector<uint8_t> wait;
    padding(20000, wait);
    wait.insert(wait.end(), {0x01, 0x80, 0x00, 0xED, 0x78, 0x76});
    run(wait);
    EXPECT_EQ(reg_a(), 0xFE);
    EXPECT_EQ(tape_deck.raw_position, position);
}

TEST_F(TapeSignal, NothingMovesInTheOtherTapeTypes) {
    for (uint32_t mode : {TAPE_TAP, TAPE_LSF, TAPE_LEVEL9}) {
        SCOPED_TRACE(mode);
        machine(1);
        tap.tape_mode = mode;
        speaker.sound_port = 0x3F;
        run(poll_program(motor_bit(1), 5, 1000));
        EXPECT_EQ(tape_deck.raw_position, 0u);
        force_raw_rec();
        run({0xDB, 0xFE, 0xDB, 0xFE, 0x76});
        EXPECT_EQ(tape_deck.raw_position, 0u);
        EXPECT_EQ(tape_deck.raw_tape[0], ramp(0));
    }
}

// ---------------------------------------------------------------------------
// Recording in real time.

// The motor on, then OUT (0x84),A with each of `values`, 1,000 T-states
// from one to the next; HALT straight after the last.
constexpr int OUT_INTERVAL = 1000;
std::vector<uint8_t> record_program(uint8_t latch, const std::vector<uint8_t> &values) {
    std::vector<uint8_t> p = {0x3E, latch, 0xD3, 0x80};
    for (size_t i = 0; i < values.size(); ++i) {
        p.insert(p.end(), {0x3E, values[i], 0xD3, 0x84}); // LD A,n; OUT (0x84),A: 18 T
        if (i + 1 < values.size()) {
            EXPECT_TRUE(padding(OUT_INTERVAL - 18, p));
        }
    }
    p.push_back(0x76);
    return p;
}

// Each level written to the sound port is held on the tape, at the tape's
// rate by the model's clock, from the sample of its write to the sample of
// the next; the level last written is still held, nothing after it
// written yet. The recorded value is the model's DAC of the port.
TEST_F(TapeSignal, RecordingHoldsEachLevelUntilTheNext) {
    struct record_case {
        int hw;
        uint32_t rate;
        uint8_t port, sample;
    };
    const record_case cases[] = {
        {1, 22050, 0x3F, 0xFC}, {0, 22050, 0x1D, 0x74}, {0, 22050, 0x40, 0x00},
        {2, 22050, 0x3F, 0x78}, {2, 22050, 0x00, 0x80}, {1, 44100, 0x3F, 0xFC},
        {1, 48000, 0x1D, 0x74}, {2, 96000, 0x3F, 0x78},
    };
    for (const record_case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "hw " << c.hw << " at " << c.rate << " Hz, port 0x"
                                          << std::hex << int(c.port));
        machine(c.hw, c.rate);
        // The level, silence, the level, silence.
        const uint8_t quiet = (c.port & 0x3F) == 0 ? 0x10 : 0x00;
        run(record_program(motor_bit(c.hw), {c.port, quiet, c.port, quiet}));
        EXPECT_EQ(tape_deck.tape_operation, TAPE_RECORDING);
        const uint8_t quiet_sample = tape_record_sample();
        ASSERT_NE(quiet_sample, c.sample);
        uint32_t edge[4];
        for (int k = 0; k < 4; ++k)
            edge[k] = sample_after(uint64_t(k) * OUT_INTERVAL, c.rate, 0, clock_of(c.hw));
        EXPECT_EQ(tape_deck.raw_position, edge[3]);
        for (uint32_t i = 0; i < edge[3]; ++i) {
            const bool loud = i < edge[1] || (i >= edge[2] && i < edge[3]);
            ASSERT_EQ(tape_deck.raw_tape[i], loud ? c.sample : quiet_sample) << "sample " << i;
        }
        EXPECT_EQ(tape_deck.raw_tape[edge[3]], ramp(edge[3])) << "written past the present";
    }
}

// A recording lasts as long as the machine ran: a level held for a long
// quiet stretch (the ROM's pause between two blocks) fills it, and the
// motor stopping writes it up to that moment.
TEST_F(TapeSignal, RecordingLastsAsLongAsTheMachineRan) {
    machine(1);
    std::vector<uint8_t> p = {0x3E, motor_bit(1), 0xD3, 0x80, 0x3E, 0x3F, 0xD3, 0x84};
    ASSERT_TRUE(padding(50000 - 7 - 11, p)); // 50,000 T from the OUT to the next
    p.insert(p.end(), {0x3E, 0x00, 0xD3, 0x80, 0x76}); // motor off
    run(p);
    EXPECT_EQ(tape_deck.tape_operation, TAPE_IDLE);
    const uint32_t end = sample_after(50000, TAPE_BASE_RATE, 0, 4000000);
    EXPECT_EQ(tape_deck.raw_position, end); // 275 samples, 12.5 ms
    for (uint32_t i = 0; i < end; ++i) ASSERT_EQ(tape_deck.raw_tape[i], 0xFC) << i;
    EXPECT_EQ(tape_deck.raw_tape[end], ramp(end));
}

// Forced play and record run without the motor: every IN, from any port,
// brings the tape to the present; forced play leaves the input bit alone.
TEST_F(TapeSignal, ForcedPlayAndRecordRunWithoutTheMotor) {
    std::vector<uint8_t> reads;
    for (int i = 0; i < 3; ++i) {
        reads.insert(reads.end(), {0xDB, 0xFE}); // IN A,(0xFE): 11 T
        if (i < 2) {
            ASSERT_TRUE(padding(1000 - 11, reads));
        }
    }
    reads.push_back(0x76);

    machine(1);
    force_raw_play();
    port_image.z80ports_in[0x0080] = 0xFE;
    run(reads);
    const uint32_t played = sample_after(2000, TAPE_BASE_RATE, 0, 4000000);
    EXPECT_EQ(tape_deck.raw_position, played);
    EXPECT_EQ(speaker.tape_level, ramp(played));
    EXPECT_EQ(tape_deck.raw_motor, 0u);
    EXPECT_EQ(port_image.z80ports_in[0x0080], 0xFE);

    // Forced record on the 128K: (0x3F * 8 + 128) mod 256, from the press
    // of the button on.
    machine(2);
    speaker.sound_port = 0x3F;
    force_raw_rec();
    EXPECT_EQ(tape_deck.tape_operation, TAPE_RECORDING);
    run(reads);
    const uint32_t recorded = sample_after(2000, TAPE_BASE_RATE, 0, 6000000);
    EXPECT_EQ(tape_deck.raw_position, recorded);
    for (uint32_t i = 0; i < recorded; ++i) EXPECT_EQ(tape_deck.raw_tape[i], 0x78) << i;
}

// Pause freezes the tape however long the machine runs; "auto" hands it
// back, and it runs on from where it stood.
TEST_F(TapeSignal, PauseFreezesTheTapeAndAutoHandsItBack) {
    machine(1);
    run(poll_program(motor_bit(1), 3, 1000));
    force_raw_stop();
    const uint32_t paused_at = tape_deck.raw_position;
    ASSERT_GT(paused_at, 0u);
    EXPECT_EQ(speaker.tape_level, 0);
    run(poll_program(motor_bit(1), 4, 1000));
    EXPECT_EQ(tape_deck.raw_position, paused_at);
    EXPECT_EQ(speaker.tape_level, 0);
    EXPECT_EQ(tape_deck.tape_operation, TAPE_PLAYING);
    // Paused recording writes nothing either.
    speaker.sound_port = 0x3F;
    force_raw_rec();
    force_raw_stop();
    run({0xDB, 0xFE, 0x3E, 0x3F, 0xD3, 0x84, 0x76});
    EXPECT_EQ(tape_deck.raw_position, paused_at);
    EXPECT_EQ(tape_deck.raw_tape[paused_at], ramp(paused_at));

    machine(1);
    run(poll_program(motor_bit(1), 2, 1000));
    force_raw_stop();
    const uint32_t before = tape_deck.raw_position;
    run(poll_program(motor_bit(1), 5, 1000)); // 4,000 T-states paused
    force_raw_auto();
    // The poll program's first read comes 228 T-states after its start.
    run(poll_program(motor_bit(1), 3, 1000));
    const uint32_t on = before + sample_after(228 + 2000, TAPE_BASE_RATE, 0, 4000000);
    EXPECT_EQ(tape_deck.raw_position, on);
    EXPECT_EQ(speaker.tape_level, ramp(on));
}

// The head stops on the last sample: playing it holds its level; recording
// writes it, and then the tape is full.
TEST_F(TapeSignal, PositionStopsAtTheLastSample) {
    machine(1);
    ASSERT_EQ(set_raw_buffer_samples(5), 1);
    for (uint32_t i = 0; i < 5; ++i) tape_deck.raw_tape[i] = uint8_t(10 + i);
    run(poll_program(motor_bit(1), 9, 1000)); // 44 samples' worth
    EXPECT_EQ(tape_deck.raw_position, 4u);
    EXPECT_EQ(speaker.tape_level, 14);

    machine(1);
    ASSERT_EQ(set_raw_buffer_samples(5), 1);
    run(record_program(motor_bit(1), {0x3F, 0x3F, 0x3F})); // 11 samples' worth
    EXPECT_EQ(tape_deck.raw_position, 4u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(tape_deck.raw_tape[i], 0xFC) << i;
}

// A recording that reaches the end of the tape writes the last sample and
// stops there: the tape is full, which is said once and shown, and what
// the machine sends after it is not recorded (the last sample keeps its
// level). A recording started again on the full tape is refused with the
// same words; wound back, the tape records again.
TEST_F(TapeSignal, RecordingStopsWhenTheTapeIsFull) {
    machine(1);
    ASSERT_EQ(set_raw_buffer_samples(8), 1);
    for (uint32_t i = 0; i < 8; ++i) tape_deck.raw_tape[i] = ramp(i);
    const int refreshes = test_host::tape_gui_updates;
    // Loud from 0, loud again at 1,000 T-states (sample 5), then silence
    // from 2,000 T (sample 11, past the end) and at 3,000 T.
    run(record_program(motor_bit(1), {0x3F, 0x3F, 0x00, 0x00}));
    EXPECT_EQ(tape_deck.tape_full, 1);
    EXPECT_EQ(tape_deck.raw_position, 7u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(tape_deck.raw_tape[i], 0xFC) << "sample " << i;
    EXPECT_EQ(test_host::errors, std::vector<std::string>{"The tape is full"});
    EXPECT_GT(test_host::tape_gui_updates, refreshes);

    // The Lynx's next SAVE on the full tape: motor off, then on and writing.
    stop_tape();
    run(record_program(motor_bit(1), {0x00, 0x3F, 0x00}));
    EXPECT_EQ(tape_deck.tape_full, 1);
    EXPECT_EQ(tape_deck.raw_position, 7u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(tape_deck.raw_tape[i], 0xFC) << "sample " << i;
    EXPECT_EQ(test_host::errors,
              (std::vector<std::string>{"The tape is full", "The tape is full"}));
    // The panel's forced record says it too.
    force_raw_rec();
    EXPECT_EQ(test_host::errors.size(), 3u);
    force_raw_auto();

    // Wound back, it records again from its start.
    stop_tape();
    rewind_raw();
    EXPECT_EQ(tape_deck.tape_full, 0);
    run(record_program(motor_bit(1), {0x00, 0x00}));
    EXPECT_EQ(tape_deck.tape_full, 0);
    EXPECT_EQ(tape_deck.raw_position, 5u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(tape_deck.raw_tape[i], tape_record_sample()) << i;
    EXPECT_EQ(test_host::errors.size(), 3u);

    // Its position set, erased, or a new buffer: no longer full.
    for (void (*wind)() : {+[] { set_tape_position(2); }, +[] { tape_clear(); },
                           +[] { set_raw_buffer_samples(8); }}) {
        tape_deck.tape_full = 1;
        wind();
        EXPECT_EQ(tape_deck.tape_full, 0);
    }
}

// The panel's counter follows the tape in blocks of 1,000 samples and at
// every start, stop and button, not at every step.
TEST_F(TapeSignal, DisplayRefreshedByBlocks) {
    machine(1);
    ASSERT_EQ(set_raw_buffer_samples(5000), 1);
    const int before = test_host::tape_gui_updates;
    // The motor on; 80 times: 256 x OUT (0x84),A; HALT. Some 490,000
    // T-states, 2,700 samples.
    run({0x3E, motor_bit(1), 0xD3, 0x80, 0x3E, 0x3F, 0x16, 80,     // LD D,80
         0x06, 0x00, 0xD3, 0x84, 0x10, 0xFC,                       // LD B,0; OUT; DJNZ
         0x15, 0x20, 0xF7, 0x76},                                  // DEC D; JR NZ; HALT
        600000);
    EXPECT_GT(tape_deck.raw_position, 2000u);
    EXPECT_LT(tape_deck.raw_position, 3000u);
    // The motor starting, the start of the recording, then 1,000 and 2,000.
    EXPECT_EQ(test_host::tape_gui_updates - before, 4);
}

// ---------------------------------------------------------------------------
// Recordings made one sample per poll play one step per poll.

TEST_F(TapeSignal, SpeedConstantsByHardwareAndRate) {
    struct speed_case {
        int hw;
        uint32_t rate, play, record;
    };
    const speed_case cases[] = {
        {0, 22050, 20, 128}, {1, 22050, 20, 128}, {2, 22050, 114, 158}, {3, 22050, 114, 158},
        {1, 44099, 20, 128}, {1, 44100, 10, 64},  {2, 44100, 57, 79},   {0, 66150, 6, 42},
        {2, 96000, 28, 39},
    };
    for (const speed_case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "hw " << c.hw << " at " << c.rate << " Hz");
        hw_type = c.hw;
        tape_deck.raw_sample_rate = c.rate;
        EXPECT_EQ(tape_play_speed(), c.play);
        EXPECT_EQ(tape_record_speed(), c.record);
        start_tape_play();
        EXPECT_EQ(tape_deck.tape_spd, c.play);
        start_tape_record();
        EXPECT_EQ(tape_deck.tape_spd, c.record);
        force_raw_play();
        EXPECT_EQ(tape_deck.tape_spd, c.play);
        force_raw_rec();
        EXPECT_EQ(tape_deck.tape_spd, c.record);
        stop_tape();
        force_raw_auto();
    }
}

// Polls of the tape input a fixed number of T-states apart: the tape moves
// when the interval is more than the step plus the adjustment, taken as
// CPU cycles (a sum below zero counting as zero), by rate / 22050 samples;
// tape_level is the sample passed over and the input bit says whether it
// is at or below the threshold.
TEST_F(TapeSignal, OldRecordingStepTable) {
    struct step_case {
        int hw;
        uint32_t rate;
        int adjust, interval;
        bool moves;
    };
    const step_case cases[] = {
        {1, 22050, 0, 21, true},   {1, 22050, 0, 20, false},  {0, 22050, 0, 21, true},
        {0, 22050, 0, 20, false},  {2, 22050, 0, 115, true},  {2, 22050, 0, 114, false},
        {1, 44100, 0, 11, true},   {1, 44100, 5, 16, true},   {1, 44100, 5, 15, false},
        {2, 44100, 0, 58, true},   {2, 44100, 0, 57, false},  {1, 66150, 0, 11, true},
        {1, 48000, 0, 21, true},   {1, 22050, 10, 31, true},  {1, 22050, 10, 30, false},
        {2, 22050, -50, 65, true}, {2, 22050, -50, 64, false},
        // The adjustment takes the step below zero: every poll moves the
        // tape (compared as unsigned numbers it would never move).
        {1, 22050, -21, 11, true}, {0, 22050, -50, 11, true}, {1, 44100, -11, 11, true},
    };
    for (const step_case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "hw " << c.hw << " at " << c.rate << " Hz, adjust "
                                          << c.adjust << ", polls " << c.interval << " T apart");
        old_machine(c.hw, c.rate);
        set_tape_spd_adjust(c.adjust + 50);
        const int polls = 9;
        run(poll_program(motor_bit(c.hw), polls, c.interval));
        EXPECT_EQ(tape_deck.tape_operation, TAPE_PLAYING);
        EXPECT_EQ(tape_deck.raw_motor, 1u);
        const uint32_t steps = c.moves ? polls : 1;
        // Each step covers rate / 22050 samples, the fraction carried on.
        const uint32_t samples = uint32_t(uint64_t(steps) * c.rate / TAPE_BASE_RATE);
        EXPECT_EQ(tape_deck.raw_position, samples);
        // The level is the first sample of the last step.
        const uint32_t last_step = uint32_t(uint64_t(steps - 1) * c.rate / TAPE_BASE_RATE);
        EXPECT_EQ(speaker.tape_level, ramp(last_step));
        EXPECT_EQ(reg_a() & 1, speaker.tape_level <= tape_deck.raw_threshold ? 1 : 0);
    }
}

// Forced play and pause step the same way.
TEST_F(TapeSignal, OldRecordingForcedPlayAndPause) {
    old_machine(1);
    force_raw_play();
    port_image.z80ports_in[0x0080] = 0xFE;
    // Six NOPs, IN A,(0xFE), six NOPs, IN A,(0xFE): 24 and 35 T-states apart.
    run({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xDB, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
         0xDB, 0xFE, 0x76});
    EXPECT_EQ(tape_deck.raw_position, 2u);
    EXPECT_EQ(speaker.tape_level, ramp(1));

    old_machine(1);
    run(poll_program(motor_bit(1), 3, 40));
    ASSERT_EQ(tape_deck.raw_position, 3u);
    force_raw_stop();
    run(poll_program(motor_bit(1), 4, 40));
    EXPECT_EQ(tape_deck.raw_position, 3u);
    force_raw_auto();
    run(poll_program(motor_bit(1), 3, 40));
    EXPECT_EQ(tape_deck.raw_position, 6u);
    EXPECT_EQ(speaker.tape_level, ramp(5));

    // A recording started over one of them is made in real time.
    speaker.sound_port = 0x3F;
    force_raw_rec();
    EXPECT_EQ(tape_deck.tape_pace, TAPE_PACE_REAL_TIME);
}

// ---------------------------------------------------------------------------
// Telling old recordings from real-time ones by their leader.

// A leader of `waves` square waves of `period` samples, after `lead`
// samples of silence; the level between `low` and `high`.
std::vector<uint8_t> leader(uint32_t lead, uint32_t waves, double period, uint8_t low = 40,
                            uint8_t high = 220) {
    std::vector<uint8_t> s(lead, TAPE_SILENCE);
    const size_t n = size_t(waves * period);
    for (size_t i = 0; i < n; ++i)
        s.push_back(std::fmod(double(i), period) < period / 2 ? high : low);
    return s;
}

// `seconds` of a sine wave of `hz` at `rate` Hz, `amplitude` (0 to 1) of
// the full swing around the middle level.
std::vector<uint8_t> tone(double seconds, double hz, uint32_t rate, double amplitude) {
    std::vector<uint8_t> s(size_t(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = uint8_t(std::lround(127.5 + 127.5 * amplitude * std::sin(2 * M_PI * hz * double(i) / rate)));
    return s;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A leader is 768 bytes of 0 bits at the ROM's start-up speed (more at the
// others), 6,144 waves; these have 2,000.
constexpr uint32_t LEADER_WAVES = 2000;

TEST(TapePace, ToldByTheLengthOfTheLeadersWaves) {
    struct pace_case {
        const char *what;
        std::vector<uint8_t> samples;
        uint32_t rate;
        uint8_t pace;
    };
    const pace_case cases[] = {
        // The ROM's 0 bit in real time: 1.07 ms.
        {"real time at 22,050 Hz", leader(1000, LEADER_WAVES, 23.6), 22050, TAPE_PACE_REAL_TIME},
        {"real time at 44,100 Hz", leader(1000, LEADER_WAVES, 47.2), 44100, TAPE_PACE_REAL_TIME},
        {"real time at 48,000 Hz", leader(5000, LEADER_WAVES, 51.4), 48000, TAPE_PACE_REAL_TIME},
        // A 1 bit's wave, 2.1 ms, is still real time.
        {"real-time ones", leader(0, LEADER_WAVES, 46.3), 22050, TAPE_PACE_REAL_TIME},
        // Two samples a level of the 40-level wave: 80 samples at 22,050 Hz.
        {"a sample per poll", leader(1000, LEADER_WAVES, 80), 22050, TAPE_PACE_POLLS},
        {"a sample per poll at 44,100 Hz", leader(0, LEADER_WAVES, 160), 44100, TAPE_PACE_POLLS},
        {"quiet and offset", leader(0, LEADER_WAVES, 80, 150, 170), 22050, TAPE_PACE_POLLS},
        {"silence", std::vector<uint8_t>(100000, TAPE_SILENCE), 22050, TAPE_PACE_REAL_TIME},
        {"too few waves to tell", leader(0, 30, 80), 22050, TAPE_PACE_REAL_TIME},
        // A run of regular waves far shorter than a leader is no leader.
        {"a tone, no leader", leader(0, 500, 80), 22050, TAPE_PACE_REAL_TIME},
        {"nothing", {}, 22050, TAPE_PACE_REAL_TIME},
        // What comes before the leader on a cassette is passed over: mains
        // hum, a tone near the old pace, a beep near the new one, a loud
        // click louder than the leader.
        {"3 s of 50 Hz hum at 30 %, then real time",
         tone(3, 50, 22050, 0.3) + leader(0, LEADER_WAVES, 23.6), 22050, TAPE_PACE_REAL_TIME},
        {"3 s of 60 Hz hum at 30 %, then real time at 44,100 Hz",
         tone(3, 60, 44100, 0.3) + leader(0, LEADER_WAVES, 47.2), 44100, TAPE_PACE_REAL_TIME},
        {"half a second of 300 Hz, then real time",
         tone(0.5, 300, 22050, 0.8) + leader(0, LEADER_WAVES, 23.6), 22050, TAPE_PACE_REAL_TIME},
        {"0.1 s of a 1 kHz beep, then a sample per poll",
         tone(0.1, 1000, 22050, 1.0) + leader(2000, LEADER_WAVES, 80), 22050, TAPE_PACE_POLLS},
        {"a full-scale click, then a quiet sample per poll",
         leader(0, 3, 30, 0, 255) + leader(100, LEADER_WAVES, 80, 120, 140), 22050, TAPE_PACE_POLLS},
    };
    for (const pace_case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tape_pace_of(c.samples.data(), uint32_t(c.samples.size()), c.rate), c.pace);
    }
    // Noise before the leader does not hide it.
    std::vector<uint8_t> noisy = leader(0, LEADER_WAVES, 80);
    uint32_t x = 2463534242u; // xorshift: noise with no period of its own
    std::vector<uint8_t> noise;
    for (size_t i = 0; i < 3000; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        noise.push_back(uint8_t(x >> 24));
    }
    noisy.insert(noisy.begin(), noise.begin(), noise.end());
    EXPECT_EQ(tape_pace_of(noisy.data(), uint32_t(noisy.size()), 22050), TAPE_PACE_POLLS);
}

// ---------------------------------------------------------------------------
// The panel's buttons and the buffer.

TEST_F(TapeSignal, EraseAndRewind) {
    machine(1);
    tape_deck.raw_position = 77;
    rewind_raw();
    EXPECT_EQ(tape_deck.raw_position, 0u);
    tape_deck.raw_position = 99;
    tape_clear();
    EXPECT_EQ(tape_deck.raw_position, 0u);
    for (uint32_t i = 0; i < tape_deck.raw_buflen; ++i)
        ASSERT_EQ(tape_deck.raw_tape[i], TAPE_SILENCE) << i;
}

TEST_F(TapeSignal, SlidersKeepTheirRanges) {
    set_tape_spd_adjust(20);
    EXPECT_EQ(tape_deck.tape_spd_adjust, -30);
    set_tape_spd_adjust(100);
    EXPECT_EQ(tape_deck.tape_spd_adjust, 50);
    set_tape_spd_adjust(0);
    EXPECT_EQ(tape_deck.tape_spd_adjust, -50);
    set_raw_thresh(0xC8);
    EXPECT_EQ(tape_deck.raw_threshold, 0xC8);
}

TEST_F(TapeSignal, NewBufferIsErasedAndRewound) {
    machine(1);
    tape_deck.raw_position = 10;
    ASSERT_EQ(set_raw_buffer_samples(300), 1);
    EXPECT_EQ(tape_deck.raw_buflen, 300u);
    EXPECT_EQ(tape_deck.raw_position, 0u);
    EXPECT_EQ(tape_deck.raw_samples, 0u);
    for (uint32_t i = 0; i < tape_deck.raw_buflen; ++i)
        ASSERT_EQ(tape_deck.raw_tape[i], TAPE_SILENCE) << i;
}

// A size the tape's 32-bit length cannot hold cannot be had: the smaller
// buffer instead, with the message.
TEST_F(TapeSignal, BufferTooBigFallsBackToTheSmallOne) {
    EXPECT_EQ(set_rawbuflen(5000), 0);
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_EQ(test_host::errors[0], "Couldn't Allocate enough Memory for the TAPE buffer");
    EXPECT_EQ(tape_deck.raw_buflen, TAPE_FALLBACK_SAMPLES);
    ASSERT_NE(tape_deck.raw_tape, nullptr);
    EXPECT_EQ(tape_deck.raw_tape[TAPE_FALLBACK_SAMPLES - 1], TAPE_SILENCE);

    test_host::errors.clear();
    EXPECT_EQ(set_rawbuflen(1), 1);
    EXPECT_EQ(tape_deck.raw_buflen, TAPE_BUFFER_UNIT);
    EXPECT_TRUE(test_host::errors.empty());
}

// The 62.5 MiB buffer is had only once a tape type that plays the signal is
// chosen; switching back and forth keeps it and what it holds.
TEST_F(TapeSignal, TheBufferComesWithTheRawAndWavTypes) {
    for (uint32_t signal_type : {uint32_t(TAPE_RAW), uint32_t(TAPE_WAV)}) {
        SCOPED_TRACE(signal_type);
        ASSERT_EQ(set_raw_buffer_samples(0), 1);
        tap.tape_mode = TAPE_TAP;
        init_tapestuff();
        for (int other : {TAPE_TAP, TAPE_LSF, TAPE_LEVEL9}) set_t_mode(other);
        EXPECT_EQ(tape_deck.raw_tape, nullptr);
        EXPECT_EQ(tape_deck.raw_buflen, 0u);

        set_t_mode(int(signal_type));
        ASSERT_NE(tape_deck.raw_tape, nullptr);
        EXPECT_EQ(tape_deck.raw_buflen, uint32_t(TAPE_START_UNITS) * TAPE_BUFFER_UNIT);
        tape_deck.raw_tape[1234] = 0x42;
        const uint8_t *buffer = tape_deck.raw_tape;
        set_t_mode(TAPE_TAP);
        set_t_mode(int(signal_type));
        EXPECT_EQ(tape_deck.raw_tape, buffer);
        EXPECT_EQ(tape_deck.raw_tape[1234], 0x42);
    }
    EXPECT_TRUE(test_host::errors.empty());
}

// Without a buffer every tape operation does nothing, safely.
TEST_F(TapeSignal, NoBufferNothingMoves) {
    machine(1);
    ASSERT_EQ(set_raw_buffer_samples(0), 1);
    EXPECT_EQ(tape_deck.raw_tape, nullptr);
    EXPECT_EQ(tape_deck.raw_buflen, 0u);
    run(poll_program(motor_bit(1), 4, 40));
    run(record_program(motor_bit(1), {0x3F, 0x3F, 0x3F, 0x3F}));
    force_raw_play();
    run({0xDB, 0xFE, 0x76});
    force_raw_rec();
    run({0xDB, 0xFE, 0x76});
    tape_clear();
    rewind_raw();
    EXPECT_EQ(tape_deck.raw_position, 0u);
    EXPECT_EQ(speaker.tape_level, 0);
    init_tapestuff();
    EXPECT_EQ(tape_deck.raw_buflen, uint32_t(TAPE_START_UNITS) * TAPE_BUFFER_UNIT);
}

} // namespace
