// The disk image files: LDF, DSK and YAZE loaded into the drives' working
// images and saved from the drives (see disk/disk_images.h).
#include "disk/disk_images.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <libdsk.h>

#include "core/host.h"
#include "core/safe_file.h"
#include "disk/lynx_geometry.h"

// The header of a saved YAZE image: its name, a comment, and the CP/M disk
// parameter block of a Lynx disk (little-endian): SPT 40 records per
// track, BSH 5 and BLM 31 (4 KiB blocks), EXM 3, DSM 196, DRM 127, AL0
// 0x80, AL1 0, CKS 32, OFF 2 reserved tracks.
const uint8_t yazeheader[YAZE_HEADER_BYTES] = {
    '<', 'C', 'P', 'M', '_', 'D', 'i', 's', 'k', '>',                              // 0
    'T', 'h', 'i', 's', ' ', 'i', 's', ' ', 'a', ' ', 't', 'e', 's', 't', ' ', 'D', //
    'I', 's', 'k',                                                                 // 10
    0, 0, 0,                                                                       // 29
    40, 0,   // 32 SPT
    5,       // 34 BSH
    31,      // 35 BLM
    3,       // 36 EXM
    196, 0,  // 37 DSM
    127, 0,  // 39 DRM
    0x80,    // 41 AL0
    0x00,    // 42 AL1
    32, 0,   // 43 CKS
    2, 0,    // 45 OFF
};

