// Whole-file writes through a temporary file beside the target, renamed over
// it only when complete (see core/safe_file.h).
#include "core/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void set_reason(std::string *reason, const std::string &text) {
    if (reason) *reason = text;
}

// The directory part of `path` ("." for a bare name), for syncing the
// rename itself to the disk.
std::string directory_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

safe_write_result safe_write_file(const char *path, const safe_writer &write,
                                  std::string *reason) {
    set_reason(reason, "");
    if (!path || !*path) {
        set_reason(reason, "no file name");
        return SAFE_NOT_CREATED;
    }
    // A directory of that name could never be replaced: say so before
    // anything is written, as opening it for writing would.
    struct stat st;
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        set_reason(reason, std::strerror(EISDIR));
        return SAFE_NOT_CREATED;
    }

    std::string temp = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        set_reason(reason, std::strerror(errno));
        return SAFE_NOT_CREATED;
    }
    // mkstemp makes the file private; give it the permissions of any other
    // file the program creates.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE *file = fdopen(fd, "wb");
    if (!file) {
        const int err = errno;
        close(fd);
        unlink(temp.c_str());
        set_reason(reason, std::strerror(err));
        return SAFE_NOT_CREATED;
    }

    std::string why;
    errno = 0;
    bool ok = write(file, &why);
    if (ok && std::ferror(file)) ok = false;
    if (!ok && why.empty()) why = errno ? std::strerror(errno) : "write error";
    // A write error (a full disk, a file size limit) may only show when
    // the buffered data goes out, or when the data reaches the disk.
    if (ok && std::fflush(file) != 0) ok = false, why = std::strerror(errno);
    if (ok && fsync(fileno(file)) != 0 && errno != EINVAL && errno != EROFS)
        ok = false, why = std::strerror(errno);
    if (std::fclose(file) != 0 && ok) ok = false, why = std::strerror(errno);
    if (ok && std::rename(temp.c_str(), path) != 0) ok = false, why = std::strerror(errno);
    if (!ok) {
        unlink(temp.c_str());
        set_reason(reason, why);
        return SAFE_NOT_WRITTEN;
    }
    // The new name reaches the disk with the directory.
    const int dir = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return SAFE_WRITTEN;
}

safe_write_result safe_write_bytes(const char *path, const void *data, size_t size,
                                   std::string *reason) {
    return safe_write_file(
        path,
        [data, size](FILE *f, std::string *) { return std::fwrite(data, 1, size, f) == size; },
        reason);
}
