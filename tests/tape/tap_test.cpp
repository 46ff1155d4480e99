// TAP records on the real Lynx 48K ROM: SAVE "NAME" through the save trap,
// the loader delivering BASIC and machine-code records, files it refuses
// (the machine and the files left exactly as they were), and the runner's
// tape options.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "headless_runner.h"
#include "loaders/tap_loader.h"
#include "loaders/tape_files.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/typing.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "tap_records.h"
#include "tape/tap.h"
#include "test_host.h"
#include "video/screen_text.h"

namespace fs = std::filesystem;

namespace {

// Every file of the working directory with its contents (a directory as
// "<dir>").
std::map<std::string, std::vector<uint8_t>> files() {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const auto &e : fs::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        if (e.is_directory())
            out[name] = {'<', 'd', 'i', 'r', '>'};
        else if (e.is_fifo()) // not read: that would wait for a writer
            out[name] = {'<', 'f', 'i', 'f', 'o', '>'};
        else
            out[name] = read_file(name);
    }
    return out;
}

// The whole machine a TAP load may touch: the five banks, every register,
// the keyboard rows.
struct machine_state {
    std::vector<uint8_t> banks;
    std::array<uint16_t, 18> regs;
    std::vector<uint8_t> ports;
    bool operator==(const machine_state &) const = default;
};

machine_state machine_now() {
    machine_state m;
    for (int b = 0; b < 5; ++b) m.banks.insert(m.banks.end(), bank_ptr(b), bank_ptr(b) + 65536);
    for (int r = 0; r < 18; ++r) m.regs[size_t(r)] = z80_get_reg(z80_register(r));
    m.ports.assign(port_image.z80ports_in, port_image.z80ports_in + 65536);
    return m;
}

// A small machine-code program: it stores 0x5A at 0x7100 and loops on
// itself at 0x7005.
const std::vector<uint8_t> code_fixture = {0x3E, 0x5A,       // LD A,0x5A
                                           0x32, 0x00, 0x71, // LD (0x7100),A
                                           0x18, 0xFE};      // JR $

const char program[] = "10 PRINT \"HELLO WORLD\"\r20 PRINT 6*7\r";

class TapTest : public Lynx48Test {
protected:
    void SetUp() override {
        tap.tape_mode = 0; // every start is in TAP mode; the machine applies it
        Lynx48Test::SetUp();
    }
    void TearDown() override { tap.tape_mode = 0; }

    // A fresh machine in the same working directory.
    void fresh() {
        test_host::reset();
        ASSERT_EQ(initialise_Lynx(), 1);
        frames(150);
    }

    // Type the program, SAVE it as `name`, and return the expected bytes
    // of its file, built from the program in memory.
    std::vector<uint8_t> save_program(const std::string &name) {
        type(program);
        frames(10);
        const uint16_t sob = word1(SOB_ADDR), eob = word1(EOB_ADDR);
        EXPECT_GT(eob, sob);
        std::vector<uint8_t> want(name.size() + 2, '"');
        std::copy(name.begin(), name.end(), want.begin() + 1);
        want.push_back('B');
        put16(want, unsigned(eob - sob + 1));
        want.insert(want.end(), memory.bank1 + sob, memory.bank1 + eob + 1);
        want.insert(want.end(), {0, 0, 0, 0});
        type("SAVE \"" + name + "\"\r");
        frames(50);
        return want;
    }
};

TEST_F(TapTest, SaveWritesTheProgramAsOneBasicRecord) {
    const std::vector<uint8_t> want = save_program("HELLO");
    EXPECT_TRUE(test_host::errors.empty());
    EXPECT_EQ(read_file("HELLO.TAP"), want);
    // Quote, name, quote, 'B', length, the program, three zeros and one more.
    EXPECT_EQ(want.size(), 1 + 5 + 1 + 1 + 2 + size_t(word1(EOB_ADDR) - word1(SOB_ADDR) + 1) + 4);
    // The ROM has carried on past its tape-writing routine to the prompt:
    // a command typed now runs.
    type("PRINT 99\r");
    frames(20);
    EXPECT_NE(screen().find(" 99"), std::string::npos) << screen();
}

