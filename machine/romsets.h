// ROM sets: eight sets of eight 8 KiB ROM files, one per slot of the 64 KiB
// ROM bank, each with the hardware type that runs it; kept in VELTROM.CFG.
// At every machine initialisation the chosen set is assembled into
// CURRENT.ROM and read back into bank0. VELTROM.CFG, CURRENT.ROM and the
// dummy ROM "none" are written through a temporary file, so a failed write
// or build keeps the old file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int ROMSET_COUNT = 8;
constexpr int ROMSET_SLOTS = 8;
constexpr int ROM_NAME_MAX = 39; // characters of a slot's file name

extern char romset_files[ROMSET_COUNT * ROMSET_SLOTS][ROM_NAME_MAX + 1];
extern uint8_t romset_hwtypes[ROMSET_COUNT]; // enum hw_kind (core/hardware.h)

void init_ROMsets();
void init_ROMdefaults();
// Returns 1 when read; 0 when there is no VELTROM.CFG (silently: a first
// start) or it cannot be read (with an alert), the table unchanged; -1 when
// the file is larger than a settings file may be (SETTINGS_FILE_LIMIT,
// core/small_file.h): refused by its size before it is read, with an alert,
// the table unchanged, and the file to be kept as it is (so too, should the
// memory for its lines run out). Each
// line's kind is decided by how it begins: "SET<s>ROM<r>=<name>" sets a
// slot, "HWTYPE<s>=<type>" a hardware type, other lines (the header) are
// passed over. Lines are read whole; one that does not fit the table (a
// malformed line, a name longer than ROM_NAME_MAX) changes nothing and is
// reported, once for the whole file.
int loadROMconfigfile();
void saveROMconfigfile();
// Assemble the working image from the eight named files in `rpath`: each
// slot's first 8 KiB read (regular files only; a slot "none" is 8 KiB of
// FF without a file) into memory. Returns 1 when all eight were there (the
// image then is built_rom_image(), and CURRENT.ROM in `rpath` a copy of it,
// written when it differs: a copy that cannot be written is reported but
// fails nothing), or 0 after reporting the failure (CURRENT.ROM then stays
// as it was, and built_rom_image() holds nothing to use).
int build_rom(const char *r0, const char *r1, const char *r2, const char *r3,
              const char *r4, const char *r5, const char *r6, const char *r7,
              const char *rpath);
// CURRENT.ROM read whole into `image` (65,536 bytes). Returns 1, or 0 after
// reporting the failure, `image` unchanged.
int read_lynx_rom(uint8_t *image);
// The 64 KiB image build_rom assembled, when it returned 1: the one the
// machine boots from.
const uint8_t *built_rom_image();
// read_lynx_rom, then install_rom: bank0 and working_rom; both unchanged on a
// failure.
int load_lynx_rom();
// Whether set `set` names any ROM file (a slot other than "none").
bool romset_has_rom_files(int set);
// The ROM files that set `set` names (slots other than "none") and that are
// not there, as the set names them, in slot order; empty when none is.
std::vector<std::string> romset_missing_files(int set);
// What a user needs to know when set `set` cannot start because of its
// missing files: the machine, every missing file, the folder they were
// looked for in, and what to do.
std::string missing_rom_files_text(int set, const std::vector<std::string> &missing);
// The panel's label of machine type `set` ("48K", ... "USER2"; "ROM set 7").
std::string machine_type_label(int set);
// Build the working image of `set` and take its hardware type. Returns 1;
// or 0 after reporting why (a set out of range, a set whose slots are all
// "none", a failed build), hw_type and CURRENT.ROM then unchanged.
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
// The set runs on hardware type hw (enum hw_kind; others refused with a
// message).
void set_romset_hwtype(int set, int hw);
// Every set back to its default.
void reset_romsets();
