// The two drives behind the disk controller and the image files loaded into
// and saved from them (LDF, DSK, YAZE, a real drive). Drives do not exist
// yet: the panel's choices are kept, loading and saving report that they
// are not built.
#pragma once

#include <cstdint>

// The panel's Disk choice: 0 "RAW Files", 1 "DSK Files", 2 "YAZE Files",
// 3 "Real Disks".
extern int disk_mode;
// The drive the panel's Load and Save act on (0 = A, 1 = B).
extern uint8_t disk_number;

// The panel's drive choice; not saved in the settings.
void set_d_num(int index);
// The panel's Disk choice.
void set_d_mode(int mode);

// Load an LDF or DSK file (load_ldisk) or a YAZE file (load_ydisk) into
// `drive`: 0 on success, 1 after a reported error.
int load_ldisk(int drive, const char *path);
int load_ydisk(int drive, const char *path);
// Save the drive's working image: 0 for a real drive (nothing saved) or a
// short write, 1 otherwise, including after a reported error.
int save_ldisk(int drive, const char *path);
int save_ydisk(int drive, const char *path);

// The tracks of the disk in `drive`: 40, 80, or 0 when unknown.
int get_drivesize(int drive);

// Make `drive` (0 or 1) a drive of `type` (0 raw working image, 1 DSK
// working image, 2 YAZE working image, 3 real drive) with `size` tracks
// (40 or 80), and open it. A type above 3 leaves the drive closed.
void set_drive_type(int drive, int size, unsigned type);

// What the controller sees of the drives: whole 512-byte sectors.
// Drives other than 0 and 1 do not exist: every transfer to them fails
// and they have no cylinders. A result of 0 is success; anything else is
// a failure (the controller reports it, the sector buffer keeps what it
// held where nothing was read).
int disk_cylinders(int drive);
int disk_read_sector(int drive, int cylinder, int head, int sector, uint8_t *buf512);
int disk_write_sector(int drive, int cylinder, int head, int sector, const uint8_t *buf512);
// Format one track as ten 512-byte sectors numbered 1 to 10, filled with
// 0xE5.
int disk_format_track(int drive, int cylinder, int head);
