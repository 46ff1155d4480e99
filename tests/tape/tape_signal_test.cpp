// The raw tape signal without a ROM: small Z80 programs poll the tape input
// and write the sound port at exact T-state intervals, on each model. The
// step's rules (speed constants, rate, adjustment, threshold, motor, pause,
// forced play and record, recorded values), the buffer and the panel's
// transport controls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

void run(const std::vector<uint8_t> &code) {
    std::memcpy(bank0 + CODE, code.data(), code.size());
    z80_set_reg(Z80_REG_PC, CODE);
    z80_set_halted(0);
    // One slice: the step's cycle count never starts again in between.
    z80_emulate(200000);
    ASSERT_TRUE(z80_get_halted());
}

uint8_t reg_a() { return uint8_t(z80_get_reg(Z80_REG_AF) >> 8); }

// A ramp on the tape, so that every position has its own level.
uint8_t ramp(uint32_t i) { return uint8_t(i * 7 + 3); }

class TapeSignal : public ::testing::Test {
protected:
    void SetUp() override {
        test_host::reset();
        ASSERT_EQ(set_raw_buffer_samples(SMALL_TAPE), 1);
    }
    void TearDown() override {
        tape_mode = TAPE_TAP;
        raw_sample_rate = TAPE_BASE_RATE;
        tape_spd_adjust = 0;
        tape_override = TAPE_AUTO;
    }

    // Hardware type hw after a reset, RAW tape type, the ramp on the tape,
    // the panel's settings at their start values.
    void machine(int hw, uint32_t rate = TAPE_BASE_RATE) {
        fresh_machine(hw);
        tape_mode = TAPE_RAW;
        raw_sample_rate = rate;
        raw_threshold = 0x70;
        tape_spd_adjust = 0;
        tape_override = TAPE_AUTO;
        for (uint32_t i = 0; i < raw_buflen; ++i) raw_tape[i] = ramp(i);
        rewind_raw();
    }
};

// ---------------------------------------------------------------------------
// The step.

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
        raw_sample_rate = c.rate;
        EXPECT_EQ(tape_play_speed(), c.play);
        EXPECT_EQ(tape_record_speed(), c.record);
        start_tape_play();
        EXPECT_EQ(tape_spd, c.play);
        start_tape_record();
        EXPECT_EQ(tape_spd, c.record);
        force_raw_play();
        EXPECT_EQ(tape_spd, c.play);
        force_raw_rec();
        EXPECT_EQ(tape_spd, c.record);
        stop_tape();
        force_raw_auto();
    }
}

// Polls of the tape input a fixed number of T-states apart: the tape moves
// when the interval is more than the step plus the adjustment (a sum below
// zero counting as zero), by rate / 22050 samples; tape_level is the sample
// passed over and the input bit says whether it is at or below the
// threshold.
TEST_F(TapeSignal, PlaybackStepTable) {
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
        machine(c.hw, c.rate);
        set_tape_spd_adjust(c.adjust + 50);
        const int polls = 9;
        run(poll_program(motor_bit(c.hw), polls, c.interval));
        EXPECT_EQ(tape_operation, TAPE_PLAYING);
        EXPECT_EQ(raw_motor, 1u);
        const uint32_t steps = c.moves ? polls : 1;
        // Each step covers rate / 22050 samples, the fraction carried on.
        const uint32_t samples = uint32_t(uint64_t(steps) * c.rate / TAPE_BASE_RATE);
        EXPECT_EQ(raw_position, samples);
        // The level is the first sample of the last step.
        const uint32_t last_step = uint32_t(uint64_t(steps - 1) * c.rate / TAPE_BASE_RATE);
        EXPECT_EQ(tape_level, ramp(last_step));
        EXPECT_EQ(reg_a() & 1, tape_level <= raw_threshold ? 1 : 0);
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
        raw_tape[0] = c.sample;
        run(poll_program(motor_bit(0), 1, 0));
        EXPECT_EQ(tape_level, c.sample);
        EXPECT_EQ(reg_a() & 1, c.bit);
        EXPECT_EQ(z80ports_in[0x0080] & 1, c.bit);
    }
}

