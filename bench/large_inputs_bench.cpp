// Every reader of files that come from outside given a file of gigabytes
// (sparse: its first bytes, then holes that read as zeros), as a damaged
// disk or a wrong file under the right name would give it: each must
// answer at once, having read only what it needs and taken little memory.
// Prints per reader the time, the bytes read and the growth of the peak
// memory; exits 1 when one took longer than its bound (LIMIT_SECONDS, or
// TAPE_LIMIT_SECONDS for the samples of a whole tape), read more than its
// bound or grew the memory by more than its bound. No ROM needed.
//
//   large_inputs_bench [SIZE_GIB]     (default 2)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/rom_dir.h"
#include "debug/symbols.h"
#include "large_files.h"
#include "disk/disk_images.h"
#include "disk/drives.h"
#include "loaders/lsf.h"
#include "loaders/open_file.h"
#include "loaders/tape_files.h"
#include "machine/romsets.h"
#include "settings/config.h"
#include "state/state_file.h"
#include "tape/raw_files.h"
#include "tape/tap.h"
#include "tape/tap_signal.h"
#include "tape/tap_tape.h"
#include "tape/tape_signal.h"

namespace fs = std::filesystem;

namespace {

// Time enough for any reader on a busy machine, in a sanitized build too;
// a reader that walks the whole file takes minutes. Decoding a whole tape's
// worth of samples (65,536,000) takes a few seconds in a sanitized build:
// those readers have longer.
constexpr double LIMIT_SECONDS = 5.0;
constexpr double TAPE_LIMIT_SECONDS = 15.0;

// The pages of this process in memory now (/proc/self/statm).
uint64_t resident_memory() {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * uint64_t(::sysconf(_SC_PAGESIZE));
}

std::vector<uint8_t> bytes_of(const char *text, size_t n) {
    return std::vector<uint8_t>(text, text + n);
}

struct reader_case {
    const char *reader;
    const char *file;
    std::vector<uint8_t> head;
    uint64_t most_read;   // bytes it may read
    uint64_t most_memory; // bytes the peak memory may grow by
    std::function<void(const char *)> read;
    std::vector<const char *> also = {}; // more files made as `file`
    double most_seconds = LIMIT_SECONDS;
};

} // namespace

