// (being written)
#include "memory/romsets.h"
char romset_files[ROMSET_COUNT * ROMSET_SLOTS][ROM_NAME_MAX + 1];
uint8_t romset_hwtypes[ROMSET_COUNT];
char rompath[200] = ".";
void init_ROMsets() {}
void init_ROMdefaults() {}
int loadROMconfigfile() { return 0; }
void saveROMconfigfile() {}
int build_rom(const char *, const char *, const char *, const char *, const char *,
              const char *, const char *, const char *, const char *) { return 0; }
int load_lynx_rom() { return 0; }
void load_romset(int) {}
void create_dummy_rom() {}
