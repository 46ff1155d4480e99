// ROM sets: the table of eight sets, VELTROM.CFG, and the working image
// CURRENT.ROM assembled from the chosen set and read back into bank0.

#include "memory/romsets.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/host.h"
#include "core/machine.h"
#include "core/safe_file.h"
#include "memory/banks.h"

char romset_files[ROMSET_COUNT * ROMSET_SLOTS][ROM_NAME_MAX + 1];
uint8_t romset_hwtypes[ROMSET_COUNT];
char rompath[200] = ".";

namespace {

constexpr int ROM_SLOT_SIZE = 0x2000;
constexpr int ROM_IMAGE_SIZE = 0x10000;
constexpr int CFG_LINE_MAX = 199; // characters read from VELTROM.CFG at a time

const char *const romcfg_name = "VELTROM.CFG";
const char *const current_rom_name = "CURRENT.ROM";
const char *const dummy_rom_name = "none";

uint8_t buffer[ROM_IMAGE_SIZE];   // read buffer for ROM files and CURRENT.ROM
uint8_t lynx_rom[ROM_IMAGE_SIZE]; // the image being assembled

// A file in the ROM directory. A name that is already absolute (a path the
// ROM builder's file chooser gave) stays as it is.
std::string rom_file(const char *name) {
    return (std::filesystem::path(rompath) / name).string();
}

using rom_names = char[ROMSET_COUNT * ROMSET_SLOTS][ROM_NAME_MAX + 1];

void set_rom_name(rom_names &files, int set, int slot, const char *name) {
    std::snprintf(files[set * ROMSET_SLOTS + slot], ROM_NAME_MAX + 1, "%s", name);
}

struct default_set {
    const char *files[ROMSET_SLOTS];
    uint8_t hwtype;
};

// Sets 5 to 7 are all "none" on the 48K hardware, as init_ROMsets leaves them.
const default_set default_sets[5] = {
    {{"lynx48-1.rom", "lynx48-2.rom", "none", "none", "none", "none", "none", "none"}, 0},
    {{"lynx96-1.rom", "lynx96-2.rom", "lynx96-3.rom", "none", "none", "none", "none", "none"}, 1},
    {{"lynx128-1.rom", "lynx128-2.rom", "lynx128-3.rom", "none", "none", "none", "none", "none"},
     2},
    {{"lynx96-1.rom", "lynx96-2.rom", "lynx96-3.rom", "none", "none", "none", "none",
      "dosrom.rom"},
     1},
    {{"lynx128-1.rom", "lynx128-2.rom", "lynx128-3.rom", "none", "none", "none", "none",
      "dosrom.rom"},
     2},
};

// The decimal number that begins at text[pos] (text being len characters
// long). Returns -1 when no digit is there. Numbers too large for the table
// come back as 1000, which no field accepts.
int number_at(const char *text, size_t len, size_t pos, size_t *end) {
    if (pos >= len || text[pos] < '0' || text[pos] > '9') return -1;
    int n = 0;
    while (pos < len && text[pos] >= '0' && text[pos] <= '9') {
        n = n * 10 + (text[pos] - '0');
        if (n > 1000) n = 1000;
        ++pos;
    }
    *end = pos;
    return n;
}

// Read one line of VELTROM.CFG, at most CFG_LINE_MAX characters of it, into
// line (without its line end). A longer line comes back in several pieces;
// *cut says that this piece stops in the middle of a line. Returns false at
// the end of the file.
bool read_cfg_line(FILE *f, char (&line)[CFG_LINE_MAX + 1], bool *cut) {
    size_t n = 0;
    int c = EOF;
    *cut = false;
    while (n < CFG_LINE_MAX && (c = std::fgetc(f)) != EOF && c != '\n') line[n++] = char(c);
    if (n == 0 && c == EOF) return false;
    if (n == CFG_LINE_MAX) {
        // The piece is full: the line goes on unless its end comes next.
        int next = std::fgetc(f);
        if (next == '\r') {
            int after = std::fgetc(f);
            if (after != '\n' && after != EOF) {
                std::ungetc(after, f);
                *cut = true;
            }
        } else if (next != '\n' && next != EOF) {
            std::ungetc(next, f);
            *cut = true;
        }
    }
    if (n > 0 && line[n - 1] == '\r') --n; // a line written with CR LF
    line[n] = 0;
    return true;
}

// "SET<s>ROM<r>=<name>": set at S+3, slot at S+7, name from S+9 to the end.
void parse_set_line(const char *line, size_t len, bool cut, rom_names &files) {
    const char *s = std::strstr(line, "SET");
    if (!s) return;
    size_t p = size_t(s - line), end = 0;
    int set = number_at(line, len, p + 3, &end);
    int slot = number_at(line, len, p + 7, &end);
    if (set < 0 || set >= ROMSET_COUNT || slot < 0 || slot >= ROMSET_SLOTS) return;
    if (p + 9 > len) return; // no name at all
    const char *name = line + p + 9;
    char msg[160];
    if (cut) {
        // The name goes on past what one read takes in: it is not all here.
        std::snprintf(msg, sizeof msg,
                      ":( VELTROM.CFG: the line for set %d, slot %d is longer than %d "
                      "characters - slot left as it was",
                      set, slot, CFG_LINE_MAX);
        gui_error(msg);
        return;
    }
    if (std::strlen(name) > size_t(ROM_NAME_MAX)) {
        std::snprintf(msg, sizeof msg,
                      ":( VELTROM.CFG: the ROM name for set %d, slot %d is longer than %d "
                      "characters - slot left as it was",
                      set, slot, ROM_NAME_MAX);
        gui_error(msg);
        return;
    }
    set_rom_name(files, set, slot, name);
}

// "HWTYPE<s>=<t>": set at H+6, hardware type at H+8.
void parse_hwtype_line(const char *line, size_t len, bool cut, uint8_t (&hwtypes)[ROMSET_COUNT]) {
    const char *h = std::strstr(line, "HWTYPE");
    if (!h) return;
    size_t p = size_t(h - line), end = 0;
    int set = number_at(line, len, p + 6, &end);
    if (set < 0 || set >= ROMSET_COUNT) return;
    int type = number_at(line, len, p + 8, &end);
    if (type < 0 || type > 255) return;
    if (cut && end == len) return; // the number may go on in the next piece
    hwtypes[set] = uint8_t(type);
}

// A set of the table, or a message.
bool set_in_range(int set) {
    if (set >= 0 && set < ROMSET_COUNT) return true;
    char msg[80];
    std::snprintf(msg, sizeof msg, ":( There is no ROM set %d", set);
    gui_error(msg);
    return false;
}

} // namespace

