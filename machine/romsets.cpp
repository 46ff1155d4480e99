// ROM sets: the table of eight sets, VELTROM.CFG, and the working image
// assembled in memory from the chosen set; the machine boots from that
// image, and CURRENT.ROM is a copy of it written for the user (only when it
// differs, so a read-only folder that holds it already is no trouble).

#include "machine/romsets.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "core/folder_lock.h"
#include "core/hardware.h"
#include "core/host.h"
#include "core/rom_dir.h"
#include "core/safe_file.h"
#include "core/setting_range.h"
#include "core/small_file.h"
#include "memory/banks.h"

char romset_files[ROMSET_COUNT * ROMSET_SLOTS][ROM_NAME_MAX + 1];
uint8_t romset_hwtypes[ROMSET_COUNT];

namespace {

constexpr int ROM_SLOT_SIZE = 0x2000;
constexpr int ROM_IMAGE_SIZE = 0x10000;

const char *const romcfg_name = "VELTROM.CFG";
const char *const current_rom_name = "CURRENT.ROM";
const char *const dummy_rom_name = "none";

uint8_t lynx_rom[ROM_IMAGE_SIZE]; // the image being assembled, then built

// A file in the ROM directory. A name that is already absolute (a path the
// ROM builder's file chooser gave) stays as it is.
std::string rom_file(const char *name) { return rom_dir_file(name); }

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
    {{"lynx48-1.rom", "lynx48-2.rom", "none", "none", "none", "none", "none", "none"},
     HW_LYNX48},
    {{"lynx96-1.rom", "lynx96-2.rom", "lynx96-3.rom", "none", "none", "none", "none", "none"},
     HW_LYNX96},
    {{"lynx128-1.rom", "lynx128-2.rom", "lynx128-3.rom", "none", "none", "none", "none", "none"},
     HW_LYNX128},
    {{"lynx96-1.rom", "lynx96-2.rom", "lynx96-3.rom", "none", "none", "none", "none",
      "dosrom.rom"},
     HW_LYNX96},
    {{"lynx128-1.rom", "lynx128-2.rom", "lynx128-3.rom", "none", "none", "none", "none",
      "dosrom.rom"},
     HW_LYNX128},
};

