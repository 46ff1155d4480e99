// A long run of the whole Lynx 48K without a window, to show that time and
// memory stay flat: the real ROM runs for a million frames (by default),
// and between chunks of frames random text is typed on the Lynx keyboard
// (BASIC lines, commands and mistakes alike, each ended by Return), from a
// fixed seed so that every run types the same. Prints the wall time, the
// frames per second, the resident memory after start-up and at every tenth
// of the run with the heap in use, and the peak (getrusage's ru_maxrss).
//
//   build/bench/soak_bench [frames [frames-per-chunk]]
//
// The ROM images come from $RUDURAR_ROM_DIR or ../shared/roms.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_dir.h"
#include "bench_stats.h"
#include "machine/machine.h"
#include "machine/typing.h"

namespace fs = std::filesystem;

namespace {

// Resident memory now, in KiB (from /proc/self/statm).
long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The heap's bytes in use now, in KiB (glibc's mallinfo2): what the
// program holds, as against the pages it has touched.
long heap_kib() { return long(mallinfo2().uordblks / 1024); }

long peak_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A line of random text the Lynx keyboard can type: letters, digits and
// BASIC's signs, sometimes led by a line number, ended by Return.
std::string random_line(uint32_t *seed) {
    static const char keys[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 +-*/=<>(),;:\"$.";
    auto next = [seed] {
        *seed = *seed * 1664525u + 1013904223u;
        return *seed >> 8;
    };
    std::string line;
    if (next() % 3 == 0) line = std::to_string(next() % 1000 + 1) + " ";
    const unsigned n = next() % 24;
    for (unsigned i = 0; i < n; ++i) line += keys[next() % (sizeof keys - 1)];
    return line + "\r";
}

} // namespace

int main(int argc, char **argv) {
    const long frames = argc > 1 ? parse_count(argv[0], argv[1], "frames") : 1000000;
    const long chunk = argc > 2 ? parse_count(argv[0], argv[2], "frames a chunk") : 1000;
    if (frames <= 0 || chunk <= 0) {
        std::fprintf(stderr, "usage: soak_bench [frames [frames-per-chunk]]\n");
        return 2;
    }
    const fs::path work = make_bench_dir("soak");
    if (work.empty()) return 1;
    fs::current_path(work);
    start_machine();
    for (int i = 0; i < 100; ++i) run_frame();
    const long start_kib = resident_kib();
    std::printf("Lynx 48K soak: %ld frames, random typing every %ld frames\n", frames, chunk);
    std::printf("  resident after start-up: %ld KiB, heap in use %ld KiB\n", start_kib, heap_kib());
    std::fflush(stdout);

    uint32_t seed = 1;
    long lines = 0, refused = 0;
    const auto t0 = std::chrono::steady_clock::now();
    long next_report = frames / 10;
    for (long done = 0; done < frames;) {
        const long n = std::min(chunk, frames - done);
        for (long f = 0; f < n; ++f) run_frame();
        done += n;
        char bad = 0;
        if (type_text(random_line(&seed), &bad))
            ++lines;
        else
            ++refused;
        if (done >= next_report) {
            const double secs =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            std::printf("  %8ld frames  %7.1f s  resident %ld KiB  heap in use %ld KiB\n", done, secs,
                        resident_kib(), heap_kib());
            std::fflush(stdout);
            next_report += frames / 10;
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("  %ld frames in %.1f s: %.0f frames per second; %ld lines typed", frames, secs,
                double(frames) / secs, lines);
    if (refused) std::printf(" (%ld with keys the Lynx has not)", refused);
    std::printf("\n  resident at the end: %ld KiB; peak: %ld KiB (%.1f MB)\n", resident_kib(),
                peak_kib(), double(peak_kib()) / 1024.0);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
    return 0;
}
