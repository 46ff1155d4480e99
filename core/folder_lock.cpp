// The working folder's lock file and the cleaning of crash leftovers done
// under it (see core/folder_lock.h).
#include "core/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/host.h"
#include "core/safe_file.h"

namespace {

// The lock file's descriptor, kept open (and so locked) until the process ends.
int lock_fd = -1;

// The current directory's full name, for messages.
std::string here() {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::current_path(ec);
    return ec ? std::string(".") : p.string();
}

// The lock file opened without following a link: a link of that name is
// taken away (it is the program's own name in its own folder) and the file
// made afresh.
int open_lock_file() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(FOLDER_LOCK_NAME, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd >= 0) return fd;
        if (errno == ELOOP && unlink(FOLDER_LOCK_NAME) == 0) continue;
        // A folder that cannot be written may still hold the file: a lock
        // taken on it for reading keeps out a second program all the same.
        fd = open(FOLDER_LOCK_NAME, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        return fd;
    }
    return -1;
}

// The process id written in the lock file by its holder; 0 when unknown.
long holder_of(int fd) {
    char text[32] = {};
    for (int tries = 0; tries < 20; ++tries) {
        const ssize_t n = pread(fd, text, sizeof text - 1, 0);
        if (n > 0) {
            text[n] = '\0';
            char *end = nullptr;
            const long pid = std::strtol(text, &end, 10);
            if (pid > 0 && end != text) return pid;
        }
        // The holder writes its id just after it takes the lock.
        usleep(10000);
    }
    return 0;
}

} // namespace

folder_lock_result lock_work_folder(std::string *message) {
    if (lock_fd >= 0) return FOLDER_LOCKED;
    const int fd = open_lock_file();
    if (fd < 0) return FOLDER_UNLOCKED;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            close(fd);
            return FOLDER_UNLOCKED;
        }
        const long pid = holder_of(fd);
        close(fd);
        if (message)
            *message = "The folder " + here() + " is in use by another RUDURAR" +
                       (pid ? " (process " + std::to_string(pid) + ")" : std::string()) +
                       ": only one can work in a folder at a time. Close that one, or work in "
                       "another folder.";
        return FOLDER_IN_USE;
    }
    // The holder's id, for the message another program gives.
    const std::string pid = std::to_string(long(getpid())) + "\n";
    if (ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) == ssize_t(pid.size())) {
        // Written: the lock file says who holds the folder.
    }
    lock_fd = fd;
    return FOLDER_LOCKED;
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

bool folder_read_only(int err) { return err == EROFS || err == EACCES || err == EPERM; }
bool folder_full(int err) { return err == ENOSPC || err == EDQUOT; }

} // namespace

bool folder_cannot_hold_files() {
    const int err = last_write_error();
    return folder_read_only(err) || folder_full(err);
}

void report_unsaved(const char *file, const std::string &message) {
    const int err = last_write_error();
    const bool read_only = folder_read_only(err);
    const bool full = folder_full(err);
    if (!read_only && !full) {
        gui_error(message.c_str());
        return;
    }
    static bool said_read_only = false, said_full = false;
    bool &said = read_only ? said_read_only : said_full;
    if (said) return;
    said = true;
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(file).parent_path();
    folder = std::filesystem::absolute(folder.empty() ? "." : folder, ec).lexically_normal();
    std::string where = folder.string();
    if (where.size() > 1 && where.back() == '/') where.pop_back();
    const std::string name = std::filesystem::path(file).filename().string();
    const std::string text =
        (read_only ? "The folder " + where + " cannot be written (" + std::strerror(err) + ")"
                   : "There is no space left in the folder " + where) +
        ": " + name +
        " is not saved, nor are the other files RUDURAR keeps there (settings, ROM sets, "
        "CURRENT.ROM, working disks).";
    gui_error(text.c_str());
}
