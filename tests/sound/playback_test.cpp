// The player of the sound ring, by time: tables of synthetic level streams
// (steps from 11 to 1,000 T-states, long silences, a ring filled up) played
// at the device rates, whose output must last as long as the input and give
// each level its share of the time; a square wave of a few kHz whose
// spectrum must hold its harmonics and not their aliases; the machine's
// frame end handing the ring its time while something plays it; and WAV
// files of the sound.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "machine/machine.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "sound/audio_recording.h"
#include "sound/playback.h"
#include "sound/sound.h"
#include "sound/sound_ring.h"
#include "test_host.h"
#include "work_dir.h"

namespace {

double level_of_sample(int16_t s) { return double(s) / PLAYBACK_SCALE + 128.0; }

// Everything in the ring played at `rate`, to the end (as a recording
// plays it).
std::vector<int16_t> play_all(sound_playback *p) {
    std::vector<int16_t> out;
    int16_t buf[4096];
    for (;;) {
        const int n = playback_render_available(p, buf, 4096);
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    const int n = playback_flush(p, buf, 4096);
    out.insert(out.end(), buf, buf + n);
    return out;
}

struct level_run {
    uint8_t level;
    uint32_t cycles;
};

// A stream: `count` changes between level 0 and `level`, each lasting
// `step` T-states; a silence of `silence` T-states before and after.
std::vector<level_run> square_stream(uint32_t step, uint32_t count, uint8_t level, uint32_t silence) {
    std::vector<level_run> s;
    if (silence) s.push_back({0, silence});
    for (uint32_t i = 0; i < count; ++i) s.push_back({uint8_t(i % 2 ? 0 : level), step});
    if (silence) s.push_back({0, silence});
    return s;
}

struct stream_case {
    const char *what;
    uint32_t step, count;
    uint8_t level;
    uint32_t silence;
};

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        sound_ring_reset();
        sound_ring.listened = false;
        sound_volume = SOUND_VOLUME_MAX;
    }
};

// Every stream, at every rate: the output lasts the input's time (to within
// a sample, after the step's lead of PLAYBACK_STEP_HALF samples), and the
// level's share of the output is its share of the input. The written design
// played every entry for at least a whole sample of 182 T-states and
// carried the rest on: a step of 11 T-states lasted 182, and the output
// of a stream of them was 16 times too long.
TEST_F(PlaybackTest, StreamsLastTheirTimeAndShareItByLevel) {
    const stream_case cases[] = {
        {"steps of 11", 11, 60000, 0xFC, 4000},
        {"steps of 50", 50, 20000, 0xFC, 4000},
        {"steps of 103 (the ROM's SAVE)", 103, 20000, 0x80, 4000},
        {"steps of 181", 181, 5001, 0xFC, 4000},
        {"steps of 182", 182, 5000, 0x44, 4000},
        {"steps of 183", 183, 4999, 0xFC, 4000},
        {"steps of 1,000", 1000, 1001, 0xFC, 4000},
        {"long silences", 300, 2000, 0xFC, 8000000},
        {"a ring filled to the last entry", 11, SOUND_RING_SIZE - 4, 0xFC, 4000},
    };
    for (uint32_t rate : {44100u, 48000u, 22050u}) {
        for (const stream_case &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << " at " << rate << " Hz");
            sound_ring_reset();
            sound_playback p;
            playback_init(&p, rate, SOUND_CLOCK_HZ);
            double total = 0, at_level = 0;
            for (const level_run &r : square_stream(c.step, c.count, c.level, c.silence)) {
                sound_ring_record(r.level, r.cycles);
                total += r.cycles;
                if (r.level) at_level += r.cycles;
            }
            ASSERT_FALSE(sound_ring.pending) << "the ring overflowed";
            const std::vector<int16_t> out = play_all(&p);
            const double cycles_per_sample = double(SOUND_CLOCK_HZ) / rate;
            EXPECT_NEAR(double(out.size()) - PLAYBACK_STEP_HALF, total / cycles_per_sample, 1.0);
            double sum = 0;
            for (int16_t s : out) sum += level_of_sample(s);
            // To a hundred-thousandth: the samples are rounded to 16 bits
            // and the step is tabulated.
            EXPECT_NEAR(sum / c.level * cycles_per_sample, at_level, 0.5 + at_level * 1e-5);
            EXPECT_EQ(sound_ring.played_cycles.load(), uint64_t(total));
        }
    }
}

