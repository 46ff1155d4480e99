// The settings file VELTCONF.CFG: the thirteen lines of the RUDURAR
// configuration file, the display window's place, the keyboard mode, the
// volume, the gamepad's keys, the file dialogs' folders and the recent
// files, written from the current settings and applied
// through their setters, both from one table.
#include "settings/config.h"
#include "settings/folders.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/folder_lock.h"
#include "core/host.h"
#include "core/safe_file.h"
#include "core/small_file.h"
#include "core/speed.h"
#include "keyboard/keyboard.h"
#include "keyboard/pad_map.h"
#include "machine/machine.h"
#include "settings/recent_files.h"
#include "settings/views.h"
#include "sound/sound.h"
#include "sound/sound_ring.h"
#include "tape/tape_signal.h"
#include "video/display.h"

namespace {

const char *const config_name = "VELTCONF.CFG";

// The decimal number right after a key: white space skipped, an optional
// sign. False when there is none, or it does not fit an int.
bool number_after(const char *text, int *value) {
    char *end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || n < INT_MIN || n > INT_MAX) return false;
    *value = int(n);
    return true;
}

std::string config_text() {
    const char *rule = "===================================================================";
    std::string text = std::string(rule) + "\nRUDURAR configuration file\n" + rule + "\n";
    for (int i = 0; i < config_key_count; ++i) {
        const config_key &k = config_keys[i];
        if (k.get_text) {
            const std::string &value = k.get_text();
            text += std::string(k.key) + (value.empty() ? "" : " " + value) + "\n";
            continue;
        }
        char line[120];
        std::snprintf(line, sizeof line, "%s %6d%s\n", k.key, k.get(), k.comment);
        text += line;
    }
    return text;
}

// A line that begins with a text key: that key's whole line (blanks after
// the key and a trailing CR left out), never read for other keys, since a
// folder's name may hold anything.
const config_key *text_line(const std::string &line, std::string *value) {
    for (int i = 0; i < config_key_count; ++i) {
        const config_key &k = config_keys[i];
        if (!k.set_text || line.compare(0, std::strlen(k.key), k.key) != 0) continue;
        size_t from = std::strlen(k.key);
        while (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
        *value = line.substr(from);
        if (!value->empty() && value->back() == '\r') value->pop_back();
        return &k;
    }
    return nullptr;
}

template <int kind> const std::string &folder_of() { return file_folder(kind); }
template <int kind> void set_folder_of(const std::string &f) { set_file_folder(kind, f); }

// Entry `index` of recent-files list `kind`, as its line holds it.
template <int kind, int index> const std::string &recent_of() {
    static std::string text;
    text = recent_file_text(kind, index);
    return text;
}
template <int kind, int index> void set_recent_of(const std::string &t) {
    set_recent_file_text(kind, index, t);
}

} // namespace

const config_key config_keys[] = {
    {"emu_speed=", [] { return speed.emu_speed; }, [](int x) { set_speed(x); }, "\t\t#emulator speed"},
    {"mc_type=", [] { return machine_run.mc_type; }, [](int x) { set_machine(x); }, "\t\t#machine type"},
    // Before the views' windows open: where the user put them.
    {"view_places=", nullptr, nullptr, "", view_places_text, set_view_places_text},
    {"show_memmap=", [] { return show_memmap; }, set_show_memmap, ""},
    {"show_status=", [] { return show_status; }, set_show_status, ""},
    {"show_sysvars=", [] { return show_sysvars; }, set_show_sysvars, ""},
    {"memmap_bankno=", [] { return memmap_bankno; }, set_memmap_bankno, ""},
    {"emu_display=", get_display_mode, set_display, ""},
    {"display_w=", get_display_w, set_display_w, ""},
    {"display_h=", get_display_h, set_display_h, ""},
    {"display_x=", get_display_x, set_display_x, ""},
    {"display_y=", get_display_y, set_display_y, ""},
    {"SoundEnable=", [] { return SoundEnable; }, set_SoundEnable, ""},
    {"key_mode=", [] { return key_mode; }, set_key_mode, ""},
    {"fast_tape=", [] { return fast_tape; }, set_fast_tape, ""},
    {"sound_volume=", [] { return sound_volume.load(); }, set_sound_volume, ""},
    {"pad_map=", nullptr, nullptr, "", pad_map_text, set_pad_map_text},
    {"tape_folder=", nullptr, nullptr, "", folder_of<FOLDER_TAPE>, set_folder_of<FOLDER_TAPE>},
    {"disk_folder=", nullptr, nullptr, "", folder_of<FOLDER_DISK>, set_folder_of<FOLDER_DISK>},
    {"rom_folder=", nullptr, nullptr, "", folder_of<FOLDER_ROM>, set_folder_of<FOLDER_ROM>},
    {"picture_folder=", nullptr, nullptr, "", folder_of<FOLDER_PICTURE>,
     set_folder_of<FOLDER_PICTURE>},
#define RECENT(name, kind, index) \
    {name, nullptr, nullptr, "", recent_of<kind, index>, set_recent_of<kind, index>}
    RECENT("recent_tape_1=", RECENT_TAPE, 0), RECENT("recent_tape_2=", RECENT_TAPE, 1),
    RECENT("recent_tape_3=", RECENT_TAPE, 2), RECENT("recent_tape_4=", RECENT_TAPE, 3),
    RECENT("recent_tape_5=", RECENT_TAPE, 4), RECENT("recent_tape_6=", RECENT_TAPE, 5),
    RECENT("recent_tape_7=", RECENT_TAPE, 6), RECENT("recent_tape_8=", RECENT_TAPE, 7),
    RECENT("recent_disk_1=", RECENT_DISK, 0), RECENT("recent_disk_2=", RECENT_DISK, 1),
    RECENT("recent_disk_3=", RECENT_DISK, 2), RECENT("recent_disk_4=", RECENT_DISK, 3),
    RECENT("recent_disk_5=", RECENT_DISK, 4), RECENT("recent_disk_6=", RECENT_DISK, 5),
    RECENT("recent_disk_7=", RECENT_DISK, 6), RECENT("recent_disk_8=", RECENT_DISK, 7),
#undef RECENT
};
static_assert(RECENT_FILES_MAX == 8, "a line of the file for each entry of each list");
const int config_key_count = int(sizeof config_keys / sizeof config_keys[0]);

