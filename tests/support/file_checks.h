// Helpers for the tests of files the program writes: a file size limit that
// makes writes fail part way, a run in a folder the program may not write
// in, a reader at the other end of a named pipe, and the list of a
// directory's entries with their contents.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "work_dir.h"

// While it lives, no file of this process may grow beyond `bytes`: writes
// past that fail with EFBIG (SIGXFSZ ignored), as on a full disk.
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~file_size_limit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }
    file_size_limit(const file_size_limit &) = delete;
    file_size_limit &operator=(const file_size_limit &) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
};

// Runs `write` with the working directory made read-only (mode 0555) and
// gives back what it returned. Permissions do not stop root, as whom the
// tests run in CI: then `write` runs in a child process that has become the
// unprivileged user "nobody" (65534), and what it returned comes back
// through its exit status. `write` must report its failure itself; the
// folder is made writable again before this returns.
inline bool in_read_only_folder(const std::function<bool()> &write) {
    chmod(".", 0555);
    bool result = false;
    if (geteuid() != 0) {
        result = write();
    } else {
        const pid_t child = fork();
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
            _exit(write() ? 1 : 0);
        }
        int status = 0;
        if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
            result = WEXITSTATUS(status) != 0; // 3 (could not become nobody) counts as written
    }
    chmod(".", 0755);
    return result;
}

// Every entry of directory `dir` (and, `below` set, of the folders in it,
// named by their path from `dir`) with its contents ("<dir>" for a
// directory, "<fifo>" for a named pipe, which is not read, "<link> target"
// for a link, "<dev>" for a device), to compare before and after.
inline std::map<std::string, std::vector<uint8_t>> dir_contents(const std::string &dir = ".",
                                                                bool below = false) {
    std::map<std::string, std::vector<uint8_t>> out;
    auto text = [](const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    std::vector<std::filesystem::directory_entry> entries;
    if (below)
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir)) entries.push_back(e);
    else
        for (const auto &e : std::filesystem::directory_iterator(dir)) entries.push_back(e);
    for (const auto &e : entries) {
        const std::string name = e.path().lexically_relative(dir).string();
        const auto st = e.symlink_status();
        if (std::filesystem::is_symlink(st))
            out[name] = text("<link> " + std::filesystem::read_symlink(e.path()).string());
        else if (std::filesystem::is_directory(st))
            out[name] = text("<dir>");
        else if (std::filesystem::is_fifo(st))
            out[name] = text("<fifo>");
        else if (!std::filesystem::is_regular_file(st))
            out[name] = text("<dev>");
        else
            out[name] = read_file(e.path().string());
    }
    return out;
}

// A named pipe at `name` and a thread that reads from it everything written
// until the writer closes it (opening it for reading at once, so that a
// writer finds a reader there). Its bytes are in `got` once it is joined.
class fifo_reader {
public:
    explicit fifo_reader(const std::string &name, size_t stop_after = SIZE_MAX)
        : name_(name) {
        mkfifo(name.c_str(), 0644);
        fd_ = open(name.c_str(), O_RDONLY | O_NONBLOCK);
        thread_ = std::thread([this, stop_after] {
            // Block now: wait for the writer's data and its close.
            fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
            bool seen_writer = false;
            uint8_t buf[4096];
            for (;;) {
                const ssize_t n = read(fd_, buf, sizeof buf);
                if (n > 0) {
                    seen_writer = true;
                    got.insert(got.end(), buf, buf + n);
                    if (got.size() >= stop_after) break; // the reader goes away early
                    continue;
                }
                if (n == 0 && seen_writer) break;
                if (n == 0) {
                    // No writer yet: wait for one.
                    usleep(1000);
                    if (++waits_ > 20000) break;
                    continue;
                }
                break;
            }
            close(fd_);
            fd_ = -1;
        });
    }
    ~fifo_reader() { join(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    std::vector<uint8_t> got;

private:
    std::string name_;
    int fd_ = -1;
    int waits_ = 0;
    std::thread thread_;
};
