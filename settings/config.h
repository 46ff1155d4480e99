// The settings file VELTCONF.CFG in the working directory: speed, machine
// type, the debugging views and their bank, display mode, the display
// window's size and place, sound and its volume,
// keyboard mode, fast tape, the gamepad's keys, the file dialogs' folders
// and the recent files. One table of keys gives both the reader and the
// writer. The machine never writes the file: its setters tell the host
// (host_setting_changed, core/host.h), and the desktop program writes the
// file there; the runner and the tests leave it alone. (The ROM sets have
// their own file, machine/romsets.h.)
#pragma once

#include <string>

// One key of the file: its text as it stands before the value (the "="
// included), the value written, the setter that applies a value read (each
// checks its own range), and what follows the value on its line. A number
// has get and set; a text (a folder's name) get_text and set_text instead,
// and its line holds the key at its start and nothing else but the text.
struct config_key {
    const char *key;
    int (*get)();
    void (*set)(int);
    const char *comment;
    const std::string &(*get_text)() = nullptr;
    void (*set_text)(const std::string &) = nullptr;
};
// Every key, in the order the writer writes them and the reader looks for
// them in each line.
extern const config_key config_keys[];
extern const int config_key_count;

// Write VELTCONF.CFG from the current settings (through a temporary file, so
// a failed write keeps the old file). Alerts on failure; the settings stay
// in memory. After a file refused for its size (below), nothing is written
// until a setting other than the windows' places and sizes has changed.
void saveconfigfile();

// Read VELTCONF.CFG whole, then apply every setting it holds, line by line,
// through its setter. Returns 1 when read; 0 when there is no such file
// (silently) or it cannot be read (with an alert), nothing applied; -1 when
// it is larger than a settings file may be (SETTINGS_FILE_LIMIT,
// core/small_file.h): refused by its size before it is read, with an alert
// naming it, its size and the limit, nothing applied, and the file kept
// as it is until the user changes a setting (so too, should the memory
// for its lines run out).
int loadconfigfile();

// Start-up: the settings file applied; when there is none (or it cannot be
// read), the host told that the settings changed (the desktop writes them
// to the file) and the file read back. A file refused for its size is
// left as it is.
void load_settings();