void init_ROMdefaults() {
    for (int set = 0; set < 5; ++set) {
        for (int slot = 0; slot < ROMSET_SLOTS; ++slot)
            set_rom_name(romset_files, set, slot, default_sets[set].files[slot]);
        romset_hwtypes[set] = default_sets[set].hwtype;
    }
}

void init_ROMsets() {
    for (int set = 0; set < ROMSET_COUNT; ++set) {
        for (int slot = 0; slot < ROMSET_SLOTS; ++slot)
            set_rom_name(romset_files, set, slot, "none");
        romset_hwtypes[set] = 0;
    }
    init_ROMdefaults();
}

int loadROMconfigfile() {
    FILE *f = std::fopen(romcfg_name, "r");
    if (!f) {
        // No file yet is a first start, not a failure.
        if (errno != ENOENT) gui_error("could not open ROM Config file for reading");
        return 0;
    }
    // Read into a copy: a file that fails part way (or a folder of that
    // name) leaves the table as it was.
    static rom_names files;
    uint8_t hwtypes[ROMSET_COUNT];
    std::memcpy(files, romset_files, sizeof files);
    std::memcpy(hwtypes, romset_hwtypes, sizeof hwtypes);
    char line[CFG_LINE_MAX + 1];
    bool cut = false;
    while (read_cfg_line(f, line, &cut)) {
        size_t len = std::strlen(line);
        parse_set_line(line, len, cut, files);
        parse_hwtype_line(line, len, cut, hwtypes);
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        gui_error("could not open ROM Config file for reading");
        return 0;
    }
    std::memcpy(romset_files, files, sizeof files);
    std::memcpy(romset_hwtypes, hwtypes, sizeof hwtypes);
    return 1;
}