// A ring that overflows keeps the time: what did not fit goes on at the
// newest entry's level, counted as lost while something plays the ring.
TEST_F(PlaybackTest, AnOverflowingRingKeepsTheTimeAndCountsTheLoss) {
    sound_ring.listened = true;
    sound_playback p;
    playback_init(&p, 48000, SOUND_CLOCK_HZ);
    const uint32_t entries = SOUND_RING_SIZE + 999;
    double total = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        sound_ring_record(uint8_t(i % 2 ? 0 : 0xFC), 11);
        total += 11;
    }
    EXPECT_TRUE(sound_ring.pending);
    // SOUND_RING_SIZE - 1 entries went in, the last of them held back
    // with the time of the 1,000 after it.
    EXPECT_EQ(sound_lost_cycles(), 1000u * 11u);
    sound_ring_record(0, 1000); // publishes it once there is room: none yet
    total += 1000;
    const std::vector<int16_t> out = play_all(&p);
    sound_ring_record(0, 0); // now there is
    const std::vector<int16_t> rest = play_all(&p);
    const double cycles_per_sample = double(SOUND_CLOCK_HZ) / 48000;
    EXPECT_NEAR(double(out.size() + rest.size()) - PLAYBACK_STEP_HALF, total / cycles_per_sample, 2.0);
    EXPECT_EQ(sound_ring.played_cycles.load(), uint64_t(total));
    sound_ring.listened = false;
}

// ---------------------------------------------------------------------------
// Aliasing.