TEST_F(TapTest, SavedProgramLoadsIntoAFreshMachineAndRunsAlike) {
    const std::vector<uint8_t> saved = save_program("HELLO");
    const uint16_t length = uint16_t(saved[8] | saved[9] << 8);
    fresh();
    const uint16_t sob = word1(SOB_ADDR);
    char info[TAP_INFO_SIZE] = "";
    ASSERT_EQ(load_lynx_tap("HELLO.TAP", info), 1) << test_host::errors.size();
    EXPECT_TRUE(test_host::errors.empty());
    EXPECT_EQ(tap.file_id, 'B');
    EXPECT_TRUE(std::equal(saved.begin() + 10, saved.begin() + 10 + length, memory.bank1 + sob));
    EXPECT_EQ(word1(EOB_ADDR), sob + length - 1);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0CFB); // run address 0: the ROM's load end
    EXPECT_EQ(z80_get_reg(Z80_REG_HL), sob + length - 1);
    EXPECT_EQ(z80_get_reg(Z80_REG_DE), 0);
    char want[TAP_INFO_SIZE];
    std::snprintf(want, sizeof want,
                  "Name: HELLO \n ID:42 \n Start %04x \n End %04x \n Length %04x \n Run 0000\n "
                  "No Checksum",
                  sob, sob + length - 1, length - 1);
    EXPECT_STREQ(info, want);
    frames(10);
    type("RUN\r");
    frames(30);
    const std::string s = screen();
    EXPECT_NE(s.find("HELLO WORLD"), std::string::npos) << s;
    EXPECT_NE(s.find(" 42"), std::string::npos) << s;
}

TEST_F(TapTest, MachineCodeRecordStartsAtItsRunAddress) {
    write_file("CODE.TAP", record("CODE", 'M', 0x7000, code_fixture, 0x7000));
    memory.bank1[0x7100] = 0;
    char info[TAP_INFO_SIZE] = "";
    ASSERT_EQ(load_lynx_tap("CODE.TAP", info), 1);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x7000);
    EXPECT_EQ(z80_get_reg(Z80_REG_HL), 0x7000);
    EXPECT_TRUE(std::equal(code_fixture.begin(), code_fixture.end(), memory.bank1 + 0x7000));
    EXPECT_EQ(std::string(info), "Name: CODE \n ID:4d \n Start 7000 \n End 7006 \n Length 0006 \n "
                                 "Run 7000\n Checksum OK");
    frames(2);
    EXPECT_EQ(memory.bank1[0x7100], 0x5A) << "the loaded code ran";
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x7005) << "and loops at its end";
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(TapTest, RecordsWithoutRunAddressResumeTheRomAtItsLoadEnd) {
    struct resume_case {
        std::vector<uint8_t> file;
        const char *info;
    };
    const std::vector<uint8_t> data = {1, 2, 3, 4};
    std::vector<uint8_t> a = record("", 'A', 0x7000, data, 0);
    a.insert(a.end(), {0x34, 0x12}); // not a run address for 'A'
    const resume_case cases[] = {
        {record("CODE", 'M', 0x7000, data, 0),
         "Name: CODE \n ID:4d \n Start 7000 \n End 7003 \n Length 0003 \n Run 0000\n Checksum OK"},
        {a, "Name: n/a \n ID: 0041 \n Start 7000 \n End 7003 \n Length 0003 \n Run 0000"},
        {record("X", 'X', 0x7000, data, 0),
         "Name: n/a \n ID: 0058 \n Start 7000 \n End 7003 \n Length 0003 \n Run 0000"},
    };
    for (const resume_case &c : cases) {
        SCOPED_TRACE(c.info);
        write_file("R.TAP", c.file);
        char info[TAP_INFO_SIZE] = "";
        ASSERT_EQ(load_lynx_tap("R.TAP", info), 1);
        EXPECT_STREQ(info, c.info);
        EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0CFB);
        EXPECT_EQ(z80_get_reg(Z80_REG_HL), 0x7003);
        EXPECT_EQ(z80_get_reg(Z80_REG_DE), 0);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), memory.bank1 + 0x7000));
        fresh();
    }
}

