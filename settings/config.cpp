// The settings file VELTCONF.CFG: the thirteen lines of the RUDURAR
// configuration file plus the keyboard mode, written from the current
// settings and applied through their setters.
#include "settings/config.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "keyboard/keyboard.h"
#include "machine/machine.h"
#include "core/safe_file.h"
#include "settings/views.h"
#include "sound/sound.h"
#include "video/display.h"

int settings_file_enabled = 1;

namespace {

const char *const config_name = "VELTCONF.CFG";

void ignore(int) {} // display_w and display_h: the size follows the display mode

// The keys in the order they are looked for in each line, whatever order
// they stand in, each with the setter that applies it.
struct config_key {
    const char *key;
    void (*apply)(int);
};
const config_key config_keys[] = {
    {"emu_speed=", [](int x) { set_speed(x); }},
    {"mc_type=", [](int x) { set_machine(x); }},
    {"memmap_bankno=", set_memmap_bankno},
    {"show_memmap=", set_show_memmap},
    {"show_status=", set_show_status},
    {"show_sysvars=", set_show_sysvars},
    {"emu_display=", set_display},
    {"display_w=", ignore},
    {"display_h=", ignore},
    {"SoundEnable=", set_SoundEnable},
    {"key_mode=", set_key_mode},
};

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
    char text[1024];
    std::snprintf(text, sizeof text,
                  "%s\n"
                  "RUDURAR configuration file\n"
                  "%s\n"
                  "emu_speed= %6d\t\t#emulator speed\n"
                  "mc_type= %6d\t\t#machine type\n"
                  "show_memmap= %6d\n"
                  "show_status= %6d\n"
                  "show_sysvars= %6d\n"
                  "memmap_bankno= %6d\n"
                  "emu_display= %6d\n"
                  "display_w= %6d\n"
                  "display_h= %6d\n"
                  "SoundEnable= %6d\n"
                  "key_mode= %6d\n",
                  rule, rule, emu_speed, mc_type, show_memmap, show_status, show_sysvars,
                  memmap_bankno, emu_display, get_display_w(), get_display_h(), SoundEnable,
                  key_mode);
    return text;
}

} // namespace

void saveconfigfile() {
    if (!settings_file_enabled) return;
    const std::string text = config_text();
    std::string reason;
    switch (safe_write_bytes(config_name, text.data(), text.size(), &reason)) {
    case SAFE_WRITTEN:
        break;
    case SAFE_NOT_CREATED:
        gui_error("Cannot open VELT Configuration File for writing");
        break;
    case SAFE_NOT_WRITTEN:
        gui_error((":( Couldn't write the VELT Configuration File " + std::string(config_name) +
                   ": " + reason + " - the old file is kept")
                      .c_str());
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
    // Every line first: each setter rewrites the file. Lines are read
    // whole, so that a key or its number is never cut in two.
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
        for (const config_key &k : config_keys) {
            const char *at = std::strstr(l.c_str(), k.key);
            int value;
            if (at && number_after(at + std::strlen(k.key), &value)) k.apply(value);
        }
    }
    return 1;
}

void load_settings() {
    if (!loadconfigfile()) {
        saveconfigfile();
        loadconfigfile();
    }
}
