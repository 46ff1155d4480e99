// LSF snapshots and Level 9 games: a snapshot of a running BASIC program
// resumed in another machine, the run-length code byte for byte, a Level 9
// game's parts landing in their places, and malformed files of every kind
// refused with the machine and the files left as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "file_checks.h"
#include "headless_runner.h"
#include "loaders/lsf.h"
#include "loaders/tape_files.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/typing.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "tape/tap.h"
#include "test_host.h"
#include "video/crtc.h"
#include "video/screen_text.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

// Everything of the machine that a snapshot or a Level 9 load could touch.
struct machine_picture {
    std::array<uint16_t, LSF_REGISTERS> regs;
    int halted;
    uint8_t video_latch, bank_latch, show2, show3, alt_green;
    std::array<uint8_t, CRTC_REGISTER_COUNT> crtc;
    uint32_t crtc_address;
    std::array<bytes, 5> banks;
    bool operator==(const machine_picture &) const = default;
};

machine_picture picture() {
    machine_picture p;
    for (int r = 0; r < LSF_REGISTERS; ++r) p.regs[r] = z80_get_reg(z80_register(r));
    p.halted = z80_get_halted();
    p.video_latch = latches.video_latch;
    p.bank_latch = latches.bank_latch;
    p.show2 = latches.show_bank2;
    p.show3 = latches.show_bank3;
    p.alt_green = latches.show_alt_green;
    std::copy(crtc.reg, crtc.reg + CRTC_REGISTER_COUNT, p.crtc.begin());
    p.crtc_address = crtc.address_reg;
    for (int b = 0; b < 5; ++b) p.banks[b].assign(bank_ptr(b), bank_ptr(b) + 65536);
    return p;
}

// Every file under the working directory with its contents.
std::map<std::string, bytes> files_here() { return dir_contents(".", true); }

