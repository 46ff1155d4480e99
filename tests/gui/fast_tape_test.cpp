// Fast tape on the desktop: while the cassette motor runs in the WAV type
// the desktop's frame runs frames back to back, so that a load at 100 %
// takes a fraction of the tape's length; when the motor stops the machine
// keeps 100 % again. With Fast tape off a frame is one frame, paced.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "desktop_fixture.h"
#include "gui/panel_widgets.h"
#include "keyboard/key_queue.h"
#include "loaders/tape_files.h"
#include "machine/typing.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"

namespace fs = std::filesystem;

namespace {

class FastTape : public Desktop {
protected:
    void TearDown() override {
        set_fast_tape(1);
        set_t_mode(TAPE_TAP);
        Desktop::TearDown();
    }

    // A program saved by the ROM as a TAP file, then put into the WAV deck
    // as the signal the ROM's SAVE makes of it, rewound: LOAD "FAST" reads
    // it in some thirteen seconds of the machine's time.
    void tape_with_a_program() {
        run_frames_unpaced(300);
        char bad = 0;
        ASSERT_EQ(type_text("10 PRINT \"FAST OK\"\rSAVE \"FAST\"\r", &bad), 1);
        run_frames_unpaced(50);
        ASSERT_TRUE(fs::exists("FAST.TAP")) << screen_dump();
        ASSERT_EQ(type_text("NEW\r", &bad), 1);
        set_t_mode(TAPE_WAV);
        char info[TAP_INFO_SIZE] = "";
        ASSERT_EQ(tape_load_file("FAST.TAP", info), 1);
        rewind_raw();
        tape_seconds = double(tape_deck.raw_samples) / tape_deck.raw_sample_rate;
        ASSERT_GT(tape_seconds, 10.0);
    }

