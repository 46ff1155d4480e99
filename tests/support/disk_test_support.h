// Test support for the disk controller: a Lynx 128K without a ROM in a
// temporary working directory, the drives started as at power-on, the Z80
// fixture programs of tests/disk/fixtures (assembled by the build) run in
// its RAM with their parameter block, and disk images made by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "disk/disk_controller.h"
#include "disk/disk_images.h"
#include "machine/machine.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "test_data.h"
#include "test_host.h"
#include "work_dir.h"

namespace disk_test {

// Where the programs sit in RAM, and their parameter block
// (tests/disk/fixtures/disk_defs.asm has the same layout).
constexpr uint16_t PROGRAM_AT = 0x6400;
constexpr uint16_t PARAMS_AT = 0x6F00;
enum param_offset : uint16_t {
    P_OPTS = 0,
    P_TRACK = 1,
    P_SECTOR = 2,
    P_CMD = 3,
    P_BUF = 4,
    P_COUNT = 6,
    P_THENP = 8,
    P_THENV = 9,
    R_STCMD = 10,
    R_STEND = 11,
    R_DONE = 12,
    R_TRACK = 14,
    R_SECTOR = 15,
    R_ERR = 16,
    P_NAME = 17,
    R_LEN = 28,
    P_HEADS = 30,
    P_FIRST = 31,
    P_NSECT = 33,
    P_RESTRK = 34,
};
// read_file's buffers.
constexpr uint16_t DIRBUF_AT = 0x7000;
constexpr uint16_t FILEBUF_AT = 0x8000;

inline std::vector<uint8_t> file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An assembled fixture program.
inline std::vector<uint8_t> fixture_program(const std::string &name) {
    return file_bytes(std::string(RUDURAR_DISK_FIXTURES) + "/" + name + ".bin");
}

// Bytes of a disk: ten 512-byte sectors to a track, sides alternating
// track by track (an LDF image).
constexpr int SECTOR = 512;
inline size_t ldf_offset(int tracks, int cyl, int head, int sector) {
    const int heads = tracks == 80 ? 2 : 1;
    return size_t(((cyl * heads + head) * 10 + sector - 1) * SECTOR);
}
inline size_t ldf_size(int tracks) { return tracks == 80 ? 819200 : 204800; }

// The sector every test disk holds at cylinder c, side h, sector s: its
// address, then bytes that differ from sector to sector.
inline std::vector<uint8_t> pattern_sector(int c, int h, int s) {
    std::vector<uint8_t> out(SECTOR);
    out[0] = uint8_t(c);
    out[1] = uint8_t(h);
    out[2] = uint8_t(s);
    out[3] = 0xA5;
    for (int i = 4; i < SECTOR; ++i) out[i] = uint8_t(i * 37 + c * 11 + h * 101 + s * 7);
    return out;
}

inline std::vector<uint8_t> pattern_image(int tracks) {
    std::vector<uint8_t> image(ldf_size(tracks));
    const int heads = tracks == 80 ? 2 : 1;
    for (int c = 0; c < tracks; ++c)
        for (int h = 0; h < heads; ++h)
            for (int s = 1; s <= 10; ++s) {
                const auto sec = pattern_sector(c, h, s);
                std::memcpy(image.data() + ldf_offset(tracks, c, h, s), sec.data(), SECTOR);
            }
    return image;
}

inline std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t &b : out) b = uint8_t(gen());
    return out;
}

