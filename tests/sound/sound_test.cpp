// The speaker: recording level changes into the sound ring (levels,
// durations, a full ring), playing the ring back by time (each level's
// share of the output, an empty ring, the volume), the status text, and the
// sound port driven by a Z80 program. The player's own tables are in
// playback_test.cpp.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine_fixture.h"
#include "test_host.h"
#include "memory/banks.h"
#include "sound/playback.h"
#include "sound/sound.h"
#include "sound/sound_ring.h"
#include "tape/tape_signal.h"

namespace {

// The player the tests listen through: 22,050 samples a second, so that a
// sample is exactly 182 T-states of the machine's time.
sound_playback player;
constexpr int RATE = 22050;
constexpr uint32_t CYCLES_PER_SAMPLE = SOUND_CLOCK_HZ / RATE;
static_assert(CYCLES_PER_SAMPLE * RATE == SOUND_CLOCK_HZ, "a whole number of T-states a sample");

// A fresh 48K machine without a ROM, the ring empty and no cycles counted.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_machine(0);
        sound_reset();
        speaker.sound_cycles = 0;
        playback_init(&player, RATE, SOUND_CLOCK_HZ);
    }
};

// n samples from the player, as the audio device takes them.
std::vector<int16_t> play(int n) {
    std::vector<int16_t> out(size_t(n), 0x7EEE);
    playback_render(&player, out.data(), n);
    return out;
}

// The level a sample stands for (the player's 16-bit scale undone).
double level_of_sample(int16_t s) { return double(s) / PLAYBACK_SCALE + 128.0; }

// The T-states of level `level` that n samples hold: their sum above level
// 0, in the level's units, times the T-states of a sample.
// The samples are rounded to 16 bits: over long stretches that adds up to
// about a millionth of the time.
double share_tolerance(double cycles) { return 0.5 + cycles * 1e-6; }

double cycles_at_level(const std::vector<int16_t> &samples, double level) {
    double sum = 0;
    for (int16_t s : samples) sum += level_of_sample(s);
    return sum / level * CYCLES_PER_SAMPLE;
}

// `cycles` after the previous update, the sound port is set to `port`.
void port_write(uint8_t port, uint32_t cycles) {
    speaker.sound_cycles = cycles;
    speaker.sound_port = port;
    update_sound();
}

// n samples of level 0.
std::vector<int16_t> silence(int n) { return std::vector<int16_t>(size_t(n), int16_t(-128 * PLAYBACK_SCALE)); }

uint32_t ptr_a() { return sound_ring.ptr_a.load(); }
uint32_t ptr_b() { return sound_ring.ptr_b.load(); }

// ---------------------------------------------------------------------------
// The empty ring.

TEST_F(SoundTest, ResetEmptiesTheRing) {
    for (uint32_t i = 0; i < SOUND_RING_SIZE; ++i) {
        sound_ring.linbuf[i] = uint8_t(i | 1);
        sound_ring.timings[i] = 1000 + i;
    }
    sound_ring.ptr_a = 700;
    sound_ring.ptr_b = 300;
    sound_reset();
    for (uint32_t i = 0; i < SOUND_RING_SIZE; ++i) {
        ASSERT_EQ(sound_ring.linbuf[i], 0) << i;
        ASSERT_EQ(sound_ring.timings[i], 0u) << i;
    }
    // Playing entry 0; entry 1 is the next one recorded.
    EXPECT_EQ(ptr_b(), 0u);
    EXPECT_EQ(ptr_a(), 1u);
}

TEST_F(SoundTest, NoUpdatesPlaysLevelZeroAndStays) {
    for (int buffer = 0; buffer < 3; ++buffer) EXPECT_EQ(play(256), silence(256)) << buffer;
    EXPECT_EQ(ptr_b(), 0u);
    EXPECT_EQ(ptr_a(), 1u);
}

