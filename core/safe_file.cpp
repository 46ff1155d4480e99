// Whole-file writes through a temporary file beside the target, renamed over
// it only when complete; targets that are no regular file written in place;
// regular files only opened for reading (see core/safe_file.h).
#include "core/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/folder_lock.h"

namespace {

// The error number of the last write that failed (see last_write_error).
int last_error = 0;

void set_reason(std::string *reason, const std::string &text) {
    if (reason) *reason = text;
}

// The directory part of `path` ("." for a bare name).
std::string directory_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a name that is no regular file stands for, in words.
const char *kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "it is a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    return "it is not a regular file";
}

// Where a write to a name goes.
struct target {
    enum kind_t { NEW, REGULAR, IN_PLACE, DIRECTORY, FAILED } kind = NEW;
    std::string path; // the file itself, links followed
    struct stat st {}; // REGULAR: the file replaced
    int error = 0;     // FAILED: errno
};

// Follow `path` to what it names: symbolic links are followed one by one
// (in their directories, as the system would), and a name under /proc (a
// file descriptor's name, /dev/stdout and /dev/fd/N lead there) is an open
// file, written in place.
target resolve(const char *path) {
    target t;
    std::string p = path;
    for (int hop = 0; hop < 40; ++hop) {
        char *dir = realpath(directory_of(p).c_str(), nullptr);
        if (!dir) {
            // No such directory (or not one): creating the temporary
            // file there says why.
            t.kind = target::NEW;
            t.path = p;
            return t;
        }
        const std::string real_dir = dir;
        std::free(dir);
        t.path = (real_dir == "/" ? "" : real_dir) + "/" + base_of(p);
        if (t.path.rfind("/proc/", 0) == 0) {
            t.kind = target::IN_PLACE;
            return t;
        }
        struct stat st;
        if (lstat(t.path.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                t.kind = target::NEW;
            } else {
                t.kind = target::FAILED;
                t.error = errno;
            }
            return t;
        }
        if (S_ISLNK(st.st_mode)) {
            std::string link(PATH_MAX, '\0');
            const ssize_t n = readlink(t.path.c_str(), link.data(), link.size());
            if (n < 0 || size_t(n) >= link.size()) {
                t.kind = target::FAILED;
                t.error = n < 0 ? errno : ENAMETOOLONG;
                return t;
            }
            link.resize(size_t(n));
            p = link[0] == '/' ? link : real_dir + "/" + link;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            t.kind = target::DIRECTORY;
        } else if (S_ISREG(st.st_mode)) {
            t.kind = target::REGULAR;
            t.st = st;
        } else {
            t.kind = target::IN_PLACE;
        }
        return t;
    }
    t.kind = target::FAILED;
    t.error = ELOOP;
    return t;
}

// The descriptor number N of "/proc/self/fd/N" or "/proc/<our pid>/fd/N";
// -1 for any other name.
int own_descriptor(const std::string &path) {
    const std::string self = "/proc/self/fd/";
    const std::string mine = "/proc/" + std::to_string(getpid()) + "/fd/";
    std::string rest;
    if (path.rfind(self, 0) == 0)
        rest = path.substr(self.size());
    else if (path.rfind(mine, 0) == 0)
        rest = path.substr(mine.size());
    else
        return -1;
    if (rest.empty() || rest.size() > 9 || rest.find_first_not_of("0123456789") != rest.npos)
        return -1;
    return std::atoi(rest.c_str());
}

