// Disk images end to end: a CP/M disk made by cpmtools, turned into an
// LDF, DSK or YAZE file by independent means (LibDsk's dsktrans, the YAZE
// header as the format has it), loaded as the panel's Load does, read and
// rewritten by Z80 programs through the controller, saved as the panel's
// Save does, and the saved file read back by dsktrans (every sector) and
// cpmtools (the files on it); and the same files through the runner's disk
// options with programs of a 48K on the real ROM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "disk/disk_controller.h"
#include "disk/disk_images.h"
#include "disk_test_support.h"
#include "headless_runner.h"
#include "loaders/lsf.h"
#include "machine/ports.h"
#include "memory/banks.h"
#include "test_host.h"
#include "work_dir.h"

namespace {

using namespace disk_test;

constexpr int RESERVED_TRACKS = 2;
constexpr int SECTORS_PER_BLOCK = 8; // 4 KiB blocks of 512-byte sectors
constexpr size_t TARGET_SIZE = 20000;

// The YAZE header as the format has it: "<CPM_Disk>", a comment, and the
// CP/M parameter block of a Lynx disk at offset 32.
std::vector<uint8_t> yaze_header() {
    std::vector<uint8_t> h(128, 0);
    const char text[] = "<CPM_Disk>This is a test DIsk";
    std::memcpy(h.data(), text, sizeof text - 1);
    const uint8_t dpb[] = {40, 0, 5, 31, 3, 196, 0, 127, 0, 0x80, 0x00, 32, 0, 2, 0};
    std::memcpy(h.data() + 32, dpb, sizeof dpb);
    return h;
}

struct image_format {
    const char *name;
    int mode;          // the panel's Disk choice
    int drive;         // the panel's drive choice
    const char *file;  // the file loaded, made from the LDF
    const char *saved; // the name the panel saves under
};

void PrintTo(const image_format &f, std::ostream *os) { *os << f.name; }

class ImageFiles : public DiskMachine, public ::testing::WithParamInterface<image_format> {
protected:
    // The CP/M disk: FIRST.BIN, then TARGET.DAT, on an 80-track disk.
    std::vector<uint8_t> first = random_bytes(100000, 21), target = random_bytes(TARGET_SIZE, 22);

    void make_cpm_disk() {
        write_diskdefs();
        write_libdskrc();
        write_file("cpm.ldf", std::vector<uint8_t>(ldf_size(80), 0xE5));
        ASSERT_EQ(shell("mkfs.cpm -f lynx80 cpm.ldf"), 0);
        write_file("first.bin", first);
        write_file("target.dat", target);
        ASSERT_EQ(shell("cpmcp -f lynx80 cpm.ldf first.bin 0:FIRST.BIN"), 0);
        ASSERT_EQ(shell("cpmcp -f lynx80 cpm.ldf target.dat 0:TARGET.DAT"), 0);
    }

    // The file of the format holding the disk of cpm.ldf.
    void make_file(const image_format &f) {
        const std::string file = f.file;
        if (file.ends_with(".DSK")) {
            ASSERT_EQ(shell("HOME=. dsktrans -itype raw -otype dsk -format lynx80 cpm.ldf " + file),
                      0);
        } else if (file.ends_with(".YAZ")) {
            std::vector<uint8_t> bytes = yaze_header();
            const std::vector<uint8_t> image = read_file("cpm.ldf");
            bytes.insert(bytes.end(), image.begin(), image.end());
            write_file(file, bytes);
        } else {
            write_file(file, read_file("cpm.ldf"));
        }
    }

    // The saved file as LibDsk reads it, sector by sector, as a raw image.
    std::vector<uint8_t> libdsk_view(const image_format &f) {
        std::string in = f.saved, type = "raw";
        if (in.ends_with(".DSK")) type = "dsk";
        if (in.ends_with(".YAZ")) {
            // dsktrans has no YAZE driver: the image behind the header.
            const std::vector<uint8_t> bytes = read_file(in);
            EXPECT_GE(bytes.size(), size_t(128));
            if (bytes.size() < 128) return {};
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 128), yaze_header());
            write_file("yaze_body.ldf", std::vector<uint8_t>(bytes.begin() + 128, bytes.end()));
            in = "yaze_body.ldf";
        }
        std::remove("view.raw");
        EXPECT_EQ(shell("HOME=. dsktrans -itype " + type + " -otype raw -format lynx80 " + in +
                        " view.raw"),
                  0);
        return read_file("view.raw");
    }

    // A file on the saved disk as cpmtools copies it out (a YAZE file's
    // image behind its header, which libdsk_view has taken off: cpmtools
    // takes only whole sectors as an offset).
    std::vector<uint8_t> cpmtools_view(const image_format &f, const std::string &name) {
        std::string saved = f.saved, options = "-f lynx80";
        if (saved.ends_with(".DSK")) options += " -T dsk";
        if (saved.ends_with(".YAZ")) saved = "yaze_body.ldf";
        std::remove("copied.out");
        EXPECT_EQ(shell("cpmcp " + options + " " + saved + " 0:" + name + " copied.out"), 0);
        return read_file("copied.out");
    }
};

