// The rewind history on the real 48K ROM: winding back puts the machine
// exactly where it stood at each snapshot, newest first; the history
// reaches back 30 seconds of machine time and no further; a machine whose
// every byte changes keeps it within its memory limit; a machine started
// afresh starts the history afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "state/rewind.h"
#include "state/state_file.h"

namespace {

using state_bytes = std::vector<uint8_t>;

class Rewind : public Lynx48Test {
protected:
    void SetUp() override {
        Lynx48Test::SetUp();
        rewind_clear();
        // A snapshot every REWIND_FRAMES_PER_SNAPSHOT frames, to count them.
        rewind_space_by_host_time(false);
    }
    void TearDown() override {
        rewind_space_by_host_time(true);
        rewind_clear();
    }

    // `n` frames as the desktop runs them, `each` called before each one;
    // the machine's state recorded whenever a snapshot was just taken.
    void run_keeping(int n, const std::function<void(int)> &each = {}) {
        for (int i = 0; i < n; ++i) {
            if (each) each(i);
            run_frame();
            rewind_frame_ended();
            if (rewind_frames_since_snapshot() == 0) taken.push_back(encode_state(false));
        }
    }
    std::vector<state_bytes> taken;
};

// Back snapshot by snapshot through a stretch with typing in it: each step
// is the state of the one before, to the byte; then no further.
TEST_F(Rewind, StepsBackToEachSnapshotInTurnAndStopsAtTheOldest) {
    run_keeping(20);
    type("10 PRINT \"REWIND\"\r");
    run_keeping(40);
    ASSERT_EQ(rewind_snapshots(), int(taken.size()));
    ASSERT_GE(taken.size(), 12u);
    // The last frame took a snapshot or not: either way the first step
    // goes to the newest one taken before where the machine stands.
    if (rewind_frames_since_snapshot() == 0) taken.pop_back();
    for (size_t k = taken.size(); k-- > 0;) {
        SCOPED_TRACE("snapshot " + std::to_string(k));
        ASSERT_TRUE(rewind_step_back());
        EXPECT_TRUE(encode_state(false) == taken[k]);
        EXPECT_EQ(rewind_snapshots(), int(k) + 1);
        EXPECT_EQ(rewind_frames_held(), long(k) * REWIND_FRAMES_PER_SNAPSHOT);
    }
    const state_bytes oldest = encode_state(false);
    EXPECT_FALSE(rewind_step_back());
    EXPECT_TRUE(encode_state(false) == oldest) << "nothing changed";
    EXPECT_EQ(rewind_snapshots(), 1);
}

// Going on after winding back: the history grows from there, and winding
// back again reaches the states of the new run, then the old ones before
// the point wound back to.
TEST_F(Rewind, GoesOnFromWhereItWasWoundBackTo) {
    run_keeping(31); // snapshots at frames 1, 6, ... 31
    ASSERT_EQ(taken.size(), 7u);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rewind_step_back());
    EXPECT_TRUE(encode_state(false) == taken[3]);
    const std::vector<state_bytes> before(taken.begin(), taken.begin() + 4);
    taken.clear();
    // A different future: a key typed.
    type("PRINT 7\r");
    run_keeping(12); // snapshots after 5 and 10 of these frames
    ASSERT_EQ(taken.size(), 2u);
    ASSERT_EQ(rewind_snapshots(), 6);
    ASSERT_TRUE(rewind_step_back()); // 2 frames back: the newest
    EXPECT_TRUE(encode_state(false) == taken[1]);
    ASSERT_TRUE(rewind_step_back());
    EXPECT_TRUE(encode_state(false) == taken[0]);
    for (int k = 3; k >= 0; --k) {
        ASSERT_TRUE(rewind_step_back()) << k;
        EXPECT_TRUE(encode_state(false) == before[size_t(k)]) << k;
    }
    EXPECT_FALSE(rewind_step_back());
}

// 32 seconds of machine time: the history holds the last 30 and the
// oldest state kept is the one of 30 seconds before the newest.
TEST_F(Rewind, ReachesBackThirtySecondsOfMachineTime) {
    std::vector<size_t> hashes;
    const int frames = 32 * 50;
    for (int i = 0; i < frames; ++i) {
        run_frame();
        rewind_frame_ended();
        if (rewind_frames_since_snapshot() == 0) {
            const state_bytes s = encode_state(false);
            hashes.push_back(std::hash<std::string>{}(std::string(s.begin(), s.end())));
        }
        if (i == 100) type("PRINT 1\r"); // something happens in there
    }
    const int most = int(REWIND_FRAMES_KEPT / REWIND_FRAMES_PER_SNAPSHOT) + 1;
    EXPECT_EQ(rewind_snapshots(), most);
    const size_t memory_held = rewind_memory();
    EXPECT_GE(rewind_frames_held(), REWIND_FRAMES_KEPT);
    EXPECT_LT(rewind_frames_held(), REWIND_FRAMES_KEPT + REWIND_FRAMES_PER_SNAPSHOT);
    int steps = 0;
    while (rewind_step_back()) ++steps;
    EXPECT_GE(steps, most - 1);
    const state_bytes s = encode_state(false);
    EXPECT_EQ(std::hash<std::string>{}(std::string(s.begin(), s.end())),
              hashes[hashes.size() - size_t(most)])
        << "the oldest kept is 30 s before the newest";
    // A machine that changes little costs little: the newest whole, the
    // others a little each.
    std::printf("30 s of a BASIC prompt: %d snapshots in %.2f MB\n", most,
                double(memory_held) / 1e6);
    EXPECT_LT(memory_held, size_t(4) << 20);
}