// While it lives, a write to a pipe whose reader has gone fails with EPIPE
// instead of ending the program by SIGPIPE (blocked in this thread, and one
// raised meanwhile taken off again).
class sigpipe_blocked {
public:
    sigpipe_blocked() {
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_only, &old_);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~sigpipe_blocked() {
        if (!was_pending_) {
            sigset_t pipe_only;
            sigemptyset(&pipe_only);
            sigaddset(&pipe_only, SIGPIPE);
            const timespec none{0, 0};
            while (sigtimedwait(&pipe_only, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    sigpipe_blocked(const sigpipe_blocked &) = delete;
    sigpipe_blocked &operator=(const sigpipe_blocked &) = delete;

private:
    sigset_t old_{};
    bool was_pending_ = false;
};

// Run the writer on an open file, then flush it (and, for a file on a disk,
// sync it) and close it. Returns true when every step worked; *why says
// what failed otherwise.
bool write_and_close(FILE *file, const safe_writer &write, bool sync, std::string *why) {
    errno = 0;
    bool ok = write(file, why);
    if (ok && std::ferror(file)) ok = false;
    if (!ok) last_error = errno ? errno : EIO;
    if (!ok && why->empty()) *why = errno ? std::strerror(last_error = errno) : "write error";
    // A write error (a full disk, a file size limit) may only show when
    // the buffered data goes out, or when the data reaches the disk.
    if (ok && std::fflush(file) != 0) ok = false, *why = std::strerror(last_error = errno);
    if (ok && sync && fsync(fileno(file)) != 0 && errno != EINVAL && errno != EROFS)
        ok = false, *why = std::strerror(last_error = errno);
    if (std::fclose(file) != 0 && ok) ok = false, *why = std::strerror(last_error = errno);
    return ok;
}

// A device, pipe, socket or open file's name: written where it is.
safe_write_result write_in_place(const target &t, const safe_writer &write, std::string *reason) {
    int fd;
    const int own = own_descriptor(t.path);
    if (own >= 0) {
        // One of this program's own open files (its standard output, say):
        // written through it, after what the program has written there.
        std::fflush(nullptr);
        fd = fcntl(own, F_DUPFD_CLOEXEC, 0);
    } else {
        // Not waiting for a reader of a named pipe, nor for a device.
        fd = open(t.path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) {
        last_error = errno;
        set_reason(reason, errno == ENXIO ? "no program is reading from it"
                                          : std::strerror(last_error = errno));
        return SAFE_NOT_CREATED;
    }
    if (own < 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat st {};
    fstat(fd, &st);
    FILE *file = fdopen(fd, "wb");
    if (!file) {
        const int err = errno;
        close(fd);
        set_reason(reason, std::strerror(last_error = err));
        return SAFE_NOT_CREATED;
    }
    std::string why;
    bool ok;
    {
        sigpipe_blocked no_sigpipe;
        ok = write_and_close(file, write, S_ISREG(st.st_mode), &why);
    }
    if (!ok) {
        set_reason(reason, why);
        return SAFE_NOT_WRITTEN;
    }
    return SAFE_WRITTEN;
}

// True when `path` is a symbolic link whose chain of links, followed to
// `t` (resolve's answer for it), ends outside the folder holding `path`
// (and its subfolders), or cannot be followed.
bool leads_out(const char *path, const target &t) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    char *folder = realpath(directory_of(path).c_str(), nullptr);
    if (!folder) return true;
    const std::string inside = std::string(folder) + (std::strcmp(folder, "/") == 0 ? "" : "/");
    std::free(folder);
    // A chain that cannot be followed leads nowhere safe.
    if (t.kind == target::FAILED) return true;
    char *end_folder = realpath(directory_of(t.path).c_str(), nullptr);
    if (!end_folder) return true;
    const std::string end = std::string(end_folder) + "/" + base_of(t.path);
    std::free(end_folder);
    return end.compare(0, inside.size(), inside) != 0;
}

} // namespace

safe_write_result safe_write_file(const char *path, const safe_writer &write,
                                  std::string *reason, int flags) {
    set_reason(reason, "");
    last_error = 0;
    if (!path || !*path) {
        set_reason(reason, "no file name");
        last_error = ENOENT;
        return SAFE_NOT_CREATED;
    }
    // The lock file of a working folder is never written: a new file in
    // its place would let a second program take the folder.
    if (base_of(path) == FOLDER_LOCK_NAME) {
        set_reason(reason, std::string(FOLDER_LOCK_NAME) +
                               " is the name of the working folder's lock file, not an output");
        last_error = EPERM;
        return SAFE_NOT_CREATED;
    }
    target t = resolve(path);
    // A link that leads out of its folder to a file, or to nothing yet, is
    // never written through (one to a device, a pipe or an open file is).
    // The one resolution decides, so a link changed after a check cannot
    // lead the write elsewhere.
    const bool to_a_file = t.kind == target::NEW || t.kind == target::REGULAR;
    if ((flags & SAFE_STAY_IN_FOLDER) && leads_out(path, t)) {
        // A name of the program's or the Lynx's: the link itself is
        // replaced by the new file, in its folder.
        t = target{};
        t.kind = target::NEW;
        t.path = path;
    } else if (to_a_file && leads_out(path, t)) {
        // A name the user gave: refused, the link and the file as they were.
        set_reason(reason, "it is a link that leads out of its folder (to " + t.path +
                               "), which is not written through");
        last_error = EPERM;
        return SAFE_NOT_CREATED;
    }
    if (base_of(t.path) == FOLDER_LOCK_NAME) {
        set_reason(reason, std::string("it leads to ") + FOLDER_LOCK_NAME +
                               ", the working folder's lock file");
        last_error = EPERM;
        return SAFE_NOT_CREATED;
    }
    switch (t.kind) {
    case target::FAILED:
        set_reason(reason, std::strerror(last_error = t.error));
        return SAFE_NOT_CREATED;
    case target::DIRECTORY:
        // A directory could never be replaced: said before anything is
        // written, as opening it for writing would.
        set_reason(reason, std::strerror(last_error = EISDIR));
        return SAFE_NOT_CREATED;
    case target::IN_PLACE:
        return write_in_place(t, write, reason);
    case target::REGULAR:
        // A file the program may not write is not replaced behind the
        // owner's back.
        if (access(t.path.c_str(), W_OK) != 0) {
            set_reason(reason, std::strerror(last_error = errno));
            return SAFE_NOT_CREATED;
        }
        break;
    case target::NEW:
        break;
    }

    // The temporary file: the target's name with the program's mark and six
    // random characters added (the name shortened if need be to stay a
    // valid name), so that one a crash leaves behind is known for what it is.
    std::string base = base_of(t.path);
    const size_t room = NAME_MAX - (sizeof TEMPORARY_MARK - 1) - 6;
    if (base.size() > room) base.resize(room);
    const size_t slash = t.path.rfind('/');
    std::string temp = (slash == std::string::npos ? "" : t.path.substr(0, slash + 1)) + base +
                       TEMPORARY_MARK + "XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        set_reason(reason, std::strerror(last_error = errno));
        return SAFE_NOT_CREATED;
    }
    // Locked while it is written: another program's start-up clean-up in
    // this folder sees it in use and leaves it (remove_leftover_temporaries).
    flock(fd, LOCK_EX | LOCK_NB);
    if (t.kind == target::REGULAR) {
        // The new file takes the old one's permissions and, where the
        // program may give it, its owner.
        fchmod(fd, t.st.st_mode & 07777);
        if (fchown(fd, t.st.st_uid, t.st.st_gid) != 0) {
            // Not allowed: the file is the program's own, as a new one.
        }
    } else {
        // mkstemp makes the file private; give it the permissions of any
        // other file the program creates.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    FILE *file = fdopen(fd, "wb");
    if (!file) {
        const int err = errno;
        close(fd);
        unlink(temp.c_str());
        set_reason(reason, std::strerror(last_error = err));
        return SAFE_NOT_CREATED;
    }

    std::string why;
    bool ok = write_and_close(file, write, true, &why);
    if (ok && std::rename(temp.c_str(), t.path.c_str()) != 0) ok = false, why = std::strerror(last_error = errno);
    if (!ok) {
        unlink(temp.c_str());
        set_reason(reason, why);
        return SAFE_NOT_WRITTEN;
    }
    // The new name reaches the disk with the directory.
    const int dfd = open(directory_of(t.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return SAFE_WRITTEN;
}

safe_write_result safe_write_bytes(const char *path, const void *data, size_t size,
                                   std::string *reason, int flags) {
    return safe_write_file(
        path,
        [data, size](FILE *f, std::string *) { return std::fwrite(data, 1, size, f) == size; },
        reason, flags);
}

int last_write_error() { return last_error; }

bool leads_out_of_folder(const char *path) {
    return path && leads_out(path, resolve(path));
}

bool is_leftover_temporary(const char *name) {
    const char *mark = std::strstr(name, TEMPORARY_MARK);
    if (!mark || mark == name) return false;
    const char *tail = mark + sizeof TEMPORARY_MARK - 1;
    if (std::strlen(tail) != 6) return false;
    for (const char *c = tail; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
    return true;
}

int remove_leftover_temporaries(const char *folder, unsigned long long *bytes) {
    if (bytes) *bytes = 0;
    DIR *dir = opendir(folder);
    if (!dir) return 0;
    const int at = dirfd(dir);
    int removed = 0;
    while (const dirent *e = readdir(dir)) {
        if (!is_leftover_temporary(e->d_name)) continue;
        struct stat st;
        // Only what this program's writer makes: a regular file (never a
        // link, nor what it leads to) of this user's, with no other name
        // (not a hard link to a file of someone's).
        if (fstatat(at, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid() || st.st_nlink != 1)
            continue;
        // And not being written: its writer holds a lock on it until it is
        // put in place, so a file that can be locked is a crash's leftover.
        // The lock is kept until the name is gone.
        const int fd = openat(at, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened, now;
        const bool same = fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino &&
                          opened.st_dev == st.st_dev && S_ISREG(opened.st_mode) &&
                          opened.st_nlink == 1;
        const bool unused = same && flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Still the file looked at (not renamed into place meanwhile).
        const bool still = unused && fstatat(at, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                           now.st_ino == st.st_ino && now.st_dev == st.st_dev;
        if (still && unlinkat(at, e->d_name, 0) == 0) {
            ++removed;
            if (bytes) *bytes += (unsigned long long)st.st_blocks * 512;
        }
        close(fd);
    }
    closedir(dir);
    return removed;
}

FILE *open_regular_file(const char *path, const char *mode, std::string *reason) {
    set_reason(reason, "");
    if (!path || !*path) {
        set_reason(reason, "no file name");
        errno = ENOENT;
        return nullptr;
    }
    auto refuse = [&](int err, const char *why) -> FILE * {
        set_reason(reason, why ? why : std::strerror(err));
        errno = err;
        return nullptr;
    };
    // Looked at before it is opened: opening a pipe or a device may wait,
    // or do something to the device.
    struct stat st;
    if (stat(path, &st) != 0) return refuse(errno, nullptr);
    if (S_ISDIR(st.st_mode)) return refuse(EISDIR, nullptr);
    if (!S_ISREG(st.st_mode)) return refuse(EINVAL, kind_of(st.st_mode));
    // It may have been swapped for something else since: opened without
    // waiting, and looked at again.
    const int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(errno, nullptr);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        return refuse(err, err == EISDIR ? nullptr : kind_of(st.st_mode));
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *f = fdopen(fd, mode);
    if (!f) {
        const int err = errno;
        close(fd);
        return refuse(err, nullptr);
    }
    return f;
}

file_read_result read_regular_file(const char *path, void *buf, size_t limit, size_t *size,
                                   std::string *reason, bool *more) {
    *size = 0;
    if (more) *more = false;
    FILE *f = open_regular_file(path, "rb", reason);
    if (!f) return errno == EISDIR || errno == EINVAL ? FILE_NOT_A_FILE : FILE_NOT_OPENED;
    errno = 0;
    const size_t got = std::fread(buf, 1, limit, f);
    bool failed = std::ferror(f) != 0;
    if (!failed && more && got == limit) {
        *more = std::fgetc(f) != EOF;
        failed = std::ferror(f) != 0;
    }
    const int err = errno;
    std::fclose(f);
    if (failed) {
        set_reason(reason, std::strerror(err ? err : EIO));
        return FILE_READ_FAILED;
    }
    *size = got;
    return FILE_READ;
}