namespace {

// The keys of the windows' places and sizes: the desktop sets them itself
// as the windows open and the window manager places them, not as the user
// chose.
bool window_place_key(const char *key) {
    for (const char *k : {"view_places=", "display_w=", "display_h=", "display_x=", "display_y="})
        if (std::strcmp(key, k) == 0) return true;
    return false;
}

// The settings the user chooses, as the file would hold them, without the
// windows' places.
std::string chosen_settings() {
    std::string text;
    for (int i = 0; i < config_key_count; ++i) {
        const config_key &k = config_keys[i];
        if (window_place_key(k.key)) continue;
        text += std::string(k.key) + (k.get_text ? k.get_text() : std::to_string(k.get())) + "\n";
    }
    return text;
}

// A settings file refused for its size is kept as it stands: the start-up
// that follows (the machine started, the windows placed) does not replace
// it with the defaults; only a setting the user changes does. While it is
// held, the settings chosen when it was refused.
bool file_held = false;
std::string held_settings;

void hold_file() {
    file_held = true;
    held_settings = chosen_settings();
}

} // namespace

void saveconfigfile() {
    if (file_held) {
        if (chosen_settings() == held_settings) return;
        file_held = false;
    }
    const std::string text = config_text();
    std::string reason;
    switch (safe_write_bytes(config_name, text.data(), text.size(), &reason,
                             SAFE_STAY_IN_FOLDER)) {
    case SAFE_WRITTEN:
        break;
    case SAFE_NOT_CREATED:
        report_unsaved(config_name, "Cannot open VELT Configuration File for writing");
        break;
    case SAFE_NOT_WRITTEN:
        report_unsaved(config_name, ":( Couldn't write the VELT Configuration File " +
                                        std::string(config_name) + ": " + reason +
                                        " - the old file is kept");
        break;
    }
}

int loadconfigfile() {
    std::string text;
    const int got = read_settings_file(
        config_name, "could not open COnfig for reading",
        "the settings stay as they were, and the file is kept until a setting is changed", &text);
    if (got < 0) hold_file();
    if (got != 1) return got; // no file yet is a first start, not a failure
    file_held = false;
    // Every line first: on the desktop each setter rewrites the file. Lines
    // are taken whole, so that a key or its number is never cut in two.
    std::vector<std::string> lines;
    try {
        for (size_t at = 0; at <= text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            lines.emplace_back(text, at, end - at);
            at = end + 1;
        }
    } catch (const std::bad_alloc &) {
        gui_error(":( VELTCONF.CFG: out of memory while reading it - the settings stay as they "
                  "were, and the file is kept until a setting is changed");
        hold_file();
        return -1;
    }
    text = std::string();
    for (const std::string &l : lines) {
        std::string value;
        if (const config_key *k = text_line(l, &value)) {
            if (!value.empty()) k->set_text(value);
            continue;
        }
        for (int i = 0; i < config_key_count; ++i) {
            const config_key &k = config_keys[i];
            if (!k.set) continue;
            const char *at = std::strstr(l.c_str(), k.key);
            int number;
            if (at && number_after(at + std::strlen(k.key), &number)) k.set(number);
        }
    }
    return 1;
}

void load_settings() {
    // The defaults are written for a first start (or a file that cannot be
    // read), never over a file refused for its size.
    if (loadconfigfile() == 0) {
        host_setting_changed();
        loadconfigfile();
    }
}