void fft(std::vector<std::complex<double>> &a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * M_PI / double(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Of the energy of `samples` (Blackman-Harris window, 65,536 points) in
// the band from 50 Hz to `top` Hz, the share in dB that lies away from
// the square wave's harmonics (odd multiples of f0, 5 bins either side).
double alias_share_db(const std::vector<double> &samples, double rate, double f0, double top) {
    const size_t n = 65536;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        const double x = 2 * M_PI * double(i) / double(n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        a[i] = samples[i] * w;
    }
    fft(a);
    const double bin_hz = rate / double(n);
    double harmonic = 0, other = 0;
    for (size_t k = size_t(50 / bin_hz); k < n / 2 && double(k) * bin_hz < top; ++k) {
        const double f = double(k) * bin_hz;
        const double e = std::norm(a[k]);
        const double h = std::round(f / f0);
        const bool near = int64_t(h) % 2 == 1 && std::fabs(f - h * f0) <= 5 * bin_hz;
        (near ? harmonic : other) += e;
    }
    return 10 * std::log10(other / harmonic);
}

// The bound: at most this share of the audible band's energy may lie away
// from the harmonics.
constexpr double ALIAS_BOUND_DB = -60.0;

// A square wave of about 3 kHz (669 T-states each half) at 44,100 and
// 48,000 Hz: its energy is at its harmonics. Sampling the same levels
// plainly (each sample the level at its time, as any player that does not
// band-limit its steps) folds the harmonics above half the rate back into
// the band, far above the bound: the bound tells the two apart.
TEST_F(PlaybackTest, ASquareWaveHasItsHarmonicsNotTheirAliases) {
    const uint32_t half = 669;
    const double f0 = double(SOUND_CLOCK_HZ) / (2.0 * half);
    for (double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(::testing::Message() << rate << " Hz");
        sound_ring_reset();
        sound_playback p;
        playback_init(&p, uint32_t(rate), SOUND_CLOCK_HZ);
        const uint32_t halves = uint32_t(2.0 * 70000 * SOUND_CLOCK_HZ / rate / (2 * half)) * 2;
        for (uint32_t i = 0; i < halves; ++i) sound_ring_record(i % 2 ? 0 : 0xFC, half);
        const std::vector<int16_t> out = play_all(&p);
        ASSERT_GT(out.size(), 70000u);
        // From a while in, the mean taken off.
        std::vector<double> band(out.begin() + 2000, out.begin() + 2000 + 65536);
        double mean = 0;
        for (double v : band) mean += v;
        mean /= double(band.size());
        for (double &v : band) v -= mean;
        const double top = std::min(20000.0, 0.42 * rate);
        const double ours = alias_share_db(band, rate, f0, top);
        EXPECT_LT(ours, ALIAS_BOUND_DB);

        std::vector<double> plain(65536);
        for (size_t i = 0; i < plain.size(); ++i) {
            const double t = (double(i) + 2000) * SOUND_CLOCK_HZ / rate;
            plain[i] = (uint64_t(t / half) % 2 ? 0.0 : 252.0) - 126.0;
        }
        const double theirs = alias_share_db(plain, rate, f0, top);
        EXPECT_GT(theirs, ALIAS_BOUND_DB + 20) << "the bound would not see aliases";
        std::printf("[ figures  ] %.0f Hz: energy away from the harmonics %.1f dB band-limited, %.1f dB "
                    "sampled plainly\n",
                    rate, ours, theirs);
    }
}

// ---------------------------------------------------------------------------
// The machine's frame end.

// A level held through frames reaches a listened ring at every frame end,
// so the player has the machine's time up to the last frame; nothing
// listening, the ring is left as it was.
TEST_F(PlaybackTest, FrameEndsHandTheRingTheirTimeWhileListened) {
    const std::vector<uint8_t> hold = {
        0xF3,       // DI
        0x3E, 0x3F, // LD A,0x3F
        0xD3, 0x84, // OUT (0x84),A
        0x18, 0xFE, // JR $
    };
    for (bool listened : {false, true}) {
        SCOPED_TRACE(listened ? "listened" : "not listened");
        fresh_machine(0);
        sound_reset();
        speaker.sound_cycles = 0;
        std::memcpy(memory.bank0 + 0x0100, hold.data(), hold.size());
        z80_set_reg(Z80_REG_PC, 0x0100);
        SoundEnable = 1;
        set_speed(2);
        sound_ring.listened = listened;
        const uint64_t clock0 = machine_run.sound_clock;
        for (int i = 0; i < 5; ++i) run_frame();
        const uint64_t ran = machine_run.sound_clock - clock0;
        if (listened) {
            // The OUT's entry, then one a frame of level 0xFC.
            EXPECT_EQ(sound_ring.ptr_a.load(), 2u + 5u);
            for (uint32_t e = 2; e < 7; ++e) EXPECT_EQ(sound_ring.linbuf[e], 0xFC) << e;
            // Up to the last frame end: its end-of-frame slice (which ends
            // with a whole instruction, a few T-states over its budget) is
            // the next frame's.
            EXPECT_NEAR(double(sound_ring.recorded_cycles.load() + uint64_t(machine_run.emu_cycles)), double(ran),
                        23.0);
        } else {
            EXPECT_EQ(sound_ring.ptr_a.load(), 2u);
        }
        sound_ring.listened = false;
        SoundEnable = 0;
    }
}

// ---------------------------------------------------------------------------
// The runner's recording, in the machine.

class RecordingTest : public Lynx48Test {};

// The recording lasts the machine's time from its start to its end (the
// 48K's frames at 100 % and at 400 %, the ROM's line-blank waits and all),
// after the step's lead of a few samples; every frame end plays the ring's
// time into it.
TEST_F(RecordingTest, LastsTheMachinesTime) {
    for (int speed : {2, 4}) {
        SCOPED_TRACE(::testing::Message() << "speed " << speed);
        set_speed(speed);
        frames(10);
        std::string why;
        ASSERT_TRUE(start_sound_recording("quiet.wav", 48000, &why)) << why;
        const uint64_t clock0 = machine_run.sound_clock;
        for (int i = 0; i < 200; ++i) {
            run_frame();
            ASSERT_TRUE(sound_recording_frame(&why)) << why;
            // Nothing piles up in the ring: a frame end hands it all over.
            ASSERT_LT(sound_ring_waiting_cycles(), uint64_t(SOUND_CLOCK_HZ / 48000 + 1) * 2);
        }
        const uint64_t ran = machine_run.sound_clock - clock0;
        ASSERT_TRUE(finish_sound_recording(&why)) << why;
        const std::vector<uint8_t> bytes = read_file("quiet.wav");
        const double samples = double(bytes.size() - 44) / 2 - PLAYBACK_STEP_HALF;
        EXPECT_NEAR(samples, double(ran) * 48000 / SOUND_CLOCK_HZ, 1.0);
        EXPECT_FALSE(sound_ring.listened.load());
        EXPECT_EQ(sound_lost_cycles(), 0u);
    }
    SoundEnable = 0;
}

// ---------------------------------------------------------------------------
// WAV files.

TEST_F(PlaybackTest, WavFileHoldsTheSamplesWithItsSizes) {
    TempWorkDir work;
    wav_writer w;
    std::string why;
    ASSERT_TRUE(wav_open(&w, "sound.wav", 44100, &why)) << why;
    const int16_t samples[] = {0, 1, -1, 32767, -32768, 0x1234};
    ASSERT_TRUE(wav_write(&w, samples, 6, &why));
    ASSERT_TRUE(wav_close(&w, &why)) << why;
    const std::vector<uint8_t> bytes = read_file("sound.wav");
    ASSERT_EQ(bytes.size(), 44u + 12u);
    auto u32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(u32(4), 36u + 12u);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(bytes[22], 1);  // one channel
    EXPECT_EQ(bytes[34], 16); // bits
    EXPECT_EQ(u32(40), 12u);
    EXPECT_EQ(bytes[44 + 10], 0x34);
    EXPECT_EQ(bytes[44 + 11], 0x12);
}

// A file that cannot be made is said, and nothing is left behind.
TEST_F(PlaybackTest, WavFileThatCannotBeMadeIsSaid) {
    TempWorkDir work;
    wav_writer w;
    std::string why;
    EXPECT_FALSE(wav_open(&w, "no such folder/sound.wav", 48000, &why));
    EXPECT_NE(why.find("no such folder/sound.wav"), std::string::npos) << why;
    EXPECT_NE(why.find("No such file"), std::string::npos) << why;
    EXPECT_EQ(w.file, nullptr);
}

} // namespace