namespace {

constexpr uint8_t BLANK_BYTE = 0xE5; // what an unwritten or formatted sector holds
// A 40-track LDF file may carry up to a kilobyte past its image.
constexpr size_t DISK_40_FILE_MAX = 205823;
// A DSK file (CPCEMU's form, standard or extended): a Disk-Info block,
// then each track as a Track-Info block and its sectors' data, tracks in
// order with the sides alternating.
const char *const DSK_STANDARD_MAGIC = "MV - CPC";
const char *const DSK_EXTENDED_MAGIC = "EXTENDED";
const char *const DSK_TRACK_MAGIC = "Track-Info";
constexpr size_t DSK_HEADER_BYTES = 256;
constexpr size_t DSK_HEADER_TRACKS = 0x30;
constexpr size_t DSK_HEADER_SIDES = 0x31;
constexpr size_t DSK_HEADER_TRACK_SIZE = 0x32;  // standard: every track's length
constexpr size_t DSK_HEADER_TRACK_TABLE = 0x34; // extended: each track's length / 256
constexpr size_t DSK_TRACK_HEADER_BYTES = 256;  // a track's Track-Info block
constexpr size_t DSK_TRACK_CYLINDER = 0x10;
constexpr size_t DSK_TRACK_SIDE = 0x11;
constexpr size_t DSK_TRACK_SIZE_CODE = 0x14;
constexpr size_t DSK_TRACK_SECTORS = 0x15;
constexpr size_t DSK_TRACK_IDS = 0x18; // C, H, R, N, ST1, ST2, length of each sector
constexpr size_t DSK_SECTOR_ID_BYTES = 8;
constexpr uint8_t DSK_SIZE_CODE_512 = 2; // 128 << 2


// Whole images on load and save.
uint8_t disk0[DISK_STAGING_BYTES];

std::string with_number(const char *text, size_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%zu", n);
    return std::string(text) + buf;
}

void report(const std::string &text) { gui_error((":( " + text).c_str()); }

size_t image_bytes(int tracks) { return tracks == 80 ? DISK_80_BYTES : DISK_40_BYTES; }

// Where sector s of cylinder c, head h lies in a raw image.
size_t raw_offset(unsigned heads, unsigned c, unsigned h, unsigned s) {
    return ((size_t(c) * heads + h) * DISK_SECTORS + (s - 1)) * DISK_SECTOR_SIZE;
}

// The whole file at `path` into the staging buffer, up to `limit` bytes;
// false (with why) when it cannot be read or holds more than `limit`.
bool read_whole_file(const char *path, size_t limit, size_t *size, const char *kind,
                     std::string *why) {
    std::string reason;
    size_t got = 0;
    bool more = false;
    switch (read_regular_file(path, disk0, limit, &got, &reason, &more)) {
    case FILE_READ: break;
    case FILE_READ_FAILED:
        *why = std::string("Couldn't read the ") + kind + " file " + path;
        return false;
    default:
        *why = std::string("Couldn't open the ") + kind + " file " + path + ": " + reason;
        return false;
    }
    if (more) {
        *why = with_number((std::string("The ") + kind + " file is larger than ").c_str(),
                           limit) +
               " bytes, more than any Lynx disk image";
        return false;
    }
    *size = got;
    return true;
}

// Put a checked image of `tracks` tracks into the working image of `drive`
// and make the drive an image drive of `type` on it. The image replaces the
// working file only once it is written whole; until then the drive stays
// on its old disk. A working image's name that links out of its folder is
// not written through.
int install_image(int drive, const uint8_t *image, int tracks, int type, const char *duh) {
    if (working_image_leads_out(drive)) return 1;
    std::string reason;
    if (safe_write_bytes(working_disk_name(drive), image, image_bytes(tracks), &reason) !=
        SAFE_WRITTEN) {
        gui_error((std::string(duh) + " (" + reason + ")").c_str());
        return 1;
    }
    insert_working_image(drive, tracks, type);
    return 0;
}

// A save's name: refused when the file's own name is four characters or
// fewer; `ext` (".LDF", ".DSK") added when it has no three-letter
// extension, unless null.
bool save_name(const char *path, const char *ext, std::string *name) {
    const std::string p = path ? path : "";
    const size_t slash = p.rfind('/');
    const std::string own = slash == std::string::npos ? p : p.substr(slash + 1);
    if (own.size() <= 4) {
        gui_error(":( Bad Filename for SAVE");
        return false;
    }
    *name = p;
    if (ext && own[own.size() - 4] != '.') *name += ext;
    return true;
}

// The drive has a disk image to save; reports why not: a real drive has no
// image, a drive whose image could not be opened has nothing.
bool drive_has_image(int drive) {
    if (!drive_exists(drive)) {
        report("There is no drive " + std::to_string(drive) + ": only drives A and B");
        return false;
    }
    if (drives.drive_types[drive] == DRIVE_REAL) {
        report(std::string("Drive ") + drive_letter(drive) +
               " is a real disk drive: there is no disk image to save");
        return false;
    }
    if (!drive_is_open(drive)) {
        gui_error(":( Couldn't open the Working Disk file");
        return false;
    }
    return true;
}

// Read every sector of `drive`'s disk through LibDsk into the staging
// buffer from `offset` on, in raw order (so that what the controller wrote
// is there, whether or not LibDsk has put it into the file yet).
bool read_drive_image(int drive, size_t offset) {
    const unsigned cylinders = unsigned(disk_cylinders(drive)), heads = unsigned(disk_heads(drive));
    for (unsigned c = 0; c < cylinders; ++c)
        for (unsigned h = 0; h < heads; ++h)
            for (unsigned s = 1; s <= DISK_SECTORS; ++s) {
                const int e = disk_read_sector(drive, int(c), int(h), int(s),
                                               disk0 + offset + raw_offset(heads, c, h, s));
                if (e != 0) {
                    char text[200];
                    std::snprintf(text, sizeof text,
                                  ":( Couldn't read cylinder %u side %u sector %u of the "
                                  "Working Disk file (%s)",
                                  c, h, s, dsk_strerror(dsk_err_t(e)));
                    gui_error(text);
                    return false;
                }
            }
    return true;
}

// Write `size` bytes of the staging buffer to `name` whole; 1 when written.
int write_image_file(const std::string &name, size_t size) {
    std::string reason;
    switch (safe_write_bytes(name.c_str(), disk0, size, &reason)) {
    case SAFE_WRITTEN: return 1;
    case SAFE_NOT_CREATED: gui_error("Couldnt Write the DISK file"); return 0;
    case SAFE_NOT_WRITTEN: break;
    }
    report("Couldn't write all of the DISK file " + name + " (" + reason + "); it is as it was");
    return 0;
}

// The folder part of `path` ("." for a bare name).
std::string folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A private file for LibDsk, which reads and writes only files it opens
// itself by name: a file in memory, named through /proc/self/fd; where the
// system has none, a temporary file in `folder` (the folder of the file
// loaded or saved), removed again. Either way nothing is left behind, and
// neither depends on TMPDIR.
class private_file {
public:
    explicit private_file(const std::string &folder) {
        fd_ = memfd_create("rudurar-dsk", MFD_CLOEXEC);
        if (fd_ >= 0) {
            name_ = "/proc/self/fd/" + std::to_string(fd_);
            if (access(name_.c_str(), R_OK | W_OK) == 0) return;
            close(fd_); // no /proc to name it by
        }
        name_ = folder + "/.rudurar-dsk-XXXXXX";
        fd_ = mkostemp(name_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            error_ = std::string("no file in memory, and none could be made in ") + folder +
                     ": " + std::strerror(errno);
            name_.clear();
            return;
        }
        on_disk_ = true;
    }
    ~private_file() {
        if (fd_ < 0) return;
        close(fd_);
        if (on_disk_) unlink(name_.c_str());
    }
    private_file(const private_file &) = delete;
    private_file &operator=(const private_file &) = delete;

