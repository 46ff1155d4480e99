// The real Lynx 48K ROM running BASIC: typed in through the keyboard
// matrix, read back from the screen through the ROM's own character set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "keyboard/rom_keys.h"
#include "machine/machine.h"
#include "machine/romsets.h"
#include "machine/typing.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "test_host.h"
#include "video/screen_text.h"

namespace {

// The screen's text rows without the blank margin column at their left.
std::vector<std::string> text_rows() {
    auto text = screen_text();
    for (std::string &l : text) {
        EXPECT_TRUE(l.empty() || l[0] == ' ') << "text in the margin: '" << l << "'";
        if (!l.empty()) l.erase(0, 1);
    }
    return text;
}

// The screen's text rows from the first one that starts with `from`.
std::vector<std::string> rows_from(const std::string &from) {
    const auto text = text_rows();
    auto it = std::find_if(text.begin(), text.end(),
                           [&](const std::string &l) { return l.rfind(from, 0) == 0; });
    return {it, text.end()};
}

std::string screen_dump() {
    std::string s;
    for (const std::string &l : screen_text()) s += "|" + l + "\n";
    return s;
}

TEST_F(Lynx48Test, BootsToThePrompt) {
    const auto text = text_rows();
    ASSERT_GE(text.size(), 24u);
    // The banner is a picture, not text; the prompt follows it.
    EXPECT_NE(std::find(text.begin(), text.end(), ">"), text.end()) << screen_dump();
    EXPECT_EQ(hw_type, 0);
    // The missing VELTROM.CFG of a fresh working directory is written from
    // the defaults without a word (only a file that exists and cannot be
    // read is reported): a clean start reports nothing.
    EXPECT_EQ(test_host::errors, std::vector<std::string>{});
}

TEST_F(Lynx48Test, PrintsTheSumBelowTheCommand) {
    type("PRINT 2+2\r");
    frames(50);
    const auto rows = rows_from(">PRINT 2+2");
    ASSERT_GE(rows.size(), 3u) << screen_dump();
    EXPECT_EQ(rows[1], "4") << screen_dump();
    EXPECT_EQ(rows[2], ">") << screen_dump();
}

// The flashing cursor reads as a blank in every frame, also in those where
// the beam caught it half drawn or half wiped.
TEST_F(Lynx48Test, CursorReadsAsBlankInEveryPhase) {
    type("PRINT 2+2\r");
    for (int f = 0; f < 60; ++f) {
        frames(1);
        const auto rows = rows_from(">PRINT 2+2");
        ASSERT_GE(rows.size(), 3u) << screen_dump();
        ASSERT_EQ(rows[2], ">") << "frame " << f << "\n" << screen_dump();
    }
}

TEST_F(Lynx48Test, RunsATypedProgram) {
    type("10 FOR I=1 TO 3\r"
         "20 PRINT I\r"
         "30 NEXT I\r"
         "40 PRINT \"Hello, World!\"\r"
         "50 PRINT 7*6\r"
         "60 PRINT 10/4\r"
         "RUN\r");
    frames(100);
    const auto rows = rows_from(">RUN");
    const std::vector<std::string> want = {">RUN", "1", "2", "3", "Hello, World!", "42", "2.5",
                                           ">"};
    ASSERT_GE(rows.size(), want.size()) << screen_dump();
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + long(want.size())), want)
        << screen_dump();
}

TEST_F(Lynx48Test, KeysWaitWhileTheMachineIsBusy) {
    // The error message and its beep keep the ROM from reading the
    // keyboard for a while; the next line must still arrive whole.
    type("PRINT )\r"
         "PRINT 5\r");
    frames(30);
    const auto rows = rows_from(">PRINT )");
    ASSERT_GE(rows.size(), 5u) << screen_dump();
    EXPECT_EQ(rows[3], ">PRINT 5") << screen_dump();
    EXPECT_EQ(rows[4], "5") << screen_dump();
}

TEST_F(Lynx48Test, TypesEveryCharacterTheKeyboardMakes) {
    // Every printable character but the quote, inside a string: the ROM
    // echoes each as typed.
    std::string chars;
    for (int c = 0x20; c < 0x7F; ++c) {
        typed_key k;
        if (c != '"' && rom_key_for(char(c), &k)) chars += char(c);
    }
    // Upper and lower case letters, digits and the shifted signs at least.
    for (char c : std::string("AZaz09+*=<>$?!#%&'()-/:;,.@[]_^"))
        EXPECT_NE(chars.find(c), std::string::npos) << "cannot type '" << c << "'";
    // In pieces short enough for one screen line.
    for (size_t at = 0; at < chars.size(); at += 20) {
        const std::string piece = chars.substr(at, 20);
        type("PRINT \"" + piece + "\"\r");
        frames(30);
        const auto rows = rows_from(">PRINT \"" + piece.substr(0, 1));
        ASSERT_GE(rows.size(), 2u) << screen_dump();
        EXPECT_EQ(rows[0], ">PRINT \"" + piece + "\"") << screen_dump();
        EXPECT_EQ(rows[1], piece) << screen_dump();
    }
}