// Both indices starting on entry 0 would make the player run through the
// whole ring of stale entries while everything recorded meanwhile piled up
// on one entry. From the empty ring, the first records play at once and in
// order, whether the player started before them or not.
TEST_F(SoundTest, FirstRecordsAfterStartArePlayedInOrder) {
    for (bool player_first : {false, true}) {
        SCOPED_TRACE(player_first ? "player started first" : "records first");
        SetUp();
        if (player_first) {
            EXPECT_EQ(play(64), silence(64));
            EXPECT_EQ(ptr_b(), 0u) << "the player left the empty ring's entry";
        }
        // Five levels of ten samples each: the middle of each run of ten
        // is that level (the steps' ripple has died down there).
        for (uint8_t level : {0x11, 0x22, 0x33, 0x44, 0x55}) sound_ring_record(level, 10 * CYCLES_PER_SAMPLE);
        // The output lags by the step's half width, whether the player
        // started on an empty ring or found the records waiting.
        const size_t from = PLAYBACK_STEP_HALF;
        const std::vector<int16_t> heard = play(50 + 2 * PLAYBACK_STEP_HALF);
        for (int k = 1; k < 5; ++k)
            EXPECT_NEAR(level_of_sample(heard[from + size_t(10 * k + 5)]), 0x11 * (k + 1), 1.0) << k;
        EXPECT_EQ(ptr_b(), 5u);
        EXPECT_EQ(ptr_a(), 6u);
    }
}

// ---------------------------------------------------------------------------
// Recording.

// 0x3F written to the port, then anything `cycles` later: one entry of
// level 0xFC lasting `cycles`, which the output holds for exactly its time,
// however short: an entry shorter than a sample gives that sample its share.
TEST_F(SoundTest, EntryPlaysForItsDuration) {
    for (uint32_t cycles : {1000u, 182u, 0u, 1u, 11u, 91u, 181u, 183u, 364u, 365u, 1092u, 50000u}) {
        SCOPED_TRACE(::testing::Message() << cycles << " cycles");
        SetUp();
        SoundEnable = 1;
        speaker.sound_cycles = 40 * CYCLES_PER_SAMPLE;
        outp(0x0084, 0x3F); // closes the silence before
        speaker.sound_cycles = cycles;
        outp(0x0084, 0x00);
        EXPECT_EQ(ptr_a(), 3u);
        EXPECT_EQ(sound_ring.linbuf[1], 0x00);
        EXPECT_EQ(sound_ring.timings[1], 40 * CYCLES_PER_SAMPLE);
        EXPECT_EQ(sound_ring.linbuf[2], 0xFC);
        EXPECT_EQ(sound_ring.timings[2], cycles);
        EXPECT_EQ(speaker.sound_cycles, 0u);
        const std::vector<int16_t> heard = play(int(cycles / CYCLES_PER_SAMPLE) + 104);
        // The old playback gave every entry at least one whole sample
        // (182 T-states for 1) and rounded the rest up to samples.
        EXPECT_NEAR(cycles_at_level(heard, 0xFC), double(cycles), 0.5);
    }
}

// An interval longer than an entry holds (2^20 - 1 T-states) goes in as
// several entries of its level: no time is dropped.
TEST_F(SoundTest, LongIntervalsAreSplitNotCut) {
    const struct {
        uint32_t cycles;
        std::vector<uint32_t> entries;
    } cases[] = {{0xFFFFF, {0xFFFFF}},
                 {0x100000, {0xFFFFF, 1}},
                 {0x100000 + 1000, {0xFFFFF, 1001}},
                 {0x300000, {0xFFFFF, 0xFFFFF, 0xFFFFF, 3}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.cycles);
        SetUp();
        port_write(0x3F, 0);
        port_write(0x01, c.cycles);
        ASSERT_EQ(ptr_a(), 2u + c.entries.size());
        for (size_t e = 0; e < c.entries.size(); ++e) {
            EXPECT_EQ(sound_ring.linbuf[2 + e], 0xFC) << e;
            EXPECT_EQ(sound_ring.timings[2 + e], c.entries[e]) << e;
        }
        EXPECT_EQ(speaker.sound_cycles, 0u);
        EXPECT_EQ(sound_ring.recorded_cycles.load(), c.cycles);
    }
    // A level held for 2^20 + 1000 T-states plays for all of them.
    SetUp();
    port_write(0x3F, 40 * CYCLES_PER_SAMPLE);
    port_write(0x00, 0x100000 + 1000);
    const std::vector<int16_t> heard = play(int((0x100000 + 1000) / CYCLES_PER_SAMPLE) + 64);
    EXPECT_NEAR(cycles_at_level(heard, 0xFC), double(0x100000 + 1000), share_tolerance(0x100000 + 1000));
}

