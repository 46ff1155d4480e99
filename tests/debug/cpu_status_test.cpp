// The status window's CPU texts: the listing around the PC (where it
// starts, the marked line, when there is none), the register line and the
// stack line read from main RAM, and all of them as one text.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "debug/cpu_status.h"
#include "machine_fixture.h"
#include "memory/banks.h"

namespace {

std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The listing, on a machine without a ROM (every bank 0xFF).
class Listing : public ::testing::Test {
protected:
    void SetUp() override { fresh_machine(0); }
    // Fill bank `b` with NOPs.
    static void nops(uint8_t *b) { std::memset(b, 0x00, 65536); }
    std::string listing(unsigned jog, int bank, int *result) {
        char text[LISTING_TEXT_SIZE];
        std::memset(text, 'x', sizeof text);
        text[sizeof text - 1] = 0;
        *result = disassemble(text, jog, bank);
        return text;
    }
};

TEST_F(Listing, StartsFourLinesAboveTheMarkedPcLine) {
    nops(memory.bank0);
    z80_set_reg(Z80_REG_PC, 0x1000);
    int result = 0;
    const auto rows = split_lines(listing(0, 0, &result));
    EXPECT_EQ(result, 1);
    // 64 lines from 0x0FE0; the PC line is the 33rd, so the text holds the
    // 4 lines before it and the 32 from it on.
    ASSERT_EQ(rows.size(), 36u);
    EXPECT_EQ(rows[0], " FFC\tnop");
    EXPECT_EQ(rows[3], " FFF\tnop");
    EXPECT_EQ(rows[4], "->1000\tnop");
    EXPECT_EQ(rows[35], "101F\tnop");
    int marked = 0;
    for (const auto &r : rows) marked += r.rfind("->", 0) == 0;
    EXPECT_EQ(marked, 1);
}

TEST_F(Listing, BelowAddress32StartsAtTheTopAndWraps) {
    nops(memory.bank0);
    // ld hl,$1234 whose operand bytes wrap to offsets 0 and 1.
    memory.bank0[0xFFFF] = 0x21;
    memory.bank0[0x0000] = 0x34;
    memory.bank0[0x0001] = 0x12;
    z80_set_reg(Z80_REG_PC, 0x0002);
    int result = 0;
    const auto rows = split_lines(listing(0, 0, &result));
    ASSERT_EQ(result, 1);
    // From 0xFFE2 there are 29 nops up to 0xFFFE, then the wrapping
    // instruction at 0xFFFF, then the PC line.
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[0], "FFFC\tnop");
    EXPECT_EQ(rows[2], "FFFE\tnop");
    EXPECT_EQ(rows[3], "FFFF\tld     hl,$1234");
    EXPECT_EQ(rows[4], "->   2\tnop");
    EXPECT_EQ(rows[5], "   3\tnop");
}

TEST_F(Listing, NoListingWhenDecodingMissesThePc) {
    // ld bc,$0101 everywhere: from PC - 32 the instruction boundaries fall
    // on PC - 32 + 3k, never on the PC.
    std::memset(memory.bank0, 0x01, 65536);
    z80_set_reg(Z80_REG_PC, 0x4000);
    int result = 1;
    EXPECT_EQ(listing(0, 0, &result), "");
    EXPECT_EQ(result, 0);
    // Two bytes later the boundaries meet it.
    EXPECT_NE(listing(2, 0, &result), "");
    EXPECT_EQ(result, 1);
}

TEST_F(Listing, NeedsFiveLinesAboveThePc) {
    // ld ix,$2121 (four bytes) everywhere: jogval decides how many lines
    // stand above the PC.
    for (unsigned a = 0; a < 65536; a += 2) {
        memory.bank0[a] = 0xDD;
        memory.bank0[a + 1] = 0x21;
    }
    z80_set_reg(Z80_REG_PC, 0x8000);
    const struct {
        unsigned jog;
        int lines_above;
    } cases[] = {{0, 8}, {12, 5}, {16, 4}, {28, 1}, {32, 0}};
    for (const auto &c : cases) {
        int result = -1;
        const auto rows = split_lines(listing(c.jog, 0, &result));
        if (c.lines_above < 5) {
            EXPECT_EQ(result, 0) << c.jog;
            EXPECT_TRUE(rows.empty()) << c.jog;
        } else {
            EXPECT_EQ(result, 1) << c.jog;
            ASSERT_EQ(rows.size(), size_t(64 - (c.lines_above - 4))) << c.jog;
            EXPECT_EQ(rows[0], "7FF0\tld     ix,$21dd") << c.jog;
            EXPECT_EQ(rows[4], "->8000\tld     ix,$21dd") << c.jog;
        }
    }
}

