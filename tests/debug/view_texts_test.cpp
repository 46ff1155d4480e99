// The memory scanner's and the system variables window's texts, which the
// panel and the headless runner both show: read from a booted 48K ROM and
// from bytes placed in the banks, and the scanner's setters.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "debug/view_texts.h"
#include "machine/machine.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "settings/config.h"
#include "settings/views.h"
#include "test_host.h"

namespace {

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string file_text(const char *name) {
    const std::vector<uint8_t> bytes = read_file(name);
    return std::string(bytes.begin(), bytes.end());
}

// A row of the window: the name as printed, its address, 2 for a word
// (low byte first) or 1 for a byte.
struct row {
    const char *name;
    unsigned address;
    int size;
};

// The expected line of a row from the bytes in bank1 now.
std::string expected_line(const row &r) {
    unsigned value = memory.bank1[r.address];
    if (r.size == 2) value |= unsigned(memory.bank1[r.address + 1]) << 8;
    char line[40];
    std::snprintf(line, sizeof line, " %-9s %4X", r.name, value);
    return line;
}

TEST_F(Lynx48Test, SystemVariablesAreTheBytesOfMainRamAtTheirAddresses) {
    const row first[] = {
        {"STACK", 0x61EE, 2},   {"TOV", 0x621F, 2},     {"EOB", 0x61FC, 2},
        {"CURRLP", 0x61F6, 2},  {"CONTLP", 0x6209, 2},  {"SOB", 0x61FA, 2},
        {"DATAP", 0x61F8, 2},   {"STBL", 0x6213, 2},    {"ATBL", 0x6211, 2},
        {"RSP", 0x620D, 2},     {"RSTACK", 0x620B, 2},  {"POLBUF", 0x61FE, 2},
        {"VTBL", 0x620F, 2},    {"PRINTD", 0x6200, 2},  {"LPRINTD", 0x6202, 2},
        {"KEYB", 0x6204, 2},    {"OTYPE", 0x6206, 1},   {"LASTDSP", 0x6207, 1},
        {"VTYPE", 0x6208, 1},   {"FTBL", 0x6215, 2},    {"IEXT", 0x6222, 2},
        {"EEXT", 0x6225, 2},    {"INPLSUB", 0x6227, 2}, {"EXECSUB", 0x622B, 2},
        {"ZFLAG", 0x6220, 1},   {"AUTOFL", 0x622E, 1},  {"CRST", 0x622F, 2},
        {"LASTK", 0x6235, 1},   {"STATUS", 0x6236, 1},  {"KDEL", 0x6233, 2},
        {"KREP", 0x6237, 2},    {"TTBL", 0x6217, 2},
    };
    const row second[] = {
        {"XTTBL", 0x6219, 2},  {"XITBL", 0x621B, 2},   {"XETBL", 0x621D, 2},
        {"PROTST", 0x626B, 1}, {"OUTB", 0x626D, 2},    {"CHRTBL", 0x626F, 2},
        {"CPHTBL", 0x6271, 2}, {"BPERL", 0x6273, 2},   {"MASK", 0x6275, 1},
        {"BLUBANK", 0x628E, 2}, {"REDBANK", 0x6290, 2}, {"GRNBANK", 0x6292, 2},
        {"DBASLM", 0x6282, 2}, {"VIDEO", 0x6288, 2},   {"EDST", 0x62F1, 2},
    };
    const row lynx128[] = {
        {"61BA Byte", 0x61BA, 2}, {"MOOST", 0x61E1, 1}, {"BSTO", 0x6952, 1},
        {"DDT", 0x6953, 2},       {"CHRSET", 0x6957, 1}, {"AUXCHR", 0x6958, 2},
        {"FNTRAM", 0x695B, 2},    {"TRPRAM", 0x695E, 2}, {"WRPRAM", 0x6964, 2},
        {"AGREEN", 0x61DF, 2},
    };
    std::string text1, text2;
    sysvar_texts(&text1, &text2);

    std::vector<std::string> want1, want2;
    for (const row &r : first) want1.push_back(expected_line(r));
    char speed_line[40];
    std::snprintf(speed_line, sizeof speed_line, " %-9s %4d", "EmuSpeed", 2);
    want1.push_back(speed_line);
    std::snprintf(speed_line, sizeof speed_line, " %-9s %4ld", "IPeriod", machine_run.emu_cycles);
    want1.push_back(speed_line);
    for (const row &r : second) want2.push_back(expected_line(r));
    // The 48K's ROM has no variables of its own: no 128K heading or rows.
    EXPECT_EQ(lines_of(text1), want1);
    EXPECT_EQ(lines_of(text2), want2);
    // Every line ends with a newline.
    EXPECT_EQ(text1.back(), '\n');
    EXPECT_EQ(text2.back(), '\n');
    // Every value starts in the same column.
    for (const std::string &l : lines_of(text1 + text2)) EXPECT_EQ(l[10], ' ') << l;

    // On the 128K its own variables follow, below their heading.
    const int hw = hw_type;
    hw_type = HW_LYNX128;
    sysvar_texts(&text1, &text2);
    hw_type = hw;
    want2.insert(want2.end(), {" ", " Lynx 128 VARS", " ----------------"});
    for (const row &r : lynx128) want2.push_back(expected_line(r));
    EXPECT_EQ(lines_of(text2), want2);

    // The booted ROM has set its variables: BASIC's tables lie in main RAM
    // above the variables, and the stack below the top of RAM.
    const unsigned stbl = memory.bank1[0x6213] | memory.bank1[0x6214] << 8;
    EXPECT_GT(stbl, 0x6200u);
    EXPECT_LT(stbl, 0x8000u);
    // TOV's high byte is ZFLAG's byte.
    EXPECT_EQ(lines_of(text1)[1].substr(11, 2), lines_of(text1)[24].substr(13, 2));
}

TEST_F(Lynx48Test, SystemVariableValuesArePaddedWithSpacesNotZeros) {
    memory.bank1[0x61EE] = 0x05; // STACK = 0x0A05
    memory.bank1[0x61EF] = 0x0A;
    memory.bank1[0x6206] = 0x00; // OTYPE
    memory.bank1[0x6207] = 0xC3; // LASTDSP
    std::string text1, text2;
    sysvar_texts(&text1, &text2);
    const std::vector<std::string> l = lines_of(text1);
    EXPECT_EQ(l[0], " STACK      A05");
    EXPECT_EQ(l[16], " OTYPE        0");
    EXPECT_EQ(l[17], " LASTDSP     C3");
}

// The scanner's texts over bytes placed in the spare bank.
class MemScanText : public ::testing::Test {
protected:
    void SetUp() override {
        for (unsigned a = 0; a < 65536; ++a) memory.bank4[a] = uint8_t(a * 7 + (a >> 8));
    }
};

TEST_F(MemScanText, ThirtyTwoLinesOfEightBytesAndTheirCharacters) {
    memory.bank4[0x1000] = 0x41;
    memory.bank4[0x1001] = 0x7F;
    memory.bank4[0x1002] = 0x1F;
    memory.bank4[0x1003] = 0x80;
    memory.bank4[0x1004] = 0x20;
    memory.bank4[0x1005] = 0xFF;
    memory.bank4[0x1006] = 0x00;
    memory.bank4[0x1007] = 0x2E;
    std::string hex, chars;
    memscan_texts(4, 0x1000, &hex, &chars);
    ASSERT_EQ(hex.substr(0, 33), "\n1000 - 41 7F 1F 80 20 FF 00 2E \n");
    EXPECT_EQ(chars.substr(0, 10), "\nA\x7F.. ...\n");
    const std::vector<std::string> h = lines_of(hex), c = lines_of(chars);
    ASSERT_EQ(h.size(), 33u); // the empty first line, then 32
    ASSERT_EQ(c.size(), 33u);
    EXPECT_EQ(h[0], "");
    EXPECT_EQ(c[0], "");
    for (int line = 1; line <= 32; ++line) {
        const unsigned at = 0x1000 + 8 * (line - 1);
        std::string want;
        char field[12];
        std::snprintf(field, sizeof field, "%04X - ", at);
        want = field;
        for (int i = 0; i < 8; ++i) {
            std::snprintf(field, sizeof field, "%02X ", memory.bank4[at + i]);
            want += field;
        }
        EXPECT_EQ(h[line], want);
        EXPECT_EQ(c[line].size(), 8u);
    }
}

TEST_F(MemScanText, AddressesAndBytesWrapAtTheTopOfTheBank) {
    std::string hex, chars;
    memscan_texts(4, 0xFF08, &hex, &chars);
    const std::vector<std::string> h = lines_of(hex);
    ASSERT_EQ(h.size(), 33u);
    EXPECT_EQ(h[31].substr(0, 7), "FFF8 - ");
    EXPECT_EQ(h[32].substr(0, 7), "0000 - ");
    char bytes[32];
    std::snprintf(bytes, sizeof bytes, "%02X %02X ", memory.bank4[0xFFFF], memory.bank4[0]);
    // The last byte of line 31 is 0xFFFF's, the first of line 32 0x0000's.
    EXPECT_EQ(h[31].substr(7 + 7 * 3, 3) + h[32].substr(7, 3), bytes);
}

TEST_F(MemScanText, ABankOutsideTheFiveReadsAsZeros) {
    std::string hex, chars;
    memscan_texts(5, 0, &hex, &chars);
    EXPECT_EQ(lines_of(hex)[1], "0000 - 00 00 00 00 00 00 00 00 ");
    EXPECT_EQ(lines_of(chars)[1], "........");
}

// The scanner's setters: each saves the settings; a value out of range is
// refused with a message and changes nothing, the settings file included.
TEST_F(Lynx48Test, MemoryScannerSettersSaveAndRefuseOutOfRange) {
    // A program without a panel keeps the settings file shut; the
    // desktop's setters write it.
    const bool enabled = test_host::save_settings;
    test_host::save_settings = true;
    std::remove("VELTCONF.CFG");
    set_memscan_start(0xFF00);
    EXPECT_EQ(memscan_start, 0xFF00u);
    EXPECT_NE(file_text("VELTCONF.CFG").find("emu_speed="), std::string::npos);
    std::remove("VELTCONF.CFG");
    set_memscan_bno(3);
    EXPECT_EQ(memscan_bno, 3u);
    EXPECT_EQ(test_host::gui_memscan_bank, 3);
    const std::string saved = file_text("VELTCONF.CFG");
    EXPECT_FALSE(saved.empty());
    EXPECT_TRUE(test_host::errors.empty());

    set_memscan_start(0x10000);
    set_memscan_start(-1);
    set_memscan_bno(5);
    EXPECT_EQ(memscan_start, 0xFF00u);
    EXPECT_EQ(memscan_bno, 3u);
    EXPECT_EQ(test_host::gui_memscan_bank, 3); // the refused bank is not shown
    EXPECT_EQ(file_text("VELTCONF.CFG"), saved);
    EXPECT_EQ(test_host::errors,
              (std::vector<std::string>{
                  ":( Memory scanner start 65536 is out of range (0 to 65535)",
                  ":( Memory scanner start -1 is out of range (0 to 65535)",
                  ":( Memory scanner bank 5 is out of range (0 to 4)"}));
    set_memscan_start(0);
    set_memscan_bno(0);
    test_host::save_settings = enabled;
}

} // namespace
