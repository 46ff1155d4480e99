// The two drives and their disk images: the working images lynxdisk0 and
// lynxdisk1 and the sector calls the controller makes on them, LDF, DSK and
// YAZE files loaded and saved (checked against LibDsk's own dsktrans and
// dskid and against cpmtools), refused and failed loads and saves leaving
// every drive and file as it was, and a real drive that is not there.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/rom_dir.h"
#include "disk/disk_images.h"
#include "file_checks.h"
#include "headless_runner.h"
#include "machine/machine.h"
#include "machine/romsets.h"
#include "test_data.h"
#include "test_host.h"
#include "work_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t SECTOR = 512;

// Every file of the working directory with its contents.
std::map<std::string, std::vector<uint8_t>> files() {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const auto &e : fs::directory_iterator("."))
        out[e.path().filename().string()] =
            e.is_directory() ? std::vector<uint8_t>{'<', 'd', 'i', 'r', '>'}
                             : read_file(e.path().filename().string());
    return out;
}

// An image of `tracks` tracks whose every sector says where it is: bytes
// cylinder, head, sector and the byte's own index, over and over.
std::vector<uint8_t> marked_image(int tracks, uint8_t salt = 0) {
    const int heads = tracks == 80 ? 2 : 1;
    std::vector<uint8_t> img;
    for (int c = 0; c < tracks; ++c)
        for (int h = 0; h < heads; ++h)
            for (int s = 1; s <= 10; ++s)
                for (size_t i = 0; i < SECTOR; ++i)
                    img.push_back(uint8_t(i % 4 == 0   ? c
                                          : i % 4 == 1 ? h
                                          : i % 4 == 2 ? s
                                                       : (i / 4 + salt)));
    return img;
}

// The 512 bytes of cylinder c, head h, sector s of a raw image.
std::vector<uint8_t> raw_sector(const std::vector<uint8_t> &img, int heads, int c, int h, int s) {
    const size_t at = ((size_t(c) * heads + h) * 10 + (s - 1)) * SECTOR;
    return {img.begin() + long(at), img.begin() + long(at + SECTOR)};
}

std::vector<uint8_t> read_sector(int drive, int c, int h, int s) {
    std::vector<uint8_t> buf(SECTOR, 0x5A);
    EXPECT_EQ(disk_read_sector(drive, c, h, s, buf.data()), 0) << c << "/" << h << "/" << s;
    return buf;
}

// Every sector of the disk in `drive`, in raw order, through the sector calls.
std::vector<uint8_t> drive_image(int drive) {
    const int cyl = disk_cylinders(drive);
    const int heads = cyl == 80 ? 2 : 1;
    std::vector<uint8_t> img;
    for (int c = 0; c < cyl; ++c)
        for (int h = 0; h < heads; ++h)
            for (int s = 1; s <= 10; ++s) {
                const std::vector<uint8_t> sec = read_sector(drive, c, h, s);
                img.insert(img.end(), sec.begin(), sec.end());
            }
    return img;
}