bytes operator+(bytes a, const bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bytes repeat(const bytes &piece, int times) {
    bytes out;
    for (int i = 0; i < times; ++i) out = out + piece;
    return out;
}

// The code of k zero bytes: records of 240, then the rest (literally when
// fewer than four).
bytes zeros_code(size_t k) {
    bytes out = repeat({0xED, 0xF0, 0x00}, int(k / 240));
    const size_t rest = k % 240;
    if (rest >= 4)
        out = out + bytes{0xED, uint8_t(rest), 0x00};
    else
        out = out + bytes(rest, 0x00);
    return out;
}

bytes compress(const bytes &bank) {
    EXPECT_EQ(bank.size(), LSF_BANK_SIZE);
    bytes out(3 * LSF_BANK_SIZE);
    out.resize(lsf_compress_bank(bank.data(), out.data()));
    return out;
}

// A snapshot state unlike any machine here: every register, latch and 6845
// register its own value, banks of patterns with runs, lone and repeated
// 0xED bytes.
lsf_state &sample_state() {
    static lsf_state s;
    for (int r = 0; r < LSF_REGISTERS; ++r) s.regs[r] = uint16_t(0x1111 * (r % 12 + 1) + r);
    s.regs[Z80_REG_IFF1] = 1;
    s.regs[Z80_REG_IFF2] = 0;
    s.regs[Z80_REG_IR] = 0x3F85;
    s.regs[Z80_REG_IM] = 2;
    s.regs[Z80_REG_IRQVector] = 0xA7;
    s.regs[Z80_REG_IRQLine] = 1;
    s.video_latch = 0x2C;
    s.bank_latch = 0x41;
    for (int i = 0; i < 18; ++i) s.crtc[i] = uint8_t(0x90 + i);
    for (int b = 0; b < LSF_BANKS; ++b)
        for (size_t i = 0; i < LSF_BANK_SIZE; ++i)
            s.ram[b][i] = (i / 300) % 3 == 0 ? uint8_t(b + 1) : uint8_t(i * 7 + (i >> 9) + b);
    return s;
}

bytes encode(const lsf_state &s) {
    bytes out(LSF_MAX_SIZE);
    out.resize(lsf_encode(s, out.data()));
    return out;
}

// A machine without ROM in a state of its own: registers, latches, 6845 and
// every bank hold values no file here holds.
void odd_machine() {
    fresh_machine(0);
    for (int r = 0; r < 12; ++r) z80_set_reg(z80_register(r), uint16_t(0xA0B0 + r * 0x0101));
    z80_set_reg(Z80_REG_IR, 0x1234);
    z80_set_reg(Z80_REG_IM, 1);
    z80_set_reg(Z80_REG_IRQVector, 0x55);
    latches.video_latch = 0x04;
    latches.bank_latch = 0x02;
    update_vid_bank_latches();
    for (int i = 0; i < 18; ++i) crtc.reg[i] = uint8_t(i * 3);
    crtc.address_reg = 7;
    for (int b = 1; b < 5; ++b)
        for (size_t i = 0; i < 65536; ++i) bank_ptr(b)[i] = uint8_t(i * 13 + b * 31 + (i >> 8));
    test_host::reset();
}

class LsfFiles : public ::testing::Test {
protected:
    TempWorkDir work;
};

// ---------------------------------------------------------- the code

TEST(LsfCode, BanksCompressByteForByte) {
    struct code_case {
        const char *what;
        bytes head; // the bank's first bytes; zeros follow
        bytes code; // the head's code
    };
    const code_case cases[] = {
        {"a bank of zeros: 273 records of 240 and one of 16", {}, {}},
        {"a lone 0xED between different bytes", {0x41, 0xED, 0x42}, {0x41, 0xED, 0x01, 0xED, 0x42}},
        {"three equal bytes stay literal", {0x41, 0x41, 0x41, 0x42}, {0x41, 0x41, 0x41, 0x42}},
        {"four equal bytes are a run", {0x41, 0x41, 0x41, 0x41, 0x42}, {0xED, 0x04, 0x41, 0x42}},
        {"two 0xED bytes are one run", {0xED, 0xED, 0x42}, {0xED, 0x02, 0xED, 0x42}},
        {"a run of 240 is one record", bytes(240, 0x55) + bytes{0x42}, {0xED, 0xF0, 0x55, 0x42}},
        {"241: a record and one literal", bytes(241, 0x55) + bytes{0x42},
         {0xED, 0xF0, 0x55, 0x55, 0x42}},
        {"243: a record and three literals", bytes(243, 0x55) + bytes{0x42},
         {0xED, 0xF0, 0x55, 0x55, 0x55, 0x55, 0x42}},
        {"244: two records", bytes(244, 0x55) + bytes{0x42},
         {0xED, 0xF0, 0x55, 0xED, 0x04, 0x55, 0x42}},
        {"241 0xED bytes: a record and a lone 0xED record", bytes(241, 0xED) + bytes{0x42},
         {0xED, 0xF0, 0xED, 0xED, 0x01, 0xED, 0x42}},
    };
    for (const code_case &c : cases) {
        bytes bank = c.head;
        bank.resize(LSF_BANK_SIZE, 0x00);
        EXPECT_EQ(compress(bank), c.code + zeros_code(LSF_BANK_SIZE - c.head.size())) << c.what;
    }
    // The first case spelled out.
    EXPECT_EQ(compress(bytes(LSF_BANK_SIZE, 0)),
              (repeat({0xED, 0xF0, 0x00}, 273) + bytes{0xED, 0x10, 0x00}));
}

TEST(LsfCode, RunsStopAtTheEndOfTheirBank) {
    // The last bytes of a bank: a run of 5 ends the bank; three equal
    // bytes at its end stay literal although the next bank goes on with
    // the same byte.
    bytes bank(LSF_BANK_SIZE, 0x00);
    std::fill(bank.end() - 5, bank.end(), 0x77);
    bytes code = compress(bank);
    EXPECT_EQ(bytes(code.end() - 3, code.end()), (bytes{0xED, 0x05, 0x77}));

    lsf_state &s = sample_state();
    std::fill(s.ram[0] + LSF_BANK_SIZE - 3, s.ram[0] + LSF_BANK_SIZE, 0x33);
    std::fill(s.ram[1], s.ram[1] + 3, 0x33);
    const bytes file = encode(s);
    const bytes bank1_code = compress(bytes(s.ram[0], s.ram[0] + LSF_BANK_SIZE));
    const size_t bank2_at = LSF_HEADER_SIZE + bank1_code.size();
    EXPECT_EQ(bytes(file.begin() + long(bank2_at) - 3, file.begin() + long(bank2_at) + 3),
              (bytes{0x33, 0x33, 0x33, 0x33, 0x33, 0x33}));
}

TEST(LsfCode, HeaderHoldsRegistersHighByteFirst) {
    const lsf_state &s = sample_state();
    const bytes file = encode(s);
    bytes want;
    for (int r = 0; r < 12; ++r) want = want + bytes{uint8_t(s.regs[r] >> 8), uint8_t(s.regs[r])};
    want = want + bytes{0x01, 0x00, 0x3F, 0x85, 0x02, 0xA7, 0x01, 0x2C, 0x41};
    for (int i = 0; i < 18; ++i) want.push_back(uint8_t(0x90 + i));
    ASSERT_EQ(want.size(), LSF_HEADER_SIZE);
    EXPECT_EQ(bytes(file.begin(), file.begin() + LSF_HEADER_SIZE), want);
    EXPECT_EQ(want[0], 0x11); // AF = 0x1111: see the next pair for the order
    EXPECT_EQ(want[2], 0x22);
    EXPECT_EQ(want[3], 0x23); // BC = 0x2223, its low byte second
    EXPECT_EQ(bytes(file.end() - 2, file.end()), (bytes{0xED, 0x00}));
}

TEST(LsfCode, DecodesWhatOtherWritersMayWrite) {
    // Records the writer here never makes (a run of one plain byte, a short
    // run of zeros, a literal where a run would do) decode all the same.
    bytes b1 = bytes{0xED, 0x01, 0x41, 0xED, 0x02, 0x00, 0x07, 0x07, 0x07, 0x07, 0x07};
    const size_t b1_bytes = 1 + 2 + 5;
    b1 = b1 + zeros_code(LSF_BANK_SIZE - b1_bytes);
    const bytes file = bytes(LSF_HEADER_SIZE, 0) + b1 + zeros_code(LSF_BANK_SIZE) +
                       zeros_code(LSF_BANK_SIZE) + bytes{0xED, 0x00, 0x99, 0x99};
    static lsf_state s;
    ASSERT_EQ(lsf_decode(file.data(), file.size(), &s), nullptr);
    EXPECT_EQ(bytes(s.ram[0], s.ram[0] + 9), (bytes{0x41, 0, 0, 7, 7, 7, 7, 7, 0}));
    EXPECT_EQ(std::count(s.ram[0], s.ram[0] + LSF_BANK_SIZE, 0), long(LSF_BANK_SIZE - 6));
}

// ---------------------------------------------------------- snapshots

TEST_F(Lynx48Test, SnapshotOfARunningProgramResumesInAnotherMachine) {
    set_t_mode(1);
    char bad = 0;
    ASSERT_EQ(type_text("10 FOR I=1 TO 24\r20 PRINT I*I\r24 FOR J=1 TO 30\r26 NEXT J\r"
                        "30 NEXT I\r40 PRINT \"DONE\"\r",
                        &bad), 1);
    ASSERT_EQ(type_text("RUN\r", &bad), 1);
    // The screen's rows, a line each (each row begins with the blank
    // margin column).
    const auto screen = [] {
        std::string s = "\n";
        for (const std::string &l : screen_text()) s += l + "\n";
        return s;
    };
    for (int i = 0; i < 5; ++i) run_frame();
    const std::string at_save = screen();
    // Taken while it runs: it has printed, but not all.
    ASSERT_NE(at_save.find("\n 1\n"), std::string::npos) << at_save;
    ASSERT_EQ(at_save.find("\n DONE\n"), std::string::npos) << at_save;
    ASSERT_EQ(tape_save_file("run.lsf"), 1);
    const machine_picture saved = picture();
    for (int i = 0; i < 800; ++i) run_frame();
    const std::string finished = screen();
    ASSERT_NE(finished.find("\n 576\n DONE\n"), std::string::npos) << finished;

    // Another machine: booted afresh and busy with something else.
    start_machine();
    set_t_mode(1);
    for (int i = 0; i < 150; ++i) run_frame();
    ASSERT_EQ(type_text("PRINT 12345\r", &bad), 1);
    for (int i = 0; i < 20; ++i) run_frame();
    ASSERT_NE(picture(), saved);

    char info[400] = "untouched";
    ASSERT_EQ(tape_load_file("run.lsf", info), 1);
    EXPECT_STREQ(info, "untouched");
    machine_picture now = picture();
    EXPECT_EQ(now.regs, saved.regs);
    EXPECT_EQ(now.video_latch, saved.video_latch);
    EXPECT_EQ(now.bank_latch, saved.bank_latch);
    EXPECT_EQ(now.show2, saved.show2);
    EXPECT_EQ(now.show3, saved.show3);
    EXPECT_EQ(now.alt_green, saved.alt_green);
    EXPECT_EQ(now.crtc, saved.crtc);
    for (int b = 1; b <= 3; ++b) EXPECT_TRUE(now.banks[b] == saved.banks[b]) << "bank " << b;
    for (int i = 0; i < 800; ++i) run_frame();
    EXPECT_EQ(screen(), finished);
    EXPECT_EQ(test_host::errors, std::vector<std::string>{});
}

TEST_F(LsfFiles, SavedAndLoadedBackRestoresEveryField) {
    odd_machine();
    z80_set_reg(Z80_REG_IFF1, 1);
    z80_set_reg(Z80_REG_IRQLine, 1);
    const machine_picture before = picture();
    ASSERT_EQ(save_LSF("a.lsf"), 1);
    const bytes file = read_file("a.lsf");
    static lsf_state s;
    ASSERT_EQ(lsf_decode(file.data(), file.size(), &s), nullptr);
    for (int r = 0; r < LSF_REGISTERS; ++r) EXPECT_EQ(s.regs[r], before.regs[r]) << "register " << r;

    // Load the sample state over it, then the saved one back.
    const lsf_state &other = sample_state();
    write_file("b.lsf", encode(other));
    ASSERT_EQ(load_LSF("b.lsf"), 1);
    EXPECT_NE(picture(), before);
    EXPECT_EQ(z80_get_reg(Z80_REG_IM), 2);
    EXPECT_EQ(memory.bank1[5], other.ram[0][5]);
    ASSERT_EQ(load_LSF("a.lsf"), 1);
    machine_picture after = picture();
    // The crtc address register and bank0/bank4 are not in a snapshot; the
    // machine kept its own, and they were the same anyway.
    EXPECT_TRUE(after == before);
    EXPECT_EQ(test_host::errors, std::vector<std::string>{});
}

TEST_F(LsfFiles, ALoadedSnapshotDoesNotStayHalted) {
    // A CPU halted before the load would otherwise wait at the snapshot's PC
    // for an interrupt; a snapshot taken on a HALT has its PC on the opcode
    // and halts again there.
    odd_machine();
    z80_set_halted(1);
    const lsf_state &s = sample_state();
    write_file("c.lsf", encode(s));
    ASSERT_EQ(load_LSF("c.lsf"), 1);
    EXPECT_EQ(z80_get_halted(), 0);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), s.regs[Z80_REG_PC]);
}

