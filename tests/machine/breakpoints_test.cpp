// The breakpoint table on the real 48K ROM: breakpoints stop the machine
// loop before the instruction at their address, count their hits, and can
// be disabled, removed and given a stop count; with none enabled the loop
// runs its slices whole again.
#include <gtest/gtest.h>

#include <string>

#include "core/z80/z80.h"
#include "machine/breakpoints.h"
#include "machine/machine.h"
#include "machine_fixture.h"

namespace {

// The keyboard loop the booted ROM waits in at its prompt.
constexpr uint16_t KEY_LOOP = 0x09D6;

class Breakpoints : public Lynx48Test {
protected:
    void SetUp() override {
        clear_breakpoints();
        Lynx48Test::SetUp();
    }
    void TearDown() override { clear_breakpoints(); }
};

TEST_F(Breakpoints, StopsBeforeTheInstructionAndGoesOnFromThere) {
    const int id = add_pc_breakpoint(KEY_LOOP);
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(breakpoints_armed);
    ASSERT_EQ(run_frames(5), id);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), KEY_LOOP);
    EXPECT_EQ(breakpoint_hits(id), 1);
    EXPECT_EQ(breakpoint_stopped(), id);
    EXPECT_EQ(breakpoint_stop_text(), "Breakpoint 1: PC reached &09D6 (hit 1)");
    // Going on runs the instruction there first: the next stop is the loop's
    // next turn, not the same boundary again.
    const uint64_t clock = z80_get_total_cycles();
    ASSERT_EQ(run_frames(5), id);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), KEY_LOOP);
    EXPECT_GT(z80_get_total_cycles(), clock);
    EXPECT_EQ(breakpoint_hits(id), 2);
    EXPECT_EQ(breakpoint_stop_text(), "Breakpoint 1: PC reached &09D6 (hit 2)");
}

// What the table holds, and what a run of a few frames from the prompt does
// with it.
struct table_case {
    const char *what;
    void (*setup)();   // adds and changes the breakpoints
    int stops;         // the breakpoint that stops the run, 0 none
    long hits[2];      // of breakpoints 1 and 2 after the run (-1: gone)
    bool armed;
};

const table_case table_cases[] = {
    {"disabled", [] { enable_breakpoint(add_pc_breakpoint(KEY_LOOP), false); }, 0, {0, -1},
     false},
    {"removed", [] { remove_breakpoint(add_pc_breakpoint(KEY_LOOP)); }, 0, {-1, -1}, false},
    {"disabled then enabled",
     [] {
         const int id = add_pc_breakpoint(KEY_LOOP);
         enable_breakpoint(id, false);
         enable_breakpoint(id, true);
     },
     1, {1, -1}, true},
    {"stop count 3", [] { set_breakpoint_stop_count(add_pc_breakpoint(KEY_LOOP), 3); }, 1,
     {3, -1}, true},
    // Both at the address count the hit; the first stops.
    {"two at one address",
     [] {
         add_pc_breakpoint(KEY_LOOP);
         add_pc_breakpoint(KEY_LOOP);
     },
     1, {1, 1}, true},
    {"one never reached, one disabled",
     [] {
         add_pc_breakpoint(0x1234);
         enable_breakpoint(add_pc_breakpoint(KEY_LOOP), false);
     },
     0, {0, 0}, true},
};

TEST_F(Breakpoints, TableCases) {
    for (const table_case &c : table_cases) {
        clear_breakpoints();
        c.setup();
        EXPECT_EQ(breakpoints_armed, c.armed) << c.what;
        EXPECT_EQ(run_frames(5), c.stops) << c.what;
        if (c.stops) {
            EXPECT_EQ(z80_get_reg(Z80_REG_PC), KEY_LOOP) << c.what;
        }
        EXPECT_EQ(breakpoint_stopped(), c.stops) << c.what;
        EXPECT_EQ(breakpoint_hits(1), c.hits[0]) << c.what;
        EXPECT_EQ(breakpoint_hits(2), c.hits[1]) << c.what;
    }
}

// Steps run the very instructions. From the loop's address: CPL (one
// byte), AND n (two), OR A, then JR Z; each fetches one opcode (R + 1).
TEST_F(Breakpoints, StepRunsThatManyInstructions) {
    struct step_case {
        long count;
        uint16_t pc;
    };
    const step_case cases[] = {{1, 0x09D7}, {2, 0x09D9}, {3, 0x09DA}};
    for (const step_case &c : cases) {
        ASSERT_EQ(run_until_pc(KEY_LOOP, 5), 1);
        const unsigned r0 = z80_get_reg(Z80_REG_IR) & 0x7F;
        EXPECT_EQ(step_instructions(c.count), 0);
        EXPECT_EQ(z80_get_reg(Z80_REG_PC), c.pc) << c.count;
        EXPECT_EQ(((z80_get_reg(Z80_REG_IR) & 0x7F) - r0) & 0x7F, unsigned(c.count)) << c.count;
    }
    // A breakpoint on the way stops the steps there; no steps, no change.
    ASSERT_EQ(run_until_pc(KEY_LOOP, 5), 1);
    const int id = add_pc_breakpoint(KEY_LOOP);
    EXPECT_EQ(step_instructions(1000000), id);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), KEY_LOOP);
    EXPECT_EQ(step_instructions(0), 0);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), KEY_LOOP);
}

TEST_F(Breakpoints, UnknownNumbersChangeNothing) {
    const int id = add_pc_breakpoint(KEY_LOOP);
    EXPECT_FALSE(enable_breakpoint(id + 1, false));
    EXPECT_FALSE(remove_breakpoint(id + 1));
    EXPECT_FALSE(set_breakpoint_stop_count(id + 1, 2));
    EXPECT_FALSE(set_breakpoint_stop_count(id, 0));
    EXPECT_EQ(breakpoint_hits(id + 1), -1);
    // Numbers are not reused after a removal.
    ASSERT_TRUE(remove_breakpoint(id));
    EXPECT_EQ(add_pc_breakpoint(KEY_LOOP), id + 1);
}

} // namespace
