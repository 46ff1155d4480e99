// A working directory of its own for a fuzz target that reads and writes
// real files: on a RAM file system where there is one (/dev/shm), so that
// the writes' syncs cost nothing, removed with everything in it at exit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline void enter_fuzz_dir(const char *name) {
    namespace fs = std::filesystem;
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    static std::string dir;
    dir = (base / (std::string("rudurar-") + name + "-XXXXXX")).string();
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) std::abort();
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(dir, ec);
    });
}

// Write `size` bytes to `name` in the working directory, replacing it.
inline void put_file(const char *name, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}