// Run a shell command in the working directory, its output kept in
// tool.out; its exit status.
int sh(const std::string &cmd) {
    const int raw = std::system((cmd + " >tool.out 2>&1").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
std::string tool_output() {
    const std::vector<uint8_t> b = read_file("tool.out");
    return {b.begin(), b.end()};
}

// The independent tools are installed by tools/setup.sh; a machine without
// them skips (fails under CI) the tests that need them.
#define REQUIRE_TOOL(name)                                                            \
    do {                                                                              \
        if (std::system("command -v " name " >/dev/null 2>&1") != 0)                  \
            MISSING_TEST_DATA(std::string(name) + " not installed (tools/setup.sh)"); \
    } while (0)

// The YAZE header as a YAZE image carries it: "<CPM_Disk>", the comment,
// then the CP/M disk parameter block of a Lynx disk, little-endian.
std::vector<uint8_t> expected_yaze_header() {
    std::vector<uint8_t> h(128, 0);
    const std::string text = "<CPM_Disk>This is a test DIsk";
    std::copy(text.begin(), text.end(), h.begin());
    auto word = [&](size_t at, unsigned v) {
        h[at] = uint8_t(v);
        h[at + 1] = uint8_t(v >> 8);
    };
    word(32, 40);   // SPT
    h[34] = 5;      // BSH
    h[35] = 31;     // BLM
    h[36] = 3;      // EXM
    word(37, 196);  // DSM
    word(39, 127);  // DRM
    h[41] = 0x80;   // AL0
    h[42] = 0x00;   // AL1
    word(43, 32);   // CKS
    word(45, 2);    // OFF
    return h;
}

std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A sector's number and size code (128 << n bytes) in a DSK track.
struct dsk_sector {
    uint8_t r, n;
};
// The Lynx's track: sectors 1 to 10 of 512 bytes.
std::vector<dsk_sector> lynx_track(int, int) {
    std::vector<dsk_sector> t;
    for (int r = 1; r <= 10; ++r) t.push_back({uint8_t(r), 2});
    return t;
}
// What sector r of cylinder c, head h holds in a hand-made DSK.
uint8_t handmade_byte(int c, int h, int r, size_t i) { return uint8_t(c * 3 + h * 101 + r * 17 + i); }

// A standard CPCEMU DSK file written byte by byte as the format has it:
// the Disk-Info block (tracks, sides, the size of every track), then each
// track's Track-Info block (its sector list: C, H, R, N and two status
// bytes) and its sectors' data, tracks in order, sides alternating.
std::vector<uint8_t> handmade_dsk(int tracks, int sides,
                                  const std::function<std::vector<dsk_sector>(int, int)> &ids) {
    size_t track_size = 0;
    for (int c = 0; c < tracks; ++c)
        for (int h = 0; h < sides; ++h) {
            size_t size = 256;
            for (const dsk_sector &s : ids(c, h)) size += size_t(128) << s.n;
            track_size = std::max(track_size, size);
        }
    std::vector<uint8_t> f(256, 0);
    const std::string magic = "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
    std::copy(magic.begin(), magic.end(), f.begin());
    const std::string creator = "RUDURAR test";
    std::copy(creator.begin(), creator.end(), f.begin() + 0x22);
    f[0x30] = uint8_t(tracks);
    f[0x31] = uint8_t(sides);
    f[0x32] = uint8_t(track_size);
    f[0x33] = uint8_t(track_size >> 8);
    for (int c = 0; c < tracks; ++c)
        for (int h = 0; h < sides; ++h) {
            const std::vector<dsk_sector> list = ids(c, h);
            std::vector<uint8_t> t(256, 0);
            const std::string info = "Track-Info\r\n";
            std::copy(info.begin(), info.end(), t.begin());
            t[0x10] = uint8_t(c);
            t[0x11] = uint8_t(h);
            t[0x14] = list.empty() ? 2 : list[0].n;
            t[0x15] = uint8_t(list.size());
            t[0x16] = 0x4E; // gap 3
            t[0x17] = 0xE5; // filler
            for (size_t k = 0; k < list.size(); ++k) {
                t[0x18 + 8 * k] = uint8_t(c);
                t[0x19 + 8 * k] = uint8_t(h);
                t[0x1A + 8 * k] = list[k].r;
                t[0x1B + 8 * k] = list[k].n;
            }
            for (const dsk_sector &s : list)
                for (size_t i = 0; i < (size_t(128) << s.n); ++i)
                    t.push_back(handmade_byte(c, h, s.r, i));
            t.resize(track_size, 0);
            f.insert(f.end(), t.begin(), t.end());
        }
    return f;
}

// `file` with `bytes` written over it from `at`.
std::vector<uint8_t> patched(std::vector<uint8_t> file, size_t at, const std::vector<uint8_t> &bytes) {
    std::copy(bytes.begin(), bytes.end(), file.begin() + long(at));
    return file;
}

// The raw image of a hand-made DSK of the Lynx's shape.
std::vector<uint8_t> handmade_image(int tracks) {
    const int heads = tracks == 80 ? 2 : 1;
    std::vector<uint8_t> img;
    for (int c = 0; c < tracks; ++c)
        for (int h = 0; h < heads; ++h)
            for (int r = 1; r <= 10; ++r)
                for (size_t i = 0; i < SECTOR; ++i) img.push_back(handmade_byte(c, h, r, i));
    return img;
}

// Both drives as at start: 40-track raw working images in the ROM
// directory (here the temporary working directory).
class Drives : public ::testing::Test {
protected:
    void SetUp() override {
        std::strcpy(rompath, ".");
        test_host::reset();
        drives.disk_number = 0;
        drives.disk_mode = 0;
        for (int d = 0; d < DISK_DRIVES; ++d) set_drive_type(d, 40, DRIVE_RAW);
    }
    void TearDown() override {
        for (int d = 0; d < DISK_DRIVES; ++d) kill_disk(d);
    }

    // The disk in `drive` is `image` (every sector, through the sector calls).
    static void expect_disk(int drive, const std::vector<uint8_t> &image) {
        const int tracks = image.size() == 819200 ? 80 : 40;
        ASSERT_EQ(disk_cylinders(drive), tracks);
        EXPECT_TRUE(drive_image(drive) == image) << "drive " << drive << " holds another disk";
    }

    // Load `image` as an LDF file into `drive`, and check that it loaded.
    static void load_marked(int drive, const std::vector<uint8_t> &image) {
        write_file("loaded.LDF", image);
        ASSERT_EQ(load_ldisk(drive, "loaded.LDF"), 0);
        std::filesystem::remove("loaded.LDF");
    }

    TempWorkDir work;
};

TEST_F(Drives, StartMakesBlankFortyTrackWorkingImages) {
    for (const char *name : {"lynxdisk0", "lynxdisk1"}) {
        EXPECT_EQ(read_file(name), std::vector<uint8_t>(204800, 0xE5)) << name;
    }
    EXPECT_EQ(disk_cylinders(0), 40);
    EXPECT_EQ(disk_cylinders(1), 40);
    EXPECT_EQ(drivesize(0), 204800u);
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(Drives, SectorsLieWhereTheRawImageHasThem) {
    std::vector<uint8_t> data(SECTOR);
    for (size_t i = 0; i < SECTOR; ++i) data[i] = uint8_t(i * 7);
    ASSERT_EQ(disk_write_sector(1, 12, 0, 3, data.data()), 0);
    EXPECT_EQ(read_sector(1, 12, 0, 3), data);
    // In the file once LibDsk lets go of it.
    kill_disk(1);
    const std::vector<uint8_t> file = read_file("lynxdisk1");
    ASSERT_EQ(file.size(), 204800u);
    EXPECT_EQ(raw_sector(file, 1, 12, 0, 3), data);
    std::vector<uint8_t> expected(204800, 0xE5);
    std::copy(data.begin(), data.end(), expected.begin() + (12 * 10 + 2) * SECTOR);
    EXPECT_EQ(file, expected);
    // Drive 0 untouched.
    EXPECT_EQ(read_file("lynxdisk0"), std::vector<uint8_t>(204800, 0xE5));
}

TEST_F(Drives, SectorsOutsideTheDiskOrDriveFailAndTouchNothing) {
    std::vector<uint8_t> data(SECTOR, 0x42);
    struct place {
        int drive, c, h, s;
    };
    // A 40-track single-sided disk: no side 1, no cylinder 40, sectors 1-10.
    const place outside[] = {{0, 40, 0, 1},  {0, 0, 1, 1}, {0, 39, 1, 10}, {0, 0, 0, 0},
                             {0, 0, 0, 11},  {0, -1, 0, 1}, {0, 0, 0, 200}, {2, 0, 0, 1},
                             {3, 5, 0, 1},   {-1, 0, 0, 1}};
    for (const place &p : outside) {
        SCOPED_TRACE(testing::Message() << p.drive << ":" << p.c << "/" << p.h << "/" << p.s);
        std::vector<uint8_t> buf(SECTOR, 0x77);
        EXPECT_NE(disk_read_sector(p.drive, p.c, p.h, p.s, buf.data()), 0);
        EXPECT_EQ(buf, std::vector<uint8_t>(SECTOR, 0x77)); // the buffer keeps what it held
        EXPECT_NE(disk_write_sector(p.drive, p.c, p.h, p.s, data.data()), 0);
    }
    EXPECT_NE(disk_format_track(2, 0, 0), 0);
    EXPECT_NE(disk_format_track(0, 40, 0), 0);
    EXPECT_NE(disk_format_track(0, 0, 1), 0);
    EXPECT_EQ(disk_cylinders(2), 0);
    EXPECT_EQ(disk_cylinders(3), 0);
    for (int d = 0; d < DISK_DRIVES; ++d) kill_disk(d);
    EXPECT_EQ(read_file("lynxdisk0"), std::vector<uint8_t>(204800, 0xE5));
    EXPECT_EQ(read_file("lynxdisk1"), std::vector<uint8_t>(204800, 0xE5));
}

TEST_F(Drives, FormatTrackBlanksItsTenSectors) {
    std::vector<uint8_t> data(SECTOR, 0x11);
    for (int s = 1; s <= 10; ++s) ASSERT_EQ(disk_write_sector(0, 7, 0, s, data.data()), 0);
    ASSERT_EQ(disk_write_sector(0, 8, 0, 1, data.data()), 0);
    ASSERT_EQ(disk_format_track(0, 7, 0), 0);
    for (int s = 1; s <= 10; ++s) EXPECT_EQ(read_sector(0, 7, 0, s), std::vector<uint8_t>(SECTOR, 0xE5));
    EXPECT_EQ(read_sector(0, 8, 0, 1), data);
}

TEST_F(Drives, WorkingImageKeepsItsDiskAcrossTypeChangesAndRestarts) {
    const std::vector<uint8_t> disk80 = marked_image(80);
    load_marked(0, disk80);
    // Another Disk type for the drive, then a restart: the working image is
    // still the 80-track disk, read as one.
    for (int mode : {1, 2, 0}) {
        set_d_mode(mode);
        EXPECT_EQ(drives.drive_types[0], mode);
        expect_disk(0, disk80);
    }
    kill_disk(0);
    set_drive_type(0, 40, DRIVE_RAW); // as at start
    expect_disk(0, disk80);
    // A missing working image is a blank 40-track disk.
    kill_disk(1);
    std::filesystem::remove("lynxdisk1");
    set_drive_type(1, 40, DRIVE_RAW);
    EXPECT_EQ(read_file("lynxdisk1"), std::vector<uint8_t>(204800, 0xE5));
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(Drives, WorkingImageThatIsNoFileIsNotOpened) {
    kill_disk(1);
    std::filesystem::remove("lynxdisk1");
    ASSERT_EQ(mkfifo("lynxdisk1", 0600), 0); // LibDsk would wait on it for ever
    set_drive_type(1, 40, DRIVE_RAW);
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_EQ(test_host::errors[0], "VELT Disk IMAGE (Create) ERROR");
    std::vector<uint8_t> buf(SECTOR);
    EXPECT_NE(disk_read_sector(1, 0, 0, 1, buf.data()), 0);
    struct stat st;
    ASSERT_EQ(stat("lynxdisk1", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    std::filesystem::remove("lynxdisk1");
}

TEST_F(Drives, LdfSizeDecidesTheTracksOrIsRefused) {
    struct size_case {
        size_t size;
        int tracks; // 0: refused
        const char *alert;
    };
    const size_case cases[] = {
        {0, 0, ":( Couldn't open the DISK file"},
        {1000, 0, ":( The DISK file is 1000 bytes: too short for a 40-track Lynx disk (204800 bytes)"},
        {204799, 0, ":( The DISK file is 204799 bytes: too short for a 40-track Lynx disk (204800 bytes)"},
        {204800, 40, nullptr},
        {205823, 40, nullptr},
        {205824, 0, ":( The DISK file is 205824 bytes: too short for an 80-track Lynx disk (819200 bytes)"},
        {819199, 0, ":( The DISK file is 819199 bytes: too short for an 80-track Lynx disk (819200 bytes)"},
        {819200, 80, nullptr},
        {966400, 80, nullptr},
        {966401, 0, ":( The DISK file is larger than 966400 bytes, more than any Lynx disk image"},
        {2000000, 0, ":( The DISK file is larger than 966400 bytes, more than any Lynx disk image"},
    };
    const std::vector<uint8_t> before = marked_image(40, 99);
    const std::vector<uint8_t> big = marked_image(80, 7);
    for (const size_case &c : cases) {
        SCOPED_TRACE(c.size);
        load_marked(0, before);
        test_host::errors.clear();
        // The file: the marked 80-track image, cut or padded with 0x55.
        std::vector<uint8_t> file(big.begin(), big.begin() + long(std::min(c.size, big.size())));
        file.resize(c.size, 0x55);
        write_file("IN.LDF", file);
        const auto files_before = files();
        const int result = load_ldisk(0, "IN.LDF");
        if (c.tracks) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(test_host::errors.empty());
            const size_t image = c.tracks == 40 ? 204800 : 819200;
            const std::vector<uint8_t> expected(file.begin(), file.begin() + long(image));
            expect_disk(0, expected);
            EXPECT_EQ(drivesize(0), image);
            kill_disk(0);
            EXPECT_TRUE(read_file("lynxdisk0") == expected);
            set_drive_type(0, 40, DRIVE_RAW);
        } else {
            EXPECT_EQ(result, 1);
            ASSERT_EQ(test_host::errors.size(), 1u);
            EXPECT_EQ(test_host::errors[0], c.alert);
            EXPECT_TRUE(files() == files_before);
            expect_disk(0, before);
        }
        std::filesystem::remove("IN.LDF");
    }
    // A file that is not there.
    test_host::errors.clear();
    EXPECT_EQ(load_ldisk(0, "NOSUCH.LDF"), 1);
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_EQ(test_host::errors[0].rfind(":( Couldn't open the DISK file NOSUCH.LDF", 0), 0u);
}

TEST_F(Drives, LdfSaveNamesAndContents) {
    const std::vector<uint8_t> disk = marked_image(40, 3);
    load_marked(1, disk);
    // A sector the controller has just written is in the saved file, though
    // LibDsk may not have put it into the working image yet.
    std::vector<uint8_t> written(SECTOR, 0xA5);
    ASSERT_EQ(disk_write_sector(1, 39, 0, 10, written.data()), 0);
    std::vector<uint8_t> expected = disk;
    std::copy(written.begin(), written.end(), expected.end() - long(SECTOR));

    struct name_case {
        const char *given, *written; // written nullptr: refused
    };
    const name_case cases[] = {{"MYDISK", "MYDISK.LDF"},
                               {"MY.DSK", "MY.DSK"},
                               {"GAME.LDF", "GAME.LDF"},
                               {"sub/NAMED", "sub/NAMED.LDF"},
                               {"DISK", nullptr},
                               {"A.B", nullptr},
                               {"sub/DISK", nullptr}};
    std::filesystem::create_directory("sub");
    for (const name_case &c : cases) {
        SCOPED_TRACE(c.given);
        test_host::errors.clear();
        const auto files_before = files();
        const int result = save_ldisk(1, c.given);
        if (c.written) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(test_host::errors.empty());
            EXPECT_TRUE(read_file(c.written) == expected);
        } else {
            EXPECT_EQ(result, 0);
            ASSERT_EQ(test_host::errors.size(), 1u);
            EXPECT_EQ(test_host::errors[0], ":( Bad Filename for SAVE");
            EXPECT_TRUE(files() == files_before);
        }
    }
    // No temporary file is left beside the saves.
    for (const auto &e : std::filesystem::directory_iterator("sub"))
        EXPECT_EQ(e.path().filename(), "NAMED.LDF");
}

TEST_F(Drives, YazeHeaderIsExactAndRoundTrips) {
    for (int tracks : {40, 80}) {
        SCOPED_TRACE(tracks);
        const std::vector<uint8_t> disk = marked_image(tracks, uint8_t(tracks));
        load_marked(0, disk);
        ASSERT_EQ(save_ydisk(0, "SAVED.YAZ"), 1);
        const std::vector<uint8_t> file = read_file("SAVED.YAZ");
        ASSERT_EQ(file.size(), disk.size() + 128);
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 128), expected_yaze_header());
        EXPECT_TRUE(std::equal(disk.begin(), disk.end(), file.begin() + 128));
        // Back into the other drive: the same disk.
        ASSERT_EQ(load_ydisk(1, "SAVED.YAZ"), 0);
        expect_disk(1, disk);
        EXPECT_EQ(drives.drive_types[1], DRIVE_YAZE);
    }
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(Drives, MalformedYazeFilesAreRefusedLeavingEverything) {
    const std::vector<uint8_t> header = expected_yaze_header();
    const std::vector<uint8_t> disk40 = marked_image(40);
    struct yaze_case {
        const char *what;
        std::vector<uint8_t> file;
        const char *alert;
    };
    const yaze_case cases[] = {
        {"empty", {}, ":( The YAZE DISK file is 0 bytes, shorter than the 128-byte header of a YAZE image"},
        {"shorter than the header", {'<', 'C', 'P', 'M'},
         ":( The YAZE DISK file is 4 bytes, shorter than the 128-byte header of a YAZE image"},
        {"header only", header,
         ":( The YAZE DISK file holds 0 bytes after its header, which is not a 40-track (204800 "
         "bytes) or 80-track (819200 bytes) Lynx disk"},
        {"no header", cat(std::vector<uint8_t>(128, 0), disk40),
         ":( The header doesn't look like a valid YAZE image file"},
        {"an LDF image", disk40, ":( The header doesn't look like a valid YAZE image file"},
        {"short image", cat(header, std::vector<uint8_t>(disk40.begin(), disk40.end() - 1)),
         ":( The YAZE DISK file holds 204799 bytes after its header, which is not a 40-track "
         "(204800 bytes) or 80-track (819200 bytes) Lynx disk"},
        {"between the sizes", cat(header, std::vector<uint8_t>(300000, 0)),
         ":( The YAZE DISK file holds 300000 bytes after its header, which is not a 40-track "
         "(204800 bytes) or 80-track (819200 bytes) Lynx disk"},
        {"oversized", cat(header, std::vector<uint8_t>(966401, 0)),
         ":( The YAZE DISK file is larger than 966528 bytes, more than any Lynx disk image"},
    };
    const std::vector<uint8_t> before = marked_image(80, 5);
    load_marked(0, before);
    for (const yaze_case &c : cases) {
        SCOPED_TRACE(c.what);
        test_host::errors.clear();
        write_file("IN.YAZ", c.file);
        const auto files_before = files();
        EXPECT_EQ(load_ydisk(0, "IN.YAZ"), 1);
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_EQ(test_host::errors[0], c.alert);
        EXPECT_TRUE(files() == files_before);
        expect_disk(0, before);
    }
    // The smallest and largest YAZE files of each kind load.
    for (size_t extra : {size_t(0), size_t(1023)}) {
        write_file("IN.YAZ", cat(cat(header, disk40), std::vector<uint8_t>(extra, 1)));
        EXPECT_EQ(load_ydisk(0, "IN.YAZ"), 0);
        expect_disk(0, disk40);
    }
    write_file("IN.YAZ", cat(header, std::vector<uint8_t>(966400, 0xE5)));
    EXPECT_EQ(load_ydisk(0, "IN.YAZ"), 0);
    EXPECT_EQ(disk_cylinders(0), 80);
}

TEST_F(Drives, DskSaveIsWhatLibDskReadsBackSectorForSector) {
    REQUIRE_TOOL("dsktrans");
    REQUIRE_TOOL("dskid");
    REQUIRE_TOOL("dskscan");
    for (int tracks : {40, 80}) {
        SCOPED_TRACE(tracks);
        const char *format = tracks == 40 ? "pcw200" : "pcw800";
        const std::vector<uint8_t> disk = marked_image(tracks, 11);
        load_marked(0, disk);
        set_d_mode(DRIVE_DSK);
        test_host::errors.clear();
        ASSERT_EQ(disk_save_file("SAVED"), 1); // DSK type: SAVED.DSK
        EXPECT_TRUE(test_host::errors.empty());
        const std::vector<uint8_t> head = read_file("SAVED.DSK");
        ASSERT_GT(head.size(), 256u);
        EXPECT_EQ(std::string(head.begin(), head.begin() + 8), "MV - CPC");
        // dskid takes it for a CPCEMU image. (The geometry it prints is its
        // guess from the first sector; dskscan below reads the tracks.)
        ASSERT_EQ(sh("dskid SAVED.DSK"), 0) << tool_output();
        const std::string id = tool_output();
        EXPECT_NE(id.find("CPCEMU .DSK driver"), std::string::npos) << id;
        // dskscan finds ten 512-byte sectors numbered 1 to 10 on every track.
        ASSERT_EQ(sh(std::string("dskscan -format ") + format + " SAVED.DSK"), 0) << tool_output();
        const std::string scan = tool_output();
        const int heads = tracks == 80 ? 2 : 1;
        for (int c = 0; c < tracks; ++c)
            for (int h = 0; h < heads; ++h) {
                char want[200];
                std::string track;
                for (int sec = 1; sec <= 10; ++sec) {
                    std::snprintf(want, sizeof want, "    Cyl %02d    Head %d    Sec %3d size  512\n", c,
                                  h, sec);
                    track += want;
                }
                std::snprintf(want, sizeof want, "Cylinder %2d Head %d:\n", c, h);
                const size_t at = scan.find(want);
                ASSERT_NE(at, std::string::npos) << want;
                EXPECT_NE(scan.find(track, at), std::string::npos) << "track " << c << "/" << h;
            }
        // dsktrans turns it into the raw image, sector for sector.
        ASSERT_EQ(sh(std::string("dsktrans -itype dsk -format ") + format +
                     " SAVED.DSK -otype raw back.raw"),
                  0)
            << tool_output();
        EXPECT_TRUE(read_file("back.raw") == disk);
        // And it loads back as the same disk.
        ASSERT_EQ(disk_load_file("SAVED.DSK"), 1);
        expect_disk(0, disk);
        set_d_mode(DRIVE_RAW);
    }
}

TEST_F(Drives, DskFilesMadeByDsktransLoadAsTheSameDisk) {
    REQUIRE_TOOL("dsktrans");
    struct dsk_case {
        int tracks;
        const char *format, *otype;
    };
    // pcw200 and pcw800 are LibDsk's names for 10 sectors of 512 bytes on
    // 40 tracks of one side and 80 tracks of two.
    const dsk_case cases[] = {{40, "pcw200", "dsk"},
                              {40, "pcw200", "edsk"},
                              {80, "pcw800", "dsk"},
                              {80, "pcw800", "edsk"}};
    for (const dsk_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tracks << " " << c.otype);
        const std::vector<uint8_t> disk = marked_image(c.tracks, uint8_t(c.tracks + c.otype[0]));
        write_file("src.ldf", disk);
        ASSERT_EQ(sh(std::string("dsktrans -itype raw -format ") + c.format +
                     " src.ldf -otype " + c.otype + " made.dsk"),
                  0)
            << tool_output();
        ASSERT_EQ(load_dsk_disk(1, "made.dsk"), 0) << (test_host::errors.empty() ? "" : test_host::errors.back());
        expect_disk(1, disk);
        EXPECT_EQ(drives.drive_types[1], DRIVE_DSK);
        // The working image is the raw image.
        kill_disk(1);
        EXPECT_TRUE(read_file("lynxdisk1") == disk);
        set_drive_type(1, 40, DRIVE_RAW);
    }
    EXPECT_TRUE(test_host::errors.empty());
}

// TMPDIR set to `value` (unset when null) while it lives.
class tmpdir_set {
public:
    explicit tmpdir_set(const char *value) {
        const char *old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv("TMPDIR", value, 1);
        else
            unsetenv("TMPDIR");
    }
    ~tmpdir_set() {
        if (had_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    tmpdir_set(const tmpdir_set &) = delete;
    tmpdir_set &operator=(const tmpdir_set &) = delete;

private:
    bool had_ = false;
    std::string old_;
};

TEST_F(Drives, DskLoadAndSaveNeedNoTemporaryFolder) {
    const std::string here = work.path().string();
    fs::create_directory("tmp");
    write_file("tmpfile", {'t', 'm', 'p'});
    struct tmpdir_case {
        const char *name;
        std::string value;
    };
    const tmpdir_case cases[] = {
        {"a missing folder", here + "/no-such-folder"},
        {"a file", here + "/tmpfile"},
        {"empty", ""},
        {"a folder", here + "/tmp"},
    };
    for (const tmpdir_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> disk = marked_image(40, uint8_t(c.value.size()));
        load_marked(0, disk);
        test_host::errors.clear();
        {
            tmpdir_set tmpdir(c.value.c_str());
            ASSERT_EQ(save_dsk_disk(0, "SAVED.DSK"), 1);
            ASSERT_EQ(load_dsk_disk(1, "SAVED.DSK"), 0);
        }
        EXPECT_TRUE(test_host::errors.empty()) << test_host::errors.front();
        expect_disk(1, disk);
        // Nothing left anywhere: no private copy beside the file either.
        EXPECT_TRUE(fs::is_empty("tmp"));
        EXPECT_EQ(read_file("tmpfile"), (std::vector<uint8_t>{'t', 'm', 'p'}));
        for (const auto &[name, bytes] : files())
            EXPECT_EQ(name.find("rudurar"), std::string::npos) << name;
    }
}

TEST_F(Drives, LoaderWithoutMemoryForItsBuffersSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit allows";
#else
    load_marked(0, marked_image(40, 5));
    ASSERT_EQ(save_dsk_disk(0, "SAVED.DSK"), 1);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for small allocations only: the address space limited to a
        // little more than is in use, and every free block of the heap
        // taken, but for 256 KiB given back; a whole disk's buffer is then
        // out of reach.
        std::vector<void *> held;
        held.reserve(1 << 16);
        long vm_kib = 0;
        if (FILE *status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status))
                if (std::sscanf(line, "VmSize: %ld kB", &vm_kib) == 1) break;
            std::fclose(status);
        }
        rlimit as{};
        getrlimit(RLIMIT_AS, &as);
        as.rlim_cur = rlim_t(vm_kib + 512) * 1024;
        if (vm_kib == 0 || setrlimit(RLIMIT_AS, &as) != 0) _exit(3);
        while (held.size() < held.capacity())
            if (void *block = std::malloc(64 * 1024))
                held.push_back(block);
            else
                break;
        for (int i = 0; i < 4 && !held.empty(); ++i) {
            std::free(held.back());
            held.pop_back();
        }
        test_host::errors.clear();
        const int loaded = load_dsk_disk(1, "SAVED.DSK");
        std::string said = std::to_string(loaded);
        for (const std::string &e : test_host::errors) said += "\n" + e;
        const ssize_t n = write(out[1], said.data(), said.size());
        _exit(n == ssize_t(said.size()) ? 0 : 4);
    }
    close(out[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(said, "1\n:( Not enough memory to load the DSK file");
#endif
}

TEST_F(Drives, WorkingImageLinkedOutOfItsFolderIsNeverUsed) {
    // The working images in the folder "roms"; "outside.img" is beside it.
    fs::create_directories("roms/sub");
    std::strcpy(rompath, "roms");
    const std::string outside = (work.path() / "outside.img").string();
    const std::vector<uint8_t> other(204800, 0x11);
    struct link_case {
        const char *name;
        std::string target;      // of roms/lynxdisk0
        std::string hop;         // of roms/hop, when there is one
        const char *file;        // the file the link ends at, from roms
        bool file_there, outside;
    };
    const link_case cases[] = {
        {"a file beside the folder", "../outside.img", "", "../outside.img", true, true},
        {"a file named absolutely", outside, "", "../outside.img", true, true},
        {"a missing file outside", "../missing.img", "", "../missing.img", false, true},
        {"through a link in the folder", "hop", "../outside.img", "../outside.img", true, true},
        {"a file in the folder", "disk-a.img", "", "disk-a.img", true, false},
        {"a file in a folder within", "sub/disk.img", "", "sub/disk.img", true, false},
    };
    const std::vector<uint8_t> data(SECTOR, 0x42);
    for (const link_case &c : cases) {
        SCOPED_TRACE(c.name);
        kill_disk(0);
        fs::remove("roms/lynxdisk0");
        fs::remove("roms/hop");
        const std::string file = std::string("roms/") + c.file;
        fs::remove(file);
        if (c.file_there) write_file(file, other);
        fs::create_symlink(c.target, "roms/lynxdisk0");
        if (!c.hop.empty()) fs::create_symlink(c.hop, "roms/hop");
        test_host::errors.clear();
        set_drive_type(0, 40, DRIVE_RAW);
        if (c.outside) {
            const std::vector<std::string> refused{
                ":( The working disk image roms/lynxdisk0 is a link to a file outside its "
                "folder; it is not used, and drive A stays empty until it is removed"};
            EXPECT_EQ(test_host::errors, refused);
            EXPECT_FALSE(drive_is_open(0));
            EXPECT_NE(disk_write_sector(0, 1, 0, 1, data.data()), 0);
            // A disk loaded into the drive does not go through the link either.
            test_host::errors.clear();
            write_file("new.ldf", marked_image(40));
            EXPECT_EQ(load_ldisk(0, "new.ldf"), 1);
            EXPECT_EQ(test_host::errors, refused);
            EXPECT_FALSE(drive_is_open(0));
            EXPECT_TRUE(fs::is_symlink("roms/lynxdisk0"));
        } else {
            EXPECT_TRUE(test_host::errors.empty());
            ASSERT_TRUE(drive_is_open(0));
            EXPECT_EQ(disk_write_sector(0, 1, 0, 1, data.data()), 0);
        }
        // The file at the end of the link: written only when within the folder.
        std::vector<uint8_t> expected = other;
        if (!c.outside) std::copy(data.begin(), data.end(), expected.begin() + 10 * SECTOR);
        if (c.file_there)
            EXPECT_TRUE(read_file(file) == expected);
        else
            EXPECT_FALSE(fs::exists(file));
    }
    kill_disk(0);
}

TEST_F(Drives, HandMadeDskFilesLoadOnlyInTheLynxShape) {
    const std::vector<uint8_t> lynx40 = handmade_dsk(40, 1, lynx_track);
    // The Lynx's shape, written here byte by byte in the CPCEMU form.
    write_file("hand.dsk", lynx40);
    ASSERT_EQ(load_dsk_disk(1, "hand.dsk"), 0);
    expect_disk(1, handmade_image(40));
    ASSERT_EQ(load_dsk_disk(1, "hand.dsk"), 0);
    write_file("hand.dsk", handmade_dsk(80, 2, lynx_track));
    ASSERT_EQ(load_dsk_disk(1, "hand.dsk"), 0);
    expect_disk(1, handmade_image(80));
    // The sectors of a track may lie in any order.
    write_file("hand.dsk", handmade_dsk(40, 1, [](int, int) {
                   std::vector<dsk_sector> t;
                   for (int r : {1, 6, 2, 7, 3, 8, 4, 9, 5, 10}) t.push_back({uint8_t(r), 2});
                   return t;
               }));
    ASSERT_EQ(load_dsk_disk(1, "hand.dsk"), 0);
    expect_disk(1, handmade_image(40));
    EXPECT_TRUE(test_host::errors.empty());

    const std::vector<uint8_t> before = marked_image(40, 77);
    load_marked(0, before);
    auto sectors = [](std::vector<int> ids, uint8_t n) {
        return [ids, n](int, int) {
            std::vector<dsk_sector> t;
            for (int r : ids) t.push_back({uint8_t(r), n});
            return t;
        };
    };
    const std::string not_lynx =
        " of the DSK file does not hold the ten 512-byte sectors 1 to 10 of a Lynx disk";
    struct shape_case {
        const char *what;
        std::vector<uint8_t> file;
        std::string alert;
    };
    std::vector<uint8_t> truncated = lynx40;
    truncated.resize(truncated.size() - 3000);
    const shape_case cases[] = {
        {"nine sectors", handmade_dsk(40, 1, sectors({1, 2, 3, 4, 5, 6, 7, 8, 9}, 2)),
         ":( Track 0 side 0" + not_lynx},
        {"eleven sectors", handmade_dsk(40, 1, sectors({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 2)),
         ":( Track 0 side 0" + not_lynx},
        {"sectors from 0", handmade_dsk(40, 1, sectors({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2)),
         ":( Track 0 side 0" + not_lynx},
        {"256-byte sectors", handmade_dsk(40, 1, sectors({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1)),
         ":( Track 0 side 0" + not_lynx},
        {"a sector twice on one track",
         handmade_dsk(40, 1,
                      [](int c, int h) {
                          std::vector<dsk_sector> t = lynx_track(c, h);
                          if (c == 17) t[9].r = 5;
                          return t;
                      }),
         ":( Track 17 side 0" + not_lynx},
        {"40 tracks on two sides", handmade_dsk(40, 2, lynx_track),
         ":( The DSK file has 40 tracks on 2 sides: a Lynx disk has 40 tracks on one side or 80 "
         "on two"},
        {"80 tracks on one side", handmade_dsk(80, 1, lynx_track),
         ":( The DSK file has 80 tracks on 1 side: a Lynx disk has 40 tracks on one side or 80 "
         "on two"},
        {"42 tracks", handmade_dsk(42, 1, lynx_track),
         ":( The DSK file has 42 tracks on 1 side: a Lynx disk has 40 tracks on one side or 80 "
         "on two"},
        {"cut short", truncated, ":( The DSK file is cut short: track 39 side 0 is not all there"},
        // A track that lists more and larger sectors than it holds (LibDsk
        // would read past the track).
        {"a track listing 229 sectors", patched(lynx40, 256 + 16 * (256 + 5120) + 0x14, {0xE5, 0xE5}),
         ":( Track 16 side 0" + not_lynx},
        {"a track with another track's number", patched(lynx40, 256 + 3 * (256 + 5120) + 0x10, {4}),
         ":( Track 3 side 0" + not_lynx},
        {"a sector with another cylinder's number",
         patched(lynx40, 256 + 3 * (256 + 5120) + 0x18 + 8 * 4, {9}), ":( Track 3 side 0" + not_lynx},
        {"tracks shorter than their sectors", patched(lynx40, 0x32, {0x00, 0x14}),
         ":( Track 0 side 0" + not_lynx},
        {"oversized", cat(lynx40, std::vector<uint8_t>(966528 - lynx40.size() + 1, 0)),
         ":( The DSK file is larger than 966528 bytes, more than any Lynx disk image"},
        {"an LDF image", before,
         ":( Couldn't open the DSK file other.dsk as a DSK image: it has no DSK Disk-Info block"},
        {"empty", {},
         ":( Couldn't open the DSK file other.dsk as a DSK image: it has no DSK Disk-Info block"},
        {"only the Disk-Info block's start", std::vector<uint8_t>(lynx40.begin(), lynx40.begin() + 100),
         ":( Couldn't open the DSK file other.dsk as a DSK image: its Disk-Info block is cut short"},
    };
    for (const shape_case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file("other.dsk", c.file);
        test_host::errors.clear();
        const auto files_before = files();
        EXPECT_EQ(load_dsk_disk(0, "other.dsk"), 1);
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_EQ(test_host::errors[0], c.alert);
        EXPECT_TRUE(files() == files_before);
        expect_disk(0, before);
    }
}

// A disk definition for cpmtools derived from the YAZE header's CP/M
// parameter block: 40 records of 128 bytes (ten 512-byte sectors) per
// track, 4 KiB blocks (BSH 5), 128 directory entries, 2 reserved tracks,
// and 160 tracks: 80 on two sides, alternating as in the raw image (DSM
// 196 is the last of the 197 whole blocks after the reserved tracks).
const char lynx_diskdefs[] = "diskdef lynx80\n"
                             "  seclen 512\n"
                             "  tracks 160\n"
                             "  sectrk 10\n"
                             "  blocksize 4096\n"
                             "  maxdir 128\n"
                             "  skew 0\n"
                             "  boottrk 2\n"
                             "  os 2.2\n"
                             "end\n";

TEST_F(Drives, CpmtoolsFilesReadBackThroughTheDrive) {
    REQUIRE_TOOL("cpmcp");
    REQUIRE_TOOL("cpmls");
    const std::string def = lynx_diskdefs;
    write_file("diskdefs", std::vector<uint8_t>(def.begin(), def.end()));
    write_file("blank.ldf", std::vector<uint8_t>(819200, 0xE5));
    std::vector<uint8_t> content(10000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t((i * 31) ^ (i >> 8));
    write_file("prog.bin", content);
    ASSERT_EQ(sh("cpmcp -f lynx80 blank.ldf prog.bin 0:PROG.BIN"), 0) << tool_output();
    ASSERT_EQ(load_ldisk(0, "blank.ldf"), 0);
    ASSERT_EQ(disk_cylinders(0), 80);

    // Logical track t is cylinder t / 2, side t % 2; the directory is the
    // first block after the two reserved tracks.
    auto logical = [](unsigned record512, int *c, int *h, int *s) {
        const unsigned track = 2 + record512 / 10;
        *c = int(track / 2);
        *h = int(track % 2);
        *s = int(record512 % 10 + 1);
    };
    std::vector<uint8_t> directory;
    for (unsigned r = 0; r < 8; ++r) {
        int c, h, s;
        logical(r, &c, &h, &s);
        const std::vector<uint8_t> sec = read_sector(0, c, h, s);
        directory.insert(directory.end(), sec.begin(), sec.end());
    }
    const uint8_t *entry = nullptr;
    for (size_t at = 0; at < directory.size(); at += 32)
        if (directory[at] == 0 && std::memcmp(&directory[at + 1], "PROG    BIN", 11) == 0)
            entry = &directory[at];
    ASSERT_NE(entry, nullptr) << "PROG.BIN is not in the directory read through the drive";
    const unsigned records = entry[15]; // 128-byte records in this (only) extent
    EXPECT_EQ(records, (content.size() + 127) / 128);
    std::vector<uint8_t> read;
    // DSM 196 is below 256: the extent lists its blocks a byte each.
    for (int k = 0; k < 16 && read.size() < content.size(); ++k) {
        const unsigned block = entry[16 + k];
        ASSERT_NE(block, 0u);
        for (unsigned r = 0; r < 8; ++r) {
            int c, h, s;
            logical(block * 8 + r, &c, &h, &s);
            const std::vector<uint8_t> sec = read_sector(0, c, h, s);
            read.insert(read.end(), sec.begin(), sec.end());
        }
    }
    read.resize(content.size());
    EXPECT_TRUE(read == content);

    // And the other way: the image saved from the drive lists the file.
    ASSERT_EQ(save_ldisk(0, "back.LDF"), 1);
    ASSERT_EQ(sh("cpmls -f lynx80 back.LDF"), 0);
    EXPECT_NE(tool_output().find("prog.bin"), std::string::npos) << tool_output();
}

TEST_F(Drives, LdfAndYazeSavesAreWhatLibDskReads) {
    REQUIRE_TOOL("dsktrans");
    const std::vector<uint8_t> disk = marked_image(80, 21);
    load_marked(0, disk);
    ASSERT_EQ(save_ldisk(0, "OUT.LDF"), 1);
    ASSERT_EQ(save_ydisk(0, "OUT.YAZ"), 1);
    // LibDsk's raw driver with its 800K PCW geometry (ten 512-byte sectors,
    // two sides alternating) reads the LDF sector for sector into a DSK ...
    ASSERT_EQ(sh("dsktrans -itype raw -format pcw800 OUT.LDF -otype dsk ldf.dsk"), 0) << tool_output();
    ASSERT_EQ(sh("dsktrans -itype dsk -format pcw800 ldf.dsk -otype raw ldf.raw"), 0)
        << tool_output();
    EXPECT_TRUE(read_file("ldf.raw") == disk);
    // ... and its YAZE driver takes the header's parameter block and finds
    // the same bytes behind it.
    ASSERT_EQ(sh("dsktrans -itype ydsk OUT.YAZ -otype raw yaze.raw"), 0) << tool_output();
    EXPECT_TRUE(read_file("yaze.raw") == disk);
}

TEST_F(Drives, FailedWritesLeaveTheOldFilesAndDisk) {
    const std::vector<uint8_t> before = marked_image(40, 1);
    load_marked(0, before);
    const std::vector<uint8_t> other = marked_image(40, 2);
    write_file("NEW.LDF", other);
    write_file("OLD.LDF", before);
    write_file("OLD.YAZ", cat(expected_yaze_header(), before));
    write_file("OLD.DSK", {'k', 'e', 'e', 'p'});
    const std::vector<uint8_t> disk_b = marked_image(80, 4);
    load_marked(1, disk_b);
    const auto files_before = files();
    {
        // No file may grow past 100,000 bytes: no image fits.
        file_size_limit limit(100000);
        test_host::errors.clear();
        EXPECT_EQ(load_ldisk(0, "NEW.LDF"), 1);
        EXPECT_EQ(save_ldisk(1, "OLD.LDF"), 0);
        EXPECT_EQ(save_ydisk(1, "OLD.YAZ"), 0);
        EXPECT_EQ(save_dsk_disk(1, "OLD.DSK"), 0);
        EXPECT_EQ(test_host::errors.size(), 4u);
        EXPECT_EQ(test_host::errors[0].rfind(":( Couldnt Copy Disk to the Dummy DISK file - duh! (", 0), 0u);
        EXPECT_EQ(test_host::errors[1].rfind(":( Couldn't write all of the DISK file OLD.LDF (", 0), 0u);
        EXPECT_EQ(test_host::errors[2].rfind(":( Couldn't write all of the DISK file OLD.YAZ (", 0), 0u);
        EXPECT_EQ(test_host::errors[3].rfind(":( Couldn't make the DSK image of drive B (", 0), 0u)
            << test_host::errors[3];
        EXPECT_NE(test_host::errors[3].find("); OLD.DSK is as it was"), std::string::npos);
    }
    EXPECT_TRUE(files() == files_before); // no temporary files left either
    expect_disk(0, before);
    expect_disk(1, disk_b);
}

TEST_F(Drives, SaveIntoAMissingFolderSaysSo) {
    load_marked(0, marked_image(40));
    write_file("afile", {1});
    test_host::errors.clear();
    EXPECT_EQ(save_ldisk(0, "afile/DISKIMG"), 0);
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_EQ(test_host::errors[0], "Couldnt Write the DISK file");
}

TEST_F(Drives, RealDriveThatIsNotThereSaysSoAndHasNothingToSave) {
    if (std::filesystem::exists("/dev/fd0")) GTEST_SKIP() << "this machine has a /dev/fd0";
    const std::vector<uint8_t> disk = marked_image(40, 8);
    load_marked(0, disk);
    test_host::errors.clear();
    set_d_mode(DRIVE_REAL);
    EXPECT_EQ(drives.drive_types[0], DRIVE_REAL);
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_EQ(test_host::errors[0], "VELT Disk REAL (OPEN) ERROR");
    // A real drive is a 40-track drive; with nothing open every transfer fails.
    EXPECT_EQ(disk_cylinders(0), 40);
    std::vector<uint8_t> buf(SECTOR, 0x12);
    EXPECT_NE(disk_read_sector(0, 0, 0, 1, buf.data()), 0);
    EXPECT_NE(disk_write_sector(0, 0, 0, 1, buf.data()), 0);
    EXPECT_EQ(get_drivesize(0), 0);
    // Saving says there is nothing to save, whatever the Disk type.
    test_host::errors.clear();
    const auto files_before = files();
    EXPECT_EQ(save_ldisk(0, "REAL.LDF"), 0);
    EXPECT_EQ(save_ydisk(0, "REAL.YAZ"), 0);
    EXPECT_EQ(disk_save_file("REAL.LDF"), 0);
    ASSERT_EQ(test_host::errors.size(), 3u);
    for (const std::string &e : test_host::errors)
        EXPECT_EQ(e, ":( Drive A is a real disk drive: there is no disk image to save");
    EXPECT_TRUE(files() == files_before);
    // Back to images: the working image still holds the disk.
    test_host::errors.clear();
    set_d_mode(DRIVE_RAW);
    expect_disk(0, disk);
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(Drives, OnlyDrivesAAndBExist) {
    test_host::errors.clear();
    set_d_num(2);
    EXPECT_EQ(drives.disk_number, 0);
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_EQ(test_host::errors[0], ":( Drive 2 is out of range (0 to 1)");
    set_d_num(1);
    EXPECT_EQ(drives.disk_number, 1);
    test_host::errors.clear();
    set_d_mode(4);
    EXPECT_EQ(drives.disk_mode, 0);
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_EQ(test_host::errors[0], ":( Disk type 4 is out of range (0 to 3)");
    write_file("X.LDF", marked_image(40));
    const auto files_before = files();
    EXPECT_EQ(load_ldisk(2, "X.LDF"), 1);
    EXPECT_EQ(save_ldisk(3, "Y.LDF"), 0);
    EXPECT_EQ(get_drivesize(2), 0);
    EXPECT_TRUE(files() == files_before);
}

// Byte 5 of the first sector says the size; a disk whose first sector does
// not say (blank, or made elsewhere) is as large as its image.
TEST_F(Drives, DriveSizeIsByteFiveOfTheFirstSectorElseTheImageSize) {
    struct size_case {
        size_t image;
        uint8_t byte5;
        int tracks;
        const char *text;
    };
    const size_case cases[] = {{204800, 0x81, 40, "400k"}, {204800, 0x8C, 80, "800k"},
                               {204800, 0x00, 40, "400k"}, {204800, 0xE5, 40, "400k"},
                               {819200, 0x00, 80, "800k"}, {819200, 0xE5, 80, "800k"}};
    for (const size_case &c : cases) {
        SCOPED_TRACE(c.image);
        SCOPED_TRACE(c.byte5);
        std::vector<uint8_t> disk(c.image, 0xE5);
        disk[5] = c.byte5;
        load_marked(1, disk);
        EXPECT_EQ(get_drivesize(1), c.tracks);
        EXPECT_STREQ(drivesize_text(get_drivesize(1)), c.text);
    }
}

// The runner in a directory of its own (the ROM files there), run from the
// test's working directory, which must stay free of working images.
class RunnerDisks : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_48K_ROMS();
        fs::create_directory("lynx");
        fs::current_path("lynx");
        copy_48k_roms();
        fs::current_path("..");
    }
    static bool no_working_images_here() {
        return !fs::exists("lynxdisk0") && !fs::exists("lynxdisk1");
    }
    TempWorkDir work;
};

TEST_F(RunnerDisks, LoadSaveAndDriveSizeOfEachType) {
    std::vector<uint8_t> disk = marked_image(80, 9);
    disk[5] = 0x8C; // an 80-track disk, as its first sector says
    write_file("lynx/IN.LDF", disk);
    const auto r = run({"--dir", "lynx", "--drive", "B", "--disk-type", "0", "--load-disk", "IN.LDF",
                        "--drive-size", "--save-disk", "SAVED", "--disk-type", "2", "--save-disk",
                        "SAVED.YAZ", "--disk-type", "1", "--save-disk", "SAVED", "--drive", "A",
                        "--drive-size"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Drive A's blank 40-track working image does not say: its size does.
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{"800k", "400k"}));
    EXPECT_TRUE(read_file("lynx/lynxdisk1") == disk);
    EXPECT_TRUE(read_file("lynx/SAVED.LDF") == disk);
    EXPECT_TRUE(read_file("lynx/SAVED.YAZ") == cat(expected_yaze_header(), disk));
    ASSERT_TRUE(fs::exists("lynx/SAVED.DSK"));
    EXPECT_TRUE(no_working_images_here());

    // The DSK and YAZE files load back into drive A; the disk stays in its
    // working image from one run to the next.
    for (const char *type : {"1", "2"}) {
        SCOPED_TRACE(type);
        const auto back = run({"--dir", "lynx", "--disk-type", type, "--load-disk",
                               std::string(type) == "1" ? "SAVED.DSK" : "SAVED.YAZ", "--drive-size"});
        EXPECT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(back.out, "800k\n");
        EXPECT_TRUE(read_file("lynx/lynxdisk0") == disk);
    }
    const auto again = run({"--dir", "lynx", "--disk-type", "0", "--drive-size"});
    EXPECT_EQ(again.out, "800k\n");
    EXPECT_TRUE(no_working_images_here());
}

TEST_F(RunnerDisks, FailuresEndWithStatus1AndChangeNoFile) {
    write_file("lynx/SHORT.LDF", std::vector<uint8_t>(1000, 0));
    ASSERT_EQ(run({"--dir", "lynx", "--disk-type", "0"}).status, 0); // the working images
    const auto before = [] {
        fs::current_path("lynx");
        auto f = files();
        fs::current_path("..");
        return f;
    }();
    struct failure_case {
        std::vector<std::string> args;
        std::string message;
    };
    const failure_case cases[] = {
        {{"--disk-type", "0", "--load-disk", "SHORT.LDF"},
         ":( The DISK file is 1000 bytes: too short for a 40-track Lynx disk (204800 bytes)"},
        {{"--load-disk", "NONE.LDF"}, ":( Couldn't open the DISK file NONE.LDF: "},
        {{"--disk-type", "0", "--save-disk", "DISK"}, ":( Bad Filename for SAVE"},
        {{"--disk-type", "2", "--save-disk", "no/such/dir/DISK.YAZ"}, "Couldnt Write the DISK file"},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 1]);
        std::vector<std::string> args = {"--dir", "lynx"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("--drive-size"); // not reached
        const auto r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        fs::current_path("lynx");
        EXPECT_TRUE(files() == before);
        fs::current_path("..");
    }
    if (!fs::exists("/dev/fd0")) {
        const auto r = run({"--dir", "lynx", "--disk-type", "3", "--save-disk", "REAL.LDF"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(lines(r.err),
                  (std::vector<std::string>{"VELT Disk REAL (OPEN) ERROR",
                                            ":( Drive A is a real disk drive: there is no disk "
                                            "image to save"}));
    }
    // Usage errors: only drives A and B, disk types 0 to 3.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--drive", "C"}, {"--drive", "2"}, {"--disk-type", "4"},
          {"--load-disk"}}) {
        std::vector<std::string> all = {"--dir", "lynx"};
        all.insert(all.end(), args.begin(), args.end());
        const auto r = run(all);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err.rfind("rudurar-headless: ", 0), 0u) << r.err;
    }
    EXPECT_TRUE(no_working_images_here());
}

TEST_F(RunnerDisks, HelpNamesTheDiskOptions) {
    const auto r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char *opt : {"--drive A|B", "--disk-type N", "--load-disk FILE", "--save-disk FILE",
                            "--drive-size"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

} // namespace
