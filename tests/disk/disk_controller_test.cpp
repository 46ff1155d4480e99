// The floppy-disk controller through its ports: the drive control latch,
// the register rules, the positioning commands at both ends of the disk,
// sector reads and writes, read address and write track, writes cut short,
// failures, and drives 2 and 3, which do not exist. Transfers run end to
// end as Z80 programs in a Lynx 128K's RAM (tests/disk/fixtures/*.asm,
// assembled with pasmo), reading and writing working images loaded from
// files the tests make.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/z80/z80.h"
#include "disk/disk_controller.h"
#include "disk/disk_images.h"
#include "disk_test_support.h"
#include "file_checks.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "test_host.h"

namespace {

using namespace disk_test;

// ---------------------------------------------------------------------------
// The drive control latch and the register rules, through the ports.

class DiskPorts : public DiskMachine {};

TEST_F(DiskPorts, OptionsPortDecodesEveryBit) {
    struct {
        uint8_t value;
        int drive, head, motor, rom, precomp, step125;
    } const cases[] = {
        // 0x10: drive 0, side 0, motor on, disk ROM switched out.
        {0x10, 0, 0, 1, 0, 1, 0},
        {0x00, 0, 0, 1, 1, 1, 0},
        {0x01, 1, 0, 1, 1, 1, 0},
        {0x06, 2, 1, 1, 1, 1, 0},
        {0x0B, 3, 0, 0, 1, 1, 0},
        {0x40, 0, 0, 1, 1, 0, 0},
        {0x80, 0, 0, 1, 1, 1, 1},
        {0x20, 0, 0, 1, 1, 1, 0}, // bit 5 is not used
        {0xFF, 3, 1, 0, 0, 0, 1},
    };
    for (const auto &c : cases) {
        outp(0x58, c.value);
        EXPECT_EQ(fdc.options, c.value);
        EXPECT_EQ(fdc.drive, c.drive) << int(c.value);
        EXPECT_EQ(fdc.head, c.head) << int(c.value);
        EXPECT_EQ(fdc.motor, c.motor) << int(c.value);
        EXPECT_EQ(fdc.rom_enabled, c.rom) << int(c.value);
        EXPECT_EQ(fdc.precomp, c.precomp) << int(c.value);
        EXPECT_EQ(fdc.step125, c.step125) << int(c.value);
    }
}

TEST_F(DiskPorts, RegisterReadsAndWrites) {
    outp(0x56, 7);
    EXPECT_EQ(inp(0x52), 7);
    outp(0x57, 0xC8);
    EXPECT_EQ(inp(0x53), 0xC8); // no transfer open: the data register
    EXPECT_EQ(fdc.datareg, int8_t(0xC8));
    outp(0x55, 12);
    EXPECT_EQ(inp(0x51), 12);
    outp(0x54, 0xD0); // force interrupt
    EXPECT_EQ(inp(0x50), 0x22);
    // By the low byte alone, whatever the high byte and the machine.
    for (int hw : {0, 1, 2}) {
        fresh_machine(hw);
        outp(0x1256, 3);
        EXPECT_EQ(inp(0xAB52), 3) << hw;
        EXPECT_EQ(inp(0x0052), 3) << hw;
    }
}

TEST_F(DiskPorts, EachDriveHasItsTrackRegister) {
    outp(0x58, 0x00);
    outp(0x55, 17);
    outp(0x58, 0x01);
    outp(0x55, 30);
    outp(0x54, 0x00); // Restore on drive 1
    EXPECT_EQ(inp(0x51), 0);
    EXPECT_EQ(fdc.trackreg[0], 17);
    outp(0x58, 0x00);
    EXPECT_EQ(inp(0x51), 17);
    outp(0x58, 0x05); // drive 1, side 1: still drive 1's register
    EXPECT_EQ(inp(0x51), 0);
}

TEST_F(DiskPorts, TrackPortHoldsTheHeadOnTheDisk) {
    struct {
        int tracks;
        uint8_t value, expect;
    } const cases[] = {{40, 39, 39}, {40, 40, 39}, {40, 45, 39}, {40, 200, 39},
                       {40, 0, 0},   {80, 79, 79}, {80, 80, 79}, {80, 0xFF, 79}};
    for (const auto &c : cases) {
        insert_disk(0, c.tracks);
        outp(0x58, 0x00);
        outp(0x55, c.value);
        EXPECT_EQ(inp(0x51), c.expect) << c.tracks << " tracks, " << int(c.value);
    }
}

// Drives 2 and 3 do not exist: their track register reads 0 and takes no
// writes, the head cannot be positioned, and nothing touches drives 0 and 1.
TEST_F(DiskPorts, DrivesTwoAndThreeHaveNoTrackRegister) {
    outp(0x58, 0x00);
    outp(0x55, 5);
    outp(0x58, 0x01);
    outp(0x55, 9);
    for (uint8_t drive : {2, 3}) {
        outp(0x58, drive);
        EXPECT_EQ(inp(0x51), 0);
        outp(0x55, 33);
        EXPECT_EQ(inp(0x51), 0);
        for (uint8_t cmd : {0x00, 0x10, 0x20, 0x40, 0x60}) {
            fdc.statusreg = 0;
            fdc.datareg = 3;
            outp(0x54, cmd);
            EXPECT_EQ(inp(0x50), 0x10) << int(cmd);
            EXPECT_EQ(inp(0x51), 0);
        }
    }
    EXPECT_EQ(fdc.trackreg[0], 5);
    EXPECT_EQ(fdc.trackreg[1], 9);
}

TEST_F(DiskPorts, PanelRefreshedAfterEveryRegisterWriteButTheCommand) {
    const int before = test_host::disk_gui_updates;
    outp(0x54, 0xD0);
    EXPECT_EQ(test_host::disk_gui_updates, before);
    for (uint8_t port : {0x55, 0x56, 0x57, 0x58}) {
        const int n = test_host::disk_gui_updates;
        outp(port, 0);
        EXPECT_EQ(test_host::disk_gui_updates, n + 1) << int(port);
    }
}

TEST_F(DiskPorts, ReadTrackIsReportedAndChangesNothing) {
    outp(0x58, 0x00);
    outp(0x55, 3);
    outp(0x56, 4);
    outp(0x57, 5);
    fdc.statusreg = 0x22;
    for (uint8_t cmd : {0xE0, 0xE4, 0xE7}) {
        test_host::errors.clear();
        outp(0x54, cmd);
        EXPECT_EQ(test_host::errors, std::vector<std::string>{"DISKREAD TRACK - not implemented yet"});
        EXPECT_EQ(inp(0x50), 0x22);
        EXPECT_EQ(inp(0x51), 3);
        EXPECT_EQ(inp(0x52), 4);
        EXPECT_EQ(inp(0x53), 5);
    }
}

TEST_F(DiskPorts, UndefinedCommandsDoNothing) {
    outp(0x58, 0x00);
    outp(0x55, 3);
    outp(0x56, 4);
    outp(0x57, 5);
    fdc.statusreg = 0x26;
    for (int cmd = 0xC8; cmd <= 0xFF; ++cmd) {
        if ((cmd & 0xF0) == 0xD0 || (cmd >= 0xE0 && cmd <= 0xE7) || (cmd >= 0xF0 && cmd <= 0xF7))
            continue;
        outp(0x54, uint8_t(cmd));
        EXPECT_EQ(inp(0x50), 0x26) << cmd;
        EXPECT_EQ(inp(0x51), 3) << cmd;
        EXPECT_EQ(inp(0x52), 4) << cmd;
        EXPECT_EQ(inp(0x53), 5) << cmd;
    }
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(DiskPorts, ResetAtStartAndNotAtMachineInitialisation) {
    outp(0x58, 0xC5);
    outp(0x55, 6);
    outp(0x56, 7);
    outp(0x54, 0xD0);
    // A machine initialisation leaves the controller alone, but the port
    // map's reset puts the drive control latch back to 1.
    reset_devices();
    EXPECT_EQ(fdc.options, 1);
    EXPECT_EQ(fdc.rom_enabled, 1);
    EXPECT_EQ(fdc.trackreg[1], 6);
    EXPECT_EQ(fdc.sectreg, 7);
    EXPECT_EQ(fdc.statusreg, 0x22);

    std::memset(fdc.sect_buf, 0x11, sizeof fdc.sect_buf);
    init_diskstuff();
    EXPECT_EQ(fdc.options, 0);
    EXPECT_EQ(fdc.comreg, 0);
    EXPECT_EQ(fdc.statusreg, 0);
    EXPECT_EQ(fdc.trackreg[0], 0);
    EXPECT_EQ(fdc.trackreg[1], 0);
    EXPECT_EQ(fdc.sectreg, 0);
    EXPECT_EQ(fdc.drive, 0);
    EXPECT_EQ(fdc.head, 0);
    EXPECT_EQ(fdc.motor, 0);
    EXPECT_EQ(fdc.precomp, 0);
    EXPECT_EQ(fdc.step125, 0);
    for (uint8_t b : fdc.sect_buf) ASSERT_EQ(b, 0xE5);
    EXPECT_EQ(disk_cylinders(0), 40);
    EXPECT_EQ(disk_cylinders(1), 40);
}

// ---------------------------------------------------------------------------
// Positioning, as Z80 programs give the commands.

struct position_case {
    const char *name;
    int tracks;          // the disk in drive 0
    uint8_t start_track; // set through port 0x55 first
    uint8_t start_status;
    struct command {
        uint8_t cmd, data;
    };
    std::vector<command> commands;
    uint8_t track, status;
};

const position_case position_cases[] = {
    {"RestoreFromTrack5", 40, 5, 0x00, {{0x00, 0}}, 0, 0x26},
    {"RestoreFlagBitsIgnored", 40, 5, 0x00, {{0x0F, 0}}, 0, 0x26},
    {"RestoreAddsToTheSeekError", 40, 5, 0x10, {{0x00, 0}}, 0, 0x36},
    {"SeekToTrack10", 40, 0, 0x00, {{0x10, 10}}, 10, 0x22},
    {"SeekToTrack0", 40, 7, 0x00, {{0x1F, 0}}, 0, 0x26},
    {"SeekToTheLastTrack", 40, 0, 0x00, {{0x10, 39}}, 39, 0x22},
    {"SeekPastTheEnd", 40, 0, 0x26, {{0x10, 40}}, 39, 0x10},
    {"SeekTo200", 40, 3, 0x26, {{0x10, 200}}, 39, 0x10},
    {"SeekPastTheEndOf80", 80, 0, 0x00, {{0x10, 80}}, 79, 0x10},
    {"SeekTo79Of80", 80, 0, 0x00, {{0x10, 79}}, 79, 0x22},
    {"StepInFrom38", 40, 38, 0x00, {{0x40, 0}}, 39, 0x22},
    {"StepInFromTheLastTrack", 40, 39, 0x00, {{0x5F, 0}}, 39, 0x10},
    {"StepInFromTheLastOf80", 80, 79, 0x00, {{0x40, 0}}, 79, 0x10},
    {"StepOutFrom1", 40, 1, 0x00, {{0x60, 0}}, 0, 0x26},
    {"StepOutFromTrack0", 40, 0, 0x00, {{0x60, 0}}, 0, 0x26},
    {"StepOutFrom5", 40, 5, 0x00, {{0x7F, 0}}, 4, 0x22},
    {"StepAfterStepOut", 40, 5, 0x00, {{0x60, 0}, {0x20, 0}}, 3, 0x22},
    {"StepAfterStepIn", 40, 5, 0x00, {{0x40, 0}, {0x3F, 0}}, 7, 0x22},
    {"StepOutwardBelowTrack0", 40, 1, 0x00, {{0x60, 0}, {0x20, 0}}, 0, 0x10},
    {"StepInwardPastTheEnd", 40, 38, 0x00, {{0x40, 0}, {0x20, 0}}, 39, 0x10},
    {"StepAfterRestoreKeepsTheDirection", 40, 5, 0x00, {{0x60, 0}, {0x00, 0}, {0x20, 0}}, 0, 0x10},
};

void PrintTo(const position_case &c, std::ostream *os) { *os << c.name; }

class Positioning : public DiskMachine, public ::testing::WithParamInterface<position_case> {};

TEST_P(Positioning, TrackAndStatus) {
    const position_case &c = GetParam();
    insert_disk(0, c.tracks);
    outp(0x58, 0x00);
    outp(0x55, c.start_track);
    fdc.step_direction = 1;
    fdc.statusreg = int8_t(c.start_status);
    for (const auto &command : c.commands) {
        param(P_OPTS) = 0x00;
        param(P_CMD) = command.cmd;
        param(P_TRACK) = command.data;
        run("position");
    }
    EXPECT_EQ(param(R_TRACK), c.track);
    EXPECT_EQ(param(R_STEND), c.status);
    EXPECT_EQ(param(R_STCMD), c.status);
    EXPECT_TRUE(test_host::errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Disk, Positioning, ::testing::ValuesIn(position_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Transfers.

class Transfers : public DiskMachine {};

TEST_F(Transfers, ReadSectorDeliversTheSectorThenStops) {
    insert_pattern_disk(0, 40);
    param(P_OPTS) = 0x00;
    param(P_TRACK) = 2;
    param(P_SECTOR) = 3;
    param(P_CMD) = 0x80;
    set_word(P_BUF, 0x8000);
    set_word(P_COUNT, 600);
    run("read_transfer");
    EXPECT_EQ(param(R_STCMD), 0x03);
    EXPECT_EQ(word(R_DONE), 512); // the status drops after the 512th byte
    EXPECT_EQ(param(R_STEND), 0x00);
    EXPECT_EQ(memory(0x8000, 512), pattern_sector(2, 0, 3));
    EXPECT_TRUE(test_host::errors.empty());
    // Further reads start over at the sector's first byte.
    EXPECT_EQ(inp(0x53), pattern_sector(2, 0, 3)[0]);
    EXPECT_EQ(inp(0x53), pattern_sector(2, 0, 3)[1]);
}

TEST_F(Transfers, ReadSectorOnSide1OfAn80TrackDisk) {
    insert_pattern_disk(1, 80);
    param(P_OPTS) = 0x05; // drive 1, side 1
    param(P_TRACK) = 61;
    param(P_SECTOR) = 10;
    param(P_CMD) = 0x88;
    set_word(P_BUF, 0x8000);
    set_word(P_COUNT, 512);
    run("read_transfer");
    EXPECT_EQ(word(R_DONE), 512);
    EXPECT_EQ(memory(0x8000, 512), pattern_sector(61, 1, 10));
    EXPECT_EQ(param(R_TRACK), 61);
}

TEST_F(Transfers, ReadAddressGivesTheIdFieldAndMovesTheSectorOn) {
    insert_pattern_disk(0, 80);
    param(P_OPTS) = 0x04; // side 1
    param(P_TRACK) = 5;
    param(P_SECTOR) = 1;
    param(P_CMD) = 0xC0;
    set_word(P_BUF, 0x8000);
    set_word(P_COUNT, 100);
    run("read_transfer");
    EXPECT_EQ(param(R_STCMD), 0x03);
    EXPECT_EQ(word(R_DONE), 8);
    EXPECT_EQ(memory(0x8000, 8), (std::vector<uint8_t>{5, 1, 1, 0xFF, 0, 0, 0xE5, 0xE5}));
    EXPECT_EQ(param(R_SECTOR), 2);
    EXPECT_EQ(param(R_STEND), 0x00);
    // Again: the next sector number, without wrapping after 10.
    outp(0x56, 10);
    outp(0x54, 0xC4);
    std::vector<uint8_t> id;
    while (inp(0x50) & 0x02) id.push_back(inp(0x53));
    EXPECT_EQ(id, (std::vector<uint8_t>{5, 1, 10, 0xFF, 0, 0, 0xE5, 0xE5}));
    EXPECT_EQ(inp(0x52), 11);
}

TEST_F(Transfers, WrittenSectorReadsBack) {
    insert_pattern_disk(0, 80);
    const std::vector<uint8_t> data = random_bytes(512, 1);
    put_memory(0x9000, data);
    param(P_OPTS) = 0x04;
    param(P_TRACK) = 33;
    param(P_SECTOR) = 7;
    param(P_CMD) = 0xA0;
    set_word(P_BUF, 0x9000);
    set_word(P_COUNT, 600);
    run("write_transfer");
    EXPECT_EQ(param(R_STCMD), 0x03);
    EXPECT_EQ(word(R_DONE), 512);
    EXPECT_EQ(param(R_STEND), 0x00);
    EXPECT_EQ(fdc.comreg, 0);

    // Read back through the controller, and as the drive has it.
    param(P_CMD) = 0x80;
    set_word(P_BUF, 0xA000);
    run("read_transfer");
    EXPECT_EQ(memory(0xA000, 512), data);
    EXPECT_EQ(drive_sector(0, 33, 1, 7), data);
    // Its neighbours are as they were.
    EXPECT_EQ(drive_sector(0, 33, 1, 6), pattern_sector(33, 1, 6));
    EXPECT_EQ(drive_sector(0, 33, 0, 7), pattern_sector(33, 0, 7));
    EXPECT_TRUE(test_host::errors.empty());
}

// A sector write cut short is committed by the next write to the track,
// sector or options port, the bytes not sent as 0xE5; a new command drops it.
TEST_F(Transfers, WriteCutShort) {
    struct {
        const char *name;
        uint8_t port, value;
        bool committed;
    } const cases[] = {{"sector port", 0x56, 4, true},  {"track port", 0x55, 9, true},
                       {"options port", 0x58, 0x01, true}, {"force interrupt", 0x54, 0xD0, false},
                       {"read sector", 0x54, 0x80, false},   {"restore", 0x54, 0x00, false},
                       {"undefined command", 0x54, 0xF8, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        insert_pattern_disk(0, 40);
        test_host::errors.clear();
        const std::vector<uint8_t> data = random_bytes(512, c.port * 7 + c.value);
        put_memory(0x9000, data);
        param(P_OPTS) = 0x00;
        param(P_TRACK) = 9;
        param(P_SECTOR) = 5;
        param(P_CMD) = 0xA0;
        set_word(P_BUF, 0x9000);
        set_word(P_COUNT, 300);
        param(P_THENP) = c.port;
        param(P_THENV) = c.value;
        run("write_transfer");
        EXPECT_EQ(word(R_DONE), 300);
        std::vector<uint8_t> expect = pattern_sector(9, 0, 5);
        if (c.committed) {
            expect.assign(data.begin(), data.begin() + 300);
            expect.resize(512, 0xE5);
            EXPECT_EQ(fdc.comreg, 0);
            EXPECT_EQ(fdc.last_command, 0);
        }
        EXPECT_EQ(drive_sector(0, 9, 0, 5), expect);
        // Nothing is written later either.
        outp(0x56, 1);
        outp(0x58, 0x00);
        EXPECT_EQ(drive_sector(0, 9, 0, 5), expect);
        EXPECT_TRUE(test_host::errors.empty());
    }
}

TEST_F(Transfers, WriteGoesWhereTheCommandFoundTheHead) {
    insert_pattern_disk(0, 80);
    insert_pattern_disk(1, 80);
    // Write sector 2 of track 4, side 0, drive 0; before the last byte the
    // machine selects drive 1, side 1 (which commits the write) and moves.
    outp(0x58, 0x00);
    outp(0x55, 4);
    outp(0x56, 2);
    outp(0x54, 0xA0);
    for (int i = 0; i < 100; ++i) outp(0x57, uint8_t(i));
    outp(0x58, 0x05);
    std::vector<uint8_t> expect(512, 0xE5);
    for (int i = 0; i < 100; ++i) expect[i] = uint8_t(i);
    EXPECT_EQ(drive_sector(0, 4, 0, 2), expect);
    EXPECT_EQ(drive_sector(1, 4, 1, 2), pattern_sector(4, 1, 2));
    EXPECT_EQ(drive_sector(1, 0, 1, 2), pattern_sector(0, 1, 2));
}

TEST_F(Transfers, WriteTrackFormatsTenBlankSectors) {
    insert_pattern_disk(0, 40);
    // Whatever bytes a formatter sends: here a counting pattern.
    std::vector<uint8_t> track(8000);
    for (size_t i = 0; i < track.size(); ++i) track[i] = uint8_t(i * 3);
    put_memory(0x8000, track);
    param(P_OPTS) = 0x00;
    param(P_TRACK) = 7;
    param(P_SECTOR) = 1;
    param(P_CMD) = 0xF0;
    set_word(P_BUF, 0x8000);
    set_word(P_COUNT, 8000);
    run("write_transfer");
    EXPECT_EQ(param(R_STCMD), 0x03);
    EXPECT_EQ(word(R_DONE), 6040);
    EXPECT_EQ(param(R_STEND), 0x00);
    for (int s = 1; s <= 10; ++s)
        EXPECT_EQ(drive_sector(0, 7, 0, s), std::vector<uint8_t>(512, 0xE5)) << s;
    EXPECT_EQ(drive_sector(0, 6, 0, 1), pattern_sector(6, 0, 1));
    EXPECT_EQ(drive_sector(0, 8, 0, 10), pattern_sector(8, 0, 10));
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(Transfers, WriteTrackCutShortIsCommittedByTheTrackPort) {
    insert_pattern_disk(0, 80);
    outp(0x58, 0x04);
    outp(0x55, 12);
    outp(0x54, 0xF4);
    for (int i = 0; i < 100; ++i) outp(0x57, 0x4E);
    EXPECT_EQ(drive_sector(0, 12, 1, 3), pattern_sector(12, 1, 3));
    outp(0x55, 13);
    for (int s = 1; s <= 10; ++s)
        EXPECT_EQ(drive_sector(0, 12, 1, s), std::vector<uint8_t>(512, 0xE5)) << s;
    EXPECT_EQ(drive_sector(0, 13, 1, 3), pattern_sector(13, 1, 3));
    EXPECT_EQ(inp(0x50), 0x00);
}

// A failed read is reported to the user, and to the machine by record not
// found at the end of a sector of 0xE5.
TEST_F(Transfers, FailedReadIsReportedAndGives0xE5) {
    insert_pattern_disk(0, 40);
    struct {
        const char *name;
        uint8_t opts, sector;
    } const cases[] = {{"sector 11", 0x00, 11}, {"sector 0", 0x00, 0},
                       {"side 1 of a one-sided disk", 0x04, 1}, {"drive 2", 0x02, 1},
                       {"drive 3", 0x03, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test_host::errors.clear();
        std::memset(::memory.bank1 + 0x8000, 0, 600);
        param(P_OPTS) = c.opts;
        param(P_TRACK) = 1;
        param(P_SECTOR) = c.sector;
        param(P_CMD) = 0x80;
        set_word(P_BUF, 0x8000);
        set_word(P_COUNT, 600);
        run("read_transfer");
        EXPECT_EQ(test_host::errors, std::vector<std::string>{"VELT Disk Read (SECTOR) Error"});
        EXPECT_EQ(param(R_STCMD), 0x03);
        EXPECT_EQ(word(R_DONE), 512);
        EXPECT_EQ(param(R_STEND), 0x10);
        EXPECT_EQ(memory(0x8000, 512), std::vector<uint8_t>(512, 0xE5));
        // Read again, it ends the same way; a good read afterwards ends
        // without the error.
        for (int i = 0; i < 512; ++i) ASSERT_EQ(inp(0x53), 0xE5);
        EXPECT_EQ(inp(0x50), 0x10);
    }
    outp(0x58, 0x00);
    outp(0x56, 1);
    outp(0x54, 0x80);
    for (int i = 0; i < 512; ++i) inp(0x53);
    EXPECT_EQ(inp(0x50), 0x00);
}

TEST_F(Transfers, FailedWritesAreReported) {
    insert_pattern_disk(0, 40);
    insert_pattern_disk(1, 40);
    const std::vector<uint8_t> image0 = read_file("disk0.ldf"), image1 = read_file("disk1.ldf");
    struct {
        const char *name;
        uint8_t opts, sector, cmd;
        uint16_t count;
        const char *message;
        uint8_t status; // record not found, write fault
    } const cases[] = {
        {"sector 11", 0x00, 11, 0xA0, 512, "VELT Disk Write (SECTOR) Error", 0x10},
        {"side 1 of a one-sided disk", 0x04, 1, 0xA0, 512, "VELT Disk Write (SECTOR) Error", 0x10},
        {"sector on drive 2", 0x02, 1, 0xA0, 512, "VELT Disk Write (SECTOR) Error", 0x10},
        {"sector on drive 3", 0x03, 1, 0xA0, 512, "VELT Disk Write (SECTOR) Error", 0x10},
        {"track on side 1 of a one-sided disk", 0x04, 1, 0xF0, 6040,
         "VELT Disk Write (TRACK) Error", 0x20},
        {"track on drive 2", 0x02, 1, 0xF0, 6040, "VELT Disk Write (TRACK) Error", 0x20},
        {"track on drive 3", 0x07, 1, 0xF0, 6040, "VELT Disk Write (TRACK) Error", 0x20},
    };
    put_memory(0x8000, random_bytes(6040, 3));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test_host::errors.clear();
        param(P_OPTS) = c.opts;
        param(P_TRACK) = 1;
        param(P_SECTOR) = c.sector;
        param(P_CMD) = c.cmd;
        set_word(P_BUF, 0x8000);
        set_word(P_COUNT, 8000);
        param(P_THENP) = 0;
        run("write_transfer");
        EXPECT_EQ(test_host::errors, std::vector<std::string>{c.message});
        EXPECT_EQ(word(R_DONE), c.count);
        EXPECT_EQ(param(R_STEND), c.status);
    }
    // A write cut short and committed by the sector port fails the same way.
    test_host::errors.clear();
    outp(0x58, 0x02);
    outp(0x54, 0xA0);
    outp(0x57, 1);
    outp(0x56, 2);
    EXPECT_EQ(test_host::errors, std::vector<std::string>{"VELT Disk Write (SECTOR) Error"});
    EXPECT_EQ(inp(0x50), 0x10);
    // Neither drive changed.
    save_drive(0, "after0.ldf");
    save_drive(1, "after1.ldf");
    EXPECT_EQ(read_file("after0.ldf"), image0);
    EXPECT_EQ(read_file("after1.ldf"), image1);
}

// A write given straight through the ports, as a BASIC program's OUTs
// would: drive control, track and sector registers, the command, then
// `count` data bytes of `value`. The status once the last byte is taken.
uint8_t write_through_ports(uint8_t opts, uint8_t track, uint8_t sector, uint8_t cmd, int count,
                            uint8_t value) {
    outp(0x58, opts);
    outp(0x55, track);
    outp(0x56, sector);
    outp(0x54, cmd);
    for (int i = 0; i < count; ++i) outp(0x57, value);
    return inp(0x50);
}

// The writes of the durability tests: a sector of 67s, and a track
// formatted blank over a disk of patterns.
struct stored_write {
    const char *name;
    uint8_t track, sector, cmd;
    int count;
    size_t at, length; // where it lands in the working image
    uint8_t value;     // what it leaves there
    const char *message;
};
const stored_write stored_writes[] = {
    {"sector", 5, 1, 0xA0, 512, size_t(5 * 10) * SECTOR, SECTOR, 67,
     "VELT Disk Write (SECTOR) Error"},
    {"track", 6, 1, 0xF0, 6040, size_t(6 * 10) * SECTOR, 10 * SECTOR, 0xE5,
     "VELT Disk Write (TRACK) Error"},
};

TEST_F(Transfers, WriteReportedDoneIsInTheImageWhenTheProgramIsKilled) {
    for (const stored_write &w : stored_writes) {
        SCOPED_TRACE(w.name);
        insert_pattern_disk(0, 40);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Killed the moment the controller says the write is done:
            // nothing of the program's own runs after it.
            if (write_through_ports(0x00, w.track, w.sector, w.cmd, w.count, w.value) != 0)
                _exit(1);
            raise(SIGKILL);
            _exit(2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the write ended with status " << status;
        const std::vector<uint8_t> image = read_file("lynxdisk0");
        ASSERT_EQ(image.size(), ldf_size(40));
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + long(w.at),
                                       image.begin() + long(w.at + w.length)),
                  std::vector<uint8_t>(w.length, w.value));
    }
}

TEST_F(Transfers, WriteThatCannotBeStoredIsAWriteFault) {
    for (const stored_write &w : stored_writes) {
        SCOPED_TRACE(w.name);
        insert_pattern_disk(0, 40);
        const std::vector<uint8_t> before = read_file("lynxdisk0");
        test_host::errors.clear();
        {
            // The working image may not be written past its first 8 KiB,
            // as on a full disk: the write reaches LibDsk but not the file.
            file_size_limit limit(8192);
            EXPECT_EQ(write_through_ports(0x00, w.track, w.sector, w.cmd, w.count, w.value), 0x20);
        }
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_EQ(test_host::errors[0],
                  std::string(w.message) +
                      ": what the Lynx wrote could not be stored in the working disk image "
                      "./lynxdisk0 (File too large)");
        EXPECT_EQ(read_file("lynxdisk0"), before);
        // Once there is room again, the same write goes through.
        test_host::errors.clear();
        EXPECT_EQ(write_through_ports(0x00, w.track, w.sector, w.cmd, w.count, w.value), 0x00);
        EXPECT_TRUE(test_host::errors.empty());
        const std::vector<uint8_t> image = read_file("lynxdisk0");
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + long(w.at),
                                       image.begin() + long(w.at + w.length)),
                  std::vector<uint8_t>(w.length, w.value));
    }
}

TEST_F(Transfers, WrittenImageIsSyncedSoonAfterAndWhenClosed) {
    insert_disk(0, 40);
    insert_disk(1, 40);
    EXPECT_FALSE(disk_sync_pending(0));
    ASSERT_EQ(write_through_ports(0x00, 3, 2, 0xA0, 512, 0x42), 0x00);
    ASSERT_EQ(write_through_ports(0x01, 3, 2, 0xA0, 512, 0x43), 0x00);
    EXPECT_TRUE(disk_sync_pending(0));
    EXPECT_TRUE(disk_sync_pending(1));
    // Closing a drive syncs its image.
    kill_disk(1);
    EXPECT_FALSE(disk_sync_pending(1));
    // The frame ends sync what has waited a moment: well over it here.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    run_frame();
    EXPECT_FALSE(disk_sync_pending(0));
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(Transfers, ManySectorsAcrossTracksAndSides) {
    insert_pattern_disk(0, 80);
    // 37 sectors from logical sector 195 (track 19, sector 6): across the
    // sides and the cylinders 9 to 11.
    const std::vector<uint8_t> data = random_bytes(37 * 512, 9);
    put_memory(0x8000, data);
    param(P_OPTS) = 0x00;
    param(P_HEADS) = 2;
    set_word(P_FIRST, 195);
    param(P_NSECT) = 37;
    set_word(P_BUF, 0x8000);
    run("write_sectors");
    EXPECT_EQ(param(R_ERR), 0);
    std::memset(::memory.bank1 + 0x8000, 0, data.size());
    run("read_sectors");
    EXPECT_EQ(param(R_ERR), 0);
    EXPECT_EQ(memory(0x8000, data.size()), data);
    // Logical sector n is cylinder n / 20, side (n / 10) % 2, sector n % 10 + 1.
    for (int n = 195; n < 195 + 37; ++n)
        ASSERT_EQ(drive_sector(0, n / 20, (n / 10) % 2, n % 10 + 1),
                  std::vector<uint8_t>(data.begin() + (n - 195) * 512,
                                       data.begin() + (n - 194) * 512))
            << n;
    EXPECT_EQ(drive_sector(0, 9, 1, 5), pattern_sector(9, 1, 5));
    EXPECT_EQ(drive_sector(0, 11, 1, 3), pattern_sector(11, 1, 3));
    EXPECT_TRUE(test_host::errors.empty());
}

// A program that checks the status after each sector sees the failure: here
// a one-sided disk read as if it had two sides.
TEST_F(Transfers, ProgramSeesAFailedSector) {
    insert_pattern_disk(0, 40);
    param(P_OPTS) = 0x00;
    param(P_HEADS) = 2;
    set_word(P_FIRST, 8); // sectors 9 and 10 of side 0, then side 1
    param(P_NSECT) = 3;
    set_word(P_BUF, 0x8000);
    run("read_sectors");
    EXPECT_EQ(param(R_ERR), 1);
    EXPECT_EQ(memory(0x8000, 512), pattern_sector(0, 0, 9));
    EXPECT_EQ(memory(0x8200, 512), pattern_sector(0, 0, 10));
    EXPECT_EQ(test_host::errors, std::vector<std::string>{"VELT Disk Read (SECTOR) Error"});
}

// ---------------------------------------------------------------------------
// A CP/M file put onto a disk by cpmtools, found and read by a Z80 program
// through the controller the way CP/M finds it: directory, allocation
// blocks, sectors.

struct cpm_disk {
    const char *name;
    int tracks; // cylinders; 80 means two sides
};

void PrintTo(const cpm_disk &d, std::ostream *os) { *os << d.name; }

class CpmFiles : public DiskMachine, public ::testing::WithParamInterface<cpm_disk> {};

TEST_P(CpmFiles, ProgramReadsTheFileByteForByte) {
    REQUIRE_TOOLS("mkfs.cpm cpmcp");
    const cpm_disk &d = GetParam();
    const std::string format = d.tracks == 80 ? "lynx80" : "lynx40";
    write_diskdefs();
    write_file("cpm.ldf", std::vector<uint8_t>(ldf_size(d.tracks), 0xE5));
    ASSERT_EQ(shell("mkfs.cpm -f " + format + " cpm.ldf"), 0);
    // A first file so that the second lies further in, across sides and
    // cylinders.
    write_file("first.bin", random_bytes(d.tracks == 80 ? 100000 : 60000, 5));
    const std::vector<uint8_t> target = random_bytes(20000, 6);
    write_file("target.dat", target);
    ASSERT_EQ(shell("cpmcp -f " + format + " cpm.ldf first.bin 0:FIRST.BIN"), 0);
    ASSERT_EQ(shell("cpmcp -f " + format + " cpm.ldf target.dat 0:TARGET.DAT"), 0);
    insert_image(0, read_file("cpm.ldf"));

    param(P_OPTS) = 0x00;
    param(P_HEADS) = d.tracks == 80 ? 2 : 1;
    param(P_RESTRK) = 2;
    std::memcpy(&param(P_NAME), "TARGET  DAT", 11);
    run("read_file");
    ASSERT_EQ(param(R_ERR), 0);
    EXPECT_EQ(word(R_LEN), 157 * 128); // whole records of 128 bytes
    EXPECT_EQ(memory(FILEBUF_AT, target.size()), target);
    EXPECT_TRUE(test_host::errors.empty());

    // A name that is not there.
    std::memcpy(&param(P_NAME), "MISSING DAT", 11);
    run("read_file");
    EXPECT_EQ(param(R_ERR), 2);
}

INSTANTIATE_TEST_SUITE_P(Disk, CpmFiles,
                         ::testing::Values(cpm_disk{"FortyTracksOneSide", 40},
                                           cpm_disk{"EightyTracksTwoSides", 80}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
