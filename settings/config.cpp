// The settings file VELTCONF.CFG: the thirteen lines of the RUDURAR
// configuration file, the display window's place, the keyboard mode and
// the file dialogs' folders, written from the current settings and applied
// through their setters, both from one table.
#include "settings/config.h"
#include "settings/folders.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/folder_lock.h"
#include "core/host.h"
#include "core/safe_file.h"
#include "core/speed.h"
#include "keyboard/keyboard.h"
#include "machine/machine.h"
#include "settings/views.h"
#include "sound/sound.h"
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

} // namespace

const config_key config_keys[] = {
    {"emu_speed=", [] { return emu_speed; }, [](int x) { set_speed(x); }, "\t\t#emulator speed"},
    {"mc_type=", [] { return mc_type; }, [](int x) { set_machine(x); }, "\t\t#machine type"},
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
    {"tape_folder=", nullptr, nullptr, "", folder_of<FOLDER_TAPE>, set_folder_of<FOLDER_TAPE>},
    {"disk_folder=", nullptr, nullptr, "", folder_of<FOLDER_DISK>, set_folder_of<FOLDER_DISK>},
    {"rom_folder=", nullptr, nullptr, "", folder_of<FOLDER_ROM>, set_folder_of<FOLDER_ROM>},
    {"picture_folder=", nullptr, nullptr, "", folder_of<FOLDER_PICTURE>,
     set_folder_of<FOLDER_PICTURE>},
};
const int config_key_count = int(sizeof config_keys / sizeof config_keys[0]);

void saveconfigfile() {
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
    // Only a regular file: a named pipe of that name would wait for ever.
    FILE *f = open_regular_file(config_name, "r");
    if (!f) {
        // No file yet is a first start, not a failure.
        if (errno != ENOENT) gui_error("could not open COnfig for reading");
        return 0;
    }
    // Every line first: on the desktop each setter rewrites the file. Lines
    // are read whole, so that a key or its number is never cut in two.
    std::vector<std::string> lines(1);
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(char(c));
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        gui_error("could not open COnfig for reading");
        return 0;
    }
    for (const std::string &l : lines) {
        std::string text;
        if (const config_key *k = text_line(l, &text)) {
            if (!text.empty()) k->set_text(text);
            continue;
        }
        for (int i = 0; i < config_key_count; ++i) {
            const config_key &k = config_keys[i];
            if (!k.set) continue;
            const char *at = std::strstr(l.c_str(), k.key);
            int value;
            if (at && number_after(at + std::strlen(k.key), &value)) k.set(value);
        }
    }
    return 1;
}

void load_settings() {
    if (!loadconfigfile()) {
        host_setting_changed();
        loadconfigfile();
    }
}