// The level recorded is the port value in effect during the interval (the
// one written at its start) times 4, plus the tape level at its end, modulo
// 256.
TEST_F(SoundTest, LevelFromPortAndTape) {
    const struct {
        uint8_t port;
        int tape;
        uint8_t level;
    } cases[] = {{0x3F, 0, 0xFC}, {0x40, 0, 0x00}, {0x41, 0, 0x04}, {0x80, 0, 0x00}, {0xFF, 0, 0xFC},
                 {0x01, 0, 0x04}, {0x00, 0x7F, 0x7F}, {0x10, 0x20, 0x60}, {0x3F, 3, 0xFF},
                 {0x3F, 4, 0x00}, {0x3F, 0xC0, 0xBC}, {0x00, 0xFF, 0xFF}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "port 0x" << std::hex << int(c.port) << " tape 0x" << c.tape);
        SetUp();
        port_write(c.port, 100); // closes the interval before: level 0
        speaker.tape_level = c.tape;
        port_write(0x2A, 200);
        EXPECT_EQ(sound_ring.linbuf[1], 0x00) << "the interval before";
        EXPECT_EQ(sound_ring.linbuf[2], c.level);
        EXPECT_EQ(sound_ring.timings[2], 200u);
    }
}

TEST_F(SoundTest, ResetForgetsTheLevelInEffect) {
    port_write(0x3F, 0);
    sound_reset();
    port_write(0x00, 500);
    EXPECT_EQ(sound_ring.linbuf[1], 0x00);
}

// From the empty ring, SOUND_RING_SIZE - 1 entries wait unplayed; every
// record after that adds its time to the newest, which keeps its level and
// is held back until a record can follow it. Nothing of the time is lost;
// while something plays the ring, those T-states are counted as lost sound.
TEST_F(SoundTest, FullRingAddsToTheNewestEntry) {
    const uint32_t last = SOUND_RING_SIZE - 1;
    for (bool listened : {false, true}) {
        SCOPED_TRACE(listened ? "played" : "not played");
        SetUp();
        sound_ring.listened = listened;
        auto level_of = [](uint32_t n) { return uint8_t(n % 251 + 1); };
        for (uint32_t n = 1; n <= last; ++n) sound_ring_record(level_of(n), 1);
        EXPECT_EQ(ptr_a(), last);
        EXPECT_EQ(sound_ring.linbuf[last], level_of(last));
        sound_ring_record(0xA1, 7);
        sound_ring_record(0xA2, 8);
        EXPECT_EQ(ptr_a(), last);
        EXPECT_EQ(sound_ring.linbuf[last], level_of(last));
        EXPECT_EQ(sound_ring.timings[last], 1u + 7u + 8u);
        EXPECT_EQ(sound_ring.recorded_cycles.load(), uint64_t(last) + 15u);
        EXPECT_EQ(sound_lost_cycles(), listened ? 15u : 0u);
        EXPECT_EQ(sound_ring.linbuf[0], 0);
        for (uint32_t n = 1; n < last; ++n) ASSERT_EQ(sound_ring.linbuf[n], level_of(n)) << n;

        // The waiting entries play; the newest is held back.
        play(int(last / CYCLES_PER_SAMPLE) + 64);
        EXPECT_EQ(ptr_b(), last - 1);
        EXPECT_EQ(sound_ring.played_cycles.load(), uint64_t(last - 1));

        // The next record publishes it, then goes in after it, and both
        // play: the held entry for all its time, at its level.
        sound_ring_record(0xA3, 182);
        EXPECT_EQ(ptr_a(), 1u);
        EXPECT_EQ(sound_ring.linbuf[0], 0xA3);
        const std::vector<int16_t> heard = play(64);
        EXPECT_EQ(ptr_b(), 0u);
        EXPECT_EQ(sound_ring.played_cycles.load(), uint64_t(last) + 15u + 182u);
        EXPECT_NEAR(cycles_at_level(heard, 0xA3), 182.0 + 16.0 * level_of(last) / 0xA3, 2.0);
        sound_ring.listened = false;
    }
}

// ---------------------------------------------------------------------------
// Playback.

TEST_F(SoundTest, EmptyRingPlaysLevelZeroOnTheClearedEntry) {
    port_write(0x3F, 40 * CYCLES_PER_SAMPLE);
    port_write(0x00, 1000);
    const std::vector<int16_t> heard = play(256);
    EXPECT_NEAR(cycles_at_level(heard, 0xFC), 1000.0, 0.5);
    EXPECT_EQ(ptr_b(), 2u);
    EXPECT_EQ(ptr_a(), 3u);
    EXPECT_EQ(sound_ring.linbuf[2], 0);
    EXPECT_EQ(play(256), silence(256));
    EXPECT_EQ(ptr_b(), 2u);
    // Every played entry is cleared.
    for (uint32_t i = 0; i < SOUND_RING_SIZE; ++i) ASSERT_EQ(sound_ring.linbuf[i], 0) << i;
}