    double tape_seconds = 0;
};

using seconds = std::chrono::duration<double>;

TEST_F(FastTape, LoadRunsFastAndTheSpeedIsBackAfterwards) {
    ASSERT_NO_FATAL_FAILURE(tape_with_a_program());
    ASSERT_EQ(fast_tape, 1) << "on at start";
    // Return pressed as a user presses it, so that the load runs in the
    // desktop's frames (typing runs the machine in slices of its own).
    char bad = 0;
    ASSERT_EQ(type_text("LOAD \"FAST\"", &bad), 1);
    key_event(HK_RETURN, 1);
    const uint64_t clock0 = machine_run.sound_clock;
    const auto t0 = clock_type::now();
    // Until the motor has run and stayed off for a second of the machine's
    // time (the ROM stops it for a moment after the name, too).
    int calls = 0;
    bool used = false;
    uint64_t stopped_since = 0;
    while (seconds(clock_type::now() - t0).count() < 60) {
        desktop_frame();
        if (++calls == 5) key_event(HK_RETURN, 0);
        if (tape_deck.raw_motor) {
            used = true;
            stopped_since = 0;
        } else if (used && !stopped_since) {
            stopped_since = machine_run.sound_clock;
        }
        if (stopped_since && machine_run.sound_clock - stopped_since > uint64_t(PACE_RATE_100)) break;
    }
    const double host = seconds(clock_type::now() - t0).count();
    const double machine = double(stopped_since - clock0) / PACE_RATE_100;
    ASSERT_TRUE(used && stopped_since) << "the load did not end in a minute";
    // The whole tape went by in the machine's time; far less went by on the
    // host (half is a bound a busy machine holds; an idle one takes some
    // hundredths), in frames run many to a call.
    EXPECT_GT(machine, tape_seconds * 0.9);
    EXPECT_LT(host, tape_seconds / 2) << calls << " calls";
    EXPECT_GT(machine * 50 / calls, 2.0) << "frames a call";

    ASSERT_EQ(type_text("RUN\r", &bad), 1);
    run_frames_unpaced(20);
    EXPECT_NE(screen_dump().find("FAST OK"), std::string::npos) << screen_dump();
    EXPECT_EQ(speed.emu_speed, 2);
    EXPECT_NEAR(measured_pace(), 1.0, 0.03);
}

TEST_F(FastTape, OffEveryFrameIsPacedWhileTheMotorRuns) {
    ASSERT_NO_FATAL_FAILURE(tape_with_a_program());
    set_fast_tape(0);
    EXPECT_EQ(chkFastTape->value(), 0);
    char bad = 0;
    ASSERT_EQ(type_text("LOAD \"FAST\"\r", &bad), 1);
    ASSERT_EQ(tape_deck.raw_motor, 1u);
    desktop_frame();
    // One frame a call: a 48K frame at 100 % is some 103,000 T-states.
    for (int i = 0; i < 10; ++i) {
        const uint64_t before = machine_run.sound_clock;
        desktop_frame();
        EXPECT_LT(machine_run.sound_clock - before, 150000u) << i;
    }
    EXPECT_EQ(tape_deck.raw_motor, 1u);
    EXPECT_NEAR(measured_pace(), 1.0, 0.03);
}

// LOAD "" on the 48K takes only a record saved as "", so on a tape holding
// "FAST" it reads the name and goes on looking. A second past what the tape
// holds the tape has run out: the message line says so, with the name it
// found, the frames are paced again although the motor still runs (before,
// the desktop ran fast through 49 minutes of blank tape at full load), and
// Escape ends the wait, the motor box showing it.
TEST_F(FastTape, TapeThatRunsOutIsPacedAgainAndEscapeEndsTheWait) {
    ASSERT_NO_FATAL_FAILURE(tape_with_a_program());
    const uint32_t held = tape_deck.raw_samples;
    char bad = 0;
    ASSERT_EQ(type_text("LOAD \"\"", &bad), 1);
    key_event(HK_RETURN, 1);
    const auto t0 = clock_type::now();
    int calls = 0;
    // Until the head is two seconds past the end of what the tape holds.
    while (tape_deck.raw_position < held + 2 * tape_deck.raw_sample_rate &&
           seconds(clock_type::now() - t0).count() < 60) {
        desktop_frame();
        if (++calls == 5) key_event(HK_RETURN, 0);
    }
    ASSERT_GE(tape_deck.raw_position, held + 2 * tape_deck.raw_sample_rate)
        << "the tape did not play to its end";
    ASSERT_EQ(tape_deck.raw_motor, 1u) << "LOAD \"\" waits on";
    EXPECT_FALSE(tape_wants_fast());
    // One frame a call, as at 100 %.
    desktop_frame();
    for (int i = 0; i < 10; ++i) {
        const uint64_t before = machine_run.sound_clock;
        desktop_frame();
        EXPECT_LT(machine_run.sound_clock - before, 150000u) << i;
    }
    const std::string said = txtoMessage->value();
    EXPECT_NE(said.find("The tape has run out at"), std::string::npos) << said;
    EXPECT_NE(said.find("\"FAST\""), std::string::npos) << said;
    EXPECT_EQ(std::string(txtoMotor->value()), "ON");

    key_event(HK_ESCAPE, 1);
    EXPECT_TRUE(run_until([] { return tape_deck.raw_motor == 0; })) << screen_dump();
    key_event(HK_ESCAPE, 0);
    run_for_ms(100);
    EXPECT_EQ(std::string(txtoMotor->value()), "OFF");
    EXPECT_EQ(tape_deck.tape_operation, TAPE_IDLE);
}

// A reset while the motor runs stops it, and the motor box says so.
TEST_F(FastTape, ResetStopsTheMotorAndTheBoxShowsIt) {
    ASSERT_NO_FATAL_FAILURE(tape_with_a_program());
    // At 100 %, so that the load is still running 200 ms on (with Fast tape
    // a quick host reads the whole tape in that time).
    set_fast_tape(0);
    char bad = 0;
    ASSERT_EQ(type_text("LOAD \"FAST\"\r", &bad), 1);
    ASSERT_EQ(tape_deck.raw_motor, 1u);
    run_for_ms(200);
    EXPECT_EQ(std::string(txtoMotor->value()), "ON");
    butReset->do_callback();
    run_for_ms(200);
    EXPECT_EQ(tape_deck.raw_motor, 0u);
    EXPECT_EQ(std::string(txtoMotor->value()), "OFF");
}

} // namespace
