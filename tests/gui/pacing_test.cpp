// Real-time pacing, against a clock the test holds: how long the loop
// waits at each frame end for the machine's clock to keep the speed.
#include <gtest/gtest.h>

#include "gui/pacing.h"
#include "machine/machine.h"
#include "sound/sound_ring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int64_t ms = 1'000'000; // nanoseconds

// T-states of `t_ns` nanoseconds at speed index `speed`.
uint64_t cycles_for(int64_t t_ns, int speed) {
    return uint64_t(double(t_ns) / 1e9 * PACE_RATE_100 * emuspeeds[speed] / 100.0);
}

class Pacing : public ::testing::Test {
protected:
    void SetUp() override { pace_reset(); }
};

TEST_F(Pacing, WaitsUntilTheMachineClockIsDueAtEachSpeed) {
    for (int speed = 0; speed < 10; ++speed) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        pace_reset();
        EXPECT_EQ(pace_delay(1000, speed, 5 * ms), 0); // the reckoning starts
        // A frame's worth of T-states, done in 1 ms of host time: wait
        // until 20 ms after the start.
        const uint64_t frame = cycles_for(20 * ms, speed);
        EXPECT_NEAR(double(pace_delay(1000 + frame, speed, 6 * ms)), double(19 * ms), 1e3);
        // The next frame, done after the wait: again due 20 ms later.
        EXPECT_NEAR(double(pace_delay(1000 + 2 * frame, speed, 26 * ms)), double(19 * ms), 1e3);
    }
}

TEST_F(Pacing, AtOneHundredPerCentTheClockIsTheLynxFourMegahertz) {
    EXPECT_DOUBLE_EQ(PACE_RATE_100, 4013100.0);
    pace_delay(0, 2, 0);
    // 4,013,100 T-states are one second.
    EXPECT_EQ(pace_delay(4013100, 2, 0), 1000 * ms);
}

TEST_F(Pacing, AMachineOnTimeOrLateDoesNotWait) {
    pace_delay(0, 2, 0);
    const uint64_t frame = cycles_for(20 * ms, 2);
    EXPECT_EQ(pace_delay(frame, 2, 20 * ms), 0);
    EXPECT_EQ(pace_delay(2 * frame, 2, 50 * ms), 0); // 10 ms late
    // Still within reach: the lateness is made up by not waiting next time.
    EXPECT_NEAR(double(pace_delay(3 * frame, 2, 55 * ms)), double(5 * ms), 1e3);
}

TEST_F(Pacing, FarBehindStartsAfreshInsteadOfRacingToCatchUp) {
    pace_delay(0, 2, 0);
    const uint64_t frame = cycles_for(20 * ms, 2);
    // A pause of a second (a dialog, a suspended process).
    EXPECT_EQ(pace_delay(frame, 2, 1000 * ms), 0);
    // From there on the frames keep their pace again.
    EXPECT_NEAR(double(pace_delay(2 * frame, 2, 1001 * ms)), double(19 * ms), 1e3);
}

TEST_F(Pacing, AHostTooSlowForTheSpeedRunsFlatOut) {
    pace_delay(0, 9, 0);
    // 32,000 %: every frame takes the host longer than it stands for.
    const uint64_t frame = cycles_for(20 * ms, 9);
    int64_t now = 0;
    for (int i = 1; i <= 50; ++i) {
        now += 30 * ms;
        EXPECT_EQ(pace_delay(uint64_t(i) * frame, 9, now), 0) << "frame " << i;
    }
}

TEST_F(Pacing, ASpeedChangeStartsANewReckoning) {
    pace_delay(0, 2, 0);
    const uint64_t frame100 = cycles_for(20 * ms, 2);
    EXPECT_GT(pace_delay(frame100, 2, 1 * ms), 0);
    // At 200 % from here: the same T-states take half the time.
    EXPECT_EQ(pace_delay(frame100, 3, 21 * ms), 0);
    EXPECT_NEAR(double(pace_delay(2 * frame100, 3, 22 * ms)), double(9 * ms), 1e3);
}

} // namespace

// The FPS box's reading: frames counted over a second of host time, and the
// speed reached when it falls short of the chosen one.
TEST(FrameMeter, ReadsOnceASecondWithTheSpeedWhenItFallsShort) {
    struct meter_case {
        int speed;            // index of the chosen speed
        int frames;           // frames in the second
        double lynx_seconds;  // of the Lynx's time run in that second
        bool running;
        const char *reading;
    };
    // A frame holds the chosen speed's share of T-states: frames come
    // about 40 times a second at every speed that is reached.
    const meter_case cases[] = {
        {2, 40, 1.0, true, "40 fps"},         // 100 %, kept
        {2, 38, 0.96, true, "38 fps"},        // within 5 %
        {2, 32, 0.8, true, "32 fps 80%"},     // short of it
        {3, 40, 2.0, true, "40 fps"},         // 200 %
        {9, 4, 33.0, true, "4 fps 3300%"},    // 32000 % asked, 3300 % reached
        {0, 40, 0.25, true, "40 fps"},        // 25 %
        {2, 1000, 25.0, true, "1000 fps"},    // fast tape: far beyond the speed
        {2, 40, 1.0, false, "stopped"},
    };
    for (const meter_case &c : cases) {
        SCOPED_TRACE(c.reading);
        frame_meter m;
        std::string text = "unchanged";
        const int64_t start = 7'000 * ms;
        const uint64_t c0 = 123456;
        EXPECT_FALSE(frame_meter_tick(&m, start, c0, c.speed, c.running, &text)); // the count begins
        const uint64_t total = uint64_t(c.lynx_seconds * PACE_RATE_100);
        for (int f = 1; f <= c.frames; ++f) {
            const int64_t t = start + int64_t(f) * 1'000 * ms / c.frames;
            const bool read = frame_meter_tick(&m, t, c0 + total * uint64_t(f) / uint64_t(c.frames),
                                               c.speed, c.running, &text);
            EXPECT_EQ(read, f == c.frames);
        }
        EXPECT_EQ(text, c.reading);
    }
}

