// The speaker: recording level changes into the sound ring (levels,
// durations, a full ring), playing the ring back (samples per entry, the
// carried remainder, an empty ring), the status text, and the sound port
// driven by a Z80 program.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine_fixture.h"
#include "test_host.h"
#include "memory/banks.h"
#include "sound/sound.h"
#include "sound/sound_ring.h"
#include "tape/tape_signal.h"

namespace {

// A fresh 48K machine without a ROM, the ring empty and no cycles counted.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_machine(0);
        sound_reset();
        speaker.sound_cycles = 0;
    }
};

// n samples from the audio callback.
std::vector<uint8_t> play(int n) {
    std::vector<uint8_t> out(size_t(n), 0xEE);
    my_audio_callback(nullptr, out.data(), n);
    return out;
}

// `cycles` after the previous update, the sound port is set to `port`.
void port_write(uint8_t port, uint32_t cycles) {
    speaker.sound_cycles = cycles;
    speaker.sound_port = port;
    update_sound();
}

// `zeros` samples of 0, then `n` of `level`, then 0 up to `total`.
std::vector<uint8_t> burst(int zeros, int n, uint8_t level, int total) {
    std::vector<uint8_t> v(size_t(total), 0);
    for (int i = 0; i < n; ++i) v[size_t(zeros + i)] = level;
    return v;
}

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
    for (int buffer = 0; buffer < 3; ++buffer)
        EXPECT_EQ(play(SOUND_BUFFER_SAMPLES), std::vector<uint8_t>(SOUND_BUFFER_SAMPLES, 0)) << buffer;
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
        sound_reset();
        if (player_first) {
            EXPECT_EQ(play(SOUND_BUFFER_SAMPLES), std::vector<uint8_t>(SOUND_BUFFER_SAMPLES, 0));
            EXPECT_EQ(ptr_b(), 0u) << "the player left the empty ring's entry";
        }
        for (uint8_t level : {0x11, 0x22, 0x33, 0x44, 0x55}) sound_ring_record(level, 0);
        EXPECT_EQ(play(8), (std::vector<uint8_t>{0, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0}));
        EXPECT_EQ(ptr_b(), 5u);
        EXPECT_EQ(ptr_a(), 6u);
    }
}

// ---------------------------------------------------------------------------
// Recording.

// 0x3F written to the port, then anything `cycles` later: one entry of
// level 0xFC lasting `cycles`, played for `samples` samples.
struct DurationCase {
    uint32_t cycles;
    int samples;
};

TEST_F(SoundTest, EntryPlaysForItsDuration) {
    const DurationCase cases[] = {{1000, 6}, {182, 1}, {0, 1},   {1, 1},
                                  {183, 2},  {364, 2}, {365, 3}, {1092, 6}};
    for (const DurationCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cycles << " cycles");
        SetUp();
        SoundEnable = 1;
        outp(0x0084, 0x3F); // closes the silence before, of 0 cycles
        speaker.sound_cycles = c.cycles;
        outp(0x0084, 0x00);
        EXPECT_EQ(ptr_a(), 3u);
        EXPECT_EQ(sound_ring.linbuf[1], 0x00);
        EXPECT_EQ(sound_ring.timings[1], 0u);
        EXPECT_EQ(sound_ring.linbuf[2], 0xFC);
        EXPECT_EQ(sound_ring.timings[2], c.cycles);
        EXPECT_EQ(speaker.sound_cycles, 0u);
        // The ring's own cleared entry, the silence, then the level.
        EXPECT_EQ(play(16), burst(2, c.samples, 0xFC, 16));
    }
}

