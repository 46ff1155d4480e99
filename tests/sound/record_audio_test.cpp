// The runner's --record-audio: the 48K ROM's own SAVE drives the sound DAC
// with a stepped sine, a step every 103 T-states, and records the same
// waves on the tape. Played through the sound player into a WAV file (what
// the audio device would play), the tone must be the tape's: as many
// waves, the short ones 1.06 ms long, lasting as long, at 44,100 and
// 48,000 Hz. The written design played every step for a whole 182-T-state
// sample: waves 2.7 times too long, and a third of them lost in a ring
// that overflowed. Also: a recording that cannot be made fails the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "headless_runner.h"
#include "sound/sound_ring.h"
#include "work_dir.h"

namespace {

struct wav_data {
    uint32_t rate = 0;
    std::vector<double> samples;
};

// A 16-bit mono WAV file as the recording writes it.
wav_data read_wav16(const std::string &name) {
    const std::vector<uint8_t> b = read_file(name);
    wav_data w;
    if (b.size() < 44) return w;
    auto u32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(b[22], 1);
    EXPECT_EQ(b[34], 16);
    w.rate = u32(24);
    const uint32_t data = u32(40);
    EXPECT_EQ(size_t(data) + 44, b.size());
    for (size_t i = 44; i + 1 < b.size(); i += 2) w.samples.push_back(double(int16_t(b[i] | b[i + 1] << 8)));
    return w;
}

// The waves of a tone: each upward crossing of the middle of its swing,
// with a hysteresis of a tenth of the swing. Their times in seconds.
std::vector<double> wave_starts(const std::vector<double> &s, double rate) {
    double lo = 1e9, hi = -1e9;
    for (double v : s) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const double mid = (lo + hi) / 2, h = (hi - lo) / 10;
    std::vector<double> starts;
    bool high = true;
    for (size_t i = 1; i < s.size(); ++i) {
        if (high && s[i] < mid - h) high = false;
        if (!high && s[i] > mid + h) {
            high = true;
            // Where between the two samples the middle was crossed.
            const double f = (mid - s[i - 1]) / (s[i] - s[i - 1]);
            starts.push_back((double(i - 1) + std::clamp(f, 0.0, 1.0)) / rate);
        }
    }
    return starts;
}

struct tone {
    size_t waves;
    double seconds;     // first wave to last
    double short_wave;  // the mean of the waves under 1.5 ms, in ms
    size_t short_waves;
};

tone measure(const std::vector<double> &s, double rate) {
    const std::vector<double> w = wave_starts(s, rate);
    tone t{w.size(), w.empty() ? 0 : w.back() - w.front(), 0, 0};
    double sum = 0;
    for (size_t i = 1; i < w.size(); ++i) {
        const double ms = (w[i] - w[i - 1]) * 1000;
        if (ms > 0.8 && ms < 1.5) {
            sum += ms;
            ++t.short_waves;
        }
    }
    if (t.short_waves) t.short_wave = sum / double(t.short_waves);
    return t;
}

// The program saves itself after a pause of a few lines (the ROM reads its
// keyboard between them, so the typed RUN is done and the SAVE runs in the
// machine's frames, whose time the speaker counts).
const char program[] = "10 FOR I=1 TO 1000\r20 NEXT I\r30 SAVE \"TONE\"\r";

class RecordAudio : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_48K_ROMS();
        copy_48k_roms();
    }
    TempWorkDir work;
};

TEST_F(RecordAudio, SaveToneIsTheTapesAtTheDeviceRates) {
    for (int rate : {44100, 48000}) {
        SCOPED_TRACE(::testing::Message() << rate << " Hz");
        const run_result r = run({"--frames", "150", "--tape-type", "3", "--type", program,
                                  "--record-audio-rate", std::to_string(rate), "--record-audio",
                                  "sound.wav", "--type", "RUN\r", "--frames", "800", "--save-tape",
                                  "tape.raw"});
        ASSERT_EQ(r.status, 0) << r.err;
        const wav_data sound = read_wav16("sound.wav");
        ASSERT_EQ(sound.rate, uint32_t(rate));
        const std::vector<uint8_t> raw = read_file("tape.raw");
        ASSERT_GT(raw.size(), 22050u * 10) << "the SAVE did not record its tape";
        const tone heard = measure(sound.samples, rate);
        const tone taped = measure(std::vector<double>(raw.begin(), raw.end()), 22050);
        std::printf("[ figures  ] %d Hz: %zu waves in %.3f s, short %.4f ms; tape: %zu waves in %.3f s, "
                    "short %.4f ms\n",
                    rate, heard.waves, heard.seconds, heard.short_wave, taped.waves, taped.seconds,
                    taped.short_wave);
        ASSERT_GT(taped.waves, 10000u);
        EXPECT_NEAR(double(heard.waves), double(taped.waves), 0.01 * double(taped.waves));
        EXPECT_NEAR(heard.short_wave, 1.06, 0.02 * 1.06);
        EXPECT_NEAR(heard.seconds, taped.seconds, 0.01 * taped.seconds);
        EXPECT_GT(heard.short_waves, heard.waves * 9 / 10);
    }
}

// A recording that cannot be made fails the run with the reason, before
// any later action; no file is left.
TEST_F(RecordAudio, UnwritableRecordingFailsTheRun) {
    const run_result r = run({"--record-audio", "no such folder/sound.wav", "--frames", "10", "--status"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(":( cannot create no such folder/sound.wav"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "the actions after it ran";
    EXPECT_FALSE(std::filesystem::exists("no such folder"));
}

// The rate is checked with the other arguments: out of range is a usage
// error that does nothing.
TEST_F(RecordAudio, RateOutOfRangeIsAUsageError) {
    for (const char *rate : {"7999", "192001", "0"}) {
        const run_result r = run({"--record-audio-rate", rate, "--record-audio", "x.wav"});
        EXPECT_EQ(r.status, 2) << rate;
        EXPECT_FALSE(std::filesystem::exists("x.wav")) << rate;
    }
}

} // namespace