    bool made() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const char *name() const { return name_.c_str(); }
    const std::string &error() const { return error_; }

private:
    int fd_ = -1;
    std::string name_;
    bool on_disk_ = false;
    std::string error_;
};

// The image of `tracks` tracks in the staging buffer as the bytes of a DSK
// file, made by LibDsk's DSK driver in a private file and read back.
// `folder` is where the DSK file goes.
bool make_dsk(int tracks, const std::string &folder, std::vector<uint8_t> *bytes,
              std::string *why) {
    private_file temp(folder);
    if (!temp.made()) {
        *why = temp.error();
        return false;
    }
    DSK_GEOMETRY g = lynx_geometry(tracks);
    DSK_PDRIVER out = nullptr;
    errno = 0;
    dsk_err_t e = dsk_creat(&out, temp.name(), "dsk", nullptr);
    if (e != DSK_ERR_OK) out = nullptr;
    DSK_FORMAT ids[DISK_SECTORS];
    for (unsigned c = 0; c < g.dg_cylinders && e == DSK_ERR_OK; ++c)
        for (unsigned h = 0; h < g.dg_heads && e == DSK_ERR_OK; ++h) {
            for (unsigned s = 0; s < DISK_SECTORS; ++s)
                ids[s] = DSK_FORMAT{c, h, s + 1, DISK_SECTOR_SIZE};
            e = dsk_pformat(out, &g, c, h, ids, BLANK_BYTE);
            for (unsigned s = 1; s <= DISK_SECTORS && e == DSK_ERR_OK; ++s)
                e = dsk_pwrite(out, &g, disk0 + raw_offset(g.dg_heads, c, h, s), c, h, s);
        }
    if (out) {
        const dsk_err_t closed = dsk_close(&out);
        if (e == DSK_ERR_OK) e = closed;
    }
    if (e != DSK_ERR_OK) {
        *why = e == DSK_ERR_SYSERR && errno ? std::strerror(errno) : dsk_strerror(e);
        return false;
    }
    // Every track of the image is in the file: the Disk-Info block and, per
    // track, its Track-Info block and ten sectors.
    const size_t expected = DSK_HEADER_BYTES + size_t(tracks) * (tracks == 80 ? 2 : 1) *
                                                   (DSK_TRACK_HEADER_BYTES + DISK_TRACK_BYTES);
    bytes->assign(expected + 1, 0);
    size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t n = pread(temp.fd(), bytes->data() + got, bytes->size() - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = std::string("reading back the DSK image: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    if (got != expected) {
        *why = with_number("LibDsk wrote ", got) + " bytes of the " +
               std::to_string(expected) + "-byte DSK image";
        return false;
    }
    bytes->resize(expected);
    return true;
}

int drive_tracks(int drive) { return disk_cylinders(drive) == 80 ? 80 : 40; }

// What a loader or a saver that could not finish says: out of memory for
// its buffers (or another failure of the library), never an exception out
// of it.
std::string unfinished(const char *what, const std::exception &e) {
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return std::string("Not enough memory to ") + what;
    return std::string("Couldn't ") + what + " (" + e.what() + ")";
}

// Run a loader or a saver; `failed` is its result after a reported failure.
template <typename Body> int guarded(int failed, const char *what, Body body) noexcept {
    try {
        return body();
    } catch (const std::exception &e) {
        try {
            report(unfinished(what, e));
        } catch (...) {
            gui_error(":( Not enough memory");
        }
    }
    return failed;
}

} // namespace

// ---- Loading -------------------------------------------------------------

bool check_ldf_image(size_t size, int *tracks, std::string *why) {
    if (size == 0) {
        *why = "Couldn't open the DISK file";
        return false;
    }
    if (size < DISK_40_BYTES) {
        *why = with_number("The DISK file is ", size) +
               " bytes: too short for a 40-track Lynx disk (204800 bytes)";
        return false;
    }
    if (size <= DISK_40_FILE_MAX) {
        *tracks = 40;
        return true;
    }
    if (size < DISK_80_BYTES) {
        *why = with_number("The DISK file is ", size) +
               " bytes: too short for an 80-track Lynx disk (819200 bytes)";
        return false;
    }
    if (size > LDF_FILE_MAX) {
        *why = with_number("The DISK file is larger than ", LDF_FILE_MAX) +
               " bytes, more than any Lynx disk image";
        return false;
    }
    *tracks = 80;
    return true;
}

bool check_yaze_image(const uint8_t *data, size_t size, int *tracks, size_t *offset,
                      std::string *why) {
    if (size < YAZE_HEADER_BYTES) {
        *why = with_number("The YAZE DISK file is ", size) +
               " bytes, shorter than the 128-byte header of a YAZE image";
        return false;
    }
    if (std::memcmp(data, "<CPM", 4) != 0) {
        *why = "The header doesn't look like a valid YAZE image file";
        return false;
    }
    const size_t image = size - YAZE_HEADER_BYTES;
    if (image < DISK_40_BYTES || (image > DISK_40_FILE_MAX && image < DISK_80_BYTES)) {
        *why = with_number("The YAZE DISK file holds ", image) +
               " bytes after its header, which is not a 40-track (204800 bytes) or "
               "80-track (819200 bytes) Lynx disk";
        return false;
    }
    *tracks = image < DISK_80_BYTES ? 40 : 80;
    *offset = YAZE_HEADER_BYTES;
    return true;
}

bool check_dsk_file(const uint8_t *data, size_t size, int *tracks, bool *extended,
                    std::string *why) {
    auto starts = [&](size_t at, const char *text) {
        const size_t n = std::strlen(text);
        return at + n <= size && std::memcmp(data + at, text, n) == 0;
    };
    *extended = starts(0, DSK_EXTENDED_MAGIC);
    if (!*extended && !starts(0, DSK_STANDARD_MAGIC)) {
        *why = "it has no DSK Disk-Info block";
        return false;
    }
    if (size < DSK_HEADER_BYTES) {
        *why = "its Disk-Info block is cut short";
        return false;
    }
    const unsigned count = data[DSK_HEADER_TRACKS], sides = data[DSK_HEADER_SIDES];
    if (!((count == 40 && sides == 1) || (count == 80 && sides == 2))) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "The DSK file has %u tracks on %u side%s: a Lynx disk has 40 tracks on "
                      "one side or 80 on two",
                      count, sides, sides == 1 ? "" : "s");
        *why = text;
        return false;
    }
    char text[200];
    auto not_lynx = [&](unsigned c, unsigned h) {
        std::snprintf(text, sizeof text,
                      "Track %u side %u of the DSK file does not hold the ten 512-byte sectors "
                      "1 to 10 of a Lynx disk",
                      c, h);
        *why = text;
        return false;
    };
    const size_t standard_size = size_t(data[DSK_HEADER_TRACK_SIZE]) |
                                 size_t(data[DSK_HEADER_TRACK_SIZE + 1]) << 8;
    size_t at = DSK_HEADER_BYTES;
    for (unsigned c = 0; c < count; ++c)
        for (unsigned h = 0; h < sides; ++h) {
            // Each track: its Track-Info block, then its sectors' data.
            const size_t length = *extended
                                      ? size_t(data[DSK_HEADER_TRACK_TABLE + c * sides + h]) << 8
                                      : standard_size;
            if (length < DSK_TRACK_HEADER_BYTES + DISK_TRACK_BYTES) return not_lynx(c, h);
            if (at + length > size) {
                std::snprintf(text, sizeof text,
                              "The DSK file is cut short: track %u side %u is not all there", c, h);
                *why = text;
                return false;
            }
            const uint8_t *t = data + at;
            if (!starts(at, DSK_TRACK_MAGIC) || t[DSK_TRACK_CYLINDER] != c ||
                t[DSK_TRACK_SIDE] != h || t[DSK_TRACK_SECTORS] != DISK_SECTORS ||
                (!*extended && t[DSK_TRACK_SIZE_CODE] != DSK_SIZE_CODE_512))
                return not_lynx(c, h);
            unsigned seen = 0;
            for (unsigned k = 0; k < DISK_SECTORS; ++k) {
                const uint8_t *id = t + DSK_TRACK_IDS + k * DSK_SECTOR_ID_BYTES;
                const unsigned r = id[2];
                const size_t actual = size_t(id[6]) | size_t(id[7]) << 8;
                if (id[0] != c || id[1] != h || r < 1 || r > DISK_SECTORS || (seen & (1u << r)) ||
                    id[3] != DSK_SIZE_CODE_512 || (*extended && actual != DISK_SECTOR_SIZE))
                    return not_lynx(c, h);
                seen |= 1u << r;
            }
            at += length;
        }
    *tracks = int(count);
    return true;
}