// Malformed snapshots: each refused with its reason; machine and files as
// they were.
TEST_F(LsfFiles, MalformedSnapshotsAreRefusedAndChangeNothing) {
    const bytes good = encode(sample_state());
    const bytes header(good.begin(), good.begin() + LSF_HEADER_SIZE);
    const bytes zero_bank = zeros_code(LSF_BANK_SIZE);
    const auto with = [&](size_t at, uint8_t v) {
        bytes b = good;
        b[at] = v;
        return b;
    };
    const auto cut = [&](size_t n) { return bytes(good.begin(), good.begin() + long(n)); };
    // The offset of the first 0xED record of bank 1 in the sample's file.
    size_t first_run = LSF_HEADER_SIZE;
    while (good[first_run] != 0xED) ++first_run;

    struct bad_case {
        const char *what;
        bytes file;
        const char *reason;
    };
    const bad_case cases[] = {
        {"empty", {}, "it has 0 bytes, fewer than the 51 of the header"},
        {"cut in the header", cut(30), "it has 30 bytes, fewer than the 51 of the header"},
        {"only the header", cut(LSF_HEADER_SIZE), "it ends at byte 51, inside bank 1 (at 0x0000)"},
        {"cut after a record's escape", cut(first_run + 1), "inside a run record"},
        {"cut after a record's count", cut(first_run + 2), "inside a run record"},
        {"cut in bank 3", cut(good.size() - 100), "inside bank 3"},
        {"no end marker", cut(good.size() - 2), "the end marker 0xED 0x00 is not at byte"},
        {"half an end marker", cut(good.size() - 1), "the end marker 0xED 0x00 is not at byte"},
        {"another record in place of the end marker", with(good.size() - 1, 0x01),
         "the end marker 0xED 0x00 is not at byte"},
        {"a run of 241", header + bytes{0xED, 0xF1, 0x00} + zero_bank + zero_bank,
         "is 241 bytes long, more than 240"},
        {"a run of 255", header + bytes{0xED, 0xFF, 0x00} + zero_bank + zero_bank,
         "is 255 bytes long, more than 240"},
        {"a run past the end of bank 1",
         header + repeat({0xED, 0xF0, 0x00}, 273) + bytes{0xED, 0x11, 0x00} + zero_bank +
             zero_bank + bytes{0xED, 0x00},
         "the run of 17 bytes at byte 870 reaches past the end of bank 1"},
        {"the end marker inside bank 2", header + zero_bank + bytes{0xED, 0x00} + zero_bank,
         "comes before bank 2 is complete (at 0x0000)"},
        {"interrupt mode 3", with(28, 3), "its interrupt mode is 3, not 0 to 2"},
        {"IFF1 2", with(24, 2), "its IFF1 is 2, not 0 to 1"},
        {"IFF2 0x80", with(25, 0x80), "its IFF2 is 128, not 0 to 1"},
        {"interrupt line 2", with(30, 2), "its interrupt line is 2, not 0 to 1"},
    };
    odd_machine();
    const machine_picture before = picture();
    for (const bad_case &c : cases) {
        write_file("bad.lsf", c.file);
        const auto files = files_here();
        test_host::reset();
        EXPECT_EQ(load_LSF("bad.lsf"), 0) << c.what;
        ASSERT_EQ(test_host::errors.size(), 1u) << c.what;
        const std::string &e = test_host::errors[0];
        EXPECT_EQ(e.rfind(":( bad.lsf is not a whole LSF snapshot: ", 0), 0u) << c.what << ": " << e;
        EXPECT_NE(e.find(c.reason), std::string::npos) << c.what << ": " << e;
        EXPECT_NE(e.find("the machine is left as it was"), std::string::npos) << e;
        EXPECT_TRUE(picture() == before) << c.what;
        EXPECT_EQ(files_here(), files) << c.what;
    }
    // The good file itself loads: the cases above fail for their own fault.
    write_file("good.lsf", good);
    test_host::reset();
    EXPECT_EQ(load_LSF("good.lsf"), 1);
    EXPECT_EQ(test_host::errors, std::vector<std::string>{});
}