TEST_F(Listing, ReadsTheBankAskedForNotTheCpuMap) {
    nops(memory.bank0);
    nops(memory.bank1);
    nops(memory.bank4);
    memory.bank1[0x2000] = 0x76; // halt
    memory.bank4[0x2000] = 0xC9; // ret
    z80_set_reg(Z80_REG_PC, 0x2000);
    const struct {
        int bank;
        const char *pc_line;
    } cases[] = {{0, "->2000\tnop"}, {1, "->2000\thalt"}, {4, "->2000\tret"}};
    for (const auto &c : cases) {
        int result = 0;
        const auto rows = split_lines(listing(0, c.bank, &result));
        ASSERT_EQ(result, 1) << c.bank;
        EXPECT_EQ(rows[4], c.pc_line) << c.bank;
    }
    for (int bad : {-1, 5, 100}) {
        int result = 1;
        EXPECT_EQ(listing(0, bad, &result), "") << bad;
        EXPECT_EQ(result, 0) << bad;
    }
}

class StatusLines : public ::testing::Test {
protected:
    void SetUp() override { fresh_machine(0); }
};

TEST_F(StatusLines, RegisterLine) {
    z80_set_reg(Z80_REG_PC, 0x09D6);
    z80_set_reg(Z80_REG_AF, 0xFFAC);
    z80_set_reg(Z80_REG_HL, 0x62C5);
    z80_set_reg(Z80_REG_DE, 0x6000);
    z80_set_reg(Z80_REG_BC, 0x0480);
    z80_set_reg(Z80_REG_SP, 0x9FDA);
    z80_set_reg(Z80_REG_IX, 0x1234);
    z80_set_reg(Z80_REG_IY, 0xABCD);
    const struct {
        uint16_t ir;
        const char *ir_text;
    } cases[] = {{0x0012, "IR: 12"}, {0x0000, "IR: 00"}, {0x3F12, "IR: 3F12"}, {0x0100, "IR: 100"}};
    for (const auto &c : cases) {
        z80_set_reg(Z80_REG_IR, c.ir);
        char line[STATUS_LINE_SIZE];
        get_statusregs(line);
        EXPECT_EQ(std::string(line), std::string("PC:09D6 ") + c.ir_text +
                                         " AF:FFAC HL:62C5 DE:6000 BC:0480 SP:9FDA IX:1234 "
                                         "IY:ABCD");
    }
}

TEST_F(StatusLines, StackLineReadsMainRamAndWraps) {
    // Main RAM holds the stack; the ROM bank has other bytes at the same
    // addresses, which must not show.
    for (unsigned a = 0; a < 65536; ++a) {
        memory.bank1[a] = uint8_t(a * 7 + 3);
        memory.bank0[a] = 0xEE;
    }
    const struct {
        uint16_t sp;
    } cases[] = {{0xFFFE}, {0xFFFF}, {0x9FDA}, {0x0000}};
    for (const auto &c : cases) {
        z80_set_reg(Z80_REG_SP, c.sp);
        std::string expected = " ";
        for (unsigned i = 0; i < 10; ++i) {
            const unsigned a = c.sp + 2 * i;
            char entry[8];
            std::snprintf(entry, sizeof entry, "%02X%02X ", memory.bank1[(a + 1) & 0xFFFF],
                          memory.bank1[a & 0xFFFF]);
            expected += entry;
        }
        char line[STATUS_LINE_SIZE];
        get_statusstack(line);
        EXPECT_EQ(std::string(line), expected) << c.sp;
    }
    // The entry that wraps, spelt out: at SP 0xFFFE the second word is
    // the byte at 0x0001 then the byte at 0x0000.
    memory.bank1[0x0000] = 0x34;
    memory.bank1[0x0001] = 0x12;
    memory.bank1[0xFFFE] = 0x78;
    memory.bank1[0xFFFF] = 0x56;
    z80_set_reg(Z80_REG_SP, 0xFFFE);
    char line[STATUS_LINE_SIZE];
    get_statusstack(line);
    EXPECT_EQ(std::string(line).substr(0, 11), " 5678 1234 ");
}

TEST_F(StatusLines, StatusTextIsTheWindowsLinesInOrder) {
    std::memset(memory.bank0, 0x00, 65536);
    z80_set_reg(Z80_REG_PC, 0x0100);
    z80_set_reg(Z80_REG_SP, 0x8000);
    cpu_status_texts t;
    get_cpu_status_texts(&t, 0);
    const auto rows = split_lines(status_text(0));
    ASSERT_EQ(rows.size(), 6u + 36u);
    EXPECT_EQ(rows[0], t.regs);
    EXPECT_EQ(rows[1], t.stack);
    EXPECT_EQ(rows[2], t.crtc1);
    EXPECT_EQ(rows[3], t.crtc2);
    EXPECT_EQ(rows[4], t.sound1);
    EXPECT_EQ(rows[5], t.sound2);
    EXPECT_EQ(rows[0].substr(0, 8), "PC:0100 ");
    EXPECT_EQ(rows[2].substr(0, 7), "H TOT: ");
    EXPECT_EQ(rows[10], "-> 100\tnop");
    // Without a listing the six lines stand alone.
    std::memset(memory.bank0, 0x01, 65536);
    EXPECT_EQ(split_lines(status_text(0)).size(), 6u);
}

} // namespace