TEST(FrameMeter, AClockThatGoesBackStartsTheCountAgain) {
    frame_meter m;
    std::string text;
    frame_meter_tick(&m, 0, 1000, 2, true, &text);
    // The machine started again (its clock back at 0): no reading from the
    // old count.
    EXPECT_FALSE(frame_meter_tick(&m, 2'000 * ms, 10, 2, true, &text));
    EXPECT_FALSE(frame_meter_tick(&m, 2'500 * ms, 10 + uint64_t(PACE_RATE_100 / 2), 2, true, &text));
    EXPECT_TRUE(frame_meter_tick(&m, 3'000 * ms, 10 + uint64_t(PACE_RATE_100), 2, true, &text));
    EXPECT_EQ(text, "2 fps");
}

// ---------------------------------------------------------------------------
// Pacing by the audio clock.

namespace {

// The reckoning moves later when more sound waits than a frame and the
// target, earlier when less, by a quarter of the difference, at most a
// millisecond a frame.
TEST(AudioPacing, ShiftFollowsTheSoundWaiting) {
    const uint64_t frame = 102008;
    const uint64_t at_target = frame + uint64_t(double(AUDIO_PACE_TARGET_NS) * SOUND_CLOCK_HZ / 1e9);
    EXPECT_NEAR(double(audio_pace_shift(at_target, frame)), 0.0, 1e3);
    const uint64_t ms_cycles = SOUND_CLOCK_HZ / 1000;
    EXPECT_NEAR(double(audio_pace_shift(at_target + 2 * ms_cycles, frame)), 2e6 / 4, 1e3);
    EXPECT_NEAR(double(audio_pace_shift(at_target - 2 * ms_cycles, frame)), -2e6 / 4, 1e3);
    EXPECT_EQ(audio_pace_shift(at_target + 100 * ms_cycles, frame), 1'000'000);
    EXPECT_EQ(audio_pace_shift(0, frame), -1'000'000);
}

// A simulated desktop at 100 %: frames of 102,008 T-states made at once at
// each paced frame end, an audio device taking 240 samples at a time at
// 48,000 Hz by a clock 2 % fast or slow against the host's (a real device
// keeps within 0.1 %; SDL's disk driver, which the desktop tests use,
// waits whole milliseconds and runs about 2 % slow). Over ten
// minutes the sound never runs dry once it has started, and what waits for
// the device (the latency from a change of level to the device) stays
// under 40 ms with a real device's clock (under 45 ms with 2 % off).
TEST(AudioPacing, SoundNeitherRunsDryNorPilesUpWhateverTheDevicesClock) {
    for (double drift : {-0.02, -0.001, 0.0, 0.001, 0.02}) {
        SCOPED_TRACE(::testing::Message() << "device clock " << drift * 100 << " %");
        pace_reset();
        const uint64_t frame = 102008;
        const double device_period_ns = 240 / 48000.0 * 1e9 / (1 + drift);
        const double cycles_per_callback = 240.0 * SOUND_CLOCK_HZ / 48000;
        uint64_t clock = 0;
        double recorded = 0, played = 0, next_callback = 0;
        int64_t now = 0;
        double most_waiting_ms = 0;
        int dry = 0;
        for (int f = 0; f < 10 * 60 * 40; ++f) {
            clock += frame;
            recorded += frame;
            // The frame's last change waits for all that is before it.
            if (f > 40) most_waiting_ms = std::max(most_waiting_ms, (recorded - played) * 1e3 / SOUND_CLOCK_HZ);
            // As pace_frame does.
            pace_shift(audio_pace_shift(uint64_t(recorded - played), frame));
            const int64_t wait = pace_delay(clock, 2, now);
            const int64_t until = now + wait + 200'000; // the frame's own work
            while (next_callback < double(until)) {
                if (recorded - played < cycles_per_callback) {
                    if (f > 40) ++dry;
                    played = recorded;
                } else {
                    played += cycles_per_callback;
                }
                next_callback += device_period_ns;
            }
            now = until;
        }
        EXPECT_EQ(dry, 0);
        EXPECT_LT(most_waiting_ms, std::fabs(drift) > 0.005 ? 45.0 : 40.0);
        std::printf("[ figures  ] device clock %+.1f %%: at most %.1f ms of sound waiting for the device\n",
                    drift * 100, most_waiting_ms);
    }
}

} // namespace
