// The five memory banks: which bank a number names, the memory scan of 256
// bytes, and the dump files of banks 0 to 3.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file_checks.h"
#include "memory/banks.h"
#include "test_host.h"
#include "work_dir.h"

namespace {

// Checks bank lookup, the memory scan and the dump files against the shared global banks. The scan
// and dump tests first fill the banks through bank_ptr, then compare what comes out with the same
// memory, so they rest on the pointer test holding. The dump tests use relative file names inside
// a temporary work directory and read failures from test_host::errors, which is reset before each
// part whose messages count.
TEST(Banks, BankPtr) {
    EXPECT_EQ(bank_ptr(0), memory.bank0);
    EXPECT_EQ(bank_ptr(1), memory.bank1);
    EXPECT_EQ(bank_ptr(2), memory.bank2);
    EXPECT_EQ(bank_ptr(3), memory.bank3);
    EXPECT_EQ(bank_ptr(4), memory.bank4);
    EXPECT_EQ(bank_ptr(-1), nullptr);
    EXPECT_EQ(bank_ptr(5), nullptr);
}

TEST(Banks, MemScan) {
    // The values tell both banks and pages apart: in bank 1, offset 0x0000 holds 31 and offset
    // 0x0100 holds 32, so a scan from the wrong place shows up.
    for (int b = 0; b < 5; ++b)
        for (int i = 0; i < 65536; ++i) bank_ptr(b)[i] = uint8_t(i * 7 + b * 31 + (i >> 8));
    // 0xFFFF takes one byte from the top and 255 from the bottom; 0x10010 does not fit in 16 bits
    // and must read from 0x0010.
    struct {
        int bank, start;
    } const cases[] = {{0, 0x0000}, {1, 0xFF80}, {2, 0x1234}, {3, 0xFFFF}, {4, 0xFF00}, {1, 0x10010}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "bank " << c.bank << " from 0x" << std::hex << c.start);
        char scan[256];
        get_memscan(c.bank, c.start, scan);
        for (int f = 0; f < 256; ++f)
            ASSERT_EQ(uint8_t(scan[f]), bank_ptr(c.bank)[(c.start + f) & 0xFFFF]) << f;
    }
    // The wrap at the top of the bank, spelled out.
    char scan[256];
    get_memscan(1, 0xFF80, scan);
    EXPECT_EQ(uint8_t(scan[0x7F]), memory.bank1[0xFFFF]);
    EXPECT_EQ(uint8_t(scan[0x80]), memory.bank1[0x0000]);
    EXPECT_EQ(uint8_t(scan[0xFF]), memory.bank1[0x007F]);
}

TEST(Banks, MemScanOfNoBankLeavesTheBuffer) {
    for (int b : {-1, 5, 100}) {
        char scan[256];
        std::memset(scan, 0x42, sizeof scan);
        get_memscan(b, 0, scan);
        for (char c : scan) ASSERT_EQ(c, 0x42) << b;
    }
}

TEST(Banks, MemDumpWritesFourBanks) {
    TempWorkDir work;
    test_host::reset();
    for (int b = 0; b < 5; ++b)
        for (int i = 0; i < 65536; ++i) bank_ptr(b)[i] = uint8_t(i ^ (i >> 8) ^ (b * 0x55));
    // Longer than a dump, so a stale tail would also fail the size check below.
    write_file("mem2.dmp", std::vector<uint8_t>(100000, 0xEE)); // replaced, not appended to
    save_memdump();
    for (int n = 0; n < 4; ++n) {
        const std::string name = "mem" + std::to_string(n) + ".dmp";
        std::vector<uint8_t> got = read_file(name);
        ASSERT_EQ(got.size(), 65536u) << name;
        EXPECT_EQ(std::memcmp(got.data(), bank_ptr(n), 65536), 0) << name;
    }
    // Bank 4 was filled as well, but it gets no dump.
    EXPECT_FALSE(std::filesystem::exists("mem4.dmp"));
    EXPECT_TRUE(test_host::errors.empty());
}

// A dump that cannot be written is reported and keeps its old file; the
// others are still written.
TEST(Banks, MemDumpReportsAFileItCannotWriteAndWritesTheOthers) {
    TempWorkDir work;
    test_host::reset();
    for (int b = 0; b < 4; ++b) std::memset(bank_ptr(b), 0x10 + b, 65536);
    // A directory holding the name makes just this one write fail.
    std::filesystem::create_directory("mem1.dmp");
    EXPECT_EQ(save_memdump(), 0);
    EXPECT_TRUE(std::filesystem::is_directory("mem1.dmp"));
    for (int n : {0, 2, 3}) {
        std::vector<uint8_t> got = read_file("mem" + std::to_string(n) + ".dmp");
        ASSERT_EQ(got.size(), 65536u) << n;
        EXPECT_EQ(got[0], 0x10 + n);
    }
    EXPECT_EQ(test_host::errors,
              std::vector<std::string>{":( Couldn't write the memory dump mem1.dmp: Is a directory"});

    // Writes that fail part way: every old dump stays byte for byte.
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    // The name must be free again before an ordinary old dump can be put there.
    std::filesystem::remove("mem1.dmp");
    for (int n = 0; n < 4; ++n) write_file("mem" + std::to_string(n) + ".dmp", old);
    test_host::reset();
    {
        // Less than the 65536 bytes of a dump, so each write starts and then fails; the block ends
        // the limit's lifetime before the checks.
        file_size_limit limit(30000);
        EXPECT_EQ(save_memdump(), 0);
    }
    for (int n = 0; n < 4; ++n) EXPECT_EQ(read_file("mem" + std::to_string(n) + ".dmp"), old) << n;
    // Four failures in one save arrive as a single message, joined by newlines.
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_EQ(test_host::errors[0],
              ":( Couldn't write the memory dump mem0.dmp: File too large\n"
              ":( Couldn't write the memory dump mem1.dmp: File too large\n"
              ":( Couldn't write the memory dump mem2.dmp: File too large\n"
              ":( Couldn't write the memory dump mem3.dmp: File too large");
    // Just the four old dumps may remain, with no partly written file beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                            std::filesystem::directory_iterator()),
              4);
}

} // namespace