TEST_F(LsfFiles, UnreadableSnapshotsAreReported) {
    fs::create_directory("dir.lsf");
    mkfifo("pipe.lsf", 0644); // read, it would wait for a writer for ever
    odd_machine();
    const machine_picture before = picture();
    const auto files = files_here();
    const struct {
        const char *path, *alert;
    } cases[] = {
        {"missing.lsf", ":( Couldn't open the LSF file missing.lsf: No such file or directory"},
        {"nofolder/a.lsf", ":( Couldn't open the LSF file nofolder/a.lsf: No such file or directory"},
        {"dir.lsf", ":( Couldn't read the LSF file dir.lsf: Is a directory"},
        {"pipe.lsf", ":( Couldn't read the LSF file pipe.lsf: it is a named pipe, not a file"},
    };
    tap.tape_mode = 1;
    for (const auto &c : cases) {
        test_host::reset();
        char info[400] = "";
        EXPECT_EQ(tape_load_file(c.path, info), 0) << c.path;
        EXPECT_EQ(test_host::errors, std::vector<std::string>{c.alert});
        EXPECT_TRUE(picture() == before) << c.path;
        EXPECT_EQ(files_here(), files) << c.path;
    }
}

TEST_F(LsfFiles, ASaveThatCannotBeWrittenKeepsTheOldFile) {
    odd_machine();
    const bytes old = {'o', 'l', 'd'};
    write_file("keep.lsf", old);
    fs::create_directory("adir");
    tap.tape_mode = 1;
    {
        // Room for 4 KiB per file: the snapshot of this machine is larger.
        struct rlimit was;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
        struct rlimit small = was;
        small.rlim_cur = 4096;
        const auto old_handler = signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int saved = tape_save_file("keep.lsf");
        setrlimit(RLIMIT_FSIZE, &was);
        signal(SIGXFSZ, old_handler);
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(test_host::errors, std::vector<std::string>{
                                         ":( Couldn't write the LSF file keep.lsf: File too large "
                                         "- any old file is kept"});
    }
    const struct {
        const char *path, *alert;
    } cases[] = {
        {"adir", ":( Couldn't create the LSF file adir: Is a directory"},
        {"nofolder/x.lsf", ":( Couldn't create the LSF file nofolder/x.lsf: No such file or directory"},
    };
    for (const auto &c : cases) {
        test_host::reset();
        EXPECT_EQ(tape_save_file(c.path), 0);
        EXPECT_EQ(test_host::errors, std::vector<std::string>{c.alert});
    }
    EXPECT_EQ(read_file("keep.lsf"), old);
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"adir", "keep.lsf"})) << "a temporary file left";
    EXPECT_TRUE(fs::is_empty("adir"));

    // Writable again: the same save replaces the file.
    test_host::reset();
    ASSERT_EQ(tape_save_file("keep.lsf"), 1);
    EXPECT_GT(read_file("keep.lsf").size(), 4096u);
}

