// What the disk image fuzz targets share: a working folder on a memory file
// system (the ROM directory, where the working images go; removed at the
// end of the run), the fuzz input
// written there as the file to load, and the check that a drive holds
// exactly the image that was loaded, sector by sector.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/rom_dir.h"
#include "disk/disk_images.h"
#include "machine/romsets.h"

namespace disk_fuzz {

// The private folder, removed with what is in it when the run ends.
inline std::string &folder() {
    static std::string dir;
    return dir;
}
inline void remove_folder() {
    for (int d = 0; d < DISK_DRIVES; ++d) kill_disk(d);
    std::error_code ec;
    std::filesystem::remove_all(folder(), ec);
}

// Make a private folder the ROM directory, once; the name of `file` in it.
inline std::string path_of(const char *file) {
    std::string &dir = folder();
    if (dir.empty()) {
        char tmpl[] = "/dev/shm/rudurar-fuzz-XXXXXX";
        char tmpl2[] = "/tmp/rudurar-fuzz-XXXXXX";
        const char *made = mkdtemp(tmpl);
        if (!made) made = mkdtemp(tmpl2);
        if (!made) std::abort();
        dir = made;
        std::snprintf(rompath, sizeof rompath, "%s", dir.c_str());
        std::atexit(remove_folder);
    }
    return dir + "/" + file;
}

// Write the fuzz input as `file` in the folder; its full name.
inline std::string write_input(const char *file, const uint8_t *data, size_t size) {
    const std::string path = path_of(file);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) std::abort();
    return path;
}

// Drive `drive` holds exactly `image` (a raw image of 40 or 80 tracks).
inline void expect_drive_holds(int drive, const uint8_t *image, size_t size) {
    const int tracks = size == DISK_80_BYTES ? 80 : 40;
    if (size != DISK_40_BYTES && size != DISK_80_BYTES) std::abort();
    if (disk_cylinders(drive) != tracks || drivesize(drive) != size) std::abort();
    const int heads = tracks == 80 ? 2 : 1;
    uint8_t sector[DISK_SECTOR_SIZE];
    for (int c = 0; c < tracks; ++c)
        for (int h = 0; h < heads; ++h)
            for (int s = 1; s <= DISK_SECTORS; ++s) {
                if (disk_read_sector(drive, c, h, s, sector) != 0) std::abort();
                const size_t at = ((size_t(c) * heads + h) * DISK_SECTORS + (s - 1)) * DISK_SECTOR_SIZE;
                if (std::memcmp(sector, image + at, DISK_SECTOR_SIZE) != 0) std::abort();
            }
    // Nothing past the disk.
    if (disk_read_sector(drive, tracks, 0, 1, sector) == 0 ||
        disk_read_sector(drive, 0, heads, 1, sector) == 0 ||
        disk_read_sector(drive, 0, 0, DISK_SECTORS + 1, sector) == 0)
        std::abort();
}

} // namespace disk_fuzz
