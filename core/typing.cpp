// (being written)
#include "core/typing.h"
int find_rom_key_tables() { return 0; }
int rom_key_for(char, typed_key *) { return 0; }
int type_text(const std::string &, char *) { return 0; }