TEST_F(SoundTest, DurationsAreKeptModulo2To20) {
    const struct {
        uint32_t cycles, kept;
    } cases[] = {{0xFFFFF, 0xFFFFF}, {0x100000, 0}, {0x100000 + 1000, 1000}, {0x123456, 0x23456},
                 {0xFFFFFFFF, 0xFFFFF}};
    for (const auto &c : cases) {
        SetUp();
        port_write(0x01, c.cycles);
        EXPECT_EQ(sound_ring.timings[1], c.kept) << std::hex << c.cycles;
        EXPECT_EQ(speaker.sound_cycles, 0u);
    }
    // A silence of 2^20 + 1000 cycles plays like one of 1000.
    SetUp();
    port_write(0x3F, 0);
    port_write(0x00, 0x100000 + 1000);
    EXPECT_EQ(play(12), burst(2, 6, 0xFC, 12));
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

// From the empty ring, 1,023 entries wait unplayed; every record after
// that replaces the newest, which is not played until a record can follow
// it.
TEST_F(SoundTest, FullRingReplacesTheNewestEntry) {
    auto level_of = [](uint32_t n) { return uint8_t(n % 251 + 1); };
    for (uint32_t n = 1; n <= 1023; ++n) sound_ring_record(level_of(n), 0);
    EXPECT_EQ(ptr_a(), 1023u);
    EXPECT_EQ(sound_ring.linbuf[1023], level_of(1023));
    sound_ring_record(0xA1, 7);
    sound_ring_record(0xA2, 8);
    EXPECT_EQ(ptr_a(), 1023u);
    EXPECT_EQ(sound_ring.linbuf[1023], 0xA2);
    EXPECT_EQ(sound_ring.timings[1023], 8u);
    EXPECT_EQ(sound_ring.linbuf[0], 0);
    for (uint32_t n = 1; n <= 1022; ++n) ASSERT_EQ(sound_ring.linbuf[n], level_of(n)) << n;

    // The waiting entries play in order; the replaced one is held back.
    std::vector<uint8_t> expected{0};
    for (uint32_t n = 1; n <= 1022; ++n) expected.push_back(level_of(n));
    expected.push_back(0);
    EXPECT_EQ(play(1024), expected);
    EXPECT_EQ(ptr_b(), 1022u);

    // The next record replaces it again and is then played.
    sound_ring_record(0xA3, 0);
    EXPECT_EQ(ptr_a(), 0u);
    EXPECT_EQ(play(3), (std::vector<uint8_t>{0, 0xA3, 0}));
}

// ---------------------------------------------------------------------------
// Playback.

// An entry used up hands its last cycles (at most 182) on to the next one.
TEST_F(SoundTest, RemainderIsCarriedToTheNextEntry) {
    port_write(0x01, 0);
    port_write(0x02, 100);
    port_write(0x03, 100);
    port_write(0x04, 100);
    port_write(0x00, 100);
    // 100: 1 sample, 100 carried; 200: 2, 18 carried; 118: 1, all carried;
    // 218: 2, 36 carried.
    EXPECT_EQ(play(10), (std::vector<uint8_t>{0, 0, 0x04, 0x08, 0x08, 0x0C, 0x10, 0x10, 0, 0}));
    // The ring ran empty: the last entry, cleared, holds the remainder.
    EXPECT_EQ(ptr_b(), 5u);
    EXPECT_EQ(sound_ring.linbuf[5], 0);
    EXPECT_EQ(sound_ring.timings[5], 36u);
    // 147 + 36: two samples.
    sound_ring_record(0x55, 147);
    EXPECT_EQ(play(4), (std::vector<uint8_t>{0, 0x55, 0x55, 0}));
}

TEST_F(SoundTest, EmptyRingPlaysLevelZeroOnTheClearedEntry) {
    port_write(0x3F, 0);
    port_write(0x00, 1000);
    EXPECT_EQ(play(SOUND_BUFFER_SAMPLES), burst(2, 6, 0xFC, SOUND_BUFFER_SAMPLES));
    EXPECT_EQ(ptr_b(), 2u);
    EXPECT_EQ(ptr_a(), 3u);
    EXPECT_EQ(sound_ring.linbuf[2], 0);
    EXPECT_EQ(play(SOUND_BUFFER_SAMPLES), std::vector<uint8_t>(SOUND_BUFFER_SAMPLES, 0));
    EXPECT_EQ(ptr_b(), 2u);
    // Every played entry is cleared.
    for (uint32_t i = 0; i < SOUND_RING_SIZE; ++i) ASSERT_EQ(sound_ring.linbuf[i], 0) << i;
}

TEST_F(SoundTest, PlaybackGoesRoundTheRing) {
    // Records and plays alternate for more than one lap.
    std::vector<uint8_t> heard;
    for (uint32_t n = 0; n < 3000; ++n) {
        sound_ring_record(uint8_t(n % 255 + 1), 0);
        if (n % 100 == 99) {
            for (uint8_t s : play(101))
                if (s) heard.push_back(s);
        }
    }
    ASSERT_EQ(heard.size(), 3000u);
    for (uint32_t n = 0; n < 3000; ++n) ASSERT_EQ(heard[n], uint8_t(n % 255 + 1)) << n;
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

    // Two samples: entry 0, then entry 1 with its 0x34 cycles carried on.
    play(2);
    s = status();
    EXPECT_EQ(s.levels, " AB FC 00 00 00 00 00 00 00 00 ");
    EXPECT_EQ(s.timings, " 12379 FFFFF 0000 0000 0000 0000 0000 0000 0000 0000 ");
}

TEST_F(SoundTest, StatusWrapsRoundTheRing) {
    for (uint32_t i = 0; i < SOUND_RING_SIZE; ++i) {
        sound_ring.linbuf[i] = uint8_t(i);
        sound_ring.timings[i] = i;
    }
    sound_ring.ptr_b = 1020;
    sound_ring.ptr_a = 1021;
    const StatusText s = status();
    EXPECT_EQ(s.levels, " FC FD FE FF 00 01 02 03 04 05 ");
    EXPECT_EQ(s.timings, " 03FC 03FD 03FE 03FF 0000 0001 0002 0003 0004 0005 ");
}

TEST_F(SoundTest, StatusHoldsALongestTimingWithACarry) {
    sound_ring_record(0x01, 182);
    sound_ring_record(0x02, 0xFFFFF);
    play(2); // entry 1's 182 cycles are carried onto entry 2
    EXPECT_EQ(sound_ring.timings[2], 0xFFFFFu + 182);
    const StatusText s = status();
    EXPECT_EQ(s.timings, " 1000B5 0000 0000 0000 0000 0000 0000 0000 0000 0000 ");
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
    // 147 cycles of 0xFC: one sample.
    EXPECT_EQ(play(5), (std::vector<uint8_t>{0, 0, 0xFC, 0, 0}));
}

TEST_F(SoundTest, OutToThePortRecordsNothingWithSoundOff) {
    SoundEnable = 0;
    run_stepped(three_outs);
    EXPECT_EQ(speaker.sound_port, 0x15);
    EXPECT_EQ(ptr_a(), 1u);
    for (uint32_t i = 0; i < SOUND_RING_SIZE; ++i) ASSERT_EQ(sound_ring.linbuf[i], 0) << i;
    // The cycles are left counting, up to and including the HALT.
    EXPECT_EQ(speaker.sound_cycles, 7u + 11u + 7u + 125u + 4u + 11u + 7u + 11u + 4u);
    EXPECT_EQ(play(4), std::vector<uint8_t>(4, 0));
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
        std::vector<uint8_t> played; // levels 0xFC, 0x80, 0x04 and 0 in turn
    } cases[] = {
        {100, {0xFC, 0x80, 0x04, 0}},
        {50, {0x3F, 0x20, 0x01, 0}},
        {10, {0x02, 0x01, 0x00, 0}},
        {0, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "volume " << c.volume);
        sound_reset();
        set_sound_volume(c.volume);
        for (uint8_t level : {0xFC, 0x80, 0x04, 0x00}) sound_ring_record(level, 0);
        std::vector<uint8_t> got = play(5);
        got.erase(got.begin()); // the empty ring's cleared entry
        EXPECT_EQ(got, c.played);
        EXPECT_EQ(sound_ring.linbuf[1], 0) << "played entries are cleared as before";
    }
    // Recording is left alone.
    sound_reset();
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