// The worst case: every byte of the memory changed between every two
// snapshots. The history stays within its limit, drops its oldest
// snapshots to do so, and what it keeps still comes back exactly.
TEST_F(Rewind, StaysWithinItsMemoryLimitWhenEveryByteChanges) {
    std::mt19937 random(37);
    size_t most = 0;
    const int frames = 32 * 50;
    for (int i = 0; i < frames; ++i) {
        if (i % REWIND_FRAMES_PER_SNAPSHOT == 0)
            for (uint8_t *bank : {::memory.bank0, ::memory.bank1, ::memory.bank2,
                                  ::memory.bank3, ::memory.bank4})
                for (int a = 0; a < 65536; a += 4) {
                    const uint32_t r = random();
                    std::memcpy(bank + a, &r, 4);
                }
        run_frame();
        rewind_frame_ended();
        if (rewind_frames_since_snapshot() == 0) {
            taken.push_back(encode_state(false));
            if (taken.size() > 400) taken.erase(taken.begin());
        }
        most = std::max(most, rewind_memory());
    }
    EXPECT_LE(most, REWIND_MEMORY_LIMIT);
    const int kept = rewind_snapshots();
    EXPECT_LT(kept, int(REWIND_FRAMES_KEPT / REWIND_FRAMES_PER_SNAPSHOT) + 1)
        << "the memory limit, not the time, decides here";
    EXPECT_GT(kept, 20);
    std::printf("worst case: %d snapshots in %.1f MiB\n", kept, double(most) / (1 << 20));
    if (encode_state(false) == taken.back()) taken.pop_back();
    for (int k = 1; k < kept; ++k) {
        ASSERT_TRUE(rewind_step_back()) << k;
        ASSERT_TRUE(encode_state(false) == taken[taken.size() - size_t(k)]) << k;
    }
}

// Unpaced, the machine runs so fast that a snapshot every few frames would
// cost more than its share of the host's time: the snapshots space out,
// the history never holds more than 30 seconds of machine time, and each
// step back is the state of a snapshot taken.
TEST_F(Rewind, SpacesOutItsSnapshotsWhenTheMachineRunsFast) {
    rewind_space_by_host_time(true);
    long widest = 0;
    int count = 0;
    for (int i = 0; i < 100000 && count < 4; ++i) {
        run_frame();
        const long since = rewind_frames_since_snapshot();
        rewind_frame_ended();
        if (rewind_frames_since_snapshot() == 0) {
            if (++count > 1) widest = std::max(widest, since + 1);
            taken.push_back(encode_state(false));
        }
        EXPECT_LE(rewind_frames_held() - rewind_frames_since_snapshot(), REWIND_FRAMES_KEPT);
    }
    ASSERT_EQ(count, 4);
    std::printf("unpaced: snapshots up to %ld frames apart, %d kept\n", widest,
                rewind_snapshots());
    EXPECT_GT(widest, REWIND_FRAMES_PER_SNAPSHOT);
    // A few frames on: the first step back goes to the newest.
    for (int i = 0; i < 3; ++i) {
        run_frame();
        rewind_frame_ended();
    }
    ASSERT_EQ(rewind_frames_since_snapshot(), 3);
    const int snapshots = rewind_snapshots();
    ASSERT_GE(snapshots, 1);
    ASSERT_TRUE(rewind_step_back());
    ASSERT_TRUE(encode_state(false) == taken.back());
    // Then each older one kept, and no further.
    for (int k = 2; k <= snapshots; ++k) {
        ASSERT_TRUE(rewind_step_back()) << k;
        ASSERT_TRUE(encode_state(false) == taken[taken.size() - size_t(k)]) << k;
    }
    EXPECT_FALSE(rewind_step_back());
}

// A machine started afresh (a reset, another machine type) starts the
// history afresh: nothing to wind back to from before it.
TEST_F(Rewind, AFreshStartClearsTheHistory) {
    run_keeping(30);
    ASSERT_GT(rewind_snapshots(), 5);
    ASSERT_EQ(initialise_Lynx(), 1);
    run_frame();
    rewind_frame_ended();
    EXPECT_EQ(rewind_snapshots(), 1);
    EXPECT_FALSE(rewind_step_back());
    run_keeping(5);
    EXPECT_EQ(rewind_snapshots(), 2);
    rewind_clear();
    EXPECT_EQ(rewind_snapshots(), 0);
    EXPECT_EQ(rewind_frames_held(), 0);
    EXPECT_FALSE(rewind_step_back());
}

} // namespace