void saveROMconfigfile() {
    const std::string rule(67, '=');
    std::string text = rule + "\nRUDURAR rom configuration file\n" + rule + "\n";
    char line[ROM_NAME_MAX + 20];
    for (int set = 0; set < ROMSET_COUNT; ++set) {
        for (int slot = 0; slot < ROMSET_SLOTS; ++slot) {
            std::snprintf(line, sizeof line, "SET%1dROM%1d=%s\n", set, slot,
                          romset_files[set * ROMSET_SLOTS + slot]);
            text += line;
        }
        std::snprintf(line, sizeof line, "HWTYPE%1d=%1d\n", set, int(romset_hwtypes[set]));
        text += line;
    }
    std::string reason;
    switch (safe_write_bytes(romcfg_name, text.data(), text.size(), &reason)) {
    case SAFE_WRITTEN:
        break;
    case SAFE_NOT_CREATED:
        gui_error("Cannot open ROM Config file for writing");
        break;
    case SAFE_NOT_WRITTEN:
        gui_error((":( Couldn't write the ROM Config file " + std::string(romcfg_name) + ": " +
                   reason + " - the old file is kept")
                      .c_str());
        break;
    }
}

void create_dummy_rom() {
    uint8_t blank[ROM_SLOT_SIZE];
    std::memset(blank, 0xFF, sizeof blank);
    if (safe_write_bytes(rom_file(dummy_rom_name).c_str(), blank, sizeof blank) != SAFE_WRITTEN)
        gui_error(":( Couldnt write the Dummy ROM file - duh!");
}

int build_rom(const char *r0, const char *r1, const char *r2, const char *r3,
              const char *r4, const char *r5, const char *r6, const char *r7,
              const char *rpath) {
    if (std::strlen(rpath) >= sizeof rompath) {
        gui_error(":( The ROM directory name is longer than 199 characters");
        return 0;
    }
    std::snprintf(rompath, sizeof rompath, "%s", rpath);
    create_dummy_rom();

    // The image goes to a temporary file that replaces CURRENT.ROM only when
    // all eight slots were read and written: a failed build keeps the old
    // image. A slot's failure is shown once the temporary file is gone.
    const char *const names[ROMSET_SLOTS] = {r0, r1, r2, r3, r4, r5, r6, r7};
    std::string slot_failure;
    auto assemble = [&](FILE *out, std::string *) {
        char msg[300];
        for (int j = 0; j < ROMSET_SLOTS; ++j) {
            FILE *in = std::fopen(rom_file(names[j]).c_str(), "rb");
            if (!in) {
                std::snprintf(msg, sizeof msg, ":( Sorry, couldn't find ROM number %d - %s", j,
                              names[j]);
                slot_failure = msg;
                return false;
            }
            size_t got = std::fread(buffer, 1, ROM_SLOT_SIZE, in);
            std::fclose(in);
            if (got < size_t(ROM_SLOT_SIZE)) {
                std::snprintf(msg, sizeof msg,
                              ":( Encountered a bad ROM size for ROM number %d, size was %d", j,
                              int(got));
                slot_failure = msg;
                return false;
            }
            std::memcpy(lynx_rom + j * ROM_SLOT_SIZE, buffer, ROM_SLOT_SIZE);
        }
        return std::fwrite(lynx_rom, 1, ROM_IMAGE_SIZE, out) == size_t(ROM_IMAGE_SIZE);
    };
    switch (safe_write_file(rom_file(current_rom_name).c_str(), assemble)) {
    case SAFE_WRITTEN:
        return 1;
    case SAFE_NOT_CREATED:
        gui_error(":( Couldn't open up the CURRENT.ROM file");
        return 0;
    case SAFE_NOT_WRITTEN:
        break;
    }
    gui_error(slot_failure.empty() ? ":( Couldnt write the CURRENT.ROM file - duh!"
                                   : slot_failure.c_str());
    return 0;
}

