// The working folder's lock file and the cleaning of crash leftovers done
// under it (see core/folder_lock.h).
#include "core/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/host.h"
#include "core/safe_file.h"

namespace {

unsigned major_of(dev_t dev) { return major(dev); }
unsigned minor_of(dev_t dev) { return minor(dev); }

// The lock file's descriptor, kept open (and so locked) until the process ends.
int lock_fd = -1;

// The current directory's full name, for messages.
std::string here() {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::current_path(ec);
    return ec ? std::string(".") : p.string();
}

// The process holding the flock on the lock file `fd`, as the system's
// table of locks (/proc/locks) names it; 0 when unknown. Nothing is written
// in the lock file, so a start changes nothing in the folder but its
// first-ever creation.
long holder_of(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    FILE *locks = std::fopen("/proc/locks", "r");
    if (!locks) return 0;
    long holder = 0;
    char line[256];
    while (!holder && std::fgets(line, sizeof line, locks)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
        char kind[16], mode[16], access[16];
        long pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%llu", kind, mode, access, &pid,
                        &major, &minor, &inode) == 7 &&
            std::strcmp(kind, "FLOCK") == 0 && inode == st.st_ino &&
            major == major_of(st.st_dev) && minor == minor_of(st.st_dev))
            holder = pid;
    }
    std::fclose(locks);
    return holder;
}

} // namespace

folder_lock_result lock_work_folder(std::string *message) {
    if (lock_fd >= 0) return FOLDER_LOCKED;
    // Why the folder cannot be held, for the message below (unless a
    // reason of its own is found, the name changed at every attempt).
    std::string why = "it kept being replaced while it was opened and locked";
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Opened without following a link, without waiting (a named pipe),
        // made when missing. A link of that name is taken away (it is the
        // program's own name in its own folder) and the file made afresh.
        const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        int fd = open(FOLDER_LOCK_NAME, O_RDWR | flags, 0644);
        if (fd < 0 && errno == ELOOP) {
            if (unlink(FOLDER_LOCK_NAME) == 0) continue;
            why = std::string("it is a link that cannot be removed (") + std::strerror(errno) +
                  ")";
            break;
        }
        // A folder that cannot be written may still hold the file: a lock
        // taken on it for reading keeps out a second program all the same.
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
            fd = open(FOLDER_LOCK_NAME, O_RDONLY | (flags & ~O_CREAT));
        if (fd < 0) {
            why = errno == ENXIO    ? "it is a socket, not a file"
                  : errno == EISDIR ? "it is a folder, not a file"
                                    : std::strerror(errno);
            break;
        }
        struct stat opened {};
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            why = S_ISDIR(opened.st_mode)    ? "it is a folder, not a file"
                  : S_ISFIFO(opened.st_mode) ? "it is a named pipe, not a file"
                                             : "it is not a regular file";
            close(fd);
            break;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err != EWOULDBLOCK) {
                why = std::strerror(err);
                close(fd);
                break;
            }
            const long pid = holder_of(fd);
            close(fd);
            if (message)
                *message = "The folder " + here() + " is in use by another RUDURAR" +
                           (pid ? " (process " + std::to_string(pid) + ")" : std::string()) +
                           ": only one can work in a folder at a time. Close that one, or "
                           "work in another folder.";
            return FOLDER_IN_USE;
        }
        // The lock holds only while the name still leads to the file locked:
        // one put in its place meanwhile (a link swapped in, a file renamed
        // over it) is opened again.
        struct stat named;
        if (lstat(FOLDER_LOCK_NAME, &named) == 0 && named.st_ino == opened.st_ino &&
            named.st_dev == opened.st_dev) {
            lock_fd = fd;
            return FOLDER_LOCKED;
        }
        close(fd);
    }
    // Nothing can be lost in a folder that cannot be written: used as it is.
    if (access(".", W_OK) != 0) return FOLDER_UNLOCKED;
    if (message)
        *message = "The folder " + here() + " cannot be locked for this RUDURAR alone: " +
                   FOLDER_LOCK_NAME + " there cannot be used (" + why +
                   "), so another one could work there too. Remove " + FOLDER_LOCK_NAME +
                   ", or work in another folder.";
    return FOLDER_NOT_HELD;
}

std::string clean_work_folder() {
    unsigned long long bytes = 0;
    const int removed = remove_leftover_temporaries(".", &bytes);
    if (!removed) return "";
    char text[200];
    std::snprintf(text, sizeof text,
                  "Removed %d temporary file%s left in %s by an earlier run that was stopped "
                  "while saving (%.1f MB freed)",
                  removed, removed == 1 ? "" : "s", here().c_str(), double(bytes) / 1e6);
    return text;
}

namespace {

bool said_read_only = false, said_full = false;

bool folder_read_only(int err) { return err == EROFS || err == EACCES || err == EPERM; }
bool folder_full(int err) { return err == ENOSPC || err == EDQUOT; }

// The folder of `file`, "." for a bare name.
std::filesystem::path folder_of(const char *file) {
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    return folder.empty() ? "." : folder;
}

// The last write failed because the folder of `file` cannot be written. A
// file of its own that may not be written (its permissions) is that file's
// trouble: only a folder that cannot be written is the folder's.
bool folder_not_writable(const char *file) {
    const int err = last_write_error();
    return err == EROFS || (folder_read_only(err) && access(folder_of(file).c_str(), W_OK) != 0);
}

} // namespace

bool folder_cannot_hold_files(const char *file) {
    return folder_not_writable(file) || folder_full(last_write_error());
}

void forget_unsaved_reports() { said_read_only = said_full = false; }

void report_unsaved(const char *file, const std::string &message) {
    const int err = last_write_error();
    const bool read_only = folder_not_writable(file);
    const bool full = !read_only && folder_full(err);
    if (!read_only && !full) {
        gui_error(message.c_str());
        return;
    }
    bool &said = read_only ? said_read_only : said_full;
    if (said) return;
    said = true;
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::absolute(folder_of(file), ec).lexically_normal();
    std::string where = folder.string();
    if (where.size() > 1 && where.back() == '/') where.pop_back();
    const std::string name = std::filesystem::path(file).filename().string();
    const std::string text =
        (read_only ? "The folder " + where + " cannot be written (" + std::strerror(err) + ")"
                   : "There is no space left in the folder " + where) +
        ": " + name +
        " is not saved, nor are the other files RUDURAR keeps there (settings, ROM sets, "
        "CURRENT.ROM, working disks).";
    // The machine runs on: no failure of what was asked.
    host_notice(text.c_str());
}
