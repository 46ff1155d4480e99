// Helpers for the tests of readers given very large files: a sparse file of
// any size made in an instant (its first bytes given, the rest holes that
// read as zeros), what a piece of work costs in time and in bytes read,
// and a run in a child process whose address space is limited, so that a
// reader that takes the whole file into memory fails there instead of
// taking the machine's memory.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

constexpr uint64_t MiB = uint64_t(1) << 20;
constexpr uint64_t GiB = uint64_t(1) << 30;

// `path` of `size` bytes: `head` first, zeros after it, without writing
// them (the file system keeps holes). False when it cannot be made.
inline bool sparse_file(const std::string &path, const std::vector<uint8_t> &head,
                        uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = head.empty() || ::write(fd, head.data(), head.size()) == ssize_t(head.size());
    ok = ok && ::ftruncate(fd, off_t(size)) == 0;
    return ::close(fd) == 0 && ok;
}

// The bytes this process has read through read(2) and its kin so far (the
// kernel's count, /proc/self/io's rchar).
inline uint64_t bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// What `work` cost: the host time it took and the bytes it read.
struct work_cost {
    double seconds;
    uint64_t bytes_read;
};
inline work_cost cost_of(const std::function<void()> &work) {
    const uint64_t read_before = bytes_read_so_far();
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {took.count(), bytes_read_so_far() - read_before};
}

// AddressSanitizer reserves terabytes of address space for itself: a limit
// on it cannot be set in such a build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_space_can_be_limited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_space_can_be_limited = false;
#else
constexpr bool address_space_can_be_limited = true;
#endif
#else
constexpr bool address_space_can_be_limited = true;
#endif

// Runs `work` in a child process whose address space may grow by no more
// than `room` bytes beyond what it already has (not limited where it
// cannot be, see above), and gives back its exit status: what `work`
// returned, or 128 + the signal that ended it; an exception out of `work`
// (std::bad_alloc) comes back as 134, as the abort it would be.
inline int run_with_memory_room(uint64_t room, const std::function<int()> &work) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (address_space_can_be_limited) {
            // The child's size now, from /proc/self/statm (pages).
            unsigned long pages = 0;
            if (FILE *f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
                std::fclose(f);
            }
            const rlimit limit{rlim_t(pages * uint64_t(::sysconf(_SC_PAGESIZE)) + room),
                               rlim_t(pages * uint64_t(::sysconf(_SC_PAGESIZE)) + room)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        // An exception out of `work` would end the program: it ends the
        // child as std::terminate would, never reaching the test framework.
        int status = 128 + SIGABRT;
        try {
            status = work();
        } catch (...) {
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