TEST_F(SoundTest, PlaybackGoesRoundTheRing) {
    // Records and plays alternate for more than one lap; every T-state
    // recorded is played, each level for its time.
    const uint32_t entries = SOUND_RING_SIZE + SOUND_RING_SIZE / 2;
    double at_level = 0;
    uint64_t recorded = 0;
    for (uint32_t n = 0; n < entries; ++n) {
        const uint32_t d = 50 + n % 300;
        sound_ring_record(n % 2 ? 0xF0 : 0x00, d);
        recorded += d;
        if (n % 1000 == 999) {
            const std::vector<int16_t> heard = play(int(recorded / CYCLES_PER_SAMPLE) - int(player.made) + 20);
            at_level += cycles_at_level(heard, 0xF0);
        }
    }
    const std::vector<int16_t> heard = play(int(recorded / CYCLES_PER_SAMPLE) - int(player.made) + 64);
    at_level += cycles_at_level(heard, 0xF0);
    EXPECT_EQ(sound_ring.played_cycles.load(), recorded);
    uint64_t expected = 0;
    for (uint32_t n = 1; n < entries; n += 2) expected += 50 + n % 300;
    EXPECT_NEAR(at_level, double(expected), share_tolerance(double(expected)));
    EXPECT_EQ(ptr_b(), (entries) % SOUND_RING_SIZE);
}

// ---------------------------------------------------------------------------
// Status text.

struct StatusText {
    std::string levels, timings;
};

StatusText status() {
    char txt[SOUND_STATUS_TEXT_SIZE], txt2[SOUND_STATUS_TEXT_SIZE];
    std::memset(txt, 0x7E, sizeof txt);
    std::memset(txt2, 0x7E, sizeof txt2);
    get_sound_status(txt, txt2);
    EXPECT_NE(std::memchr(txt, 0, sizeof txt), nullptr);
    EXPECT_NE(std::memchr(txt2, 0, sizeof txt2), nullptr);
    return {txt, txt2};
}

TEST_F(SoundTest, StatusShowsTenEntriesFromThePlayingOne) {
    StatusText s = status();
    EXPECT_EQ(s.levels, " 00 00 00 00 00 00 00 00 00 00 ");
    EXPECT_EQ(s.timings, " 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 ");

    sound_ring_record(0x12, 0x34);
    sound_ring_record(0xAB, 0x12345);
    sound_ring_record(0xFC, 0xFFFFF);
    s = status();
    EXPECT_EQ(s.levels, " 00 12 AB FC 00 00 00 00 00 00 ");
    EXPECT_EQ(s.timings, " 0000 0034 12345 FFFFF 0000 0000 0000 0000 0000 0000 ");

    // Two samples: the player has played the time of the step's width
    // beyond them, entry 1's 0x34 T-states and some of entry 2, which
    // shows what is left of it.
    play(2);
    s = status();
    const uint32_t left = uint32_t(0x34 + 0x12345 - sound_ring.played_cycles.load());
    EXPECT_LT(left, 0x12345u);
    char expected[64];
    std::snprintf(expected, sizeof expected, " %04X FFFFF 0000 0000 0000 0000 0000 0000 0000 0000 ", left);
    EXPECT_EQ(s.levels, " AB FC 00 00 00 00 00 00 00 00 ");
    EXPECT_EQ(s.timings, expected);
}

TEST_F(SoundTest, StatusWrapsRoundTheRing) {
    for (uint32_t i = 0; i < SOUND_RING_SIZE; ++i) {
        sound_ring.linbuf[i] = uint8_t(i);
        sound_ring.timings[i] = i;
    }
    sound_ring.ptr_b = SOUND_RING_SIZE - 4;
    sound_ring.ptr_a = SOUND_RING_SIZE - 3;
    const StatusText s = status();
    EXPECT_EQ(s.levels, " FC FD FE FF 00 01 02 03 04 05 ");
    EXPECT_EQ(s.timings, " 1FFFC 1FFFD 1FFFE 1FFFF 0000 0001 0002 0003 0004 0005 ");
}

