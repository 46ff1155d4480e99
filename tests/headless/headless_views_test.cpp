// The runner's views as scripts read them: --memscan, --sysvars and
// --memmap against the bytes of the same machine written by --dump-bank in
// the same run, and their bad input.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "headless_runner.h"
#include "machine_fixture.h"
#include "png_reader.h"

namespace fs = std::filesystem;

namespace {

// Always gives two upper-case digits for a byte, so 10 becomes "0A". The buffer holds three digits
// and the terminator, which is enough as long as callers pass values up to 0xFF.
std::string hex_byte(unsigned b) {
    char t[4];
    std::snprintf(t, sizeof t, "%02X", b);
    return t;
}

// `work` is a member, so it is constructed before SetUp copies the ROMs. GoogleTest builds a new
// fixture for each test, so none of them sees another's files.
class HeadlessViews : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_48K_ROMS();
        copy_48k_roms();
    }
    TempWorkDir work;
};

TEST_F(HeadlessViews, MemscanPrintsEachHexLineWithItsCharactersAndWraps) {
    // BASIC has typed its line into RAM: printable bytes among the others.
    const auto r = run({"--frames", "300", "--type", "10 REM HELLO\\r", "--frames", "20",
                        "--dump-bank", "1", "b1.bin", "--memscan", "1", "0xFF80", "--memscan",
                        "0", "16"});
    // The files read below exist only if the run succeeded, so a failure has to end the test here.
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> b1 = read_file("b1.bin");
    const std::vector<uint8_t> b0 = read_file("CURRENT.ROM");
    ASSERT_EQ(b1.size(), 65536u);
    ASSERT_EQ(b0.size(), 65536u);
    const std::vector<std::string> out = lines(r.out);
    // Two scans of 32 lines each, printed in the order of the options.
    ASSERT_EQ(out.size(), 64u) << r.out;
    // Rebuilds a scan from the raw bank: 32 lines of 8 bytes, 256 bytes from `start`.
    auto expected = [](const std::vector<uint8_t> &bank, unsigned start) {
        std::vector<std::string> want;
        for (unsigned line = 0; line < 32; ++line) {
            char addr[8];
            std::snprintf(addr, sizeof addr, "%04X", (start + 8 * line) & 0xFFFF);
            std::string hex = std::string(addr) + " - ", chars;
            for (unsigned i = 0; i < 8; ++i) {
                const uint8_t b = bank[(start + 8 * line + i) & 0xFFFF];
                hex += hex_byte(b) + " ";
                // 0x7F still counts as a character here; 0x1F and 0x80 both become a dot.
                chars += b >= 0x20 && b <= 0x7F ? char(b) : '.';
            }
            // `hex` already ends in a space, so two spaces stand before the characters.
            want.push_back(hex + " " + chars);
        }
        return want;
    };
    const std::vector<std::string> ram(out.begin(), out.begin() + 32), rom(out.begin() + 32, out.end());
    EXPECT_EQ(ram, expected(b1, 0xFF80));
    // Fixed addresses on both sides of the wrap, so the check doesn't rest on `expected` alone.
    EXPECT_EQ(ram[15].substr(0, 4), "FFF8");
    EXPECT_EQ(ram[16].substr(0, 4), "0000");
    EXPECT_EQ(rom, expected(b0, 16));
}