// ---------------------------------------------------------- Level 9

// A Level 9 part file: optional sync byte, type, load address, length, data.
bytes level9_part(uint16_t address, const bytes &data, bool sync, uint16_t length) {
    bytes out;
    if (sync) out.push_back(0xA5);
    out = out + bytes{'M', uint8_t(address), uint8_t(address >> 8), uint8_t(length),
                      uint8_t(length >> 8)};
    return out + data;
}
bytes level9_part(uint16_t address, const bytes &data, bool sync = true) {
    return level9_part(address, data, sync, uint16_t(data.size()));
}

bytes pattern(size_t n, uint8_t seed) {
    bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(seed + i * 5 + (i >> 8));
    return out;
}

class Level9 : public LsfFiles {
protected:
    void SetUp() override {
        fs::create_directory("my.games");
        write_file("my.games/adv3.tap", level9_part(0x1000, part3));
        // Part 4 names 0x1234 and still lands at 0xA000 of bank2.
        write_file("my.games/adv4.tap", level9_part(0x1234, part4, false));
        write_file("my.games/adv5.tap", level9_part(0x6000, part5));
        // What the first '.' of the whole path would name.
        write_file("my3.tap", level9_part(0x1000, bytes(100, 0xEE)));
        write_file("my4.tap", level9_part(0x1000, bytes(100, 0xEE)));
        write_file("my5.tap", level9_part(0x1000, bytes(100, 0xEE)));
        odd_machine();
    }
    const bytes part3 = pattern(0x3000 - 6, 1); // as long as a part may be
    const bytes part4 = pattern(0x800, 2);
    const bytes part5 = pattern(0x123, 3);
};