static bool read_dsk_image_unguarded(const char *path, uint8_t *image, int *tracks,
                                     std::string *why) {
    silence_libdsk();
    // The whole file, checked here before LibDsk sees any of it: LibDsk's
    // DSK drivers trust the sizes a file gives and read past their buffers
    // when they are wrong.
    std::string reason;
    std::vector<uint8_t> file(DISK_STAGING_BYTES);
    size_t size = 0;
    bool more = false;
    switch (read_regular_file(path, file.data(), file.size(), &size, &reason, &more)) {
    case FILE_READ: break;
    case FILE_READ_FAILED:
        *why = std::string("Couldn't read the DSK file ") + path;
        return false;
    default:
        *why = std::string("Couldn't open the DSK file ") + path + ": " + reason;
        return false;
    }
    if (more) {
        *why = with_number("The DSK file is larger than ", DISK_STAGING_BYTES) +
               " bytes, more than any Lynx disk image";
        return false;
    }
    int t = 0;
    bool extended = false;
    if (!check_dsk_file(file.data(), size, &t, &extended, &reason)) {
        *why = reason.rfind("it", 0) == 0
                   ? std::string("Couldn't open the DSK file ") + path + " as a DSK image: " + reason
                   : reason;
        return false;
    }

    // LibDsk reads exactly the bytes checked: a private copy of them.
    // Its "dsk" driver takes the standard CPCEMU form, "edsk" the extended
    // one.
    private_file temp(folder_of(path));
    size_t copied = 0;
    while (temp.made() && copied < size) {
        const ssize_t n = pwrite(temp.fd(), file.data() + copied, size - copied, off_t(copied));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        copied += size_t(n);
    }
    if (!temp.made() || copied != size) {
        *why = std::string("Couldn't make a copy of the DSK file to read (") +
               (temp.made() ? std::strerror(errno) : temp.error()) + ")";
        return false;
    }
    DSK_PDRIVER in = nullptr;
    dsk_err_t e = dsk_open(&in, temp.name(), extended ? "edsk" : "dsk", nullptr);
    if (e != DSK_ERR_OK) {
        *why = std::string("Couldn't open the DSK file ") + path + " as a DSK image (" +
               dsk_strerror(e) + ")";
        return false;
    }
    std::unique_ptr<DSK_PDRIVER, void (*)(DSK_PDRIVER *)> closer(&in, [](DSK_PDRIVER *d) {
        dsk_close(d);
    });
    const DSK_GEOMETRY g = lynx_geometry(t);
    for (unsigned c = 0; c < g.dg_cylinders; ++c)
        for (unsigned h = 0; h < g.dg_heads; ++h)
            for (unsigned s = 1; s <= DISK_SECTORS; ++s) {
                e = dsk_pread(in, &g, image + raw_offset(g.dg_heads, c, h, s), c, h, s);
                if (e != DSK_ERR_OK) {
                    char text[200];
                    std::snprintf(text, sizeof text,
                                  "Couldn't read track %u side %u sector %u of the DSK file (%s)",
                                  c, h, s, dsk_strerror(e));
                    *why = text;
                    return false;
                }
            }
    *tracks = t;
    return true;
}