TEST_F(HeadlessViews, SysvarsPrintsTheTwoColumnsOfMainRam) {
    const auto r = run({"--frames", "300", "--dump-bank", "1", "b1.bin", "--sysvars"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> b1 = read_file("b1.bin");
    const std::vector<std::string> out = lines(r.out);
    // The 48K: the two columns without the 128K's own variables.
    ASSERT_EQ(out.size(), 34u + 15u) << r.out;
    // First and last rows of each column, and the speed lines between.
    auto word = [&](unsigned a) { return unsigned(b1[a] | b1[a + 1] << 8); };
    char want[40];
    // %4X pads with spaces, not zeros, so 0x5C prints as two spaces and "5C".
    std::snprintf(want, sizeof want, " STACK     %4X", word(0x61EE));
    EXPECT_EQ(out[0], want);
    std::snprintf(want, sizeof want, " TTBL      %4X", word(0x6217));
    EXPECT_EQ(out[31], want);
    EXPECT_EQ(out[32], " EmuSpeed     2");
    // Only the label is compared; the value after it is left open.
    EXPECT_EQ(out[33].substr(0, 11), " IPeriod   ");
    std::snprintf(want, sizeof want, " XTTBL     %4X", word(0x6219));
    // Rows 0 to 31 are the first column and 32 and 33 the speed lines, so the second column's 15
    // rows run from 34 to 48.
    EXPECT_EQ(out[34], want);
    std::snprintf(want, sizeof want, " EDST      %4X", word(0x62F1));
    EXPECT_EQ(out[48], want);
}

TEST_F(HeadlessViews, MemmapWritesTheBankAsAGreyPicture) {
    // Bank 0 is the ROM image with the tape type's patches.
    const auto r = run({"--frames", "300", "--dump-bank", "3", "b3.bin", "--memmap", "3",
                        "map.png", "--dump-bank", "0", "b0.bin", "--memmap", "0x0", "rom.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct picture_case {
        const char *png, *bytes;
    };
    for (const picture_case c : {picture_case{"map.png", "b3.bin"}, {"rom.png", "b0.bin"}}) {
        SCOPED_TRACE(c.png);
        png_picture pic;
        ASSERT_TRUE(read_png(c.png, pic));
        EXPECT_EQ(pic.colour_type, PNG_COLOR_TYPE_GRAY);
        EXPECT_EQ(pic.bit_depth, 8);
        EXPECT_EQ(pic.width, 128);
        EXPECT_EQ(pic.height, 512);
        // 128 x 512 is 65536, one grey pixel for each byte of the bank, in the same order as the
        // dump.
        EXPECT_EQ(pic.pixels, read_file(c.bytes));
    }
}

TEST_F(HeadlessViews, AMemmapThatCannotBeWrittenFailsAndLeavesTheFilesAsTheyWere) {
    fs::create_directory("taken.png"); // a directory where the file should go
    write_file("old.png", {1, 2, 3});
    // Without this first start, the files it creates would show up in `after` but not in `before`.
    ASSERT_EQ(run({}).status, 0); // the files that a start writes
    std::set<std::string> before;
    // Directory order is unspecified; the sets make the comparison independent of it.
    for (const auto &e : fs::directory_iterator(".")) before.insert(e.path().filename().string());
    const std::vector<uint8_t> rom = read_file("CURRENT.ROM");
    const auto r = run({"--memmap", "1", "taken.png", "--sysvars"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("taken.png"), std::string::npos) << r.err;
    // --sysvars would have printed here, so empty output shows that the failure stopped the list
    // of actions.
    EXPECT_EQ(r.out, "") << "the actions after the failed one ran";
    EXPECT_TRUE(fs::is_directory("taken.png"));
    EXPECT_TRUE(fs::is_empty("taken.png"));
    // No temporary file is left beside it, and the others are as they were.
    std::set<std::string> after;
    for (const auto &e : fs::directory_iterator(".")) after.insert(e.path().filename().string());
    EXPECT_EQ(after, before);
    EXPECT_EQ(read_file("old.png"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(read_file("CURRENT.ROM"), rom);
}

TEST_F(HeadlessViews, BadNumbersAreUsageErrorsBeforeAnythingRuns) {
    struct bad_case {
        std::vector<std::string> args;
        const char *message;
    };
    // The numbers lie just outside their ranges (5 over 4, 0x10000 over 65535, -1 under 0) or have
    // no valid digit after 0x; the other rows lack their last argument.
    const bad_case cases[] = {
        {{"--memscan", "5", "0"}, "--memscan needs a whole number from 0 to 4, not '5'"},
        {{"--memscan", "1", "0x10000"}, "--memscan needs a whole number from 0 to 65535"},
        {{"--memscan", "1", "0xg"}, "not '0xg'"},
        {{"--memscan", "1"}, "--memscan needs an address"},
        {{"--memmap", "-1", "x.png"}, "--memmap needs a whole number from 0 to 4, not '-1'"},
        {{"--memmap", "2"}, "--memmap needs a file name"},
    };
    for (const bad_case &c : cases) {
        // Every row has at least two arguments, so args[1] is there.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const auto r = run(c.args);
        // Usage errors end with 2, unlike the 1 of an action that fails while running.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists("x.png"));
        // A start writes CURRENT.ROM, so its absence shows the arguments were refused first.
        EXPECT_FALSE(fs::exists("CURRENT.ROM")) << "the machine started";
    }
}

} // namespace