// A full ring adds to its newest entry, up to 32 bits of T-states.
TEST_F(SoundTest, StatusHoldsALongestTiming) {
    for (uint32_t n = 1; n < SOUND_RING_SIZE; ++n) sound_ring_record(0x01, 0);
    sound_ring_record(0x02, 0xFFFFF);
    sound_ring_record(0x02, 0xFFFFFFFF);
    EXPECT_EQ(sound_ring.timings[SOUND_RING_SIZE - 1], 0xFFFFFFFFu);
    sound_ring.ptr_b = SOUND_RING_SIZE - 1; // as the status view might see it
    sound_ring.ptr_a = 0;
    const StatusText s = status();
    EXPECT_EQ(s.timings, " FFFFFFFF 0000 0000 0000 0000 0000 0000 0000 0000 0000 ");
    EXPECT_LT(s.timings.size(), SOUND_STATUS_TEXT_SIZE);
}

// ---------------------------------------------------------------------------
// The sound port driven by the CPU.

// A program at 0x0100 of the ROM bank, run one instruction at a time with
// each instruction's T-states added to speaker.sound_cycles as the scanline pass
// adds its slices: each recorded duration is then exactly the time from
// one OUT to the next.
void run_stepped(const std::vector<uint8_t> &code) {
    std::memcpy(memory.bank0 + 0x0100, code.data(), code.size());
    z80_set_reg(Z80_REG_PC, 0x0100);
    z80_set_halted(0);
    for (int i = 0; i < 1000 && !z80_get_halted(); ++i)
        speaker.sound_cycles += uint32_t(z80_emulate(1));
    ASSERT_TRUE(z80_get_halted()) << "the program did not reach its HALT";
}

const std::vector<uint8_t> three_outs = {
    0x3E, 0x3F,       // LD A,0x3F        7
    0xD3, 0x84,       // OUT (0x84),A    11   (port 0x3F84)
    0x06, 0x0A,       // LD B,10          7
    0x10, 0xFE,       // DJNZ $       9 * 13 + 8
    0xAF,             // XOR A            4
    0xD3, 0x84,       // OUT (0x84),A    11   (port 0x0084)
    0x3E, 0x15,       // LD A,0x15        7
    0xD3, 0x84,       // OUT (0x84),A    11   (port 0x1584)
    0x76,             // HALT
};

TEST_F(SoundTest, OutToThePortRecordsTheProgramsTiming) {
    SoundEnable = 1;
    run_stepped(three_outs);
    EXPECT_EQ(ptr_a(), 4u);
    // Before the first OUT: level 0 for the LD.
    EXPECT_EQ(sound_ring.linbuf[1], 0x00);
    EXPECT_EQ(sound_ring.timings[1], 7u);
    // 0x3F from the first OUT to the second.
    EXPECT_EQ(sound_ring.linbuf[2], 0xFC);
    EXPECT_EQ(sound_ring.timings[2], 11u + 7u + 9u * 13u + 8u + 4u);
    // 0 from the second to the third.
    EXPECT_EQ(sound_ring.linbuf[3], 0x00);
    EXPECT_EQ(sound_ring.timings[3], 11u + 7u);
    EXPECT_EQ(speaker.sound_port, 0x15);
    // The time since the third OUT's entry was recorded, its own 11
    // T-states and the HALT's 4, counts for the next entry.
    EXPECT_EQ(speaker.sound_cycles, 11u + 4u);
    // 147 T-states of 0xFC, played as 147 T-states.
    EXPECT_NEAR(cycles_at_level(play(64), 0xFC), 147.0, 0.5);
}

TEST_F(SoundTest, OutToThePortRecordsNothingWithSoundOff) {
    SoundEnable = 0;
    run_stepped(three_outs);
    EXPECT_EQ(speaker.sound_port, 0x15);
    EXPECT_EQ(ptr_a(), 1u);
    for (uint32_t i = 0; i < SOUND_RING_SIZE; ++i) ASSERT_EQ(sound_ring.linbuf[i], 0) << i;
    // The cycles are left counting, up to and including the HALT.
    EXPECT_EQ(speaker.sound_cycles, 7u + 11u + 7u + 125u + 4u + 11u + 7u + 11u + 4u);
    EXPECT_EQ(play(64), silence(64));
}