// Each model's own motor bit starts the tape; the other model's bit, or the
// speaker on, leaves the tape and the input bit alone.
TEST_F(TapeSignal, MotorBitOfEachModel) {
    for (int hw : {0, 1, 2}) {
        SCOPED_TRACE(hw);
        machine(hw);
        run(poll_program(motor_bit(hw), 3, 120));
        EXPECT_EQ(raw_position, 3u);

        const uint8_t other = hw == 2 ? 0x02 : 0x08;
        for (uint8_t latch : {other, uint8_t(motor_bit(hw) | 0x01)}) {
            SCOPED_TRACE(int(latch));
            machine(hw);
            raw_tape[0] = raw_tape[1] = raw_tape[2] = 0xF0; // above the threshold
            run(poll_program(latch, 3, 120));
            EXPECT_EQ(raw_position, 0u);
            EXPECT_EQ(tape_operation, TAPE_IDLE);
            EXPECT_EQ(reg_a() & 1, 1) << "the keyboard's bit, not the tape's";
        }
    }
}

TEST_F(TapeSignal, MotorOffStopsTheTape) {
    machine(1);
    run(poll_program(motor_bit(1), 3, 40));
    ASSERT_EQ(tape_operation, TAPE_PLAYING);
    const int refreshes = test_host::tape_gui_updates;
    // OUT (0x80),A with the motor bit clear.
    run({0x3E, 0x00, 0xD3, 0x80, 0x76});
    EXPECT_EQ(tape_operation, TAPE_IDLE);
    EXPECT_EQ(raw_motor, 0u);
    EXPECT_EQ(tape_level, 0);
    EXPECT_GT(test_host::tape_gui_updates, refreshes);
    // The next read of port 0x80 no longer touches bit 0 of its image.
    z80ports_in[0x0080] = 0xFE;
    run({0x01, 0x80, 0x00, 0xED, 0x78, 0x76});
    EXPECT_EQ(reg_a(), 0xFE);
    EXPECT_EQ(raw_position, 3u);
}

TEST_F(TapeSignal, NothingMovesInTheOtherTapeTypes) {
    for (uint32_t mode : {TAPE_TAP, TAPE_LSF, TAPE_LEVEL9}) {
        SCOPED_TRACE(mode);
        machine(1);
        tape_mode = mode;
        sound_port = 0x3F;
        run(poll_program(motor_bit(1), 5, 40));
        EXPECT_EQ(raw_position, 0u);
        force_raw_rec();
        run({0xDB, 0xFE, 0xDB, 0xFE, 0x76});
        EXPECT_EQ(raw_position, 0u);
        EXPECT_EQ(raw_tape[0], ramp(0));
    }
}

// ---------------------------------------------------------------------------
// Recording.

// OUT (0x84),A with A = `value`, `count` times, after the motor is on.
std::vector<uint8_t> record_program(uint8_t latch, uint8_t value, int count) {
    std::vector<uint8_t> p = {0x3E, latch, 0xD3, 0x80, 0x3E, value};
    for (int i = 0; i < count; ++i) {
        p.push_back(0xD3);
        p.push_back(0x84);
    }
    p.push_back(0x76);
    return p;
}

TEST_F(TapeSignal, RecordingWritesTheSoundPortTwicePerStep) {
    struct record_case {
        int hw;
        uint32_t rate;
        uint8_t port, sample;
        uint32_t per_write;
    };
    const record_case cases[] = {
        {1, 22050, 0x3F, 0xFC, 2}, {0, 22050, 0x1D, 0x74, 2}, {0, 22050, 0x40, 0x00, 2},
        {2, 22050, 0x3F, 0x78, 2}, {2, 22050, 0x00, 0x80, 2}, {1, 44100, 0x3F, 0xFC, 4},
    };
    for (const record_case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "hw " << c.hw << " at " << c.rate << " Hz, port 0x"
                                          << std::hex << int(c.port));
        machine(c.hw, c.rate);
        run(record_program(motor_bit(c.hw), c.port, 5));
        EXPECT_EQ(tape_operation, TAPE_RECORDING);
        EXPECT_EQ(tape_spd, tape_record_speed());
        EXPECT_EQ(raw_position, 5 * c.per_write);
        for (uint32_t i = 0; i < 5 * c.per_write; ++i) ASSERT_EQ(raw_tape[i], c.sample) << i;
        EXPECT_EQ(raw_tape[5 * c.per_write], ramp(5 * c.per_write)) << "written past the steps";
    }
}

