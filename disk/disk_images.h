// The disk image files loaded into and saved from the drives
// (disk/drives.h): LDF (the raw image), DSK (CPCEMU's form, standard or
// extended, through LibDsk) and YAZE (a raw image behind a CP/M header).
// Every file is read and checked whole before anything changes, and
// written through a temporary file. LibDsk makes and reads DSK files in a
// private file in memory (or, where the system has none, a temporary file
// beside the file loaded or saved): TMPDIR plays no part, and nothing is
// left behind. A loader or saver that runs out of memory says so; none
// throws.
// Left out: DSK files of any other shape than the Lynx's, compressed images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/drives.h"

// The staging buffer for whole images (a YAZE header and more than an
// 80-track image); an LDF file may fill all but the header's room.
constexpr size_t DISK_STAGING_BYTES = 966528;
constexpr size_t YAZE_HEADER_BYTES = 128;
constexpr size_t LDF_FILE_MAX = DISK_STAGING_BYTES - YAZE_HEADER_BYTES;

// The header written in front of a saved YAZE image.
extern const uint8_t yazeheader[YAZE_HEADER_BYTES];

// Load an LDF file (load_ldisk), a DSK file (load_dsk_disk) or a YAZE file
// (load_ydisk) into `drive`: the whole file is read and checked first, then
// written over the working image through a temporary file; the drive
// becomes an image drive of that type on the new disk. 0 on success, 1
// after a reported error (the drive and every file then as they were).
int load_ldisk(int drive, const char *path);
int load_dsk_disk(int drive, const char *path);
int load_ydisk(int drive, const char *path);
// Save the disk in `drive` as an LDF file (".LDF" added to a name without
// a three-letter extension), a DSK file (".DSK" added likewise) or a YAZE
// file, every sector read through the drive. 1 when the file was written
// whole; 0 after a reported failure (a real drive has no image to save),
// the file then as it was.
int save_ldisk(int drive, const char *path);
int save_dsk_disk(int drive, const char *path);
int save_ydisk(int drive, const char *path);

// The panel's and the runner's Load and Save: by disk_mode, for drive
// disk_number (no loading or saving for "Real Disks": Save says so).
// Load: 1 when loaded; Save: 1 when saved; 0 after a reported failure.
int disk_load_file(const char *path);
int disk_save_file(const char *path);
// The file disk_save_file writes for `path` in the current disk_mode: the
// path with ".LDF" or ".DSK" added as the savers add it.
std::string disk_save_path(const char *path);

// The whole working image of `drive` as the controller sees it, every
// sector read through the drive, in the raw image's order (what the Lynx
// wrote is there whether or not it has reached the file yet): true with
// the image in *image (204,800 or 819,200 bytes), or false, reporting
// nothing, for a real drive, a drive without an open image or a sector
// that cannot be read.
bool read_working_image(int drive, std::vector<uint8_t> *image);
// Put the raw image of `tracks` tracks (40 or 80) into the working image
// file of `drive`, through a temporary file, and open the drive on it as
// an image drive of `type`: 1, or 0 with the reason in *why, the drive and
// its file then as they were.
int write_working_image(int drive, const uint8_t *image, int tracks, int type, std::string *why);

// The checks of image files, on the whole file in memory. Each gives the
// disk's tracks (40 or 80) and where its image starts in the file, or
// false with the reason in words for an alert. An LDF file is its size:
// 204,800 to 205,823 bytes a 40-track disk, 819,200 to LDF_FILE_MAX bytes an
// 80-track one (bytes past the image are not part of the disk).
bool check_ldf_image(size_t size, int *tracks, std::string *why);
bool check_yaze_image(const uint8_t *data, size_t size, int *tracks, size_t *offset,
                      std::string *why);
// The structure of a whole DSK file in memory (CPCEMU's form, standard or
// extended, `extended` says which): the Lynx's shape of 40 tracks on one
// side or 80 on two, every track holding exactly the ten 512-byte sectors
// 1 to 10 with its own cylinder and side, and every track all there. The
// reason in words otherwise; one that begins "it" says what is wrong with
// the file as a DSK file at all.
bool check_dsk_file(const uint8_t *data, size_t size, int *tracks, bool *extended,
                    std::string *why);
// Read a DSK file through LibDsk into `image` (at least DISK_80_BYTES) in
// the raw image's sector order: only a file that check_dsk_file takes is
// given to LibDsk.
bool read_dsk_image(const char *path, uint8_t *image, int *tracks, std::string *why);
