// The two drives behind the disk controller, through LibDsk.
//
// Each drive is either a working image, the raw file lynxdisk0 or lynxdisk1
// in the ROM directory (whatever Disk type the panel shows: LDF, DSK and
// YAZE files are converted on Load and Save by disk/disk_images.h, the
// working image is always raw), or a real floppy drive of the host
// (/dev/fd0 for drive A, /dev/fd1 for drive B, LibDsk's Linux floppy
// driver). A Lynx disk has ten 512-byte sectors numbered 1 to 10 on each
// track, 40 tracks on one side or 80 tracks on two (sides alternating track
// by track in the raw image).
// Left out: other geometries, and drives 2 and 3, which do not exist.
#pragma once

#include <cstddef>
#include <cstdint>

// What the Lynx writes to a working image is in the image file when the
// controller reports the write done, and is made to reach the disk itself
// (synced) within a second after: disk_sync_due, called at every frame end,
// does it, and so does closing the drive. A write that cannot be stored is
// a failed write.
//
// A working image whose name is a symbolic link leading out of the ROM
// directory is never used or written: the drive stays empty.

// Drive types, also the panel's Disk choice.
enum drive_kind {
    DRIVE_RAW = 0,  // "RAW Files": LDF images
    DRIVE_DSK = 1,  // "DSK Files": CPCEMU DSK images (standard or extended)
    DRIVE_YAZE = 2, // "YAZE Files": YAZE images
    DRIVE_REAL = 3  // "Real Disks": the host's floppy drive
};

constexpr int DISK_DRIVES = 2;
constexpr int DISK_SECTOR_SIZE = 512;
constexpr int DISK_SECTORS = 10;        // sectors 1 to 10 on every track
constexpr int DISK_TRACK_BYTES = DISK_SECTOR_SIZE * DISK_SECTORS;
constexpr size_t DISK_40_BYTES = 204800; // 40 tracks, one side
constexpr size_t DISK_80_BYTES = 819200; // 80 tracks, two sides

struct drive_state {
    // The drive type of each drive (enum drive_kind).
    int drive_types[DISK_DRIVES] = {DRIVE_RAW, DRIVE_RAW};
    // The panel's Disk choice (enum drive_kind).
    int disk_mode = DRIVE_RAW;
    // The drive the panel's Load and Save act on (0 = A, 1 = B).
    uint8_t disk_number = 0;
};

// The drives' types and the panel's choices.
extern drive_state drives;

// The panel's drive choice (0 A, 1 B); not saved in the settings.
void set_d_num(int index);
// The panel's Disk choice: records it and makes the current drive of that
// type (set_drive_type with 40 tracks). Other values are refused.
void set_d_mode(int mode);

// Make `drive` (0 or 1) a drive of `type` (enum drive_kind) with `size`
// tracks (40 or 80; other sizes leave the tracks as they were), and open
// it. A type above 3 leaves the drive closed. A working image that holds
// an 80-track disk (819,200 bytes) stays 80 tracks, one of 204,800 bytes
// 40, whatever `size` says: the file is the disk in the drive.
void set_drive_type(int drive, int size, unsigned type);
// Open the drive for its type; reports "VELT Disk IMAGE (Create) ERROR" or
// "VELT Disk REAL (OPEN) ERROR" when it cannot.
void open_working_disk(int drive);
// Close the drive's LibDsk handle (at the end of the program, before a
// type change): what the Lynx wrote is then in the image file and synced
// to the disk; a failure to store it is reported.
void kill_disk(int drive);
// The working image's name is a link leading out of its folder (reported:
// the image is not used).
bool working_image_leads_out(int drive);
// Write the blank working image of `drive` (its size of 0xE5 bytes); true
// when written. A read-only or full folder is reported (once for the run).
bool create_dummy_disk(int drive);
// The working image's file: lynxdisk<drive> in the ROM directory.
const char *working_disk_name(int drive);
// The working image of `drive` now holds a disk of `tracks` tracks (40 or
// 80): the drive is opened again on it as an image drive of `type`.
void insert_working_image(int drive, int tracks, int type);

// Drive 0 or 1.
bool drive_exists(int drive);
// 'A' or 'B'.
char drive_letter(int drive);
// The drive is open (its disk can be read and written).
bool drive_is_open(int drive);

// The tracks of the disk in `drive` as its first sector says (byte 5:
// 0x81 40, 0x8C 80); when it does not, an image's tracks as its geometry
// has them (40 or 80). 0 when unknown: no disk can be read, or a real drive
// whose first sector does not say.
int get_drivesize(int drive);
// The panel's text for a get_drivesize result: "400k", "800k", "Unknown".
const char *drivesize_text(int tracks);
// The image size of `drive` in bytes: 204,800 or 819,200.
size_t drivesize(int drive);

// What the controller sees of the drives: whole 512-byte sectors.
// Drives other than 0 and 1 do not exist: every transfer to them fails
// and they have no cylinders. A sector outside the drive's geometry
// (cylinder, side or sector number) is not on the disk and fails too. A
// result of 0 is success; DISK_NOT_STORED a write that reached the drive
// but could not be put into the working image file (disk_store_failure says
// why); anything else is a failure (a LibDsk error code: the controller
// reports it, the sector buffer keeps what it held).
constexpr int DISK_NOT_STORED = 1; // LibDsk's error codes are 0 or below
// Why the last write that returned DISK_NOT_STORED was not stored, in words
// for an alert.
const char *disk_store_failure();
int disk_cylinders(int drive);
int disk_heads(int drive);
int disk_read_sector(int drive, int cylinder, int head, int sector, uint8_t *buf512);
int disk_write_sector(int drive, int cylinder, int head, int sector, const uint8_t *buf512);
// Format one track as ten 512-byte sectors numbered 1 to 10, filled with
// 0xE5.
int disk_format_track(int drive, int cylinder, int head);

// The working images written since they were last synced to the disk, and
// written at least a moment ago, are synced now; a sync that fails is
// reported once. Called at every frame end, running or not.
void disk_sync_due();
// The image in `drive` holds writes not yet synced to the disk.
bool disk_sync_pending(int drive);

// LibDsk's own progress reports silenced (once): the program has its
// alerts for what matters.
void silence_libdsk();