// Reading the tape input records the interval whatever the sound switch
// says, so tape playback is heard.
TEST_F(SoundTest, TapeInputRecordsWithSoundOff) {
    SoundEnable = 0;
    port_write(0x3F, 0); // the level 0x3F now in effect
    tape_deck.raw_motor = 1;
    speaker.enable = 0;
    speaker.sound_cycles = 640;
    inp(0x0080);
    EXPECT_EQ(ptr_a(), 3u);
    EXPECT_EQ(sound_ring.linbuf[2], uint8_t(0x3F * 4 + speaker.tape_level));
    EXPECT_EQ(sound_ring.timings[2], 640u);
    EXPECT_EQ(speaker.sound_cycles, 0u);
}

// Run by the machine's own loop, a square wave keeps its exact period:
// speaker changes are timed to the T-state wherever they fall in the line
// slices, and the end-of-frame slice counts like the others.
TEST_F(SoundTest, ASquareWaveKeepsItsPeriodAcrossSlicesAndFrames) {
    const std::vector<uint8_t> wave = {
        0xF3,             // DI
        0x3E, 0x3F,       // LD A,0x3F
        0xD3, 0x84,       // loop: OUT (0x84),A   11
        0xEE, 0x3F,       // XOR 0x3F             7
        0x06, 0x14,       // LD B,20              7
        0x10, 0xFE,       // DJNZ $       19 * 13 + 8
        0x18, 0xF6,       // JR loop              12
    };
    constexpr uint32_t period = 11 + 7 + 7 + 19 * 13 + 8 + 12;
    std::memcpy(memory.bank0 + 0x0100, wave.data(), wave.size());
    z80_set_reg(Z80_REG_PC, 0x0100);
    SoundEnable = 1;
    set_speed(2);
    run_frame();
    const uint32_t first = ptr_a();
    for (int i = 0; i < 6; ++i) run_frame();
    const uint32_t last = ptr_a();
    ASSERT_GT(last, first + 200) << "the loop did not run for several frames";
    for (uint32_t e = first; e < last; ++e) {
        ASSERT_EQ(sound_ring.timings[e], period) << "entry " << e;
        const uint8_t level =
            (e - first) % 2 ? uint8_t(sound_ring.linbuf[first] ^ 0xFC) : sound_ring.linbuf[first];
        ASSERT_EQ(sound_ring.linbuf[e], level) << "entry " << e;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The volume.

// The volume scales what is played, by its square (out of 100 * 100), not
// what is recorded: the ring keeps the Lynx's own levels.
TEST_F(SoundTest, VolumeScalesThePlayedLevelsBySquare) {
    const struct {
        int volume;
        double gain;
    } cases[] = {{100, 1.0}, {50, 0.25}, {10, 0.01}, {0, 0.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "volume " << c.volume);
        SetUp();
        set_sound_volume(c.volume);
        for (uint8_t level : {0xFC, 0x80, 0x04, 0x00}) sound_ring_record(level, 20 * CYCLES_PER_SAMPLE);
        const std::vector<int16_t> got = play(80 + 2 * PLAYBACK_STEP_HALF);
        int k = 0;
        for (uint8_t level : {0xFC, 0x80, 0x04, 0x00}) {
            EXPECT_NEAR(level_of_sample(got[size_t(PLAYBACK_STEP_HALF + 20 * k + 10)]), level * c.gain, 1.0)
                << int(level);
            ++k;
        }
        EXPECT_EQ(sound_ring.linbuf[1], 0) << "played entries are cleared as before";
    }
    // Recording is left alone.
    SetUp();
    set_sound_volume(30);
    port_write(0x3F, 0);
    port_write(0x00, 1000);
    EXPECT_EQ(sound_ring.linbuf[2], 0xFC);
    set_sound_volume(SOUND_VOLUME_MAX);
}

// A volume outside 0 to 100 is refused with a message and changes nothing.
TEST_F(SoundTest, VolumeOutOfRangeIsRefused) {
    set_sound_volume(70);
    test_host::reset();
    for (int bad : {101, -1, 1000}) {
        set_sound_volume(bad);
        EXPECT_EQ(sound_volume.load(), 70) << bad;
    }
    ASSERT_EQ(test_host::errors.size(), 3u);
    EXPECT_EQ(test_host::errors[0], ":( Volume 101 is out of range (0 to 100)");
    EXPECT_EQ(test_host::volume_changes, 0);
    set_sound_volume(SOUND_VOLUME_MAX);
    EXPECT_EQ(test_host::volume_changes, 1);
}
