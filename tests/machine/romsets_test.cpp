// ROM sets: the table and its defaults, VELTROM.CFG, the assembly of
// CURRENT.ROM and its loading into bank0.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/folder_lock.h"
#include "core/rom_dir.h"
#include "core/small_file.h"
#include "machine/machine.h"
#include "machine/romsets.h"
#include "large_files.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "test_host.h"

namespace fs = std::filesystem;

namespace {

// The sets a fresh table holds, written out independently of the code.
struct expected_set {
    const char *files[8];
    int hwtype;
};
const expected_set default_table[8] = {
    {{"lynx48-1.rom", "lynx48-2.rom", "none", "none", "none", "none", "none", "none"}, 0},
    {{"lynx96-1.rom", "lynx96-2.rom", "lynx96-3.rom", "none", "none", "none", "none", "none"}, 1},
    {{"lynx128-1.rom", "lynx128-2.rom", "lynx128-3.rom", "none", "none", "none", "none", "none"},
     2},
    {{"lynx96-1.rom", "lynx96-2.rom", "lynx96-3.rom", "none", "none", "none", "none",
      "dosrom.rom"},
     1},
    {{"lynx128-1.rom", "lynx128-2.rom", "lynx128-3.rom", "none", "none", "none", "none",
      "dosrom.rom"},
     2},
    {{"none", "none", "none", "none", "none", "none", "none", "none"}, 0},
    {{"none", "none", "none", "none", "none", "none", "none", "none"}, 0},
    {{"none", "none", "none", "none", "none", "none", "none", "none"}, 0},
};

const std::string rule(67, '=');

// The whole table, to compare before and after.
struct table_copy {
    std::vector<std::string> files;
    std::vector<int> hwtypes;
    bool operator==(const table_copy &) const = default;
};

void PrintTo(const table_copy &t, std::ostream *os) {
    for (size_t i = 0; i < t.files.size(); ++i)
        *os << (i % 8 ? " " : "\n  set " + std::to_string(i / 8) + ": ") << '"' << t.files[i]
            << '"';
    *os << "\n  hw types:";
    for (int h : t.hwtypes) *os << ' ' << h;
}

table_copy current_table() {
    table_copy t;
    for (auto &name : romset_files) t.files.emplace_back(name);
    for (uint8_t h : romset_hwtypes) t.hwtypes.push_back(h);
    return t;
}

table_copy default_table_copy() {
    table_copy t;
    for (const auto &set : default_table) {
        for (const char *f : set.files) t.files.emplace_back(f);
        t.hwtypes.push_back(set.hwtype);
    }
    return t;
}

// VELTROM.CFG as it must be written for a table.
std::string cfg_text(const table_copy &t) {
    std::string text = rule + "\nRUDURAR rom configuration file\n" + rule + "\n";
    for (int s = 0; s < 8; ++s) {
        for (int r = 0; r < 8; ++r)
            text += "SET" + std::to_string(s) + "ROM" + std::to_string(r) + "=" +
                    t.files[size_t(s * 8 + r)] + "\n";
        text += "HWTYPE" + std::to_string(s) + "=" + std::to_string(t.hwtypes[size_t(s)]) + "\n";
    }
    return text;
}

std::string default_cfg_text() { return cfg_text(default_table_copy()); }

std::vector<uint8_t> bytes_of(const std::string &s) { return {s.begin(), s.end()}; }
std::string text_of(const std::vector<uint8_t> &b) { return {b.begin(), b.end()}; }

std::vector<uint8_t> filled(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

// n bytes that differ from 0xFF and from their neighbours' pattern.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * 7 + seed + (i >> 8)) % 251);
    return b;
}

std::vector<uint8_t> slice(const std::vector<uint8_t> &b, size_t from, size_t n) {
    return {b.begin() + long(from), b.begin() + long(from + n)};
}

std::vector<uint8_t> bank0_slice(size_t from, size_t n) {
    return {memory.bank0 + from, memory.bank0 + from + n};
}

// The names in the working directory, sorted.
std::vector<std::string> dir_entries() {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class RomSets : public ::testing::Test {
protected:
    void SetUp() override {
        test_host::reset();
        std::strcpy(rompath, ".");
        init_ROMsets();
        hw_type = 0;
    }
    TempWorkDir work;
};

// ---------------------------------------------------------------- the table

TEST_F(RomSets, InitGivesTheDefaultSets) {
    std::strcpy(romset_files[7 * 8 + 3], "mine.rom");
    std::strcpy(romset_files[0], "x");
    romset_hwtypes[6] = 4;
    romset_hwtypes[2] = 0;
    init_ROMsets();
    EXPECT_EQ(current_table(), default_table_copy());
}

// ---------------------------------------------------------------- VELTROM.CFG

TEST_F(RomSets, FirstRunWritesTheDefaultFileAndReadsItBack) {
    // The start-up sequence of a first run.
    EXPECT_EQ(loadROMconfigfile(), 0);
    saveROMconfigfile();
    EXPECT_EQ(loadROMconfigfile(), 1);

    // A first start is not a failure: nothing is reported.
    EXPECT_TRUE(test_host::errors.empty());
    EXPECT_EQ(current_table(), default_table_copy());

    std::string text = text_of(read_file("VELTROM.CFG"));
    EXPECT_EQ(text, default_cfg_text());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 75);
    EXPECT_EQ(text.substr(0, 68 + 31 + 68),
              rule + "\nRUDURAR rom configuration file\n" + rule + "\n");
    EXPECT_NE(text.find("\nSET0ROM0=lynx48-1.rom\n"), std::string::npos);
    EXPECT_NE(text.find("\nSET0ROM2=none\n"), std::string::npos);
    EXPECT_NE(text.find("\nSET3ROM7=dosrom.rom\n"), std::string::npos);
    EXPECT_NE(text.find("\nHWTYPE0=0\n"), std::string::npos);
    EXPECT_NE(text.find("\nHWTYPE4=2\n"), std::string::npos);
}

TEST_F(RomSets, EditedTableSurvivesSaveAndLoad) {
    std::strcpy(romset_files[5 * 8 + 0], "user.rom");
    std::strcpy(romset_files[5 * 8 + 7], "/abs/path/dos.rom");
    std::strcpy(romset_files[7 * 8 + 3], std::string(39, 'n').c_str()); // the longest that fits
    std::strcpy(romset_files[1 * 8 + 1], "a");
    romset_hwtypes[5] = 2;
    romset_hwtypes[6] = 4;
    romset_hwtypes[0] = 1;
    table_copy edited = current_table();

    saveROMconfigfile();
    init_ROMsets();
    ASSERT_NE(current_table(), edited);
    EXPECT_EQ(loadROMconfigfile(), 1);
    EXPECT_EQ(current_table(), edited);
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(RomSets, ShorterNameReplacesTheLongerOneEntirely) {
    write_file("VELTROM.CFG", bytes_of("SET1ROM0=ab.rom\n"));
    table_copy want = default_table_copy();
    want.files[8] = "ab.rom";
    EXPECT_EQ(loadROMconfigfile(), 1);
    EXPECT_STREQ(romset_files[8], "ab.rom");
    EXPECT_EQ(current_table(), want);
}

// Lines read right although they are not as the program writes them.
TEST_F(RomSets, LinesAreReadByHowTheyBegin) {
    struct {
        const char *line;
        int set, slot;       // slot -1: a HWTYPE line
        const char *name;    // for SET lines
        int hwtype;          // for HWTYPE lines
    } cases[] = {
        {"SET2ROM5=crlf.rom\r\n", 2, 5, "crlf.rom", 0},
        {"   SET4ROM6=indented.rom\n", 4, 6, "indented.rom", 0},
        {"\tSET4ROM6=tab.rom\n", 4, 6, "tab.rom", 0},
        {"SET6ROM1=with space.rom\n", 6, 1, "with space.rom", 0},
        {"SET0ROM3=\n", 0, 3, "", 0},
        {"SET7ROM7=last line, no line end", 7, 7, "last line, no line end", 0},
        {"SET1ROM2=a.rom\r\r\n", 1, 2, "a.rom", 0}, // every CR before the LF goes
        {"SET1ROM2=in\rside.rom\n", 1, 2, "in\rside.rom", 0},
        {"SET1ROM2=HWTYPE1=4\n", 1, 2, "HWTYPE1=4", 0},
        {"SET3ROM4=SET5ROM6=x.rom\n", 3, 4, "SET5ROM6=x.rom", 0},
        {"HWTYPE3=12\n", 3, -1, nullptr, 12},
        {"  HWTYPE7=4 \r\n", 7, -1, nullptr, 4},
        {"HWTYPE2=0007\n", 2, -1, nullptr, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        init_ROMsets();
        table_copy want = default_table_copy();
        if (c.slot >= 0)
            want.files[size_t(c.set * 8 + c.slot)] = c.name;
        else
            want.hwtypes[size_t(c.set)] = c.hwtype;
        write_file("VELTROM.CFG", bytes_of(c.line));
        EXPECT_EQ(loadROMconfigfile(), 1);
        EXPECT_EQ(current_table(), want);
    }
    EXPECT_TRUE(test_host::errors.empty());
}

// A line is of one kind only, decided by its beginning: a file name that
// holds another line's text sets nothing else, and the table comes back the
// same through a save and a load.
TEST_F(RomSets, NameHoldingAnotherLinesTextSetsNothingElse) {
    write_file("VELTROM.CFG", bytes_of("SET5ROM0=HWTYPE0=5\nSET5ROM1=x SET2ROM3=y.rom\n"
                                       "xxHWTYPE6=4\nnotSET6ROM6=z.rom\n"));
    EXPECT_EQ(loadROMconfigfile(), 1);
    table_copy want = default_table_copy();
    want.files[5 * 8 + 0] = "HWTYPE0=5";
    want.files[5 * 8 + 1] = "x SET2ROM3=y.rom";
    EXPECT_EQ(current_table(), want);
    saveROMconfigfile();
    init_ROMsets();
    EXPECT_EQ(loadROMconfigfile(), 1);
    EXPECT_EQ(current_table(), want);
    EXPECT_TRUE(test_host::errors.empty());
}

// A line that begins as a slot or hardware-type line but does not fit the
// table changes nothing in the table, nor in the file, and is reported.
TEST_F(RomSets, MalformedLinesChangeNothingAndAreReported) {
    const std::string long_name_msg0 =
        ":( VELTROM.CFG: the ROM name for set 0, slot 0 is longer than 39 characters - slot "
        "left as it was";
    const std::string long_name_msg47 =
        ":( VELTROM.CFG: the ROM name for set 4, slot 7 is longer than 39 characters - slot "
        "left as it was";
    const std::string long_name_msg01 =
        ":( VELTROM.CFG: the ROM name for set 0, slot 1 is longer than 39 characters - slot "
        "left as it was";
    const std::string slot_form =
        ":( VELTROM.CFG: line 2 is not of the form SET<0-7>ROM<0-7>=<file> - left out";
    const std::string hw_form =
        ":( VELTROM.CFG: line 2 is not of the form HWTYPE<0-7>=<0-255> - left out";
    struct {
        std::string line;
        std::string error; // empty: none expected
    } cases[] = {
        {"SET0ROM=x.rom", slot_form},   // no slot number
        {"SETxROM0=x.rom", slot_form},  // no set number
        {"SET", slot_form},             // nothing after the keyword
        {"SET0ROM0", slot_form},        // no name at all
        {"SET9ROM0=x.rom", slot_form},  // set out of range
        {"SET0ROM8=x.rom", slot_form},  // slot out of range
        {"SET-1ROM0=x.rom", slot_form}, // no number where the set belongs
        {"SET10ROM0=x.rom", slot_form}, // set 10
        {"SET0XYZ0=x.rom", slot_form},  // not ROM between the numbers
        {"HWTYPE=1", hw_form},          // no set number
        {"HWTYPE0=", hw_form},          // no type
        {"HWTYPE0=x", hw_form},         // no type
        {"HWTYPE8=1", hw_form},         // set out of range
        {"HWTYPE0=300", hw_form},       // does not fit the 8-bit type
        {"HWTYPE0=99999999999999999999", hw_form},
        {"HWTYPE0=1 # the 96K", hw_form}, // more than the number
        {"junk", ""},
        {"", ""},
        {"RUDURAR rom configuration file", ""},
        {"xxHWTYPE0=1", ""}, // not a line of the table at all
        {std::string(300, 'x'), ""},                                   // overlong junk
        {"SET0ROM0=" + std::string(40, 'a'), long_name_msg0},          // 40 characters
        {"SET4ROM7=" + std::string(150, 'b') + ".rom", long_name_msg47},
        {"SET0ROM1=" + std::string(250, 'c'), long_name_msg01},        // overlong line
        {std::string(160, ' ') + "SET0ROM1=abcdefghijklmnopqrstuvwxyz0123456789.rom",
         long_name_msg01},
        {std::string("SET0ROM1=ab\0cd.rom", 18),
         ":( VELTROM.CFG: the ROM name for set 0, slot 1 holds a NUL character - slot left as "
         "it was"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        test_host::reset();
        init_ROMsets();
        std::string text = rule + "\n" + c.line + "\n" + rule + "\n";
        write_file("VELTROM.CFG", bytes_of(text));
        EXPECT_EQ(loadROMconfigfile(), 1);
        EXPECT_EQ(current_table(), default_table_copy());
        EXPECT_EQ(text_of(read_file("VELTROM.CFG")), text);
        if (c.error.empty())
            EXPECT_TRUE(test_host::errors.empty());
        else
            EXPECT_EQ(test_host::errors, std::vector<std::string>{c.error});
    }
}

// A refused line is refused whole: no part of it is read as a line of its
// own (the tail of an overlong line once set a slot).
TEST_F(RomSets, NoPartOfARefusedLineIsReadAsALine) {
    const std::string line = "SET0ROM1=" + std::string(190, 'x') + "SET2ROM3=tail.rom";
    write_file("VELTROM.CFG", bytes_of(line + "\nHWTYPE1=" + std::string(191, '0') + "2\n" +
                                       std::string(199, ' ') + "HWTYPE4=0\n"));
    EXPECT_EQ(loadROMconfigfile(), 1);
    table_copy want = default_table_copy();
    want.hwtypes[1] = 2;
    want.hwtypes[4] = 0;
    EXPECT_EQ(current_table(), want);
    EXPECT_EQ(test_host::errors,
              std::vector<std::string>{":( VELTROM.CFG: the ROM name for set 0, slot 1 is longer "
                                       "than 39 characters - slot left as it was"});
}

// Many refused lines: one alert, with the first few and a count of the rest.
TEST_F(RomSets, RefusedLinesMakeOneAlert) {
    std::string text;
    for (int i = 0; i < 8; ++i) text += "SET9ROM" + std::to_string(i) + "=x\n";
    write_file("VELTROM.CFG", bytes_of(text));
    EXPECT_EQ(loadROMconfigfile(), 1);
    ASSERT_EQ(test_host::errors.size(), 1u);
    std::string want;
    for (int i = 1; i <= 5; ++i)
        want += ":( VELTROM.CFG: line " + std::to_string(i) +
                " is not of the form SET<0-7>ROM<0-7>=<file> - left out\n";
    want += "(and 3 more lines left out)";
    EXPECT_EQ(test_host::errors[0], want);
}

// Whatever a file holds, the table read from it is the table read back
// after saving it: random files made of the pieces that matter.
TEST_F(RomSets, ReadSaveReadGivesTheSameTable) {
    const std::vector<std::string> pieces = {
        "SET", "ROM", "HWTYPE", "=", "0", "1", "5", "7", "8", "9", "255", "256", "\r", "\n",
        "\r\n", " ", "\t", "x.rom", "HWTYPE0=5", "SET1ROM1=", std::string(1, '\0'),
        std::string(35, 'n'), "none", "#", "\xff"};
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int n = int(next() % 60);
        for (int i = 0; i < n; ++i) text += pieces[next() % pieces.size()];
        SCOPED_TRACE(::testing::PrintToString(text));
        init_ROMsets();
        write_file("VELTROM.CFG", bytes_of(text));
        ASSERT_EQ(loadROMconfigfile(), 1);
        const table_copy first = current_table();
        saveROMconfigfile();
        test_host::reset();
        init_ROMsets();
        ASSERT_EQ(loadROMconfigfile(), 1);
        ASSERT_EQ(current_table(), first);
        ASSERT_TRUE(test_host::errors.empty()) << test_host::errors[0];
    }
}

TEST_F(RomSets, LinesAfterAnOverlongLineAreStillRead) {
    std::string text = "SET0ROM1=" + std::string(450, 'c') + "\n" + std::string(500, 'y') +
                       "\nSET2ROM3=after.rom\nHWTYPE2=4\n";
    write_file("VELTROM.CFG", bytes_of(text));
    EXPECT_EQ(loadROMconfigfile(), 1);
    table_copy want = default_table_copy();
    want.files[2 * 8 + 3] = "after.rom";
    want.hwtypes[2] = 4;
    EXPECT_EQ(current_table(), want);
    EXPECT_EQ(test_host::errors.size(), 1u);
}

TEST_F(RomSets, LineOfExactly199CharactersIsReadWhole) {
    const std::string name(30, 'n');
    const std::string line = std::string(160, ' ') + "SET0ROM1=" + name;
    ASSERT_EQ(line.size(), 199u);
    struct {
        const char *what;
        std::string rest; // what follows the 199 characters
        const char *slot2;
    } cases[] = {
        {"LF", "\nSET0ROM2=next.rom\n", "next.rom"},
        {"CR LF", "\r\nSET0ROM2=next.rom\r\n", "next.rom"},
        {"last line, no line end", "", "none"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        init_ROMsets();
        write_file("VELTROM.CFG", bytes_of(line + c.rest));
        EXPECT_EQ(loadROMconfigfile(), 1);
        EXPECT_EQ(romset_files[1], name);
        EXPECT_STREQ(romset_files[2], c.slot2);
    }
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(RomSets, MissingEntriesKeepTheirValues) {
    std::strcpy(romset_files[6 * 8 + 2], "kept.rom");
    romset_hwtypes[6] = 3;
    write_file("VELTROM.CFG", bytes_of("SET6ROM3=new.rom\n"));
    EXPECT_EQ(loadROMconfigfile(), 1);
    EXPECT_STREQ(romset_files[6 * 8 + 2], "kept.rom");
    EXPECT_STREQ(romset_files[6 * 8 + 3], "new.rom");
    EXPECT_EQ(romset_hwtypes[6], 3);
}

// A file far larger than any ROM set file is refused by its size before a
// byte of it is read: at once, in little memory, with an alert naming it,
// its size and the limit; the table stays as it was, and the start-up does
// not write the defaults over it. A file of a quarter of a million bad
// lines costs no more than its first few messages.
TEST_F(RomSets, HugeFileIsRefusedByItsSizeAndKept) {
    const std::string cfg_head = "SET5ROM0=kept.rom\n";
    ASSERT_TRUE(sparse_file("VELTROM.CFG", {cfg_head.begin(), cfg_head.end()}, 2 * GiB));
    // Where its memory cannot grow by 256 MiB, the process carries on.
    ASSERT_EQ(run_with_memory_room(256 * MiB, [] { return loadROMconfigfile() == -1 ? 0 : 1; }),
              0);

    std::strcpy(romset_files[5 * 8], "edited.rom");
    const table_copy before = current_table();
    int result = 0;
    const work_cost cost = cost_of([&] { result = loadROMconfigfile(); });
    EXPECT_EQ(result, -1);
    EXPECT_LT(cost.bytes_read, 1 * MiB);
    EXPECT_LT(cost.seconds, 5.0);
    EXPECT_EQ(current_table(), before);
    const std::string refused =
        ":( VELTROM.CFG is 2147483648 bytes, over the 1048576-byte limit of a settings file - not "
        "read; the ROM sets stay as they were, and the file is kept";
    EXPECT_EQ(test_host::errors, std::vector<std::string>{refused});

    // The start-up.
    test_host::reset();
    load_romsets();
    EXPECT_EQ(current_table(), default_table_copy());
    EXPECT_EQ(test_host::errors, std::vector<std::string>{refused});
    EXPECT_EQ(fs::file_size("VELTROM.CFG"), 2 * GiB);

    // Just at the limit it is read; a byte more is refused.
    for (const uint64_t size : {uint64_t(1) << 20, (uint64_t(1) << 20) + 1}) {
        ASSERT_TRUE(sparse_file("VELTROM.CFG", {cfg_head.begin(), cfg_head.end()}, size));
        test_host::reset();
        init_ROMsets();
        const int read = loadROMconfigfile();
        EXPECT_EQ(read, size <= SETTINGS_FILE_LIMIT ? 1 : -1) << size;
        EXPECT_STREQ(romset_files[5 * 8], read == 1 ? "kept.rom" : "none") << size;
    }

    // Bad lines up to the limit: five messages and the count of the rest.
    std::string bad;
    while (bad.size() + 4 <= SETTINGS_FILE_LIMIT) bad += "SET\n";
    write_file("VELTROM.CFG", {bad.begin(), bad.end()});
    test_host::reset();
    EXPECT_EQ(loadROMconfigfile(), 1);
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_NE(test_host::errors[0].find("(and " + std::to_string(bad.size() / 4 - 5) +
                                        " more lines left out)"),
              std::string::npos);
}

TEST_F(RomSets, UnreadableFileIsReportedAndChangesNothing) {
    fs::create_directory("VELTROM.CFG"); // opens, but cannot be read
    std::strcpy(romset_files[5 * 8], "edited.rom");
    table_copy before = current_table();
    EXPECT_EQ(loadROMconfigfile(), 0);
    EXPECT_EQ(current_table(), before);
    EXPECT_EQ(test_host::errors,
              std::vector<std::string>{"could not open ROM Config file for reading"});
}

TEST_F(RomSets, FileThatCannotBeWrittenIsReported) {
    fs::create_directory("VELTROM.CFG");
    saveROMconfigfile();
    EXPECT_EQ(test_host::errors,
              std::vector<std::string>{"Cannot open ROM Config file for writing"});
    EXPECT_TRUE(fs::is_directory("VELTROM.CFG"));
}

// ---------------------------------------------------------------- build_rom

TEST_F(RomSets, DummyRomIsEightKilobytesOfFF) {
    create_dummy_rom();
    EXPECT_EQ(read_file("none"), filled(8192, 0xFF));
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(RomSets, AllNoneSetBuildsAnImageOfFF) {
    EXPECT_EQ(build_rom("none", "none", "none", "none", "none", "none", "none", "none", "."), 1);
    EXPECT_EQ(read_file("CURRENT.ROM"), filled(65536, 0xFF));
    EXPECT_EQ(read_file("none"), filled(8192, 0xFF));
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(RomSets, EachSlotTakesTheFirst8KOfItsFile) {
    auto big = pattern(10000, 1);   // longer than a slot: the rest is ignored
    auto exact = pattern(8192, 99);
    write_file("big.rom", big);
    write_file("exact.rom", exact);
    EXPECT_EQ(build_rom("big.rom", "none", "none", "exact.rom", "none", "none", "none",
                        "big.rom", "."),
              1);
    auto image = read_file("CURRENT.ROM");
    ASSERT_EQ(image.size(), 65536u);
    EXPECT_EQ(slice(image, 0x0000, 8192), slice(big, 0, 8192));
    EXPECT_EQ(slice(image, 0x2000, 0x4000), filled(0x4000, 0xFF));
    EXPECT_EQ(slice(image, 0x6000, 8192), exact);
    EXPECT_EQ(slice(image, 0x8000, 0x6000), filled(0x6000, 0xFF));
    EXPECT_EQ(slice(image, 0xE000, 8192), slice(big, 0, 8192));
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(RomSets, BuildFailuresAreReported) {
    write_file("short.rom", pattern(5000, 3));
    write_file("empty.rom", {});
    write_file("good.rom", pattern(8192, 4));
    struct {
        const char *slots[8];
        std::string error;
    } cases[] = {
        {{"none", "none", "short.rom", "none", "none", "none", "none", "none"},
         ":( Encountered a bad ROM size for ROM number 2, size was 5000"},
        {{"good.rom", "none", "none", "none", "none", "none", "none", "empty.rom"},
         ":( Encountered a bad ROM size for ROM number 7, size was 0"},
        {{"none", "none", "none", "none", "nothere.rom", "none", "none", "none"},
         ":( Sorry, couldn't find ROM number 4 - nothere.rom"},
        {{"missing.rom", "short.rom", "none", "none", "none", "none", "none", "none"},
         ":( Sorry, couldn't find ROM number 0 - missing.rom"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        test_host::reset();
        write_file("CURRENT.ROM", filled(65536, 0x11)); // from an earlier build
        const char *const *s = c.slots;
        EXPECT_EQ(build_rom(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], "."), 0);
        EXPECT_EQ(test_host::errors, std::vector<std::string>{c.error});
        // The image of the earlier build stays as it was, and nothing else
        // is left behind.
        EXPECT_EQ(read_file("CURRENT.ROM"), filled(65536, 0x11));
        EXPECT_EQ(dir_entries(), (std::vector<std::string>{"CURRENT.ROM", "empty.rom", "good.rom",
                                                           "none", "short.rom"}));
    }
}

// CURRENT.ROM is the user's copy of the image: one that cannot be written
// is reported, and the image built in memory stands.
TEST_F(RomSets, CurrentRomThatCannotBeCreatedIsReportedAndTheImageStands) {
    fs::create_directory("CURRENT.ROM");
    write_file("a.rom", pattern(8192, 21));
    EXPECT_EQ(build_rom("a.rom", "none", "none", "none", "none", "none", "none", "none", "."), 1);
    EXPECT_EQ(test_host::errors,
              std::vector<std::string>{":( Couldn't open up the CURRENT.ROM file"});
    std::vector<uint8_t> image(built_rom_image(), built_rom_image() + 65536);
    EXPECT_EQ(slice(image, 0, 8192), pattern(8192, 21));
    EXPECT_EQ(slice(image, 0x2000, 0xE000), filled(0xE000, 0xFF));
}

// A CURRENT.ROM of its own that may not be written, in a folder that may
// be: the file's trouble is said as such, not as the folder's, and each
// time. (Run as nobody: root may write any file.)
TEST_F(RomSets, UnwritableCurrentRomInAWritableFolderIsNotTheFolders) {
    write_file("a.rom", pattern(8192, 27));
    write_file("CURRENT.ROM", filled(65536, 0x11));
    chmod("CURRENT.ROM", 0444);
    chmod(".", 0777);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
                               setuid(65534) != 0))
            _exit(3);
        forget_unsaved_reports();
        test_host::reset();
        const int built =
            build_rom("a.rom", "none", "none", "none", "none", "none", "none", "none", ".");
        _exit(built == 1 && test_host::errors ==
                                std::vector<std::string>{":( Couldn't open up the CURRENT.ROM file"}
                  ? 0
                  : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(".", 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file("CURRENT.ROM"), filled(65536, 0x11));
}

// A slot "none" needs no file: an empty read-only folder is not told that
// a ROM "none" is missing.
TEST_F(RomSets, NoneSlotsNeedNoFile) {
    write_file("a.rom", pattern(8192, 22));
    fs::create_directory("none"); // the dummy ROM cannot be there
    test_host::reset();
    EXPECT_EQ(build_rom("a.rom", "none", "none", "none", "none", "none", "none", "none", "."), 1);
    EXPECT_EQ(slice(read_file("CURRENT.ROM"), 0x2000, 0xE000), filled(0xE000, 0xFF));
}

// CURRENT.ROM and the dummy ROM are written only when they differ, so a
// folder that already holds them right is never written.
TEST_F(RomSets, ImagesAlreadyRightAreNotWrittenAgain) {
    write_file("a.rom", pattern(8192, 23));
    ASSERT_EQ(build_rom("a.rom", "none", "none", "none", "none", "none", "none", "none", "."), 1);
    const auto stamp = [](const char *name) {
        struct stat st {};
        stat(name, &st);
        return std::make_pair(st.st_ino, st.st_mtim.tv_nsec + st.st_mtim.tv_sec * 1000000000LL);
    };
    const auto current = stamp("CURRENT.ROM"), dummy = stamp("none");
    test_host::reset();
    ASSERT_EQ(build_rom("a.rom", "none", "none", "none", "none", "none", "none", "none", "."), 1);
    EXPECT_EQ(stamp("CURRENT.ROM"), current);
    EXPECT_EQ(stamp("none"), dummy);
    EXPECT_TRUE(test_host::errors.empty());
    // Another set: written afresh.
    ASSERT_EQ(build_rom("none", "a.rom", "none", "none", "none", "none", "none", "none", "."), 1);
    EXPECT_NE(stamp("CURRENT.ROM"), current);
    EXPECT_EQ(slice(read_file("CURRENT.ROM"), 0x2000, 8192), pattern(8192, 23));
}

// The files of fixed names are never written through a link that leads out
// of the folder: the link itself is replaced. A link within the folder is
// followed as before.
TEST_F(RomSets, FixedNamesDoNotWriteThroughLinksOutOfTheFolder) {
    fs::create_directory("inside");
    const fs::path outside = fs::path(work.path()).parent_path() /
                             ("rudurar-outside-" + std::to_string(getpid()));
    fs::create_directory(outside);
    write_file((outside / "victim").string(), pattern(100, 24));
    write_file((outside / "victim2").string(), pattern(100, 25));
    fs::create_symlink(outside / "victim", "CURRENT.ROM");
    fs::create_symlink(outside / "victim2", "none");
    fs::create_symlink("inside/VELTROM.CFG", "VELTROM.CFG");
    write_file("a.rom", pattern(8192, 26));
    EXPECT_EQ(build_rom("a.rom", "none", "none", "none", "none", "none", "none", "none", "."), 1);
    saveROMconfigfile();
    EXPECT_EQ(read_file((outside / "victim").string()), pattern(100, 24));
    EXPECT_EQ(read_file((outside / "victim2").string()), pattern(100, 25));
    EXPECT_FALSE(fs::is_symlink("CURRENT.ROM"));
    EXPECT_FALSE(fs::is_symlink("none"));
    EXPECT_EQ(read_file("CURRENT.ROM").size(), 65536u);
    EXPECT_EQ(read_file("none"), filled(8192, 0xFF));
    EXPECT_TRUE(fs::is_symlink("VELTROM.CFG"));
    EXPECT_TRUE(fs::is_regular_file("inside/VELTROM.CFG"));
    fs::remove_all(outside);
}

TEST_F(RomSets, DummyRomThatCannotBeWrittenIsReportedAndTheBuildGoesOn) {
    fs::create_directory("none");
    write_file("a.rom", pattern(8192, 5));
    EXPECT_EQ(build_rom("a.rom", "a.rom", "a.rom", "a.rom", "a.rom", "a.rom", "a.rom", "a.rom",
                        "."),
              1);
    EXPECT_EQ(test_host::errors,
              std::vector<std::string>{":( Couldnt write the Dummy ROM file - duh!"});
    EXPECT_EQ(read_file("CURRENT.ROM").size(), 65536u);
}

TEST_F(RomSets, RomDirectoryHoldsTheFilesAndTheImage) {
    fs::create_directory("roms");
    auto rom = pattern(8192, 6);
    write_file("roms/r.rom", rom);
    write_file("r.rom", pattern(8192, 7)); // the same name outside: not used
    EXPECT_EQ(build_rom("r.rom", "none", "none", "none", "none", "none", "none", "none", "roms"),
              1);
    EXPECT_STREQ(rompath, "roms");
    EXPECT_EQ(read_file("roms/none"), filled(8192, 0xFF));
    EXPECT_FALSE(fs::exists("CURRENT.ROM"));
    auto image = read_file("roms/CURRENT.ROM");
    ASSERT_EQ(image.size(), 65536u);
    EXPECT_EQ(slice(image, 0, 8192), rom);

    std::memset(memory.bank0, 0, sizeof memory.bank0);
    EXPECT_EQ(load_lynx_rom(), 1);
    EXPECT_EQ(bank0_slice(0, 8192), rom);
}

TEST_F(RomSets, SlotNamedByAnAbsolutePathIsTakenFromThere) {
    fs::create_directory("elsewhere");
    auto rom = pattern(8192, 8);
    write_file("elsewhere/dos.rom", rom);
    std::string abs = (work.path() / "elsewhere" / "dos.rom").string();
    EXPECT_EQ(build_rom("none", "none", "none", "none", "none", "none", "none", abs.c_str(), "."),
              1);
    EXPECT_EQ(slice(read_file("CURRENT.ROM"), 0xE000, 8192), rom);
}

// ---------------------------------------------------------------- load_lynx_rom

TEST_F(RomSets, LoadCopiesTheWholeImageIntoBank0) {
    auto image = pattern(65536, 9);
    write_file("CURRENT.ROM", image);
    std::memset(memory.bank0, 0, sizeof memory.bank0);
    EXPECT_EQ(load_lynx_rom(), 1);
    EXPECT_EQ(bank0_slice(0, 65536), image);
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(RomSets, LoadFailuresLeaveBank0Untouched) {
    struct {
        const char *what;
        long size; // -1: no file
        const char *error;
    } cases[] = {
        {"missing", -1, "Couldnt Load CURRENT.ROM for working"},
        {"empty", 0, "Found CURRENT.ROM but not the right size!"},
        {"one byte short", 65535, "Found CURRENT.ROM but not the right size!"},
        {"8K", 8192, "Found CURRENT.ROM but not the right size!"},
    };
    auto before = pattern(65536, 10);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test_host::reset();
        fs::remove("CURRENT.ROM");
        if (c.size >= 0) write_file("CURRENT.ROM", filled(size_t(c.size), 0x5A));
        std::memcpy(memory.bank0, before.data(), 65536);
        EXPECT_EQ(load_lynx_rom(), 0);
        EXPECT_EQ(test_host::errors, std::vector<std::string>{c.error});
        EXPECT_EQ(bank0_slice(0, 65536), before);
    }
}

// ---------------------------------------------------------------- load_romset

TEST_F(RomSets, DiskSetPutsTheDiskRomAtE000AndSetsTheHardware) {
    auto r1 = pattern(8192, 11), r2 = pattern(8192, 12), r3 = pattern(8192, 13);
    auto dos = pattern(9000, 14);
    write_file("lynx96-1.rom", r1);
    write_file("lynx96-2.rom", r2);
    write_file("lynx96-3.rom", r3);
    write_file("dosrom.rom", dos);
    hw_type = 2;
    EXPECT_EQ(load_romset(3), 1);
    EXPECT_EQ(hw_type, 1);
    ASSERT_EQ(load_lynx_rom(), 1);
    EXPECT_EQ(bank0_slice(0x0000, 8192), r1);
    EXPECT_EQ(bank0_slice(0x2000, 8192), r2);
    EXPECT_EQ(bank0_slice(0x4000, 8192), r3);
    EXPECT_EQ(bank0_slice(0x6000, 0x8000), filled(0x8000, 0xFF));
    EXPECT_EQ(bank0_slice(0xE000, 8192), slice(dos, 0, 8192));
    EXPECT_TRUE(test_host::errors.empty());
    EXPECT_STREQ(rompath, ".");
}

// A set that cannot be built takes nothing: the hardware type and the
// image stay those of the machine that runs.
TEST_F(RomSets, FailedBuildKeepsTheHardwareTypeAndTheImage) {
    write_file("CURRENT.ROM", filled(65536, 0x33));
    hw_type = 0;
    EXPECT_EQ(load_romset(2), 0); // no 128K ROM files here
    EXPECT_EQ(hw_type, 0);
    EXPECT_EQ(test_host::errors,
              std::vector<std::string>{":( Sorry, couldn't find ROM number 0 - lynx128-1.rom"});
    EXPECT_EQ(read_file("CURRENT.ROM"), filled(65536, 0x33));

    // A set of its own hardware type builds and takes it.
    write_file("a.rom", pattern(8192, 2));
    std::strcpy(romset_files[5 * 8 + 3], "a.rom");
    romset_hwtypes[5] = 4;
    test_host::reset();
    EXPECT_EQ(load_romset(5), 1);
    EXPECT_EQ(hw_type, 4);
    EXPECT_EQ(slice(read_file("CURRENT.ROM"), 0x6000, 8192), pattern(8192, 2));
}

// A set whose slots are all "none" (USER1 and USER2 as they come) has
// nothing to run: said so, nothing built.
TEST_F(RomSets, SetWithoutRomFilesIsRefused) {
    write_file("CURRENT.ROM", filled(65536, 0x44));
    for (int set : {5, 6, 7}) {
        SCOPED_TRACE(set);
        test_host::reset();
        hw_type = 1;
        EXPECT_FALSE(romset_has_rom_files(set));
        EXPECT_EQ(load_romset(set), 0);
        EXPECT_EQ(hw_type, 1);
        EXPECT_EQ(test_host::errors,
                  std::vector<std::string>{":( ROM set " + std::to_string(set) +
                                           " has no ROM files: all its slots are \"none\""});
    }
    EXPECT_EQ(read_file("CURRENT.ROM"), filled(65536, 0x44));
    EXPECT_FALSE(fs::exists("none"));
    EXPECT_TRUE(romset_has_rom_files(0));
}

// Only regular files are read as ROMs: a named pipe or a device in a slot
// (or as CURRENT.ROM) is reported at once instead of blocking the program.
TEST_F(RomSets, SlotThatIsNoRegularFileIsReportedWithoutWaiting) {
    write_file("a.rom", pattern(8192, 3));
    mkfifo("pipe.rom", 0644);
    fs::create_directory("dir.rom");
    write_file("CURRENT.ROM", filled(65536, 0x55));
    struct {
        const char *slot2;
        std::string error;
    } cases[] = {
        {"pipe.rom", ":( Sorry, couldn't open ROM number 2 - pipe.rom: it is a named pipe, not a file"},
        {"dir.rom", ":( Sorry, couldn't open ROM number 2 - dir.rom: Is a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot2);
        test_host::reset();
        EXPECT_EQ(build_rom("a.rom", "a.rom", c.slot2, "none", "none", "none", "none", "none", "."),
                  0);
        EXPECT_EQ(test_host::errors, std::vector<std::string>{c.error});
        EXPECT_EQ(read_file("CURRENT.ROM"), filled(65536, 0x55));
    }
    EXPECT_TRUE(fs::is_fifo("pipe.rom"));

    // CURRENT.ROM a named pipe: not read, not waited on.
    fs::remove("CURRENT.ROM");
    mkfifo("CURRENT.ROM", 0644);
    test_host::reset();
    std::memset(memory.bank0, 0x66, sizeof memory.bank0);
    EXPECT_EQ(load_lynx_rom(), 0);
    EXPECT_EQ(test_host::errors, std::vector<std::string>{"Couldnt Load CURRENT.ROM for working"});
    EXPECT_EQ(memory.bank0[0x1234], 0x66);
    // Nor written: no program reads from it. The image is built all the
    // same: the machine boots from memory.
    test_host::reset();
    EXPECT_EQ(build_rom("a.rom", "a.rom", "none", "none", "none", "none", "none", "none", "."), 1);
    EXPECT_EQ(test_host::errors,
              std::vector<std::string>{":( Couldn't open up the CURRENT.ROM file"});
    EXPECT_TRUE(fs::is_fifo("CURRENT.ROM"));

    // VELTROM.CFG a named pipe: reported, the table unchanged.
    mkfifo("VELTROM.CFG", 0644);
    test_host::reset();
    EXPECT_EQ(loadROMconfigfile(), 0);
    EXPECT_EQ(test_host::errors,
              std::vector<std::string>{"could not open ROM Config file for reading"});
    EXPECT_EQ(current_table(), default_table_copy());
}

TEST_F(RomSets, SetOutsideTheTableIsRefused) {
    hw_type = 1;
    write_file("CURRENT.ROM", filled(65536, 0x22));
    for (int set : {-1, 8, 1000}) {
        test_host::reset();
        EXPECT_EQ(load_romset(set), 0);
        EXPECT_EQ(hw_type, 1);
        EXPECT_EQ(test_host::errors,
                  std::vector<std::string>{":( There is no ROM set " + std::to_string(set)});
    }
    EXPECT_EQ(read_file("CURRENT.ROM"), filled(65536, 0x22));
}

TEST_F(RomSets, Real48KSetBuildsTheWorkingImage) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    auto rom1 = read_file("lynx48-1.rom"), rom2 = read_file("lynx48-2.rom");
    ASSERT_EQ(rom1.size(), 8192u);
    ASSERT_EQ(rom2.size(), 8192u);
    hw_type = 2;
    EXPECT_EQ(load_romset(0), 1);
    EXPECT_EQ(hw_type, 0);
    auto image = read_file("CURRENT.ROM");
    ASSERT_EQ(image.size(), 65536u);
    EXPECT_EQ(slice(image, 0, 8192), rom1);
    EXPECT_EQ(slice(image, 8192, 8192), rom2);
    EXPECT_EQ(slice(image, 0x4000, 0xC000), filled(0xC000, 0xFF));

    std::memset(memory.bank0, 0, sizeof memory.bank0);
    EXPECT_EQ(load_lynx_rom(), 1);
    EXPECT_EQ(bank0_slice(0, 65536), image);
    EXPECT_TRUE(test_host::errors.empty());
}

// ---------------------------------------------------------------- the ROM builder

// A file inside the working directory is kept by its name relative to it,
// however the path to it is written.
TEST_F(RomSets, SlotFileInsideTheWorkingDirectoryIsKeptRelative) {
    fs::create_directory("roms");
    write_file("roms/lynx48-1.rom", pattern(8192, 20));
    const fs::path link =
        fs::temp_directory_path() / (work.path().filename().string() + "-link");
    fs::create_directory_symlink(work.path(), link);
    const std::string abs = (work.path() / "roms" / "lynx48-1.rom").string();
    ASSERT_GT(abs.size(), 39u); // only the relative name fits the table
    const std::string cases[] = {
        abs,
        "./roms/lynx48-1.rom",
        "roms/lynx48-1.rom",
        "roms/../roms/lynx48-1.rom",
        (work.path() / "roms" / "." / "lynx48-1.rom").string(),
        (link / "roms" / "lynx48-1.rom").string(), // the working directory through a link
    };
    for (const std::string &path : cases) {
        SCOPED_TRACE(path);
        init_ROMsets();
        EXPECT_EQ(set_rom_slot_file(5, 2, path.c_str()), 1);
        table_copy want = default_table_copy();
        want.files[5 * 8 + 2] = "roms/lynx48-1.rom";
        EXPECT_EQ(current_table(), want);
        EXPECT_EQ(text_of(read_file("VELTROM.CFG")), cfg_text(want));
    }
    fs::remove(link);
    EXPECT_TRUE(test_host::errors.empty());
}

// The relative names the builder stores build the image from the real ROM.
TEST_F(RomSets, SlotFilesChosenInASubfolderBuildTheSet) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    fs::create_directory("roms");
    fs::rename("lynx48-1.rom", "roms/lynx48-1.rom");
    fs::rename("lynx48-2.rom", "roms/lynx48-2.rom");
    ASSERT_EQ(set_rom_slot_file(6, 0, (work.path() / "roms/lynx48-1.rom").c_str()), 1);
    ASSERT_EQ(set_rom_slot_file(6, 1, (work.path() / "roms/lynx48-2.rom").c_str()), 1);
    set_romset_hwtype(6, 0);
    init_ROMsets();
    ASSERT_EQ(loadROMconfigfile(), 1); // what was saved
    EXPECT_STREQ(romset_files[6 * 8 + 1], "roms/lynx48-2.rom");
    EXPECT_EQ(load_romset(6), 1);
    const auto image = read_file("CURRENT.ROM");
    ASSERT_EQ(image.size(), 65536u);
    EXPECT_EQ(slice(image, 0, 8192), read_file("roms/lynx48-1.rom"));
    EXPECT_EQ(slice(image, 8192, 8192), read_file("roms/lynx48-2.rom"));
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(RomSets, SlotFileOutsideTheWorkingDirectoryIsKeptAsGiven) {
    const std::string cases[] = {"/opt/lynx/rom.bin", "../outside.rom",
                                 "/" + std::string(38, 'r')}; // 39 characters: fits
    for (const std::string &path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(set_rom_slot_file(1, 7, path.c_str()), 1);
        EXPECT_EQ(romset_files[1 * 8 + 7], path);
        EXPECT_NE(text_of(read_file("VELTROM.CFG")).find("\nSET1ROM7=" + path + "\n"),
                  std::string::npos);
    }
    EXPECT_TRUE(test_host::errors.empty());
}

// A name that does not fit the table is refused: the slot and VELTROM.CFG
// stay as they were.
TEST_F(RomSets, SlotFileNameOver39CharactersIsRefused) {
    fs::create_directory("roms");
    const std::string inside = "roms/" + std::string(31, 'n') + ".rom"; // 40 characters
    write_file(inside, pattern(8192, 21));
    const std::string outside = "/nowhere/" + std::string(27, 'x') + ".rom"; // 40
    struct {
        std::string path, name;
    } cases[] = {
        {inside, inside},
        {(work.path() / inside).string(), inside},
        {outside, outside},
    };
    saveROMconfigfile();
    const auto old_file = read_file("VELTROM.CFG");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        test_host::reset();
        EXPECT_EQ(set_rom_slot_file(0, 1, c.path.c_str()), 0);
        EXPECT_EQ(test_host::errors,
                  std::vector<std::string>{":( The ROM file name " + c.name +
                                           " is longer than 39 characters; slot 1 keeps "
                                           "lynx48-2.rom"});
        EXPECT_EQ(current_table(), default_table_copy());
        EXPECT_EQ(read_file("VELTROM.CFG"), old_file);
    }
}

TEST_F(RomSets, BuilderChangesAreSavedAtOnce) {
    table_copy want = default_table_copy();
    struct {
        const char *what;
        std::function<void()> change;
        std::function<void(table_copy &)> in_table;
    } cases[] = {
        {"clear a slot", [] { clear_rom_slot(0, 1); }, [](table_copy &t) { t.files[1] = "none"; }},
        {"clear the disk ROM", [] { clear_rom_slot(3, 7); },
         [](table_copy &t) { t.files[3 * 8 + 7] = "none"; }},
        {"hardware type 4", [] { set_romset_hwtype(5, 4); }, [](table_copy &t) { t.hwtypes[5] = 4; }},
        {"hardware type 0", [] { set_romset_hwtype(2, 0); }, [](table_copy &t) { t.hwtypes[2] = 0; }},
        {"a file", [] { set_rom_slot_file(7, 0, "mine.rom"); },
         [](table_copy &t) { t.files[7 * 8] = "mine.rom"; }},
        {"reset", [] { reset_romsets(); }, [](table_copy &t) { t = default_table_copy(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        c.in_table(want);
        EXPECT_EQ(current_table(), want);
        EXPECT_EQ(text_of(read_file("VELTROM.CFG")), cfg_text(want));
    }
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(RomSets, BuilderChangesOutOfRangeAreRefused) {
    saveROMconfigfile();
    const auto old_file = read_file("VELTROM.CFG");
    struct {
        std::function<void()> change;
        std::string error;
    } cases[] = {
        {[] { clear_rom_slot(8, 0); }, ":( There is no ROM set 8"},
        {[] { clear_rom_slot(-1, 0); }, ":( There is no ROM set -1"},
        {[] { clear_rom_slot(0, 8); }, ":( There is no ROM slot 8 (0 to 7)"},
        {[] { set_rom_slot_file(0, -1, "x.rom"); }, ":( There is no ROM slot -1 (0 to 7)"},
        {[] { set_rom_slot_file(9, 0, "x.rom"); }, ":( There is no ROM set 9"},
        {[] { set_rom_slot_file(0, 0, ""); }, ":( No ROM file name given; slot 0 keeps lynx48-1.rom"},
        {[] { set_rom_slot_file(0, 0, "a\nSET0ROM1=b"); },
         ":( The ROM file name holds a line break; slot 0 keeps lynx48-1.rom"},
        {[] { set_romset_hwtype(0, 5); }, ":( Hardware type 5 is out of range (0 to 4)"},
        {[] { set_romset_hwtype(0, -1); }, ":( Hardware type -1 is out of range (0 to 4)"},
        {[] { set_romset_hwtype(8, 1); }, ":( There is no ROM set 8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        test_host::reset();
        c.change();
        EXPECT_EQ(test_host::errors, std::vector<std::string>{c.error});
        EXPECT_EQ(current_table(), default_table_copy());
        EXPECT_EQ(read_file("VELTROM.CFG"), old_file);
    }
}

} // namespace
