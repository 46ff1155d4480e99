// The Z80 disassembler and the status window's CPU texts: one instruction
// per prefix group and edge case, the listing around the PC (where it
// starts, the marked line, when there is none), the register line and the
// stack line read from main RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/z80/disassembler.h"
#include "debug/cpu_status.h"
#include "core/z80/z80.h"
#include "machine_fixture.h"
#include "memory/banks.h"

namespace {

struct dasm_case {
    std::vector<unsigned char> bytes;
    unsigned pc;
    const char *text;
    int length;
};

// The operand field starts in column 7: mnemonics are padded with spaces.
const dasm_case dasm_cases[] = {
    // Unprefixed, with every operand placeholder.
    {{0x3E, 0x05}, 0x1000, "ld     a,$05", 2},
    {{0x21, 0x34, 0x12}, 0x1000, "ld     hl,$1234", 3},
    {{0x18, 0xFE}, 0x1000, "jr     $1000", 2},
    {{0x08}, 0x1000, "ex     af,af'", 1},
    {{0x76}, 0x1000, "halt", 1},
    {{0x36, 0x7F}, 0x1000, "ld     (hl),$7f", 2},
    {{0x32, 0xCD, 0xAB}, 0x1000, "ld     ($abcd),a", 3},
    {{0x87}, 0x1000, "add    a,a", 1},
    {{0x9E}, 0x1000, "sbc    a,(hl)", 1},
    {{0x90}, 0x1000, "sub    b", 1},
    {{0xD6, 0x10}, 0x1000, "sub    $10", 2},
    {{0xFE, 0xFF}, 0x1000, "cp     $ff", 2},
    {{0xC4, 0x00, 0x80}, 0x1000, "call   nz,$8000", 3},
    {{0xE8}, 0x1000, "ret    pe", 1},
    {{0xCF}, 0x1000, "rst    08h", 1},
    {{0xD3, 0x80}, 0x1000, "out    ($80),a", 2},
    {{0xDB, 0xFE}, 0x1000, "in     a,($fe)", 2},
    {{0xE9}, 0x1000, "jp     (hl)", 1},
    // Relative targets wrap at 16 bits both ways.
    {{0x18, 0x05}, 0xFFFE, "jr     $0005", 2},
    {{0x10, 0xFC}, 0x0001, "djnz   $ffff", 2},
    {{0x38, 0x80}, 0x0050, "jr     c,$ffd2", 2},
    {{0x20, 0x7F}, 0x1000, "jr     nz,$1081", 2},
    // CB.
    {{0xCB, 0x30}, 0x1000, "sll    b", 2},
    {{0xCB, 0x46}, 0x1000, "bit    0,(hl)", 2},
    {{0xCB, 0xFF}, 0x1000, "set    7,a", 2},
    {{0xCB, 0x9A}, 0x1000, "res    3,d", 2},
    // ED, named and undefined.
    {{0xED, 0x43, 0x34, 0x12}, 0x1000, "ld     ($1234),bc", 4},
    {{0xED, 0x7B, 0x00, 0xC0}, 0x1000, "ld     sp,($c000)", 4},
    {{0xED, 0x70}, 0x1000, "in     0,(c)", 2},
    {{0xED, 0x71}, 0x1000, "out    (c),0", 2},
    {{0xED, 0xB0}, 0x1000, "ldir", 2},
    {{0xED, 0x00}, 0x1000, "db     $ed,$00", 2},
    {{0xED, 0x4C}, 0x1000, "db     $ed,$4c", 2},
    {{0xED, 0x77}, 0x1000, "db     $ed,$77", 2},
    // DD and FD: displacement sign and magnitude, operand order, halves.
    {{0xDD, 0x7E, 0x05}, 0x1000, "ld     a,(ix+$05)", 3},
    {{0xFD, 0x36, 0xFE, 0x20}, 0x1000, "ld     (iy-$02),$20", 4},
    {{0xDD, 0x86, 0x80}, 0x1000, "add    a,(ix-$80)", 3},
    {{0xFD, 0x77, 0x7F}, 0x1000, "ld     (iy+$7f),a", 3},
    {{0xDD, 0x34, 0x00}, 0x1000, "inc    (ix+$00)", 3},
    {{0xDD, 0x21, 0x34, 0x12}, 0x1000, "ld     ix,$1234", 4},
    {{0xFD, 0x22, 0x34, 0x12}, 0x1000, "ld     ($1234),iy", 4},
    {{0xDD, 0x29}, 0x1000, "add    ix,ix", 2},
    {{0xFD, 0x26, 0x99}, 0x1000, "ld     iyh,$99", 3},
    {{0xDD, 0x2D}, 0x1000, "dec    ixl", 2},
    {{0xDD, 0x44}, 0x1000, "ld     b,ixh", 2},
    {{0xFD, 0x7D}, 0x1000, "ld     a,iyl", 2},
    {{0xDD, 0x67}, 0x1000, "ld     ixh,a", 2},
    {{0xFD, 0xBD}, 0x1000, "cp     iyl", 2},
    {{0xFD, 0xE3}, 0x1000, "ex     (sp),iy", 2},
    {{0xDD, 0xE9}, 0x1000, "jp     (ix)", 2},
    {{0xFD, 0xF9}, 0x1000, "ld     sp,iy", 2},
    // Mended: with the prefix, h and l in these four are the index halves.
    {{0xDD, 0x64}, 0x1000, "ld     ixh,ixh", 2},
    {{0xDD, 0x65}, 0x1000, "ld     ixh,ixl", 2},
    {{0xDD, 0x6C}, 0x1000, "ld     ixl,ixh", 2},
    {{0xDD, 0x6D}, 0x1000, "ld     ixl,ixl", 2},
    {{0xFD, 0x64}, 0x1000, "ld     iyh,iyh", 2},
    {{0xFD, 0x65}, 0x1000, "ld     iyh,iyl", 2},
    {{0xFD, 0x6C}, 0x1000, "ld     iyl,iyh", 2},
    {{0xFD, 0x6D}, 0x1000, "ld     iyl,iyl", 2},
    // A prefix without an index form is a db line of its own, also before
    // another prefix.
    {{0xDD, 0x00}, 0x1000, "db     $dd", 1},
    {{0xFD, 0x76}, 0x1000, "db     $fd", 1},
    {{0xDD, 0xDD, 0x21}, 0x1000, "db     $dd", 1},
    {{0xFD, 0xDD, 0x21}, 0x1000, "db     $fd", 1},
    {{0xDD, 0xED, 0xB0}, 0x1000, "db     $dd", 1},
    // DD CB d op / FD CB d op: no operand byte after the fourth byte.
    {{0xDD, 0xCB, 0x05, 0x46}, 0x1000, "bit    0,(ix+$05)", 4},
    {{0xFD, 0xCB, 0x80, 0xFE}, 0x1000, "set    7,(iy-$80)", 4},
    {{0xDD, 0xCB, 0x7F, 0x36}, 0x1000, "sll    (ix+$7f)", 4},
    {{0xDD, 0xCB, 0xFF, 0x0E}, 0x1000, "rrc    (ix-$01)", 4},
    // The # form: the first and third byte shown, the whole instruction
    // consumed.
    {{0xDD, 0xCB, 0x05, 0x00}, 0x1000, "db     $dd,$cb,$05", 4},
    {{0xFD, 0xCB, 0x85, 0xC7}, 0x1000, "db     $fd,$cb,$85", 4},
};

TEST(Z80Dasm, EveryPrefixGroupAndEdgeCase) {
    for (const dasm_case &c : dasm_cases) {
        unsigned char buf[8] = {};
        std::memcpy(buf, c.bytes.data(), c.bytes.size());
        char text[64];
        std::memset(text, 'x', sizeof text);
        const int length = Z80_Dasm(buf, text, c.pc);
        EXPECT_STREQ(text, c.text) << "bytes " << std::hex << int(c.bytes[0]) << " "
                                   << int(c.bytes.size() > 1 ? c.bytes[1] : 0);
        EXPECT_EQ(length, c.length) << c.text;
    }
}

TEST(Z80Dasm, SignAndMagnitudeOfDisplacements) {
    EXPECT_EQ(Sign(0x00), '+');
    EXPECT_EQ(Sign(0x7F), '+');
    EXPECT_EQ(Sign(0x80), '-');
    EXPECT_EQ(Sign(0xFF), '-');
    EXPECT_EQ(Abs(0x00), 0);
    EXPECT_EQ(Abs(0x7F), 0x7F);
    EXPECT_EQ(Abs(0x80), 0x80);
    EXPECT_EQ(Abs(0xFF), 1);
}

// No template names a placeholder that the expansion does not know, and the
// prefix entries are the ones the tables give.
TEST(Z80Dasm, TablesHoldOnlyKnownPlaceholders) {
    const char *const *tables[] = {mnemonic_main, mnemonic_cb, mnemonic_ed, mnemonic_xx,
                                   mnemonic_xx_cb};
    for (const char *const *t : tables)
        for (int op = 0; op < 256; ++op)
            for (const char *c = t[op]; *c; ++c)
                EXPECT_TRUE(std::strchr("abcdefghijklmnopqrstuvwxyz0123456789 ,()'BWRXYI@!#", *c))
                    << t[op];
    EXPECT_STREQ(mnemonic_main[0xCB], "cb");
    EXPECT_STREQ(mnemonic_main[0xDD], "dd");
    EXPECT_STREQ(mnemonic_main[0xED], "ed");
    EXPECT_STREQ(mnemonic_main[0xFD], "fd");
    EXPECT_STREQ(mnemonic_xx[0xCB], "fd cb");
}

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
    nops(bank0);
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
    nops(bank0);
    // ld hl,$1234 whose operand bytes wrap to offsets 0 and 1.
    bank0[0xFFFF] = 0x21;
    bank0[0x0000] = 0x34;
    bank0[0x0001] = 0x12;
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
    std::memset(bank0, 0x01, 65536);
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
        bank0[a] = 0xDD;
        bank0[a + 1] = 0x21;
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
    nops(bank0);
    nops(bank1);
    nops(bank4);
    bank1[0x2000] = 0x76; // halt
    bank4[0x2000] = 0xC9; // ret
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
        bank1[a] = uint8_t(a * 7 + 3);
        bank0[a] = 0xEE;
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
            std::snprintf(entry, sizeof entry, "%02X%02X ", bank1[(a + 1) & 0xFFFF],
                          bank1[a & 0xFFFF]);
            expected += entry;
        }
        char line[STATUS_LINE_SIZE];
        get_statusstack(line);
        EXPECT_EQ(std::string(line), expected) << c.sp;
    }
    // The entry that wraps, spelt out: at SP 0xFFFE the second word is
    // the byte at 0x0001 then the byte at 0x0000.
    bank1[0x0000] = 0x34;
    bank1[0x0001] = 0x12;
    bank1[0xFFFE] = 0x78;
    bank1[0xFFFF] = 0x56;
    z80_set_reg(Z80_REG_SP, 0xFFFE);
    char line[STATUS_LINE_SIZE];
    get_statusstack(line);
    EXPECT_EQ(std::string(line).substr(0, 11), " 5678 1234 ");
}

TEST_F(StatusLines, StatusTextIsTheWindowsLinesInOrder) {
    std::memset(bank0, 0x00, 65536);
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
    std::memset(bank0, 0x01, 65536);
    EXPECT_EQ(split_lines(status_text(0)).size(), 6u);
}

} // namespace