// One line of VELTROM.CFG's text from `*at`, whole, whatever its length,
// without its line end (LF, or CR LF as written on Windows; any CRs before
// the LF go with it); *at moves past it. Returns false at the end of the
// text.
bool read_cfg_line(const std::string &text, size_t *at, std::string *line) {
    if (*at >= text.size()) return false;
    const size_t end = std::min(text.find('\n', *at), text.size());
    line->assign(text, *at, end - *at);
    *at = end + 1;
    while (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

// The lines VELTROM.CFG is made of. A line's kind is decided by how it
// begins (after any blanks), so that nothing in a file name can make it
// another kind of line.
constexpr char slot_key[] = "SET";     // SET<set>ROM<slot>=<file name>
constexpr char hwtype_key[] = "HWTYPE"; // HWTYPE<set>=<hardware type>

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// How many of the refusals the alert shows.
constexpr size_t REFUSALS_SHOWN = 5;

// What reading the file refused, for one alert at the end: the first few,
// and how many there were (a file of bad lines makes no more than these).
struct cfg_refusals {
    std::vector<std::string> messages;
    size_t count = 0;
    void add(const char *text) {
        if (messages.size() < REFUSALS_SHOWN) messages.emplace_back(text);
        ++count;
    }
};

// "SET<s>ROM<r>=<name>": the set and slot one digit each, the name all the
// rest of the line.
void parse_slot_line(const std::string &line, int number, rom_names &files, cfg_refusals *out) {
    char msg[200];
    const bool form = line.size() >= 9 && is_digit(line[3]) && line.compare(4, 3, "ROM") == 0 &&
                      is_digit(line[7]) && line[8] == '=';
    const int set = form ? line[3] - '0' : -1, slot = form ? line[7] - '0' : -1;
    if (!form || set >= ROMSET_COUNT || slot >= ROMSET_SLOTS) {
        std::snprintf(msg, sizeof msg,
                      ":( VELTROM.CFG: line %d is not of the form SET<0-7>ROM<0-7>=<file> - "
                      "left out",
                      number);
        out->add(msg);
        return;
    }
    const std::string name = line.substr(9);
    if (name.size() > size_t(ROM_NAME_MAX)) {
        std::snprintf(msg, sizeof msg,
                      ":( VELTROM.CFG: the ROM name for set %d, slot %d is longer than %d "
                      "characters - slot left as it was",
                      set, slot, ROM_NAME_MAX);
        out->add(msg);
        return;
    }
    if (name.find('\0') != std::string::npos) {
        std::snprintf(msg, sizeof msg,
                      ":( VELTROM.CFG: the ROM name for set %d, slot %d holds a NUL character - "
                      "slot left as it was",
                      set, slot);
        out->add(msg);
        return;
    }
    set_rom_name(files, set, slot, name.c_str());
}

// "HWTYPE<s>=<t>": the set one digit, the type a number 0 to 255, then
// nothing but blanks.
void parse_hwtype_line(const std::string &line, int number, uint8_t (&hwtypes)[ROMSET_COUNT],
                       cfg_refusals *out) {
    size_t p = 8;
    int type = 0;
    const bool head = line.size() > 8 && is_digit(line[6]) && line[7] == '=' && is_digit(line[8]);
    while (head && p < line.size() && is_digit(line[p]) && type <= 255)
        type = type * 10 + (line[p++] - '0');
    while (head && p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    const int set = head ? line[6] - '0' : -1;
    if (!head || p != line.size() || set >= ROMSET_COUNT || type > 255) {
        char msg[200];
        std::snprintf(msg, sizeof msg,
                      ":( VELTROM.CFG: line %d is not of the form HWTYPE<0-7>=<0-255> - left out",
                      number);
        out->add(msg);
        return;
    }
    hwtypes[set] = uint8_t(type);
}

// One line of the file: a slot line, a hardware-type line, or anything
// else (the header), which is passed over.
void parse_cfg_line(const std::string &text, int number, rom_names &files,
                    uint8_t (&hwtypes)[ROMSET_COUNT], cfg_refusals *out) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return;
    const std::string line = text.substr(start);
    if (line.compare(0, sizeof hwtype_key - 1, hwtype_key) == 0)
        parse_hwtype_line(line, number, hwtypes, out);
    else if (line.compare(0, sizeof slot_key - 1, slot_key) == 0)
        parse_slot_line(line, number, files, out);
}

// The refusals as one alert: the first few, and how many more.
void report_refusals(const cfg_refusals &r) {
    if (r.messages.empty()) return;
    std::string text;
    for (size_t i = 0; i < r.messages.size(); ++i) text += (i ? "\n" : "") + r.messages[i];
    if (r.count > r.messages.size())
        text += "\n(and " + std::to_string(r.count - r.messages.size()) + " more lines left out)";
    gui_error(text.c_str());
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
        romset_hwtypes[set] = HW_LYNX48;
    }
    init_ROMdefaults();
}

int loadROMconfigfile() {
    std::string text;
    const int got = read_settings_file(romcfg_name, "could not open ROM Config file for reading",
                                       "the ROM sets stay as they were, and the file is kept",
                                       &text);
    if (got != 1) return got; // no file yet is a first start, not a failure
    // Read into a copy: a file that fails part way leaves the table as it
    // was.
    static rom_names files;
    uint8_t hwtypes[ROMSET_COUNT];
    std::memcpy(files, romset_files, sizeof files);
    std::memcpy(hwtypes, romset_hwtypes, sizeof hwtypes);
    cfg_refusals refused;
    try {
        std::string line;
        size_t at = 0;
        for (int number = 1; read_cfg_line(text, &at, &line); ++number)
            parse_cfg_line(line, number, files, hwtypes, &refused);
    } catch (const std::bad_alloc &) {
        gui_error(":( VELTROM.CFG: out of memory while reading it - the ROM sets stay as they "
                  "were, and the file is kept");
        return -1;
    }
    std::memcpy(romset_files, files, sizeof files);
    std::memcpy(romset_hwtypes, hwtypes, sizeof hwtypes);
    report_refusals(refused);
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
    switch (safe_write_bytes(romcfg_name, text.data(), text.size(), &reason,
                             SAFE_STAY_IN_FOLDER)) {
    case SAFE_WRITTEN:
        break;
    case SAFE_NOT_CREATED:
        report_unsaved(romcfg_name, "Cannot open ROM Config file for writing");
        break;
    case SAFE_NOT_WRITTEN:
        report_unsaved(romcfg_name, ":( Couldn't write the ROM Config file " +
                                        std::string(romcfg_name) + ": " + reason +
                                        " - the old file is kept");
        break;
    }
}

namespace {

// True when `name` is a regular file (not a link) holding exactly `size`
// bytes of `data`: then it need not be written again.
bool file_holds(const std::string &name, const void *data, size_t size) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(name, ec)) ||
        std::filesystem::file_size(name, ec) != size || ec)
        return false;
    std::vector<uint8_t> held(size + 1);
    size_t got = 0;
    bool more = false;
    return read_regular_file(name.c_str(), held.data(), size, &got, nullptr, &more) == FILE_READ &&
           got == size && !more && std::memcmp(held.data(), data, size) == 0;
}

} // namespace