TEST_F(TapTest, BasicRecordGoesWhereSobSaysAndSetsEob) {
    // 256 bytes while SOB = 0x6500: 0x6500 to 0x65FF, EOB 0x65FF.
    std::vector<uint8_t> data(0x100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 1);
    write_file("B.TAP", record("HELLO", 'B', 0, data, 0));
    memory.bank1[SOB_ADDR] = 0x00;
    memory.bank1[SOB_ADDR + 1] = 0x65;
    char info[TAP_INFO_SIZE] = "";
    ASSERT_EQ(load_lynx_tap("B.TAP", info), 1);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), memory.bank1 + 0x6500));
    EXPECT_EQ(word1(EOB_ADDR), 0x65FF);
    EXPECT_STREQ(info, "Name: HELLO \n ID:42 \n Start 6500 \n End 65ff \n Length 00ff \n Run 0000\n "
                       "No Checksum");
}

TEST_F(TapTest, AnotherFileNameAndTheSyncByteLoadAlike) {
    // A BASIC record with a run line: the ROM goes on at 0x0CC1 with DE the
    // run address.
    const std::vector<uint8_t> prog = {0x01, 0x02, 0x03};
    write_file("HELLO.TAP", record("HELLO", 'B', 0, prog, 0x0010));
    write_file("my game.tap", record("HELLO", 'B', 0, prog, 0x0010));
    write_file("SYNC.TAP", record("HELLO", 'B', 0, prog, 0x0010, true));
    std::vector<machine_state> after;
    std::vector<std::string> infos;
    for (const char *name : {"HELLO.TAP", "my game.tap", "SYNC.TAP"}) {
        SCOPED_TRACE(name);
        fresh();
        const uint16_t sob = word1(SOB_ADDR);
        char info[TAP_INFO_SIZE] = "";
        ASSERT_EQ(load_lynx_tap(name, info), 1);
        EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0CC1);
        EXPECT_EQ(z80_get_reg(Z80_REG_DE), 0x0010);
        EXPECT_EQ(z80_get_reg(Z80_REG_HL), sob + 2);
        EXPECT_EQ(word1(EOB_ADDR), sob + 2);
        after.push_back(machine_now());
        infos.push_back(info);
    }
    EXPECT_TRUE(after[0] == after[1]);
    EXPECT_TRUE(after[0] == after[2]);
    EXPECT_EQ(infos[0], infos[1]);
    EXPECT_EQ(infos[0], infos[2]);
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(TapTest, FilesThatCannotBeLoadedLeaveMachineAndFilesAlone) {
    struct bad_case {
        const char *what;
        std::vector<uint8_t> file; // written as BAD.TAP unless `dir`
        bool dir;                  // BAD.TAP is a directory
        bool missing;              // BAD.TAP is not there
        const char *alert;         // part of the alert
    };
    const std::vector<uint8_t> four = {1, 2, 3, 4};
    std::vector<uint8_t> short_data = record("C", 'M', 0x7000, four, 0x7000);
    short_data.resize(short_data.size() - 6); // the file ends inside the data
    std::vector<uint8_t> no_run = record("C", 'M', 0x7000, four, 0x7000);
    no_run.resize(no_run.size() - 1);
    std::vector<uint8_t> no_sum = record("C", 'A', 0x7000, four, 0);
    no_sum.resize(no_sum.size() - 2);
    const bad_case cases[] = {
        {"missing", {}, false, true, "Couldn't Open TAP file BAD.TAP"},
        {"directory", {}, true, false, ":( Couldn't read TAP file BAD.TAP"},
        {"empty", {}, false, false, "the file is empty"},
        {"no quote", {'B', 3, 0, 1, 2, 3, 0, 0}, false, false, "fewer than two"},
        {"one quote", {'"', 'H', 'I', 'B', 3, 0}, false, false, "fewer than two"},
        {"ends after the name", {'"', 'H', '"'}, false, false, "before the record type"},
        {"ends after the sync byte", {'"', 'H', '"', 0xA5}, false, false, "before the record type"},
        {"ends in the length", {'"', 'H', '"', 'B', 3}, false, false, "length and address"},
        {"ends in the address", {'"', 'H', '"', 'M', 3, 0, 0}, false, false, "length and address"},
        {"data past the end of the file", short_data, false, false, "past the end of the file"},
        {"code past 0xFFFF", record("C", 'M', 0xFFFE, four, 0xFFFE), false, false,
         "past address 0xFFFF"},
        {"data block past 0xFFFF", record("", 'A', 0xFFFF, four, 0), false, false,
         "past address 0xFFFF"},
        {"BASIC past 0xFFFF", record("B", 'B', 0, std::vector<uint8_t>(0xA000, 0), 0), false,
         false, "past address 0xFFFF"},
        {"length 0", record("C", 'M', 0x7000, {}, 0x7000), false, false, "no data"},
        {"no checksum", no_sum, false, false, "before the checksum"},
        {"no run address", no_run, false, false, "before the run address"},
        // Damaged records: the data do not add up to the checksum.
        {"machine code with a wrong checksum",
         record("C", 'M', 0x7000, code_fixture, 0x7000, false, 0x00), false, false,
         "its checksum is wrong (the data add up to 51, the record says 00)"},
        {"a data block with a wrong checksum", record("", 'A', 0x7000, four, 0, false, 0x11),
         false, false, "its checksum is wrong (the data add up to 0A, the record says 11)"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("BAD.TAP");
        if (c.dir)
            fs::create_directory("BAD.TAP");
        else if (!c.missing)
            write_file("BAD.TAP", c.file);
        test_host::reset();
        tap.file_id = 0x77;
        const auto files_before = files();
        const machine_state before = machine_now();
        char info[TAP_INFO_SIZE] = "untouched";
        EXPECT_EQ(load_lynx_tap("BAD.TAP", info), 0);
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_NE(test_host::errors[0].find(c.alert), std::string::npos) << test_host::errors[0];
        EXPECT_TRUE(machine_now() == before) << "the machine changed";
        EXPECT_EQ(files(), files_before);
        EXPECT_STREQ(info, "untouched");
        EXPECT_EQ(tap.file_id, 0x77);
        // Nothing was typed: the machine, let run on, shows no MLOAD.
        frames(20);
        EXPECT_EQ(screen().find("mload"), std::string::npos) << screen();
    }
    fs::remove_all("BAD.TAP");
}

// A named pipe given as the TAP file is refused at once (reading it would
// wait for a writer for ever); machine and files stay as they were.
TEST_F(TapTest, NamedPipeIsRefusedWithoutWaiting) {
    mkfifo("PIPE.TAP", 0644);
    const auto before = files();
    const machine_state machine = machine_now();
    char info[TAP_INFO_SIZE] = "kept";
    EXPECT_EQ(load_lynx_tap("PIPE.TAP", info), 0);
    EXPECT_EQ(test_host::errors, std::vector<std::string>{
                                     ":( Couldn't read TAP file PIPE.TAP: it is a named pipe, not "
                                     "a file"});
    EXPECT_STREQ(info, "kept");
    EXPECT_TRUE(machine_now() == machine);
    EXPECT_EQ(files(), before);
}

TEST_F(TapTest, LoadWhileAProgramRunsIsReportedNotForcedIn) {
    // The ROM never reaches its tape load: the record is not stored and the
    // machine is not sent to the ROM's load end.
    write_file("CODE.TAP", record("CODE", 'M', 0x7000, code_fixture, 0x7000));
    type("10 GOTO 10\rRUN\r");
    frames(5);
    const std::vector<uint8_t> ram_before(memory.bank1 + 0x7000, memory.bank1 + 0x7010);
    char info[TAP_INFO_SIZE] = "untouched";
    EXPECT_EQ(load_lynx_tap("CODE.TAP", info), 0);
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_NE(test_host::errors[0].find("did not start its tape load"), std::string::npos);
    EXPECT_STREQ(info, "untouched");
    EXPECT_TRUE(std::equal(ram_before.begin(), ram_before.end(), memory.bank1 + 0x7000));
    EXPECT_NE(z80_get_reg(Z80_REG_PC), 0x7000);
}

TEST_F(TapTest, SaveNamesThatAreNoPlainFileNamesWriteNothing) {
    type(program);
    frames(10);
    struct name_case {
        std::string quoted; // the bytes DE points at
        const char *alert;
    };
    const name_case cases[] = {
        {"\"a/b\"", "not a plain file name"},
        {"\"..\"", "not a file name"},
        {"\".\"", "not a file name"},
        {"\"\"", "not a file name"},
        {"\"C:X\"", "not a plain file name"},
        {"\"A\\B\"", "not a plain file name"},
        {"\"TAB\tX\"", "not a plain file name"},
        {"\"" + std::string(96, 'N') + "\"", "no closing quote within 95"},
        {"NOQUOTE\"", "no quoted name"},
    };
    const auto before = files();
    for (const name_case &c : cases) {
        SCOPED_TRACE(c.quoted);
        test_host::reset();
        std::memcpy(memory.bank1 + 0x8000, c.quoted.data(), c.quoted.size());
        z80_set_reg(Z80_REG_DE, 0x8000);
        z80_set_reg(Z80_REG_PC, 0x1234);
        EXPECT_EQ(save_lynx_tap(), 1);
        // On to the ROM's tape error ("Bad Tape"), not to the end of a save.
        EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0C81);
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_NE(test_host::errors[0].find(c.alert), std::string::npos) << test_host::errors[0];
        EXPECT_EQ(files(), before);
    }
    // The longest name that is taken: 95 characters.
    test_host::reset();
    const std::string longest(95, 'L');
    const std::string quoted = "\"" + longest + "\"";
    std::memcpy(memory.bank1 + 0x8000, quoted.data(), quoted.size());
    z80_set_reg(Z80_REG_DE, 0x8000);
    EXPECT_EQ(write_lynx_tap(), 1);
    EXPECT_TRUE(fs::is_regular_file(longest + ".TAP"));
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(TapTest, SaveThatCannotBeWrittenSaysSoAndKeepsWhatWasThere) {
    type(program);
    frames(10);
    const std::string quoted = "\"KEEP\"";
    std::memcpy(memory.bank1 + 0x8000, quoted.data(), quoted.size());
    // A directory where the file goes.
    fs::create_directory("KEEP.TAP");
    write_file("KEEP.TAP/inside", {1, 2, 3});
    const auto before = files();
    z80_set_reg(Z80_REG_DE, 0x8000);
    EXPECT_EQ(write_lynx_tap(), 0);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0C81); // the ROM's tape error
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_EQ(test_host::errors[0], ":( Couldnt write the TAP file");
    EXPECT_EQ(files(), before);
    EXPECT_EQ(read_file("KEEP.TAP/inside"), (std::vector<uint8_t>{1, 2, 3}));
    // An old file of the name is replaced whole.
    fs::remove_all("KEEP.TAP");
    write_file("KEEP.TAP", std::vector<uint8_t>(5000, 0xEE));
    test_host::reset();
    z80_set_reg(Z80_REG_DE, 0x8000);
    EXPECT_EQ(write_lynx_tap(), 1);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0C59); // the end of the ROM's save
    const auto saved = read_file("KEEP.TAP");
    ASSERT_GT(saved.size(), 10u);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 7), "\"KEEP\"B");
    EXPECT_EQ(saved.size(), 1 + 4 + 1 + 1 + 2 + size_t(word1(EOB_ADDR) - word1(SOB_ADDR) + 1) + 4);
}