TEST_F(Lynx48Test, KeyTablesComeFromTheRom) {
    const struct {
        char c;
        key_pos pos;
        bool shift;
    } cases[] = {
        {'P', {7, 1}, false}, {'p', {7, 1}, true},  {'2', {2, 0}, false},
        {'"', {2, 0}, true},  {' ', {4, 3}, false}, {'\r', {9, 3}, false},
        {'\n', {9, 3}, false},
    };
    for (const auto &c : cases) {
        typed_key k{};
        ASSERT_EQ(rom_key_for(c.c, &k), 1) << "'" << c.c << "'";
        EXPECT_EQ(k.pos.row, c.pos.row) << "'" << c.c << "'";
        EXPECT_EQ(k.pos.bit, c.pos.bit) << "'" << c.c << "'";
        EXPECT_EQ(k.shift, c.shift) << "'" << c.c << "'";
    }
    typed_key k;
    EXPECT_EQ(rom_key_for('\t', &k), 0);
    EXPECT_EQ(rom_key_for('~', &k), 0) << "no key gives a tilde";
}

TEST_F(Lynx48Test, TextThatCannotBeTypedTypesNothing) {
    const auto before = screen_text();
    char bad = 0;
    EXPECT_EQ(type_text("PRINT 1\t", &bad), 0);
    EXPECT_EQ(bad, '\t');
    frames(5);
    EXPECT_EQ(screen_text(), before);
}

// Without the real ROM: two decoding tables laid out the way the ROM's are
// (upper case without SHIFT, lower case and signs with it) are found
// wherever they lie, and forgotten once the ROM bank no longer holds them,
// so a ROM without tables types nothing.
TEST(RomKeyTables, FoundWhereTheyLieAndForgottenWithTheRom) {
    fresh_machine(0); // bank0 all 0xFF
    const char rows[10][9] = {"1", "34exdc", "2qwzsa", "5rtvgf", "6yh nb",
                              "78um j", "9io  k", "0pl",  "",       ""};
    const uint32_t plain = 0x1234, shifted = 0x2345;
    for (int row = 0; row < 10; ++row)
        for (int bit = 0; rows[row][bit]; ++bit) {
            const char c = rows[row][bit];
            if (c == ' ') continue;
            const uint32_t at = uint32_t(row * 8 + bit);
            const bool digit = c >= '0' && c <= '9';
            memory.bank0[plain + at] = uint8_t(digit ? c : c - 'a' + 'A');
            memory.bank0[shifted + at] = uint8_t(digit ? '!' : c);
        }
    ASSERT_EQ(find_rom_key_tables(), 1);
    typed_key k{};
    ASSERT_EQ(rom_key_for('E', &k), 1);
    EXPECT_EQ(k.pos.row, 1);
    EXPECT_EQ(k.pos.bit, 2);
    EXPECT_FALSE(k.shift);
    ASSERT_EQ(rom_key_for('e', &k), 1);
    EXPECT_TRUE(k.shift);

    std::fill(memory.bank0, memory.bank0 + 65536, 0xFF);
    char bad = 0;
    EXPECT_EQ(type_text("A", &bad), 0);
    EXPECT_EQ(bad, 'A');
    EXPECT_EQ(find_rom_key_tables(), 0);
}

// The 48K ROM also runs on the 96K hardware: ROM set with the two 48K ROM
// files and "none" elsewhere, hardware type 1.
TEST_F(Lynx48Test, The48KRomRunsOnThe96KHardware) {
    for (int slot = 0; slot < 8; ++slot)
        std::strcpy(romset_files[1 * 8 + slot], slot == 0   ? "lynx48-1.rom"
                                                : slot == 1 ? "lynx48-2.rom"
                                                            : "none");
    romset_hwtypes[1] = 1;
    ASSERT_EQ(set_machine(1), 1);
    EXPECT_EQ(hw_type, 1);
    frames(150);
    type("PRINT 2+2\r");
    frames(50);
    const auto rows = rows_from(">PRINT 2+2");
    ASSERT_GE(rows.size(), 2u) << screen_dump();
    EXPECT_EQ(rows[1], "4") << screen_dump();
}

} // namespace
