// The ROM directory.
#include "core/rom_dir.h"

#include <filesystem>

// Joins file names to the folder in rompath: "a.rom" becomes "./a.rom" by default.
char rompath[200] = ".";

std::string rom_dir_file(const char *name) { return (std::filesystem::path(rompath) / name).string(); }