// The tape's Save in TAP mode (the panel's, the runner's --save-tape):
// the program under the file name chosen, as a record named by it, which
// the Lynx's LOAD "NAME" finds; the CPU goes on where it was.
TEST_F(TapTest, TapeSaveWritesTheProgramUnderTheChosenName) {
    struct name_case {
        const char *file;    // chosen
        const char *name;    // the record's
        const char *written; // the file written
    };
    fs::create_directory("games");
    type(program);
    frames(10);
    const uint16_t sob = word1(SOB_ADDR), eob = word1(EOB_ADDR);
    for (const name_case &c : {name_case{"SQUARES.TAP", "SQUARES", "SQUARES.TAP"},
                               name_case{"games/sq.tap", "sq", "games/sq.tap"},
                               name_case{"PLAIN", "PLAIN", "PLAIN.TAP"},
                               name_case{"v1.2", "v1.2", "v1.2"}}) {
        SCOPED_TRACE(c.file);
        test_host::reset();
        const machine_state before = machine_now();
        ASSERT_EQ(tape_save_file(c.file), 1);
        EXPECT_TRUE(machine_now() == before) << "the machine changed";
        EXPECT_TRUE(test_host::errors.empty());
        const std::string head = std::string("\"") + c.name + "\"B";
        std::vector<uint8_t> want(head.begin(), head.end());
        put16(want, unsigned(eob - sob + 1));
        want.insert(want.end(), memory.bank1 + sob, memory.bank1 + eob + 1);
        want.insert(want.end(), {0, 0, 0, 0});
        EXPECT_EQ(read_file(c.written), want);
        ASSERT_EQ(test_host::messages.size(), 1u);
        EXPECT_EQ(test_host::messages[0], std::string("TAP: BASIC program \"") + c.name +
                                              "\" (" + std::to_string(eob - sob + 1) +
                                              " bytes) saved in " +
                                              (fs::current_path() / c.written).string());
    }
    // The ROM carries on at its prompt, and a fresh machine LOADs it by
    // its name and runs it.
    type("PRINT 99\r");
    frames(20);
    EXPECT_NE(screen().find(" 99"), std::string::npos) << screen();
    fresh();
    type("LOAD \"SQUARES\"\r");
    frames(20);
    type("RUN\r");
    frames(30);
    EXPECT_NE(screen().find("HELLO WORLD"), std::string::npos) << screen();
    EXPECT_NE(screen().find(" 42"), std::string::npos) << screen();
    EXPECT_TRUE(test_host::errors.empty());
}