TEST_F(Level9, PartsLandInTheirPlacesAndTheGameStarts) {
    const machine_picture before = picture();
    tap.tape_mode = 2;
    char info[400] = "untouched";
    ASSERT_EQ(tape_load_file("my.games/adv.tap", info), 1);
    EXPECT_STREQ(info, "untouched");
    EXPECT_EQ(test_host::errors, std::vector<std::string>{});
    machine_picture want = before;
    std::copy(part3.begin(), part3.end(), want.banks[2].begin() + 0xC000);
    std::copy(part4.begin(), part4.end(), want.banks[2].begin() + 0xA000);
    std::copy(part5.begin(), part5.end(), want.banks[1].begin() + 0x6000);
    want.regs[Z80_REG_PC] = 0x7056;
    EXPECT_TRUE(picture() == want);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x7056);
    EXPECT_EQ(memory.bank2[0xC000], part3[0]);
    EXPECT_EQ(memory.bank2[0xA000 + 0x7FF], part4[0x7FF]);

    // Save does nothing in this tape type.
    const auto files = files_here();
    EXPECT_EQ(tape_save_file("my.games/x.lsf"), 0);
    EXPECT_EQ(files_here(), files);
}

TEST(Level9Names, BaseNameIsCutAtTheFileNamesLastDot) {
    const struct {
        const char *path, *base;
    } cases[] = {
        {"games/adv.tap", "games/adv"},     {"my.games/adv.tap", "my.games/adv"},
        {"adv.part.tap", "adv.part"},       {"my.games/adv", "my.games/adv"},
        {"/abs/x.y/z.TAP", "/abs/x.y/z"},   {"adv", "adv"},
    };
    for (const auto &c : cases) EXPECT_EQ(level9_base_name(c.path), c.base) << c.path;
}