void create_dummy_rom() {
    uint8_t blank[ROM_SLOT_SIZE];
    std::memset(blank, 0xFF, sizeof blank);
    const std::string name = rom_file(dummy_rom_name);
    if (file_holds(name, blank, sizeof blank)) return;
    if (safe_write_bytes(name.c_str(), blank, sizeof blank, nullptr, SAFE_STAY_IN_FOLDER) !=
        SAFE_WRITTEN)
        report_unsaved(name.c_str(), ":( Couldnt write the Dummy ROM file - duh!");
}

namespace {

// Slot j's first 8 KiB from ROM file `name` into its place in lynx_rom
// (what a failed build leaves there is not used). Only a regular
// file is read (a named pipe would block the program for ever). Returns
// false with the message in *failure.
bool read_rom_slot(int j, const char *name, std::string *failure) {
    // The dummy ROM is an empty socket: its bytes are known, and need no
    // file (a read-only folder may not have one).
    if (std::strcmp(name, dummy_rom_name) == 0) {
        std::memset(lynx_rom + j * ROM_SLOT_SIZE, 0xFF, ROM_SLOT_SIZE);
        return true;
    }
    char msg[400];
    std::string why;
    FILE *in = open_regular_file(rom_file(name).c_str(), "rb", &why);
    if (!in) {
        if (errno == ENOENT)
            std::snprintf(msg, sizeof msg, ":( Sorry, couldn't find ROM number %d - %s", j, name);
        else
            std::snprintf(msg, sizeof msg, ":( Sorry, couldn't open ROM number %d - %s: %s", j,
                          name, why.c_str());
        *failure = msg;
        return false;
    }
    const size_t got = std::fread(lynx_rom + j * ROM_SLOT_SIZE, 1, ROM_SLOT_SIZE, in);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        std::snprintf(msg, sizeof msg, ":( Sorry, couldn't read ROM number %d - %s", j, name);
        *failure = msg;
        return false;
    }
    if (got < size_t(ROM_SLOT_SIZE)) {
        std::snprintf(msg, sizeof msg,
                      ":( Encountered a bad ROM size for ROM number %d, size was %d", j, int(got));
        *failure = msg;
        return false;
    }
    return true;
}

} // namespace

int build_rom(const char *r0, const char *r1, const char *r2, const char *r3,
              const char *r4, const char *r5, const char *r6, const char *r7,
              const char *rpath) {
    if (std::strlen(rpath) >= sizeof rompath) {
        gui_error(":( The ROM directory name is longer than 199 characters");
        return 0;
    }
    std::snprintf(rompath, sizeof rompath, "%s", rpath);
    create_dummy_rom();

    // The whole image is assembled in memory first: CURRENT.ROM is written
    // (through a temporary file) only once every slot has been read, so a
    // failed build leaves the previous file as it was. The machine's own
    // image is in bank0, which only a successful build goes on to replace.
    const char *const names[ROMSET_SLOTS] = {r0, r1, r2, r3, r4, r5, r6, r7};
    std::string failure;
    for (int j = 0; j < ROMSET_SLOTS; ++j) {
        if (!read_rom_slot(j, names[j], &failure)) {
            gui_error(failure.c_str());
            return 0;
        }
    }
    // The machine boots from the image in memory; CURRENT.ROM is the
    // user's copy of it. Written only when it differs, and a copy that
    // cannot be written keeps nothing from starting.
    const std::string current = rom_file(current_rom_name);
    if (file_holds(current, lynx_rom, ROM_IMAGE_SIZE)) return 1;
    switch (safe_write_bytes(current.c_str(), lynx_rom, ROM_IMAGE_SIZE, nullptr,
                             SAFE_STAY_IN_FOLDER)) {
    case SAFE_WRITTEN:
        break;
    case SAFE_NOT_CREATED:
        report_unsaved(current.c_str(), ":( Couldn't open up the CURRENT.ROM file");
        break;
    case SAFE_NOT_WRITTEN:
        report_unsaved(current.c_str(), ":( Couldnt write the CURRENT.ROM file - duh!");
        break;
    }
    return 1;
}

