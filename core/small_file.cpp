// Settings files read whole within a limit, their size checked first.
#include "core/small_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/host.h"
#include "core/safe_file.h"

// Loads a settings file whole into memory and turns the outcome into a return code and an alert.
// read_settings_file calls read_small_file with SETTINGS_FILE_LIMIT and does the talking to the
// user; read_small_file only hands back its result and reason. The size is checked twice: by fstat
// before reading, then by the bytes counted while reading.
small_file_result read_small_file(const char *path, uint64_t limit, std::string *text,
                                  uint64_t *size, std::string *reason) {
    text->clear();
    *size = 0;
    // Only a regular file: a named pipe of that name would wait for ever.
    FILE *f = open_regular_file(path, "rb", reason);
    if (!f) return errno == ENOENT ? SMALL_FILE_MISSING : SMALL_FILE_UNREADABLE;
    struct stat st {};
    if (::fstat(fileno(f), &st) != 0) {
        if (reason) *reason = std::strerror(errno);
        std::fclose(f);
        return SMALL_FILE_UNREADABLE;
    }
    *size = uint64_t(st.st_size);
    if (*size > limit) {
        std::fclose(f);
        return SMALL_FILE_TOO_BIG;
    }
    // At most one byte past the limit, for a file that grows meanwhile (and
    // the files of /proc, which tell a size of 0).
    small_file_result result = SMALL_FILE_READ;
    try {
        text->reserve(size_t(*size));
        char block[8192];
        // Cleared so that a failed fread does not report an error left from earlier; EIO stands in
        // when none was set.
        errno = 0;
        for (;;) {
            // The + 1 tells a full file from an overlong one: at a limit of 1048576, 128 blocks of
            // 8192 reach it, then one more byte is asked for, and none coming means the file fits.
            const size_t want = size_t(std::min<uint64_t>(sizeof block, limit + 1 - text->size()));
            const size_t got = std::fread(block, 1, want, f);
            text->append(block, got);
            if (text->size() > limit) {
                *size = text->size();
                text->clear();
                result = SMALL_FILE_TOO_BIG;
                break;
            }
            if (got < want) {
                if (std::ferror(f)) {
                    if (reason) *reason = std::strerror(errno ? errno : EIO);
                    result = SMALL_FILE_UNREADABLE;
                } else {
                    *size = text->size();
                }
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        if (reason) *reason = "out of memory";
        result = SMALL_FILE_UNREADABLE;
    }
    // Reached after bad_alloc too, as the catch above keeps it from leaving with the file open.
    std::fclose(f);
    // What was read before a failure is dropped, so text is left only with SMALL_FILE_READ.
    if (result != SMALL_FILE_READ) text->clear();
    return result;
}

std::string too_big_text(const char *name, uint64_t size, uint64_t limit) {
    return std::string(name) + " is " + std::to_string(size) + " bytes, over the " +
           std::to_string(limit) + "-byte limit of a settings file - not read";
}

int read_settings_file(const char *name, const char *unreadable, const char *kept,
                       std::string *text) {
    uint64_t size = 0;
    switch (read_small_file(name, SETTINGS_FILE_LIMIT, text, &size)) {
    case SMALL_FILE_READ:
        return 1;
    case SMALL_FILE_MISSING:
        return 0;
    case SMALL_FILE_UNREADABLE:
        gui_error(unreadable);
        return 0;
    case SMALL_FILE_TOO_BIG:
        gui_error((":( " + too_big_text(name, size, SETTINGS_FILE_LIMIT) + "; " + kept).c_str());
        return -1;
    }
    return 0;
}
