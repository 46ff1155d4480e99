// The CP/M harness under the ZEX tests and the benchmark: page zero and
// BDOS layout, the console calls, and runs ending by warm boot or by the
// T-state limit.
#include <gtest/gtest.h>

#include <vector>

#include "cpm_harness.h"

namespace {

TEST(CpmMemory, LaysOutPageZeroBdosAndProgram) {
    cpm::Memory mem;
    mem.fill(0xAA);
    const std::vector<uint8_t> program = {0x3E, 0x42, 0x76};
    ASSERT_TRUE(cpm::build_memory(mem, program));

    EXPECT_EQ(mem[0x0000], 0xD3);  // OUT (0x01),A
    EXPECT_EQ(mem[0x0001], 0x01);
    EXPECT_EQ(mem[0x0005], 0xC3);  // JP 0xFE00
    EXPECT_EQ(mem[0x0006] | mem[0x0007] << 8, 0xFE00);
    EXPECT_EQ(mem[0xFE00], 0xD3);  // OUT (0x00),A
    EXPECT_EQ(mem[0xFE01], 0x00);
    EXPECT_EQ(mem[0xFE02], 0xC9);  // RET
    EXPECT_EQ(mem[0x0100], 0x3E);
    EXPECT_EQ(mem[0x0101], 0x42);
    EXPECT_EQ(mem[0x0102], 0x76);
    // Everything else is cleared, not left from before.
    EXPECT_EQ(mem[0x0103], 0x00);
    EXPECT_EQ(mem[0x8000], 0x00);
    EXPECT_EQ(mem[0xFFFF], 0x00);
}

TEST(CpmMemory, ProgramMustEndBelowTheBdos) {
    cpm::Memory mem;
    const std::vector<uint8_t> fits(cpm::kMaxProgramSize, 0x00);
    EXPECT_TRUE(cpm::build_memory(mem, fits));
    EXPECT_EQ(mem[0xFE00], 0xD3);
    const std::vector<uint8_t> too_big(cpm::kMaxProgramSize + 1, 0x00);
    EXPECT_FALSE(cpm::build_memory(mem, too_big));
}

TEST(CpmBdos, ConsoleCalls) {
    cpm::Memory mem{};
    const char hello[] = "Hello$tail";
    std::copy(hello, hello + 10, mem.begin() + 0x2000);
    // A string running over the top of memory goes on at 0x0000.
    mem[0xFFFE] = 'a';
    mem[0xFFFF] = 'b';
    mem[0x0000] = 'c';
    mem[0x0001] = '$';

    struct Case {
        uint8_t function;
        uint16_t de;
        const char *text;
    };
    const Case cases[] = {
        {2, 0x0041, "A"},       // C = 2: the character in E
        {2, 0x2000 | '\n', "\n"},  // ...only E counts
        {9, 0x2000, "Hello"},   // C = 9: up to the '$'
        {9, 0x2005, ""},        // an empty string
        {9, 0xFFFE, "abc"},     // wrapping round
        {0, 0x2000, ""},        // other functions print nothing
        {1, 0x2000, ""},
        {10, 0x2000, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cpm::bdos_call(mem, c.function, c.de), c.text)
            << "function " << int(c.function) << " DE=" << std::hex << c.de;
}

TEST(CpmBdos, StringWithoutDollarStopsAfterAllOfMemory) {
    cpm::Memory mem;
    mem.fill('x');
    EXPECT_EQ(cpm::bdos_call(mem, 9, 0x1234).size(), mem.size());
}

TEST(CpmRun, PrintsThroughBdosAndEndsAtWarmBoot) {
    const std::vector<uint8_t> program = {
        0x11, 0x14, 0x01,  // 0100 LD DE,0x0114        10
        0x0E, 0x09,        // 0103 LD C,9               7
        0xCD, 0x05, 0x00,  // 0105 CALL 5              17 (+ JP 10, OUT 11, RET 10)
        0x1E, '!',         // 0108 LD E,'!'             7
        0x0E, 0x02,        // 010A LD C,2               7
        0xCD, 0x05, 0x00,  // 010C CALL 5              17 (+ 31)
        0xC3, 0x00, 0x00,  // 010F JP 0                10 (+ OUT 11)
        0x00, 0x00,        // 0112 (padding)
        'o', 'k', '\r', '\n', '$',  // 0114
    };
    std::string streamed;
    const cpm::RunResult r = cpm::run(program, 1'000'000, [&](std::string_view text) {
        streamed += text;
    });
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.output, "ok\r\n!");
    EXPECT_EQ(streamed, r.output);
    // Everything up to and including the OUT at 0x0000, nothing after it.
    EXPECT_EQ(r.tstates, 10u + 7 + 17 + 31 + 7 + 7 + 17 + 31 + 10 + 11);
}

TEST(CpmRun, StackStartsBelowTheBdos) {
    // PUSH BC leaves the stack at 0xFDFE; LD (0x0200),SP keeps it for the
    // BDOS call to print: C = 9, DE = 0x0200 gives the two bytes 0xFE 0xFD
    // ended by the '$' stored after them.
    const std::vector<uint8_t> program = {
        0xC5,                    // PUSH BC
        0xED, 0x73, 0x00, 0x02,  // LD (0x0200),SP
        0x3E, '$',               // LD A,'$'
        0x32, 0x02, 0x02,        // LD (0x0202),A
        0x11, 0x00, 0x02,        // LD DE,0x0200
        0x0E, 0x09,              // LD C,9
        0xCD, 0x05, 0x00,        // CALL 5
        0xC3, 0x00, 0x00,        // JP 0
    };
    const cpm::RunResult r = cpm::run(program, 1'000'000);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.output, "\xFE\xFD");
}

TEST(CpmRun, StopsAtTheTstateLimit) {
    const std::vector<uint8_t> program = {0x18, 0xFE};  // JR $ (12 T-states)
    for (uint64_t limit : {1ULL, 1'000ULL, 250'000'001ULL}) {
        const cpm::RunResult r = cpm::run(program, limit);
        EXPECT_FALSE(r.finished) << limit;
        EXPECT_EQ(r.output, "") << limit;
        EXPECT_GE(r.tstates, limit);
        EXPECT_LT(r.tstates, limit + 12);
    }
}

TEST(CpmRun, OversizedProgramDoesNotRun) {
    const std::vector<uint8_t> program(cpm::kMaxProgramSize + 1, 0x00);
    const cpm::RunResult r = cpm::run(program, 1'000);
    EXPECT_FALSE(r.finished);
    EXPECT_EQ(r.tstates, 0u);
}

}  // namespace
