// The Lynx's floppy-disk controller: a WD1793-style register set (status
// and command, track, sector, data) on ports 0x50 to 0x57 and the drive
// control latch on port 0x58, working on whole 512-byte sectors. Every
// command completes at once: there is no rotation, index pulse, interrupt,
// timing or verify, and the chip's flag bits (head load, step rate,
// multiple sectors, side compare, delay) are ignored. Read track is not
// emulated. The drives behind it are reached through disk/drives.h.
//
// Only drives 0 and 1 exist. With drive 2 or 3 selected on port 0x58 the
// track register reads 0 and takes no writes, positioning commands report
// a seek error, and transfers fail like those of a drive without a disk.
//
// A failed transfer is reported to the user and also to the machine: a
// read delivers 512 bytes of 0xE5 and ends with record not found (0x10), a
// sector write to a sector that is not there ends with 0x10, a sector the
// drive took but could not store (its working image file could not be
// written) and a track that cannot be formatted with write fault (0x20).
// A write reported done is in the working image file.
#pragma once

#include <cstdint>

#include "disk/drives.h"

// Status bits as this controller sets them.
enum disk_status_bits : uint8_t {
    DISK_ST_BUSY = 0x01,        // a transfer is open
    DISK_ST_DRQ = 0x02,         // data request (also the index bit of type I)
    DISK_ST_TRACK0 = 0x04,      // head on track 0
    DISK_ST_SEEK_ERROR = 0x10,  // positioning past either end
    DISK_ST_NOT_FOUND = 0x10,   // a sector read or written could not be found
    DISK_ST_HEAD_LOADED = 0x20, // head loaded
    DISK_ST_WRITE_FAULT = 0x20, // a sector or track could not be stored
};

// The controller's whole state: the drive control latch, the registers,
// the control bits decoded from the latch and the transfer in progress.
// The values here are those of power-on.
struct fdc_state {
    // Drive control latch, port 0x58.
    uint8_t options = 1;   // last value written to port 0x58
    int rom_enabled = 1;   // 1: the disk ROM is paged in (bit 4 clear)

    // The controller's registers.
    int8_t comreg = 0;                         // command register: the last command byte
    int8_t statusreg = 0;                      // status register
    int8_t trackreg[DISK_DRIVES] = {0, 0};     // track register (head position) of drives 0 and 1
    int8_t sectreg = 0;                        // sector register
    int8_t datareg = 0;                        // data register; the target track of a seek

    // The drive control bits decoded from port 0x58.
    int8_t drive = 0;      // selected drive, bits 0-1
    int head = 0;          // selected side, bit 2
    uint8_t motor = 0;     // 1: motor on (bit 3 clear)
    uint8_t precomp = 0;   // 1: write precompensation on (bit 6 clear)
    uint8_t step125 = 0;   // bit 7: 1 125 ns step rate, 0 250 ns

    // Transfer state. last_command is the command byte, sign-extended,
    // while a sector or track write is pending (0: nothing pending).
    int last_command = 0;
    uint8_t sect_buf[DISK_SECTOR_SIZE] = {}; // the sector buffer
    int sect_buf_ptr = 0;                    // next byte in the sector buffer
    // The status a read ends with once its last byte has been taken: 0, or
    // record not found when the drive could not read the sector.
    uint8_t read_end_status = 0;
    int track_buf_ptr = 0; // data bytes a write track has had
    // Where a pending write goes: drive, side, track and sector captured
    // when its command was given.
    uint8_t drive_to_write = 0, head_to_write = 0, track_to_write = 0, sect_to_write = 0;
    // +1 after Step in, -1 after Step out; the way a plain Step goes.
    int8_t step_direction = 1;
};

// The controller.
extern fdc_state fdc;

// A write to ports 0x54 to 0x58 (by the port's low byte). Writes to 0x55 to
// 0x58 refresh the panel's disk status block.
void disk_outp(uint16_t port, uint8_t value);
// A read of ports 0x50 to 0x53 (by the port's low byte).
uint8_t disk_inp(uint16_t port);

// The track register of the selected drive; 0 for drives 2 and 3.
int8_t disk_selected_track();

// Run the command in disk_comreg (port 0x54).
void do_disk_command();
// Commit a pending sector or track write to its drive; nothing when none
// is pending.
void do_disk_updates();

// Registers, drive control bits and transfer state cleared; the sector
// buffer filled with 0xE5.
void reset_disk_stuff();
// Machine reset of the drive control latch as the port map's reset leaves
// it: the latch holds 1 and the disk ROM is paged in. The controller's
// registers and the drives are left as they are.
void reset_disk_latch();

// Start-up, once: the controller reset, both drives made 40-track working
// images, drive 0 selected.
void init_diskstuff();