static int load_ldisk_unguarded(int drive, const char *path) {
    if (!drive_exists(drive)) {
        report("There is no drive " + std::to_string(drive) + ": only drives A and B");
        return 1;
    }
    size_t size = 0;
    int tracks = 0;
    std::string why;
    if (!read_whole_file(path, LDF_FILE_MAX, &size, "DISK", &why) ||
        !check_ldf_image(size, &tracks, &why)) {
        report(why);
        return 1;
    }
    return install_image(drive, disk0, tracks, DRIVE_RAW,
                         ":( Couldnt Copy Disk to the Dummy DISK file - duh!");
}

static int load_dsk_disk_unguarded(int drive, const char *path) {
    if (!drive_exists(drive)) {
        report("There is no drive " + std::to_string(drive) + ": only drives A and B");
        return 1;
    }
    int tracks = 0;
    std::string why;
    if (!read_dsk_image_unguarded(path, disk0, &tracks, &why)) {
        report(why);
        return 1;
    }
    return install_image(drive, disk0, tracks, DRIVE_DSK,
                         ":( Couldnt Copy Disk to the Dummy DISK file - duh!");
}

static int load_ydisk_unguarded(int drive, const char *path) {
    if (!drive_exists(drive)) {
        report("There is no drive " + std::to_string(drive) + ": only drives A and B");
        return 1;
    }
    size_t size = 0, offset = 0;
    int tracks = 0;
    std::string why;
    if (!read_whole_file(path, DISK_STAGING_BYTES, &size, "YAZE DISK", &why) ||
        !check_yaze_image(disk0, size, &tracks, &offset, &why)) {
        report(why);
        return 1;
    }
    return install_image(drive, disk0 + offset, tracks, DRIVE_YAZE,
                         ":( Couldnt Copy YAZE Disk to the Dummy DISK file - duh!");
}