// Names that no record can have, and a file that cannot be written: said,
// nothing written, the machine as it was (no "Bad Tape": the CPU is not
// sent to the ROM's tape error).
TEST_F(TapTest, TapeSaveRefusalsChangeNothing) {
    struct refused_case {
        std::string file;
        const char *alert;
    };
    fs::create_directory("KEEP.TAP");
    write_file("KEEP.TAP/inside", {1, 2, 3});
    type(program);
    frames(10);
    const refused_case cases[] = {
        {"A\"B.TAP", "a record's name cannot hold a '\"'"},
        {".TAP", "is not a file name"},
        {std::string(96, 'L') + ".TAP", "longer than 95 characters"},
        {"KEEP.TAP", ":( Couldn't write the TAP file KEEP.TAP"},
        {"", "is not a file name"},
    };
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.file);
        test_host::reset();
        const auto files_before = files();
        const machine_state before = machine_now();
        EXPECT_EQ(tape_save_file(c.file.c_str()), 0);
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_NE(test_host::errors[0].find(c.alert), std::string::npos) << test_host::errors[0];
        EXPECT_TRUE(test_host::messages.empty());
        EXPECT_TRUE(machine_now() == before) << "the machine changed";
        EXPECT_EQ(files(), files_before);
    }
    // The longest name a record takes is taken.
    test_host::reset();
    EXPECT_EQ(tape_save_file((std::string(95, 'L') + ".TAP").c_str()), 1);
    EXPECT_TRUE(test_host::errors.empty());
    frames(20);
    EXPECT_EQ(screen().find("Bad Tape"), std::string::npos) << screen();
}