int main(int argc, char **argv) {
    char *end = nullptr;
    const double gib = argc > 1 ? std::strtod(argv[1], &end) : 2.0;
    if (argc > 2 || (argc > 1 && (end == argv[1] || *end != '\0')) || !(gib * 1024 >= 1 && gib <= 64)) {
        std::fprintf(stderr, "usage: %s [SIZE_GIB]   (1/1024 to 64; default 2)\n", argv[0]);
        return 2;
    }
    const uint64_t size = uint64_t(gib * 1024) * MiB;
    const fs::path work = fs::temp_directory_path() / "rudurar-large-inputs-bench";
    fs::remove_all(work);
    fs::create_directories(work);
    fs::current_path(work);
    std::snprintf(rompath, sizeof rompath, "%s", work.c_str());
    silence_libdsk();
    // The tape as the program has it at start.
    set_rawbuflen(TAPE_START_UNITS);
    const uint64_t tape = tape_deck.raw_buflen;

    uint8_t wav_fmt[36] = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E',
                           'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0,
                           0x22, 0x56, 0, 0, 1, 0, 8, 0};
    const std::vector<uint8_t> wav_format(wav_fmt, wav_fmt + sizeof wav_fmt);
    std::vector<uint8_t> wav_data = wav_format;
    wav_data.insert(wav_data.end(), {'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0x7F});
    char info[TAP_INFO_SIZE + 400];
    const auto tape_type = [](uint32_t type) { tap.tape_mode = type; };

    const std::vector<reader_case> cases = {
        {"WAV: zeros after RIFF WAVE", "ZEROS.WAV", bytes_of("RIFF\xFF\xFF\xFF\xFFWAVE", 12), MiB,
         MiB * 8, [](const char *p) { load_wav(p); }},
        {"WAV: zeros after the format chunk", "NODATA.WAV", wav_format, MiB, MiB * 8,
         [](const char *p) { load_wav(p); }},
        // Its data chunk is cut at the end of the file: what fits the tape
        // is read.
        {"WAV: a data chunk of gigabytes", "HUGE.WAV", wav_data, tape + MiB, 2 * tape + 8 * MiB,
         [](const char *p) { load_wav(p); }, {}, TAPE_LIMIT_SECONDS},
        {"RAW", "HUGE.RAW", {}, tape + MiB, 2 * tape + 8 * MiB, [](const char *p) { load_raw(p); },
         {}, TAPE_LIMIT_SECONDS},
        {"TAP (tape Load)", "HUGE.TAP", bytes_of("\"BIG\"B", 6), TAP_TAPE_LIMIT + MiB,
         2 * TAP_TAPE_LIMIT + 8 * MiB,
         [&](const char *p) {
             tape_type(TAPE_TAP);
             tape_load_file(p, info);
         }},
        {"TAP as a tape signal", "SIGNAL.TAP", bytes_of("\"BIG\"B", 6), MiB, 8 * MiB,
         [](const char *p) { load_tap_signal(p); }},
        {"LSF", "HUGE.LSF", {}, LSF_MAX_SIZE + MiB, 8 * MiB, [](const char *p) { load_LSF(p); }},
        {"Level 9", "GAME3.tap", {}, 3 * LEVEL9_PART_MAX + MiB, 8 * MiB,
         [](const char *) { load_level9_tap("GAME.tap"); }, {"GAME4.tap", "GAME5.tap"}},
        {"any file opened (its kind)", "HUGE.BIN", {}, MiB, 8 * MiB,
         [](const char *p) {
             std::string why;
             recognise_lynx_file(p, &why);
         }},
        {"LDF", "HUGE.LDF", {}, 2 * MiB, 16 * MiB, [](const char *p) { load_ldisk(0, p); }},
        {"DSK", "HUGE.DSK", bytes_of("EXTENDED CPC DSK File\r\nDisk-Info\r\n", 34), 2 * MiB,
         16 * MiB, [](const char *p) { load_dsk_disk(0, p); }},
        {"YAZE", "HUGE.YAZ", bytes_of("<CPM_Disk>", 10), 2 * MiB, 16 * MiB,
         [](const char *p) { load_ydisk(0, p); }},
        {"VELTCONF.CFG", "VELTCONF.CFG", bytes_of("emu_speed= 3\n", 13), MiB, 8 * MiB,
         [](const char *) { loadconfigfile(); }},
        {"VELTROM.CFG", "VELTROM.CFG", bytes_of("SET5ROM0=x.rom\n", 15), MiB, 8 * MiB,
         [](const char *) { loadROMconfigfile(); }},
        {"ROM files", "HUGE.ROM", {}, MiB, 8 * MiB,
         [](const char *p) { build_rom(p, p, p, p, p, p, p, p, "."); }},
        {"CURRENT.ROM", "CURRENT.ROM", {}, MiB, 8 * MiB,
         [](const char *) {
             static uint8_t image[65536];
             read_lynx_rom(image);
         }},
        {"symbol file", "HUGE.SYM", bytes_of("START EQU $6500\n", 16), MiB, 8 * MiB,
         [](const char *p) {
             symbol_read_report report;
             std::string why;
             load_symbol_file(p, &report, &why);
         }},
        {"state file", "HUGE.state", bytes_of("RUDSTATE\x01\x00", 10), MiB, 8 * MiB,
         [](const char *p) { load_state_file(p); }},
    };

    int failed = 0;
    std::printf("Each reader given a file of %llu MiB:\n", (unsigned long long)(size / MiB));
    std::printf("%-36s %9s %10s %11s\n", "reader", "seconds", "MiB read", "MiB memory");
    for (const reader_case &c : cases) {
        std::vector<const char *> files = c.also;
        files.push_back(c.file);
        for (const char *f : files)
            if (!sparse_file(f, c.head, size)) {
                std::fprintf(stderr, "large_inputs_bench: cannot make %s in %s\n", f,
                             work.c_str());
                return 2;
            }
        // Each reader in a process of its own, so that its peak memory is
        // its own: the child's peak, less what it had from the start.
        struct measured {
            double seconds;
            uint64_t read, resident_at_start;
        } m{};
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) return 2;
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            // The readers' alerts go to standard error: not wanted here.
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 2);
            m.resident_at_start = resident_memory();
            const uint64_t read_before = bytes_read_so_far();
            const auto start = std::chrono::steady_clock::now();
            c.read(c.file);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            m.seconds = took.count();
            m.read = bytes_read_so_far() - read_before;
            const bool sent = ::write(pipe_ends[1], &m, sizeof m) == ssize_t(sizeof m);
            ::_exit(sent ? 0 : 1);
        }
        ::close(pipe_ends[1]);
        const bool got = child > 0 && ::read(pipe_ends[0], &m, sizeof m) == ssize_t(sizeof m);
        ::close(pipe_ends[0]);
        int status = 0;
        rusage usage{};
        if (child <= 0 || ::wait4(child, &status, 0, &usage) != child || !got) {
            std::printf("%-36s ended without an answer (status %d)\n", c.reader, status);
            ++failed;
            continue;
        }
        const uint64_t peak = uint64_t(usage.ru_maxrss) * 1024;
        const uint64_t grown = peak > m.resident_at_start ? peak - m.resident_at_start : 0;
        const double seconds = m.seconds;
        const uint64_t read = m.read;
        std::string verdict;
        if (seconds > c.most_seconds) verdict += " TOO SLOW";
        if (read > c.most_read) verdict += " READ TOO MUCH";
        if (grown > c.most_memory) verdict += " TOOK TOO MUCH MEMORY";
        failed += !verdict.empty();
        std::printf("%-36s %9.3f %10.1f %11.1f %s\n", c.reader, seconds,
                    double(read) / double(MiB), double(grown) / double(MiB),
                    verdict.empty() ? " ok" : verdict.c_str());
        std::fflush(stdout);
        for (const char *f : files) fs::remove(f);
    }
    for (int d = 0; d < DISK_DRIVES; ++d) kill_disk(d);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
    return failed ? 1 : 0;
}
