// The benchmarks' working directory: a folder of their own under the
// system's temporary folder, holding the real 48K ROM files copied from
// $RUDURAR_ROM_DIR or ../shared/roms, where the machine starts as it does in
// a user's working directory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh, empty folder rudurar-NAME-bench with lynx48-1.rom and
// lynx48-2.rom in it, or an empty path after saying on standard error which
// file is missing (NAME_bench being the benchmark's name).
inline std::filesystem::path make_bench_dir(const std::string &name) {
    namespace fs = std::filesystem;
    const char *env = std::getenv("RUDURAR_ROM_DIR");
    const fs::path roms = env && *env ? env : RUDURAR_DEFAULT_ROM_DIR;
    const fs::path work = fs::temp_directory_path() / ("rudurar-" + name + "-bench");
    fs::remove_all(work);
    fs::create_directories(work);
    for (const char *f : {"lynx48-1.rom", "lynx48-2.rom"}) {
        std::error_code ec;
        fs::copy_file(roms / f, work / f, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::fprintf(stderr, "%s_bench: %s not found in %s (set RUDURAR_ROM_DIR)\n",
                         name.c_str(), f, roms.c_str());
            return {};
        }
    }
    return work;
}
