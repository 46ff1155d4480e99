// The ROM directory: the folder where the machine keeps its own files (the
// ROM files of the sets, VELTROM.CFG, CURRENT.ROM and the working disk
// images). The working directory unless a ROM set build names another.
#pragma once

#include <string>

extern char rompath[200];

// The file `name` in the ROM directory. A name that is already absolute
// stays as it is.
std::string rom_dir_file(const char *name);
