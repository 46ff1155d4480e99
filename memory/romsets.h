// ROM sets: eight sets of eight 8 KiB ROM files, one per slot of the 64 KiB
// ROM bank, each with the hardware type that runs it; kept in VELTROM.CFG.
// At every machine initialisation the chosen set is assembled into
// CURRENT.ROM and read back into bank0. VELTROM.CFG, CURRENT.ROM and the
// dummy ROM "none" are written through a temporary file, so a failed write
// or build keeps the old file.
#pragma once

#include <cstdint>

constexpr int ROMSET_COUNT = 8;
constexpr int ROMSET_SLOTS = 8;
constexpr int ROM_NAME_MAX = 39; // characters of a slot's file name

extern char romset_files[ROMSET_COUNT * ROMSET_SLOTS][ROM_NAME_MAX + 1];
extern uint8_t romset_hwtypes[ROMSET_COUNT];
extern char rompath[200];

void init_ROMsets();
void init_ROMdefaults();
// Returns 1 when read; 0 when there is no VELTROM.CFG (silently: a first
// start) or it cannot be read (with an alert), the table unchanged.
int loadROMconfigfile();
void saveROMconfigfile();
int build_rom(const char *r0, const char *r1, const char *r2, const char *r3,
              const char *r4, const char *r5, const char *r6, const char *r7,
              const char *rpath);
int load_lynx_rom();
// Build the working image of `set` and take its hardware type; returns
// build_rom's result (0 keeps the previous CURRENT.ROM).
int load_romset(int set);
void create_dummy_rom();

// The ROM builder's changes to set `set`, each saved to VELTROM.CFG at once.
// Set or slot out of range: a message, nothing changes.
// Slot `slot` takes the ROM file at `path`: a file in the working directory
// (or below it) is kept by its name relative to it, others as given. Returns
// 1, or 0 with a message when the name is longer than ROM_NAME_MAX
// characters (the slot keeps its file, nothing saved).
int set_rom_slot_file(int set, int slot, const char *path);
// Slot `slot` emptied ("none").
void clear_rom_slot(int set, int slot);
// The set runs on hardware type hw (0 to 4; others refused with a message).
void set_romset_hwtype(int set, int hw);
// Every set back to its default.
void reset_romsets();