TEST_F(Level9, BadPartsAreRefusedAndChangeNothing) {
    struct bad_case {
        const char *what;
        const char *file; // in my.games/; its contents, or a directory when dir
        bytes contents;
        bool dir;
        const char *alert; // the whole alert, or its start when ending in '*'
    };
    const bytes big = pattern(LEVEL9_PART_MAX + 10, 9);
    const bad_case cases[] = {
        {"part 3 missing", "adv3.tap", {}, false,
         "Couldn't open 3rd Level9 File, remember to load the first two normally!"},
        {"part 4 missing", "adv4.tap", {}, false, "Couldn't open 4th Level9 File"},
        {"part 5 missing", "adv5.tap", {}, false, "Couldn't open 5th Level9 File"},
        {"part 4 a directory", "adv4.tap", {}, true,
         ":( Couldn't read the 4th Level9 File my.games/adv4.tap: Is a directory - nothing was "
         "loaded"},
        {"part 3 empty", "adv3.tap", bytes{}, false,
         ":( The 3rd Level9 File my.games/adv3.tap is damaged: it has 0 bytes, too few for its "
         "type, load address and length - nothing was loaded"},
        {"part 4 cut in its length", "adv4.tap", bytes{0xA5, 'M', 0, 0x10, 0x20}, false,
         ":( The 4th Level9 File my.games/adv4.tap is damaged: it has 5 bytes, too few*"},
        {"part 5 shorter than its length", "adv5.tap", level9_part(0x6000, bytes(50, 1), true, 51),
         false,
         ":( The 5th Level9 File my.games/adv5.tap is damaged: its block of 51 bytes runs past "
         "the 56 bytes read - nothing was loaded"},
        {"part 5 past 0xFFFF", "adv5.tap", level9_part(0xFFF0, bytes(17, 1)), false,
         ":( The 5th Level9 File my.games/adv5.tap is damaged: its block of 17 bytes at 0xFFF0 "
         "runs past 0xFFFF - nothing was loaded"},
        {"part 3 longer than is read", "adv3.tap",
         level9_part(0, big, false, uint16_t(LEVEL9_PART_MAX - 4)), false,
         ":( The 3rd Level9 File my.games/adv3.tap is damaged: its block of 12284 bytes runs "
         "past the 12288 bytes read - nothing was loaded"},
    };
    const machine_picture before = picture();
    tap.tape_mode = 2;
    for (const bad_case &c : cases) {
        const std::string path = std::string("my.games/") + c.file;
        const bytes had = read_file(path);
        fs::remove(path);
        if (c.dir) fs::create_directory(path);
        else if (std::string(c.alert).rfind("Couldn't open", 0) != 0) write_file(path, c.contents);
        const auto files = files_here();
        test_host::reset();
        char info[400] = "";
        EXPECT_EQ(tape_load_file("my.games/adv.tap", info), 0) << c.what;
        ASSERT_EQ(test_host::errors.size(), 1u) << c.what;
        const std::string alert = c.alert;
        if (alert.back() == '*')
            EXPECT_EQ(test_host::errors[0].rfind(alert.substr(0, alert.size() - 1), 0), 0u)
                << test_host::errors[0];
        else
            EXPECT_EQ(test_host::errors[0], alert) << c.what;
        EXPECT_TRUE(picture() == before) << c.what;
        EXPECT_EQ(files_here(), files) << c.what;
        fs::remove_all(path);
        write_file(path, had);
    }
    // Put back whole, the game loads: each case failed for its own fault.
    test_host::reset();
    EXPECT_EQ(load_level9_tap("my.games/adv.tap"), 1);
    EXPECT_EQ(test_host::errors, std::vector<std::string>{});
}

