// Real-time pacing, against a clock the test holds: how long the loop
// waits at each frame end for the machine's clock to keep the speed.
#include <gtest/gtest.h>

#include "gui/pacing.h"
#include "machine/machine.h"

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
