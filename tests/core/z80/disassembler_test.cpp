// The Z80 disassembler: one instruction per prefix group and edge case,
// displacements, and the templates' placeholders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/z80/disassembler.h"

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

} // namespace
