// The two disk drives through LibDsk: working images in the ROM directory
// or the host's real floppy drives, and the sector calls of the
// controller (see disk/drives.h).
#include "disk/drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/folder_lock.h"
#include "core/host.h"
#include "core/rom_dir.h"
#include "core/safe_file.h"
#include "core/setting_range.h"
#include "disk/lynx_geometry.h"

drive_state drives;

// LibDsk's handle and geometry of each drive.
DSK_PDRIVER ddrive[DISK_DRIVES] = {nullptr, nullptr};
DSK_GEOMETRY dgeom[DISK_DRIVES];

namespace {

constexpr uint8_t BLANK_BYTE = 0xE5;    // what an unwritten or formatted sector holds
constexpr uint8_t SIZE_BYTE_40 = 0x81;  // byte 5 of sector 1 on a 40-track disk
constexpr uint8_t SIZE_BYTE_80 = 0x8C;  // ... on an 80-track disk
constexpr int SIZE_BYTE_OFFSET = 5;

const char *const real_drive_names[DISK_DRIVES] = {"/dev/fd0", "/dev/fd1"};

// LibDsk's own progress reports would go to the terminal.
void quiet_report(const char *) {}
void quiet_report_end() {}

// A drive's geometry for `size` tracks (40 or 80); another size keeps the
// drive's tracks and sides.
void setup_disk_geometry(int drive, int size) {
    const bool known = size == 40 || size == 80;
    DSK_GEOMETRY g = lynx_geometry(known ? size : 40);
    if (!known) {
        g.dg_cylinders = dgeom[drive].dg_cylinders;
        g.dg_heads = dgeom[drive].dg_heads;
    }
    dgeom[drive] = g;
}

// The sector is on the disk of an open drive.
bool on_disk(int drive, int cylinder, int head, int sector) {
    if (!drive_exists(drive) || !ddrive[drive]) return false;
    const DSK_GEOMETRY &g = dgeom[drive];
    return cylinder >= 0 && unsigned(cylinder) < g.dg_cylinders && head >= 0 &&
           unsigned(head) < g.dg_heads && sector >= int(g.dg_secbase) &&
           sector < int(g.dg_secbase + g.dg_sectors);
}

// Where a sector lies in a working image: ten sectors to a track, sides
// alternating track by track.
size_t raw_offset(int drive, int cylinder, int head, int sector) {
    const size_t track = size_t(cylinder) * dgeom[drive].dg_heads + size_t(head);
    return (track * DISK_SECTORS + size_t(sector - 1)) * DISK_SECTOR_SIZE;
}

// Why a sector call fails before it reaches LibDsk.
dsk_err_t not_on_disk(int drive) {
    return drive_exists(drive) && ddrive[drive] ? DSK_ERR_NOADDR : DSK_ERR_NOTRDY;
}

std::string working_path[DISK_DRIVES];

// The tracks a working image file holds, by its size; 0 when it is missing
// or of another size.
int working_file_tracks(int drive) {
    struct stat st;
    if (stat(working_disk_name(drive), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (size_t(st.st_size) == DISK_80_BYTES) return 80;
    if (size_t(st.st_size) == DISK_40_BYTES) return 40;
    return 0;
}

// What keeps a working image durable: a descriptor of the program's own on
// the file LibDsk has open, to read back what LibDsk wrote and to sync the
// file to the disk, and since when writes have been waiting for a sync.
struct image_file {
    int fd = -1;
    bool pending = false;
    std::chrono::steady_clock::time_point since;
};
image_file images[DISK_DRIVES];
// A write waits this long for its sync, so that a run of sectors written
// together is synced once.
constexpr auto SYNC_AFTER = std::chrono::milliseconds(200);

std::string store_failure;

bool is_image_drive(int drive) { return drives.drive_types[drive] != DRIVE_REAL; }

void close_all_drives() {
    for (int d = 0; d < DISK_DRIVES; ++d) kill_disk(d);
}

// Every orderly end of the program (the desktop's F12 and the runner's
// exit included) puts what the Lynx wrote into the working images.
void close_drives_at_exit() {
    static bool registered = false;
    if (!registered) registered = std::atexit(close_all_drives) == 0;
}

void not_stored(int drive, int err) {
    store_failure = std::string("what the Lynx wrote could not be stored in the working disk "
                                "image ") +
                    working_disk_name(drive) + " (" + std::strerror(err) + ")";
}

// A write LibDsk refused: on a working image, a failure of the system (the
// file could not be written, errno says why) is one that could not be
// stored; anything else is LibDsk's own error.
int not_written(int drive, dsk_err_t e) {
    if (e != DSK_ERR_SYSERR || !is_image_drive(drive)) return e;
    not_stored(drive, errno ? errno : EIO);
    return DISK_NOT_STORED;
}

// Put the `size` bytes LibDsk has just written at `offset` of a working
// image (`data`) into the file itself. LibDsk keeps what it writes in its
// stdio stream's buffer until its next access and has no call to flush
// that stream, so every output stream is flushed. When that fails, the
// stream that failed may be another one (the terminal, a log): the write
// stands when its bytes are in the image.
bool store(int drive, off_t offset, const uint8_t *data, size_t size) {
    if (!is_image_drive(drive)) return true;
    image_file &f = images[drive];
    errno = 0;
    bool stored = std::fflush(nullptr) == 0;
    const int err = errno ? errno : EIO;
    if (!stored && f.fd >= 0) {
        std::vector<uint8_t> back(size);
        stored = pread(f.fd, back.data(), size, offset) == ssize_t(size) &&
                 std::memcmp(back.data(), data, size) == 0;
    }
    if (!stored) {
        not_stored(drive, err);
        return false;
    }
    if (!f.pending) {
        f.pending = true;
        f.since = std::chrono::steady_clock::now();
    }
    return true;
}

// Sync a working image that holds writes to the disk; a failure is
// reported (once: the writes no longer wait).
void sync_image(int drive) {
    image_file &f = images[drive];
    if (!f.pending) return;
    f.pending = false;
    if (f.fd < 0 || fsync(f.fd) == 0) return;
    const std::string text = std::string(":( What the Lynx wrote to drive ") + drive_letter(drive) +
                             " could not be put on the disk: syncing the working disk image " +
                             working_disk_name(drive) + " failed (" + std::strerror(errno) +
                             "); the last writes may be lost";
    gui_error(text.c_str());
}

} // namespace

bool drive_exists(int drive) { return drive >= 0 && drive < DISK_DRIVES; }

char drive_letter(int drive) { return char('A' + drive); }

bool drive_is_open(int drive) { return drive_exists(drive) && ddrive[drive]; }

void silence_libdsk() {
    static bool done = false;
    if (done) return;
    dsk_reportfunc_set(quiet_report, quiet_report_end);
    done = true;
}

const char *working_disk_name(int drive) {
    if (!drive_exists(drive)) return "";
    char name[16];
    std::snprintf(name, sizeof name, "lynxdisk%1d", drive);
    working_path[drive] = rom_dir_file(name);
    return working_path[drive].c_str();
}

size_t drivesize(int drive) {
    if (!drive_exists(drive)) return 0;
    return size_t(dgeom[drive].dg_cylinders) * dgeom[drive].dg_heads * DISK_TRACK_BYTES;
}

bool working_image_leads_out(int drive) {
    if (!drive_exists(drive) || !leads_out_of_folder(working_disk_name(drive))) return false;
    const std::string text = std::string(":( The working disk image ") + working_disk_name(drive) +
                             " is a link to a file outside its folder; it is not used, and drive " +
                             drive_letter(drive) + " stays empty until it is removed";
    gui_error(text.c_str());
    return true;
}

bool create_dummy_disk(int drive) {
    if (!drive_exists(drive) || working_image_leads_out(drive)) return false;
    const std::vector<uint8_t> blank(drivesize(drive), BLANK_BYTE);
    switch (safe_write_bytes(working_disk_name(drive), blank.data(), blank.size(), nullptr,
                             SAFE_STAY_IN_FOLDER)) {
    case SAFE_WRITTEN:
        return true;
    case SAFE_NOT_CREATED:
        // A read-only or full folder is said once for all its files;
        // anything else is left to the open that follows.
        if (folder_cannot_hold_files(working_disk_name(drive))) report_unsaved(working_disk_name(drive), "");
        return false;
    case SAFE_NOT_WRITTEN:
        report_unsaved(working_disk_name(drive), ":( Couldnt write the Dummy DISK file - duh!");
        return false;
    }
    return false;
}

void kill_disk(int drive) {
    if (!drive_exists(drive)) return;
    if (ddrive[drive]) {
        errno = 0;
        const dsk_err_t e = dsk_close(&ddrive[drive]);
        ddrive[drive] = nullptr;
        if (e != DSK_ERR_OK && is_image_drive(drive)) {
            const std::string text =
                std::string(":( What the Lynx wrote to drive ") + drive_letter(drive) +
                " could not all be stored in the working disk image " + working_disk_name(drive) +
                " (" + (e == DSK_ERR_SYSERR && errno ? std::strerror(errno) : dsk_strerror(e)) + ")";
            gui_error(text.c_str());
        }
    }
    image_file &f = images[drive];
    sync_image(drive);
    if (f.fd >= 0) close(f.fd);
    f.fd = -1;
}

void disk_sync_due() {
    // At every frame end: the clock is read only when a write waits.
    for (int d = 0; d < DISK_DRIVES; ++d)
        if (images[d].pending && std::chrono::steady_clock::now() - images[d].since >= SYNC_AFTER)
            sync_image(d);
}

bool disk_sync_pending(int drive) { return drive_exists(drive) && images[drive].pending; }

const char *disk_store_failure() { return store_failure.c_str(); }

void open_working_disk(int drive) {
    if (!drive_exists(drive)) return;
    silence_libdsk();
    kill_disk(drive);
    if (drives.drive_types[drive] == DRIVE_REAL) {
        if (dsk_open(&ddrive[drive], real_drive_names[drive], "floppy", nullptr) != DSK_ERR_OK) {
            ddrive[drive] = nullptr;
            gui_error("VELT Disk REAL (OPEN) ERROR");
            return;
        }
        dsk_set_option(ddrive[drive], "DOUBLESTEP", dgeom[drive].dg_cylinders == 40 ? 1 : 0);
        return;
    }
    // A working image is never written through a link leading elsewhere
    // (one an unpacked archive brought along, say).
    if (working_image_leads_out(drive)) return;
    // The working image is the disk in the drive: its size says which.
    if (const int tracks = working_file_tracks(drive)) setup_disk_geometry(drive, tracks);
    const char *name = working_disk_name(drive);
    // Something else of that name (a folder, a pipe that would keep LibDsk
    // waiting) is neither opened nor replaced.
    struct stat st;
    if (stat(name, &st) == 0 && !S_ISREG(st.st_mode)) {
        gui_error("VELT Disk IMAGE (Create) ERROR");
        return;
    }
    if (dsk_open(&ddrive[drive], name, "raw", nullptr) != DSK_ERR_OK) {
        ddrive[drive] = nullptr;
        const bool made = create_dummy_disk(drive);
        if (dsk_open(&ddrive[drive], name, "raw", nullptr) != DSK_ERR_OK) {
            ddrive[drive] = nullptr;
            // A folder that cannot hold the image has been said already.
            if (made || !folder_cannot_hold_files(name)) gui_error("VELT Disk IMAGE (Create) ERROR");
            return;
        }
    }
    dsk_set_option(ddrive[drive], "DOUBLESTEP", 0);
    images[drive].fd = open(name, O_RDONLY | O_CLOEXEC);
    close_drives_at_exit();
}

void set_drive_type(int drive, int size, unsigned type) {
    if (!drive_exists(drive)) return;
    kill_disk(drive);
    if (type > DRIVE_REAL) return;
    drives.drive_types[drive] = int(type);
    setup_disk_geometry(drive, size);
    open_working_disk(drive);
}

void set_d_num(int index) {
    if (!setting_in_range("Drive", index, DISK_DRIVES - 1)) return;
    drives.disk_number = uint8_t(index);
}

void set_d_mode(int mode) {
    if (!setting_in_range("Disk type", mode, DRIVE_REAL)) return;
    drives.disk_mode = mode;
    set_drive_type(drives.disk_number, 40, unsigned(mode));
}

void insert_working_image(int drive, int tracks, int type) {
    kill_disk(drive);
    drives.drive_types[drive] = type;
    setup_disk_geometry(drive, tracks);
    open_working_disk(drive);
}

// ---- The drive size and the controller's sector calls --------------------

int get_drivesize(int drive) {
    uint8_t sector[DISK_SECTOR_SIZE];
    if (disk_read_sector(drive, 0, 0, 1, sector) != 0) return 0;
    switch (sector[SIZE_BYTE_OFFSET]) {
    case SIZE_BYTE_40: return 40;
    case SIZE_BYTE_80: return 80;
    default: break;
    }
    // A disk whose first sector does not say (a blank one, or one made
    // elsewhere): an image is as large as its geometry, which its Load set
    // from the file (LDF by its size, DSK and YAZE by their headers). A
    // real drive's geometry is only the one it was opened with.
    if (drives.drive_types[drive] == DRIVE_REAL) return 0;
    return disk_cylinders(drive);
}

const char *drivesize_text(int tracks) {
    switch (tracks) {
    case 40: return "400k";
    case 80: return "800k";
    default: return "Unknown";
    }
}

int disk_cylinders(int drive) {
    return drive_exists(drive) ? int(dgeom[drive].dg_cylinders) : 0;
}

int disk_heads(int drive) { return drive_exists(drive) ? int(dgeom[drive].dg_heads) : 0; }

int disk_read_sector(int drive, int cylinder, int head, int sector, uint8_t *buf512) {
    if (!on_disk(drive, cylinder, head, sector)) return not_on_disk(drive);
    uint8_t data[DISK_SECTOR_SIZE];
    const dsk_err_t e = dsk_pread(ddrive[drive], &dgeom[drive], data, dsk_pcyl_t(cylinder),
                                  dsk_phead_t(head), dsk_psect_t(sector));
    if (e == DSK_ERR_OK) std::memcpy(buf512, data, DISK_SECTOR_SIZE);
    return e;
}

int disk_write_sector(int drive, int cylinder, int head, int sector, const uint8_t *buf512) {
    if (!on_disk(drive, cylinder, head, sector)) return not_on_disk(drive);
    errno = 0;
    const dsk_err_t e = dsk_pwrite(ddrive[drive], &dgeom[drive], buf512, dsk_pcyl_t(cylinder),
                                   dsk_phead_t(head), dsk_psect_t(sector));
    if (e != DSK_ERR_OK) return not_written(drive, e);
    const off_t at = off_t(raw_offset(drive, cylinder, head, sector));
    return store(drive, at, buf512, DISK_SECTOR_SIZE) ? 0 : DISK_NOT_STORED;
}

int disk_format_track(int drive, int cylinder, int head) {
    if (!on_disk(drive, cylinder, head, 1)) return not_on_disk(drive);
    DSK_FORMAT ids[DISK_SECTORS];
    for (unsigned s = 0; s < DISK_SECTORS; ++s)
        ids[s] = DSK_FORMAT{dsk_pcyl_t(cylinder), dsk_phead_t(head), s + 1, DISK_SECTOR_SIZE};
    errno = 0;
    const dsk_err_t e = dsk_pformat(ddrive[drive], &dgeom[drive], dsk_pcyl_t(cylinder),
                                    dsk_phead_t(head), ids, BLANK_BYTE);
    if (e != DSK_ERR_OK) return not_written(drive, e);
    static const std::vector<uint8_t> blank(DISK_TRACK_BYTES, BLANK_BYTE);
    const off_t at = off_t(raw_offset(drive, cylinder, head, 1));
    return store(drive, at, blank.data(), blank.size()) ? 0 : DISK_NOT_STORED;
}