// ---- Saving --------------------------------------------------------------

static int save_ldisk_unguarded(int drive, const char *path) {
    std::string name;
    if (!drive_has_image(drive) || !save_name(path, ".LDF", &name) || !read_drive_image(drive, 0))
        return 0;
    return write_image_file(name, drivesize(drive));
}

static int save_ydisk_unguarded(int drive, const char *path) {
    std::string name;
    if (!drive_has_image(drive) || !save_name(path, nullptr, &name) ||
        !read_drive_image(drive, YAZE_HEADER_BYTES))
        return 0;
    std::memcpy(disk0, yazeheader, YAZE_HEADER_BYTES);
    return write_image_file(name, YAZE_HEADER_BYTES + drivesize(drive));
}

static int save_dsk_disk_unguarded(int drive, const char *path) {
    std::string name;
    if (!drive_has_image(drive) || !save_name(path, ".DSK", &name) || !read_drive_image(drive, 0))
        return 0;
    std::vector<uint8_t> dsk;
    std::string reason;
    if (!make_dsk(drive_tracks(drive), folder_of(name), &dsk, &reason)) {
        report("Couldn't make the DSK image of drive " + std::string(1, drive_letter(drive)) +
               " (" + reason + "); " + name + " is as it was");
        return 0;
    }
    switch (safe_write_bytes(name.c_str(), dsk.data(), dsk.size(), &reason)) {
    case SAFE_WRITTEN: return 1;
    case SAFE_NOT_CREATED: gui_error("Couldnt Write the DISK file"); return 0;
    case SAFE_NOT_WRITTEN: break;
    }
    report("Couldn't write all of the DSK file " + name + " (" + reason + "); it is as it was");
    return 0;
}

// ---- Every loader and saver: nothing thrown out of them ------------------

bool read_dsk_image(const char *path, uint8_t *image, int *tracks, std::string *why) {
    try {
        return read_dsk_image_unguarded(path, image, tracks, why);
    } catch (const std::exception &e) {
        try {
            *why = unfinished("read the DSK file", e);
        } catch (...) {
            why->clear();
        }
    }
    return false;
}

