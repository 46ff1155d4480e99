// Where the tests find their data: the environment first, else the folder
// the build was configured with (../shared beside the checkout).
#pragma once

#include <cstdlib>
#include <string>

// The Z80 test suites (fuse/, zex/): $RUDURAR_Z80TESTS_DIR or the default.
inline std::string z80tests_dir() {
    if (const char *env = std::getenv("RUDURAR_Z80TESTS_DIR"); env && *env) return env;
    return RUDURAR_DEFAULT_Z80TESTS_DIR;
}

// The Lynx ROM images: $RUDURAR_ROM_DIR or the default.
inline std::string rom_dir() {
    if (const char *env = std::getenv("RUDURAR_ROM_DIR"); env && *env) return env;
    return RUDURAR_DEFAULT_ROM_DIR;
}