TEST_F(TapTest, DispatchFollowsTheTapeType) {
    write_file("CODE.TAP", record("CODE", 'M', 0x7000, code_fixture, 0x7000));
    char info[TAP_INFO_SIZE] = "";
    ASSERT_EQ(tape_load_file("CODE.TAP", info), 1);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x7000);
    EXPECT_EQ(std::string(info).rfind("Name: CODE ", 0), 0u);
    // Level 9 games are loaded only.
    tap.tape_mode = 2;
    EXPECT_EQ(tape_save_file("X.TAP"), 0);
    tap.tape_mode = 0;
}

// ---- The runner ----------------------------------------------------------

TEST_F(TapTest, RunnerSavesWithSaveAndLoadsWithLoadTape) {
    auto r = run({"--frames", "150", "--type", "10 PRINT \"HELLO WORLD\"\\r20 PRINT 6*7\\r",
                  "--type", "SAVE \"HELLO\"\\r", "--frames", "20"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::is_regular_file("HELLO.TAP"));
    const auto saved = read_file("HELLO.TAP");

    r = run({"--frames", "150", "--load-tape", "HELLO.TAP", "--frames", "10", "--type", "RUN\\r",
             "--frames", "30", "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto out = lines(r.out);
    ASSERT_GE(out.size(), 7u);
    EXPECT_EQ(out[0], "Name: HELLO ");
    EXPECT_EQ(out[1], " ID:42 ");
    EXPECT_EQ(out[6], " No Checksum");
    EXPECT_NE(r.out.find("HELLO WORLD"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 42"), std::string::npos) << r.out;
    EXPECT_EQ(read_file("HELLO.TAP"), saved);
}

TEST_F(TapTest, RunnerTapeFailuresAndTapeType) {
    // A file that cannot be loaded: exit 1, its alert, no MLOAD typed.
    auto r = run({"--frames", "150", "--load-tape", "NONE.TAP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Couldn't Open TAP file NONE.TAP"), std::string::npos) << r.err;
    write_file("BAD.TAP", {'"', 'X'});
    r = run({"--frames", "150", "--load-tape", "BAD.TAP", "--screen-text"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("fewer than two"), std::string::npos) << r.err;
    // Machine code whose checksum is wrong: refused, not started, exit 1.
    write_file("SUM.TAP", record("CODE", 'M', 0x7000, code_fixture, 0x7000, false, 0x00));
    r = run({"--frames", "150", "--load-tape", "SUM.TAP", "--frames", "5", "--dump-bank", "1",
             "sum.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(":( Can't load TAP file SUM.TAP: its checksum is wrong"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Checksum BAD"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists("sum.bin")) << "the actions after the failure ran";
    // The runner's Save in TAP mode under a name no record can have.
    const auto before = files();
    r = run({"--frames", "150", "--save-tape", "X\"Y.TAP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(":( TAP file X\"Y.TAP not written: a record's name cannot hold"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(files(), before);
    // Under a name that can: the program, as a record of that name.
    r = run({"--frames", "150", "--type", "10 PRINT 6*7\\r", "--save-tape", "X.TAP"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto x = read_file("X.TAP");
    EXPECT_EQ(std::string(x.begin(), x.begin() + std::min<size_t>(x.size(), 4)), "\"X\"B");
    fs::remove("X.TAP");

    // --tape-type: 3 writes the ROM's own bytes back, 0 patches again.
    r = run({"--tape-type", "3", "--dump-bank", "0", "rom3.bin", "--tape-type", "0",
             "--dump-bank", "0", "rom0.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rom3 = read_file("rom3.bin"), rom0 = read_file("rom0.bin");
    ASSERT_EQ(rom3.size(), 65536u);
    ASSERT_EQ(rom0.size(), 65536u);
    EXPECT_EQ(std::vector<uint8_t>(rom3.begin() + 0x0D67, rom3.begin() + 0x0D6A),
              (std::vector<uint8_t>{0xF5, 0xE5, 0xD5}));
    EXPECT_EQ(std::vector<uint8_t>(rom0.begin() + 0x0D67, rom0.begin() + 0x0D6A),
              (std::vector<uint8_t>{0xED, 0x00, 0xC9}));
    for (const char *bad : {"5", "-1", "x"}) {
        r = run({"--tape-type", bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--tape-type needs a whole number from 0 to 4"), std::string::npos)
            << r.err;
    }
    r = run({"--load-tape"});
    EXPECT_EQ(r.status, 2);
}

} // namespace