const uint8_t *built_rom_image() { return lynx_rom; }

int read_lynx_rom(uint8_t *image) {
    // Only a regular file: a named pipe of that name would wait for ever.
    FILE *f = open_regular_file(rom_file(current_rom_name).c_str(), "rb");
    if (!f) {
        gui_error("Couldnt Load CURRENT.ROM for working");
        return 0;
    }
    std::vector<uint8_t> read(ROM_IMAGE_SIZE);
    size_t got = std::fread(read.data(), 1, ROM_IMAGE_SIZE, f);
    std::fclose(f);
    if (got < size_t(ROM_IMAGE_SIZE)) {
        gui_error("Found CURRENT.ROM but not the right size!");
        return 0;
    }
    std::memcpy(image, read.data(), ROM_IMAGE_SIZE);
    return 1;
}

int load_lynx_rom() {
    static uint8_t image[ROM_IMAGE_SIZE];
    if (!read_lynx_rom(image)) return 0;
    install_rom(image);
    return 1;
}

bool romset_has_rom_files(int set) {
    for (int slot = 0; slot < ROMSET_SLOTS; ++slot)
        if (std::strcmp(romset_files[set * ROMSET_SLOTS + slot], dummy_rom_name) != 0) return true;
    return false;
}

std::vector<std::string> romset_missing_files(int set) {
    std::vector<std::string> missing;
    if (set < 0 || set >= ROMSET_COUNT) return missing;
    for (int slot = 0; slot < ROMSET_SLOTS; ++slot) {
        const char *name = romset_files[set * ROMSET_SLOTS + slot];
        if (std::strcmp(name, dummy_rom_name) == 0) continue;
        std::error_code ec;
        const auto status = std::filesystem::status(rom_file(name), ec);
        if (status.type() == std::filesystem::file_type::not_found) missing.push_back(name);
    }
    return missing;
}

std::string machine_type_label(int set) {
    static const char *const labels[] = {"48K", "96K", "128K", "96K Disk", "128K Disk", "USER1",
                                         "USER2"};
    if (set >= 0 && set < int(sizeof labels / sizeof labels[0])) return labels[set];
    return "ROM set " + std::to_string(set);
}

std::string missing_rom_files_text(int set, const std::vector<std::string> &missing) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(rompath, ec);
    if (ec) folder = rompath;
    std::string where = folder.lexically_normal().string();
    if (where.size() > 1 && where.back() == '/') where.pop_back();
    std::string text = "The Lynx " + machine_type_label(set) + " cannot start: " +
                       (missing.size() == 1 ? "a ROM file of its set is missing."
                                            : "ROM files of its set are missing.") +
                       "\nMissing:";
    for (const std::string &name : missing) text += "\n    " + name;
    text += "\nLooked for in: " + where +
            "\nCopy the ROM image files of your Lynx into that folder under these names, "
            "or name other files for this machine type in the ROM builder.";
    return text;
}

int load_romset(int set) {
    if (!set_in_range(set)) return 0;
    // A set of empty slots would start a machine with nothing to run.
    if (!romset_has_rom_files(set)) {
        char msg[120];
        std::snprintf(msg, sizeof msg,
                      ":( ROM set %d has no ROM files: all its slots are \"none\"", set);
        gui_error(msg);
        return 0;
    }
    const char(*f)[ROM_NAME_MAX + 1] = &romset_files[set * ROMSET_SLOTS];
    if (!build_rom(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], ".")) return 0;
    hw_type = romset_hwtypes[set];
    return 1;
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
    if (!setting_in_range("Hardware type", hw, HW_KIND_COUNT - 1)) return;
    romset_hwtypes[set] = uint8_t(hw);
    saveROMconfigfile();
}

void reset_romsets() {
    init_ROMsets();
    saveROMconfigfile();
}