// The blocks of TARGET.DAT in its directory entry, as the program read the
// directory into memory.
std::vector<int> target_blocks(const uint8_t *dir) {
    for (int e = 0; e < 128; ++e) {
        const uint8_t *entry = dir + 32 * e;
        if (entry[0] == 0 && std::memcmp(entry + 1, "TARGET  DAT", 11) == 0) {
            std::vector<int> blocks;
            for (int i = 16; i < 32 && entry[i]; ++i) blocks.push_back(entry[i]);
            return blocks;
        }
    }
    return {};
}

TEST_P(ImageFiles, ProgramReadsAndWritesTheDiskAndTheSavedFileAgrees) {
    REQUIRE_TOOLS("mkfs.cpm cpmcp dsktrans");
    const image_format &f = GetParam();
    make_cpm_disk();
    make_file(f);

    // Load as the panel's Load does: drive, disk type, then the file.
    set_d_num(f.drive);
    set_d_mode(f.mode);
    ASSERT_EQ(disk_load_file(f.file), 1);
    ASSERT_EQ(disk_cylinders(f.drive), 80);

    // The program finds TARGET.DAT and reads it.
    param(P_OPTS) = uint8_t(f.drive);
    param(P_HEADS) = 2;
    param(P_RESTRK) = RESERVED_TRACKS;
    std::memcpy(&param(P_NAME), "TARGET  DAT", 11);
    run("read_file");
    ASSERT_EQ(param(R_ERR), 0);
    ASSERT_EQ(memory(FILEBUF_AT, TARGET_SIZE), target);

    // It writes new contents into the file's blocks, a block at a time.
    const std::vector<int> blocks = target_blocks(::memory.bank1 + DIRBUF_AT);
    ASSERT_EQ(blocks.size(), size_t(5));
    const std::vector<uint8_t> fresh = random_bytes(blocks.size() * 4096, 23);
    std::vector<uint8_t> expected = read_file("cpm.ldf");
    for (size_t k = 0; k < blocks.size(); ++k) {
        const int first_sector = RESERVED_TRACKS * 10 + blocks[k] * SECTORS_PER_BLOCK;
        put_memory(0x8000, std::vector<uint8_t>(fresh.begin() + k * 4096,
                                                fresh.begin() + (k + 1) * 4096));
        set_word(P_FIRST, uint16_t(first_sector));
        param(P_NSECT) = SECTORS_PER_BLOCK;
        set_word(P_BUF, 0x8000);
        run("write_sectors");
        ASSERT_EQ(param(R_ERR), 0) << "block " << blocks[k];
        // Logical sector n of the disk is at n * 512 of the LDF image.
        std::memcpy(expected.data() + size_t(first_sector) * SECTOR, fresh.data() + k * 4096,
                    4096);
    }
    // And reads it back.
    run("read_file");
    ASSERT_EQ(param(R_ERR), 0);
    EXPECT_EQ(memory(FILEBUF_AT, fresh.size()), fresh);
    EXPECT_TRUE(test_host::errors.empty());

    // Saved as the panel's Save does.
    ASSERT_EQ(disk_save_file(f.saved), 1);

    const std::vector<uint8_t> view = libdsk_view(f);
    ASSERT_EQ(view.size(), expected.size());
    for (size_t at = 0; at < expected.size(); at += SECTOR)
        ASSERT_TRUE(std::equal(view.begin() + at, view.begin() + at + SECTOR,
                               expected.begin() + at))
            << "logical sector " << at / SECTOR;

    EXPECT_EQ(cpmtools_view(f, "TARGET.DAT"),
              std::vector<uint8_t>(fresh.begin(), fresh.begin() + TARGET_SIZE));
    EXPECT_EQ(cpmtools_view(f, "FIRST.BIN"), first);
}

// A snapshot of a 48K whose CPU, interrupts off, is about to run fixture
// program `program` with the parameter block as `params` left it and
// `memory` at 0x8000: main RAM read and written at 0x6000-0x9FFF.
void write_program_snapshot(const std::string &name, const std::string &program,
                            const std::function<void(uint8_t *)> &params,
                            const std::vector<uint8_t> &memory) {
    fresh_machine(HW_LYNX48);
    outp(0x007F, 0x00); // bank latch: main RAM at 0x6000-0x9FFF
    const std::vector<uint8_t> code = fixture_program(program);
    ASSERT_FALSE(code.empty());
    std::memcpy(::memory.bank1 + PROGRAM_AT, code.data(), code.size());
    params(::memory.bank1 + PARAMS_AT);
    // (std::copy: `memory` may be empty, and memcpy from an empty vector's
    // null data() is undefined even for no bytes.)
    std::copy(memory.begin(), memory.end(), ::memory.bank1 + 0x8000);
    z80_set_reg(Z80_REG_PC, PROGRAM_AT);
    z80_set_reg(Z80_REG_SP, PARAMS_AT);
    z80_set_reg(Z80_REG_IFF1, 0);
    z80_set_reg(Z80_REG_IFF2, 0);
    ASSERT_EQ(save_LSF(name.c_str()), 1);
}