int load_lynx_rom() {
    FILE *f = std::fopen(rom_file(current_rom_name).c_str(), "rb");
    if (!f) {
        gui_error("Couldnt Load CURRENT.ROM for working");
        return 0;
    }
    size_t got = std::fread(buffer, 1, ROM_IMAGE_SIZE, f);
    std::fclose(f);
    if (got < size_t(ROM_IMAGE_SIZE)) {
        gui_error("Found CURRENT.ROM but not the right size!");
        return 0;
    }
    std::memcpy(bank0, buffer, ROM_IMAGE_SIZE);
    return 1;
}

int load_romset(int set) {
    if (!set_in_range(set)) return 0;
    const char(*f)[ROM_NAME_MAX + 1] = &romset_files[set * ROMSET_SLOTS];
    const int built = build_rom(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], ".");
    hw_type = romset_hwtypes[set];
    return built;
}

// ---------------------------------------------------------------- the ROM builder

namespace {

// A slot of a set, or a message.
bool slot_in_range(int slot) {
    if (slot >= 0 && slot < ROMSET_SLOTS) return true;
    char msg[80];
    std::snprintf(msg, sizeof msg, ":( There is no ROM slot %d (0 to 7)", slot);
    gui_error(msg);
    return false;
}

// `path` relative to the working directory when it names something inside
// it (or below it), otherwise as given. A path without ".." is first
// compared as written, so a link inside the working directory stays a name
// inside it; then both are resolved, so "./x", an absolute path and a path
// through a link to the working directory all come out the same.
std::string name_in_working_dir(const char *path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (ec) return path;
    const fs::path given(path);
    const fs::path absolute = given.is_absolute() ? given : cwd / given;
    auto inside = [](const fs::path &p, const fs::path &dir, std::string *rel) {
        const fs::path r = p.lexically_relative(dir);
        if (r.empty() || r == "." || *r.begin() == "..") return false;
        *rel = r.generic_string();
        return true;
    };
    std::string rel;
    bool climbs = false;
    for (const fs::path &part : given) climbs |= part == "..";
    if (!climbs && inside(absolute.lexically_normal(), cwd.lexically_normal(), &rel)) return rel;
    const fs::path real = fs::weakly_canonical(absolute, ec);
    if (ec) return path;
    const fs::path real_cwd = fs::weakly_canonical(cwd, ec);
    if (ec) return path;
    if (inside(real, real_cwd, &rel)) return rel;
    return path;
}

} // namespace

int set_rom_slot_file(int set, int slot, const char *path) {
    if (!set_in_range(set) || !slot_in_range(slot)) return 0;
    char *current = romset_files[set * ROMSET_SLOTS + slot];
    char msg[600];
    if (!path || !*path) {
        std::snprintf(msg, sizeof msg, ":( No ROM file name given; slot %d keeps %s", slot,
                      current);
        gui_error(msg);
        return 0;
    }
    // A line break would split the slot's line in VELTROM.CFG.
    if (std::strpbrk(path, "\r\n")) {
        std::snprintf(msg, sizeof msg,
                      ":( The ROM file name holds a line break; slot %d keeps %s", slot, current);
        gui_error(msg);
        return 0;
    }
    const std::string name = name_in_working_dir(path);
    if (name.size() > size_t(ROM_NAME_MAX)) {
        std::snprintf(msg, sizeof msg,
                      ":( The ROM file name %s is longer than %d characters; slot %d keeps %s",
                      name.c_str(), ROM_NAME_MAX, slot, current);
        gui_error(msg);
        return 0;
    }
    set_rom_name(romset_files, set, slot, name.c_str());
    saveROMconfigfile();
    return 1;
}

void clear_rom_slot(int set, int slot) {
    if (!set_in_range(set) || !slot_in_range(slot)) return;
    set_rom_name(romset_files, set, slot, "none");
    saveROMconfigfile();
}

void set_romset_hwtype(int set, int hw) {
    if (!set_in_range(set)) return;
    if (!setting_in_range("Hardware type", hw, 4)) return;
    romset_hwtypes[set] = uint8_t(hw);
    saveROMconfigfile();
}

void reset_romsets() {
    init_ROMsets();
    saveROMconfigfile();
}
