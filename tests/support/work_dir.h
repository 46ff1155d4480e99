// Files for tests: a temporary working directory and the real Lynx ROM
// images copied into it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "test_data.h"

// A temporary directory that is the working directory while the object
// lives; removed with everything in it afterwards.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir &) = delete;
    TempWorkDir &operator=(const TempWorkDir &) = delete;
    const std::filesystem::path &path() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path old_;
};

// Write bytes to a file in the working directory (replacing it).
void write_file(const std::string &name, const std::vector<uint8_t> &bytes);
// A file's whole contents; empty when it cannot be read.
std::vector<uint8_t> read_file(const std::string &name);

// The real 48K ROM files in the ROM folder (RUDURAR_ROM_DIR); false when
// they are not there.
bool have_48k_roms();
// Copy lynx48-1.rom and lynx48-2.rom into the working directory.
void copy_48k_roms();

// End the test when the real 48K ROM is not available, saying why: a skip,
// or a failure under CI (see MISSING_TEST_DATA).
#define REQUIRE_48K_ROMS()                                                            \
    do {                                                                              \
        if (!have_48k_roms())                                                         \
            MISSING_TEST_DATA("Lynx 48K ROM images (lynx48-1.rom, lynx48-2.rom) not " \
                              "found in " +                                           \
                              rom_dir() + "; set RUDURAR_ROM_DIR");                   \
    } while (0)
