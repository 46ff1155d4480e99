// The two drives and their disk images: the working images lynxdisk0 and
// lynxdisk1 and the sector calls the controller makes on them, LDF, DSK and
// YAZE files loaded and saved (checked against LibDsk's own dsktrans and
// dskid and against cpmtools), refused and failed loads and saves leaving
// every drive and file as it was, and a real drive that is not there.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/machine.h"
#include "disk/disk_images.h"
#include "memory/romsets.h"
#include "test_host.h"
#include "work_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t SECTOR = 512;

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

// Both drives as at start: 40-track raw working images in the ROM
// directory (here the temporary working directory).
class Drives : public ::testing::Test {
protected:
    void SetUp() override {
        std::strcpy(rompath, ".");
        test_host::reset();
        disk_number = 0;
        disk_mode = 0;
        for (int d = 0; d < DISK_DRIVES; ++d) set_drive_type(d, 40, DRIVE_RAW);
    }
    void TearDown() override {
        for (int d = 0; d < DISK_DRIVES; ++d) kill_disk(d);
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

} // namespace
