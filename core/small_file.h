// The settings files (VELTCONF.CFG, VELTROM.CFG) read whole, within a
// limit: a settings file is a few hundred bytes, and one of gigabytes
// (a damaged disk, a wrong file under the name) is refused by its size,
// seen on the opened file before a byte is read, rather than read into
// memory for a minute.
#pragma once

#include <cstdint>
#include <string>

// The most a settings file may hold.
constexpr uint64_t SETTINGS_FILE_LIMIT = uint64_t(1) << 20;

enum small_file_result {
    SMALL_FILE_READ = 1,        // *text holds the whole file
    SMALL_FILE_MISSING = 0,     // there is no such file (errno ENOENT)
    SMALL_FILE_UNREADABLE = -1, // not a regular file, not readable, or reading failed
    SMALL_FILE_TOO_BIG = -2     // more than `limit` bytes (*size: its size); nothing read
};

// Read the regular file `path` whole into *text when it holds no more than
// `limit` bytes. *size gets the file's size (for a file that grows while it
// is read, the bytes seen, more than the limit). *reason, when given, says
// why it could not be read in words for an alert.
small_file_result read_small_file(const char *path, uint64_t limit, std::string *text,
                                  uint64_t *size, std::string *reason = nullptr);

// The start of the alert for a file refused for its size: "NAME is SIZE
// bytes, over the LIMIT-byte limit of a settings file - not read".
std::string too_big_text(const char *name, uint64_t size, uint64_t limit);

// A settings file `name` read whole for its reader, every trouble said
// through gui_error: 1 with *text; 0 when there is none (a first start,
// nothing said) or it cannot be read (`unreadable` said); -1 when it is
// over SETTINGS_FILE_LIMIT (said by its size, then `kept`).
int read_settings_file(const char *name, const char *unreadable, const char *kept,
                       std::string *text);