// ---------------------------------------------------------- the runner

class LsfRunner : public ::testing::Test {
protected:
    TempWorkDir work;
};

TEST_F(LsfRunner, SavesAndLoadsSnapshotsByTapeType) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    auto r = run({"--frames", "150", "--type", "10 PRINT 6*7\\r", "--frames", "30",
                  "--tape-type", "1", "--save-tape", "prog.lsf"});
    ASSERT_EQ(r.status, 0) << r.err;
    const bytes file = read_file("prog.lsf");
    static lsf_state s;
    ASSERT_EQ(lsf_decode(file.data(), file.size(), &s), nullptr);

    // A fresh run knows nothing of the program until the snapshot is loaded.
    r = run({"--tape-type", "1", "--load-tape", "prog.lsf", "--type", "RUN\\r", "--frames", "50",
             "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto text = lines(r.out);
    EXPECT_NE(std::find(text.begin(), text.end(), " 42"), text.end()) << r.out;

    // A file that is not a snapshot: the alert on standard error, status 1.
    write_file("bad.lsf", bytes(10, 0));
    r = run({"--tape-type", "1", "--load-tape", "bad.lsf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(":( bad.lsf is not a whole LSF snapshot: it has 10 bytes"),
              std::string::npos)
        << r.err;
    fs::create_directory("adir");
    r = run({"--tape-type", "1", "--save-tape", "adir"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(":( Couldn't create the LSF file adir: Is a directory"), std::string::npos)
        << r.err;
}

} // namespace