// Run a shell command in the working directory, its output dropped; its
// exit status.
inline int shell(const std::string &command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// End the test when one of the programs named (separated by spaces) is not
// installed: a skip, or a failure under CI.
#define REQUIRE_TOOLS(names)                                                           \
    do {                                                                               \
        if (disk_test::shell(std::string("for t in ") + (names) +                      \
                             "; do command -v $t || exit 1; done") != 0)               \
            MISSING_TEST_DATA(std::string("one of ") + (names) +                       \
                              " is not installed (tools/setup.sh installs it)");       \
    } while (0)

// The disk parameters of the Lynx's CP/M disks for cpmtools, in the file
// diskdefs of the working directory, where cpmtools looks first: 512-byte
// sectors, ten to a track, 4 KiB blocks, 128 directory entries, two
// reserved tracks, no skew (the parameter block of the YAZE header).
// "lynx40" is a 40-track disk of one side, "lynx80" 80 tracks on two sides
// (160 tracks as CP/M counts them, sides alternating).
inline void write_diskdefs() {
    struct def {
        const char *name;
        int tracks;
    };
    std::string defs;
    for (const def &d : {def{"lynx40", 40}, def{"lynx80", 160}})
        defs += std::string("diskdef ") + d.name + "\n  seclen 512\n  tracks " +
                std::to_string(d.tracks) +
                "\n  sectrk 10\n  blocksize 4096\n  maxdir 128\n  skew 0\n  boottrk 2\n"
                "  os 2.2\nend\n";
    write_file("diskdefs", std::vector<uint8_t>(defs.begin(), defs.end()));
}

// The 80-track Lynx disk as a LibDsk format, "lynx80", for dsktrans run
// with HOME set to the working directory (LibDsk reads $HOME/.libdskrc).
inline void write_libdskrc() {
    const std::string rc =
        "[lynx80]\ndescription = Camputers Lynx 800k\nsides = alt\ncylinders = 80\n"
        "heads = 2\nsecsize = 512\nsectors = 10\nsecbase = 1\ndatarate = DD\n"
        "rwgap = 16\nfmtgap = 48\nfm = N\nmultitrack = N\nskipdeleted = Y\n";
    write_file(".libdskrc", std::vector<uint8_t>(rc.begin(), rc.end()));
}

// A machine with the controller and both drives as at start-up, in a
// temporary working directory (the drives' working images are made there).
class DiskMachine : public ::testing::Test {
protected:
    TempWorkDir work;

    void SetUp() override {
        fresh_machine(HW_LYNX128);
        init_diskstuff();
        test_host::reset();
        ASSERT_FALSE(fixture_program("position").empty())
            << "the fixture programs are not in " << RUDURAR_DISK_FIXTURES;
    }

    // The working images are closed before the directory goes.
    void TearDown() override {
        for (int d = 0; d < DISK_DRIVES; ++d) kill_disk(d);
    }

    uint8_t &param(uint16_t off) { return ::memory.bank1[PARAMS_AT + off]; }
    void set_word(uint16_t off, uint16_t v) {
        param(off) = uint8_t(v);
        param(uint16_t(off + 1)) = uint8_t(v >> 8);
    }
    uint16_t word(uint16_t off) { return uint16_t(param(off) | param(uint16_t(off + 1)) << 8); }

    std::vector<uint8_t> memory(uint16_t at, size_t n) {
        return std::vector<uint8_t>(::memory.bank1 + at, ::memory.bank1 + at + n);
    }
    void put_memory(uint16_t at, const std::vector<uint8_t> &bytes) {
        std::memcpy(::memory.bank1 + at, bytes.data(), bytes.size());
    }

    // Load a fixture program at PROGRAM_AT and run it to its HALT.
    void run(const std::string &program) {
        const std::vector<uint8_t> code = fixture_program(program);
        ASSERT_FALSE(code.empty()) << program;
        ASSERT_LT(code.size(), size_t(PARAMS_AT - PROGRAM_AT - 0x100)) << program;
        std::memcpy(::memory.bank1 + PROGRAM_AT, code.data(), code.size());
        z80_set_reg(Z80_REG_PC, PROGRAM_AT);
        z80_set_halted(0);
        for (int i = 0; i < 20000 && !z80_get_halted(); ++i) z80_emulate(10000);
        ASSERT_TRUE(z80_get_halted()) << program << " did not reach its HALT";
    }

    // Put the LDF image `image` into `drive` (as disk<drive>.ldf).
    void insert_image(int drive, const std::vector<uint8_t> &image) {
        const std::string name = "disk" + std::to_string(drive) + ".ldf";
        write_file(name, image);
        ASSERT_EQ(load_ldisk(drive, name.c_str()), 0) << name;
        ASSERT_EQ(disk_cylinders(drive), image.size() > 204800 ? 80 : 40);
    }
    void insert_disk(int drive, int tracks) {
        insert_image(drive, std::vector<uint8_t>(ldf_size(tracks), 0xE5));
    }
    void insert_pattern_disk(int drive, int tracks) { insert_image(drive, pattern_image(tracks)); }

    // A sector as the drive holds it now.
    std::vector<uint8_t> drive_sector(int drive, int cyl, int head, int sector) {
        std::vector<uint8_t> buf(SECTOR, 0);
        EXPECT_EQ(disk_read_sector(drive, cyl, head, sector, buf.data()), 0)
            << drive << " " << cyl << "/" << head << "/" << sector;
        return buf;
    }

    // Save the drive's disk as an LDF file.
    void save_drive(int drive, const std::string &name) {
        ASSERT_EQ(save_ldisk(drive, name.c_str()), 1) << name;
    }
};

} // namespace disk_test