TEST_F(TapeSignal, ForcedPlayAndRecordRunWithoutTheMotor) {
    // Forced play: every IN, from any port, moves the tape; the input bit
    // is left alone.
    machine(1);
    force_raw_play();
    z80ports_in[0x0080] = 0xFE;
    // Six NOPs, IN A,(0xFE), six NOPs, IN A,(0xFE): 24 and 35 T-states apart.
    run({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xDB, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
         0xDB, 0xFE, 0x76});
    EXPECT_EQ(raw_position, 2u);
    EXPECT_EQ(tape_level, ramp(1));
    EXPECT_EQ(raw_motor, 0u);
    EXPECT_EQ(z80ports_in[0x0080], 0xFE);

    // Forced record on the 128K: two samples of (0x3F * 8 + 128) mod 256
    // a step.
    machine(2);
    sound_port = 0x3F;
    force_raw_rec();
    EXPECT_EQ(tape_operation, TAPE_RECORDING);
    run({0xDB, 0xFE, 0xDB, 0xFE, 0xDB, 0xFE, 0x76});
    EXPECT_EQ(raw_position, 6u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(raw_tape[i], 0x78) << i;
}

TEST_F(TapeSignal, PauseFreezesTheTapeAndAutoHandsItBack) {
    machine(1);
    run(poll_program(motor_bit(1), 3, 40));
    ASSERT_EQ(raw_position, 3u);
    force_raw_stop();
    EXPECT_EQ(tape_level, 0);
    run(poll_program(motor_bit(1), 4, 40));
    EXPECT_EQ(raw_position, 3u);
    EXPECT_EQ(tape_level, 0);
    EXPECT_EQ(tape_operation, TAPE_PLAYING);
    // Paused recording writes nothing either.
    sound_port = 0x3F;
    force_raw_rec();
    force_raw_stop();
    run({0xDB, 0xFE, 0x3E, 0x3F, 0xD3, 0x84, 0x76});
    EXPECT_EQ(raw_position, 3u);
    EXPECT_EQ(raw_tape[3], ramp(3));

    machine(1);
    run(poll_program(motor_bit(1), 2, 40));
    force_raw_stop();
    force_raw_auto();
    run(poll_program(motor_bit(1), 3, 40));
    EXPECT_EQ(raw_position, 5u);
    EXPECT_EQ(tape_level, ramp(4));
}

TEST_F(TapeSignal, PositionStopsAtTheLastSample) {
    machine(1);
    ASSERT_EQ(set_raw_buffer_samples(5), 1);
    for (uint32_t i = 0; i < 5; ++i) raw_tape[i] = uint8_t(10 + i);
    run(poll_program(motor_bit(1), 9, 40));
    EXPECT_EQ(raw_position, 4u);
    EXPECT_EQ(tape_level, 14);

    machine(1);
    ASSERT_EQ(set_raw_buffer_samples(5), 1);
    run(record_program(motor_bit(1), 0x3F, 4)); // eight samples' worth
    EXPECT_EQ(raw_position, 4u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(raw_tape[i], 0xFC) << i;
}

// The panel's counter follows the tape in blocks of 1,000 samples and at
// every start, stop and button, not at every step.
TEST_F(TapeSignal, DisplayRefreshedByBlocks) {
    machine(1);
    ASSERT_EQ(set_raw_buffer_samples(5000), 1);
    const int before = test_host::tape_gui_updates;
    run(record_program(motor_bit(1), 0x3F, 1250)); // 2,500 samples
    EXPECT_EQ(raw_position, 2500u);
    // The start of the recording, then 1,000 and 2,000.
    EXPECT_EQ(test_host::tape_gui_updates - before, 3);
}

// ---------------------------------------------------------------------------
// The panel's buttons and the buffer.

TEST_F(TapeSignal, EraseAndRewind) {
    machine(1);
    raw_position = 77;
    rewind_raw();
    EXPECT_EQ(raw_position, 0u);
    raw_position = 99;
    tape_clear();
    EXPECT_EQ(raw_position, 0u);
    for (uint32_t i = 0; i < raw_buflen; ++i) ASSERT_EQ(raw_tape[i], TAPE_SILENCE) << i;
}

TEST_F(TapeSignal, SlidersKeepTheirRanges) {
    set_tape_spd_adjust(20);
    EXPECT_EQ(tape_spd_adjust, -30);
    set_tape_spd_adjust(100);
    EXPECT_EQ(tape_spd_adjust, 50);
    set_tape_spd_adjust(0);
    EXPECT_EQ(tape_spd_adjust, -50);
    set_raw_thresh(0xC8);
    EXPECT_EQ(raw_threshold, 0xC8);
}

TEST_F(TapeSignal, NewBufferIsErasedAndRewound) {
    machine(1);
    raw_position = 10;
    ASSERT_EQ(set_raw_buffer_samples(300), 1);
    EXPECT_EQ(raw_buflen, 300u);
    EXPECT_EQ(raw_position, 0u);
    EXPECT_EQ(raw_samples, 0u);
    for (uint32_t i = 0; i < raw_buflen; ++i) ASSERT_EQ(raw_tape[i], TAPE_SILENCE) << i;
}

// A size the tape's 32-bit length cannot hold cannot be had: the smaller
// buffer instead, with the message.
TEST_F(TapeSignal, BufferTooBigFallsBackToTheSmallOne) {
    EXPECT_EQ(set_rawbuflen(5000), 0);
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_EQ(test_host::errors[0], "Couldn't Allocate enough Memory for the TAPE buffer");
    EXPECT_EQ(raw_buflen, TAPE_FALLBACK_SAMPLES);
    ASSERT_NE(raw_tape, nullptr);
    EXPECT_EQ(raw_tape[TAPE_FALLBACK_SAMPLES - 1], TAPE_SILENCE);

    test_host::errors.clear();
    EXPECT_EQ(set_rawbuflen(1), 1);
    EXPECT_EQ(raw_buflen, TAPE_BUFFER_UNIT);
    EXPECT_TRUE(test_host::errors.empty());
}

// The 62.5 MiB buffer is had only once a tape type that plays the signal is
// chosen; switching back and forth keeps it and what it holds.
TEST_F(TapeSignal, TheBufferComesWithTheRawAndWavTypes) {
    for (uint32_t signal_type : {uint32_t(TAPE_RAW), uint32_t(TAPE_WAV)}) {
        SCOPED_TRACE(signal_type);
        ASSERT_EQ(set_raw_buffer_samples(0), 1);
        tape_mode = TAPE_TAP;
        init_tapestuff();
        for (int other : {TAPE_TAP, TAPE_LSF, TAPE_LEVEL9}) set_t_mode(other);
        EXPECT_EQ(raw_tape, nullptr);
        EXPECT_EQ(raw_buflen, 0u);

        set_t_mode(int(signal_type));
        ASSERT_NE(raw_tape, nullptr);
        EXPECT_EQ(raw_buflen, uint32_t(TAPE_START_UNITS) * TAPE_BUFFER_UNIT);
        raw_tape[1234] = 0x42;
        const uint8_t *buffer = raw_tape;
        set_t_mode(TAPE_TAP);
        set_t_mode(int(signal_type));
        EXPECT_EQ(raw_tape, buffer);
        EXPECT_EQ(raw_tape[1234], 0x42);
    }
    EXPECT_TRUE(test_host::errors.empty());
}

// Without a buffer every tape operation does nothing, safely.
TEST_F(TapeSignal, NoBufferNothingMoves) {
    machine(1);
    ASSERT_EQ(set_raw_buffer_samples(0), 1);
    EXPECT_EQ(raw_tape, nullptr);
    EXPECT_EQ(raw_buflen, 0u);
    run(poll_program(motor_bit(1), 4, 40));
    run(record_program(motor_bit(1), 0x3F, 4));
    force_raw_play();
    run({0xDB, 0xFE, 0x76});
    force_raw_rec();
    run({0xDB, 0xFE, 0x76});
    tape_clear();
    rewind_raw();
    EXPECT_EQ(raw_position, 0u);
    EXPECT_EQ(tape_level, 0);
    init_tapestuff();
    EXPECT_EQ(raw_buflen, uint32_t(TAPE_START_UNITS) * TAPE_BUFFER_UNIT);
}

} // namespace