// The runner's disk options: the file loaded with --drive, --disk-type and
// --load-disk into a 48K on the real ROM; two snapshots of fixture programs,
// run in turn, write a block of TARGET.DAT through the controller and read
// it back; the disk saved with --save-disk.
TEST_P(ImageFiles, RunnerLoadsTheFileForAProgramAndSavesWhatItWrote) {
    REQUIRE_48K_ROMS();
    REQUIRE_TOOLS("mkfs.cpm cpmcp dsktrans");
    const image_format &f = GetParam();
    make_cpm_disk();
    make_file(f);
    copy_48k_roms();

    // The second block of TARGET.DAT, from its directory entry.
    std::vector<uint8_t> expected = read_file("cpm.ldf");
    const std::vector<int> blocks =
        target_blocks(expected.data() + size_t(RESERVED_TRACKS) * 10 * SECTOR);
    ASSERT_EQ(blocks.size(), size_t(5));
    const int first_sector = RESERVED_TRACKS * 10 + blocks[1] * SECTORS_PER_BLOCK;
    const std::vector<uint8_t> fresh = random_bytes(4096, 24);
    std::memcpy(expected.data() + size_t(first_sector) * SECTOR, fresh.data(), fresh.size());

    const auto sectors = [&](uint16_t buffer) {
        return [=, &f](uint8_t *p) {
            p[P_OPTS] = uint8_t(f.drive);
            p[P_HEADS] = 2;
            p[P_FIRST] = uint8_t(first_sector);
            p[P_FIRST + 1] = uint8_t(first_sector >> 8);
            p[P_NSECT] = SECTORS_PER_BLOCK;
            p[P_BUF] = uint8_t(buffer);
            p[P_BUF + 1] = uint8_t(buffer >> 8);
            p[R_STEND] = 0xFF; // the status at its end, once it has ended
        };
    };
    write_program_snapshot("write.lsf", "write_sectors", sectors(0x8000), fresh);
    write_program_snapshot("read.lsf", "read_sectors", sectors(0x9000), {});
    // This process lets go of its drives; the runner has its own.
    for (int d = 0; d < DISK_DRIVES; ++d) kill_disk(d);

    const run_result r = ::run({"--machine", "0", "--drive", f.drive ? "B" : "A", "--disk-type",
                              std::to_string(f.mode), "--load-disk", f.file, "--tape-type", "1",
                              "--speed", "9", "--load-tape", "write.lsf", "--frames", "2",
                              "--dump-bank", "1", "written.bin", "--load-tape", "read.lsf",
                              "--frames", "2", "--dump-bank", "1", "read.bin", "--save-disk",
                              f.saved});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<uint8_t> written = read_file("written.bin"), read = read_file("read.bin");
    ASSERT_EQ(written.size(), size_t(65536));
    ASSERT_EQ(read.size(), size_t(65536));
    EXPECT_EQ(written[PARAMS_AT + R_STEND], 0);
    EXPECT_EQ(written[PARAMS_AT + R_ERR], 0);
    EXPECT_EQ(read[PARAMS_AT + R_STEND], 0);
    EXPECT_EQ(read[PARAMS_AT + R_ERR], 0);
    EXPECT_EQ(std::vector<uint8_t>(read.begin() + 0x9000, read.begin() + 0xA000), fresh);

    const std::vector<uint8_t> view = libdsk_view(f);
    ASSERT_EQ(view.size(), expected.size());
    for (size_t at = 0; at < expected.size(); at += SECTOR)
        ASSERT_TRUE(std::equal(view.begin() + at, view.begin() + at + SECTOR,
                               expected.begin() + at))
            << "logical sector " << at / SECTOR;
    std::vector<uint8_t> file = target;
    std::copy(fresh.begin(), fresh.end(), file.begin() + 4096);
    EXPECT_EQ(cpmtools_view(f, "TARGET.DAT"), file);
    EXPECT_EQ(cpmtools_view(f, "FIRST.BIN"), first);
}

INSTANTIATE_TEST_SUITE_P(
    Disk, ImageFiles,
    ::testing::Values(image_format{"Ldf", DRIVE_RAW, 0, "IN.LDF", "OUT.LDF"},
                      image_format{"LdfDriveB", DRIVE_RAW, 1, "IN.LDF", "OUT.LDF"},
                      image_format{"Dsk", DRIVE_DSK, 1, "IN.DSK", "OUT.DSK"},
                      image_format{"Yaze", DRIVE_YAZE, 0, "IN.YAZ", "OUT.YAZ"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