int load_ldisk(int drive, const char *path) {
    return guarded(1, "load the DISK file", [&] { return load_ldisk_unguarded(drive, path); });
}

int load_dsk_disk(int drive, const char *path) {
    return guarded(1, "load the DSK file", [&] { return load_dsk_disk_unguarded(drive, path); });
}

int load_ydisk(int drive, const char *path) {
    return guarded(1, "load the YAZE DISK file", [&] { return load_ydisk_unguarded(drive, path); });
}

int save_ldisk(int drive, const char *path) {
    return guarded(0, "save the DISK file", [&] { return save_ldisk_unguarded(drive, path); });
}

int save_dsk_disk(int drive, const char *path) {
    return guarded(0, "save the DSK file", [&] { return save_dsk_disk_unguarded(drive, path); });
}

int save_ydisk(int drive, const char *path) {
    return guarded(0, "save the YAZE DISK file", [&] { return save_ydisk_unguarded(drive, path); });
}

bool read_working_image(int drive, std::vector<uint8_t> *image) {
    if (!drive_exists(drive) || drives.drive_types[drive] == DRIVE_REAL || !drive_is_open(drive))
        return false;
    const unsigned cylinders = unsigned(disk_cylinders(drive)), heads = unsigned(disk_heads(drive));
    if ((cylinders != 40 || heads != 1) && (cylinders != 80 || heads != 2)) return false;
    image->assign(size_t(cylinders) * heads * DISK_TRACK_BYTES, 0);
    for (unsigned c = 0; c < cylinders; ++c)
        for (unsigned h = 0; h < heads; ++h)
            for (unsigned s = 1; s <= DISK_SECTORS; ++s)
                if (disk_read_sector(drive, int(c), int(h), int(s),
                                     image->data() + raw_offset(heads, c, h, s)) != 0)
                    return false;
    return true;
}

int write_working_image(int drive, const uint8_t *image, int tracks, int type, std::string *why) {
    if (!drive_exists(drive) || (tracks != 40 && tracks != 80) || type < DRIVE_RAW ||
        type > DRIVE_YAZE) {
        *why = "no such drive or disk";
        return 0;
    }
    if (working_image_leads_out(drive)) {
        *why = std::string("the working image of drive ") + drive_letter(drive) +
               " is a link leading out of its folder";
        return 0;
    }
    std::string reason;
    if (safe_write_bytes(working_disk_name(drive), image, image_bytes(tracks), &reason) !=
        SAFE_WRITTEN) {
        *why = std::string("the working image of drive ") + drive_letter(drive) +
               " could not be written (" + reason + ")";
        return 0;
    }
    insert_working_image(drive, tracks, type);
    return 1;
}

int disk_load_file(const char *path) {
    switch (drives.disk_mode) {
    case DRIVE_RAW: return load_ldisk(drives.disk_number, path) == 0;
    case DRIVE_DSK: return load_dsk_disk(drives.disk_number, path) == 0;
    case DRIVE_YAZE: return load_ydisk(drives.disk_number, path) == 0;
    default:
        report(std::string("Drive ") + drive_letter(drives.disk_number) +
               " is a real disk drive: there is no disk image to load");
        return 0;
    }
}

std::string disk_save_path(const char *path) {
    const std::string p = path ? path : "";
    const size_t slash = p.rfind('/');
    const std::string own = slash == std::string::npos ? p : p.substr(slash + 1);
    const char *ext = drives.disk_mode == DRIVE_RAW ? ".LDF" : drives.disk_mode == DRIVE_DSK ? ".DSK" : nullptr;
    return ext && own.size() > 4 && own[own.size() - 4] != '.' ? p + ext : p;
}

int disk_save_file(const char *path) {
    switch (drives.disk_mode) {
    case DRIVE_RAW: return save_ldisk(drives.disk_number, path);
    case DRIVE_DSK: return save_dsk_disk(drives.disk_number, path);
    case DRIVE_YAZE: return save_ydisk(drives.disk_number, path);
    default:
        report(std::string("Drive ") + drive_letter(drives.disk_number) +
               " is a real disk drive: there is no disk image to save");
        return 0;
    }
}

