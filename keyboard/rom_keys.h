// The key that types each character the Lynx keyboard can produce. The key
// position and the SHIFT state of each character are read from the keyboard
// decoding tables of the ROM in bank0, so they are those of the machine
// being run.
#pragma once

#include "keyboard/keyboard.h"

struct typed_key {
    key_pos pos;
    bool shift;
};

// Find the ROM's decoding tables in bank0. Returns 1, or 0 when the ROM
// holds no table that matches the Lynx keyboard.
int find_rom_key_tables();

// The tables found last if bank0 still holds them there, otherwise a new
// search (the machine may have changed). Returns 1, or 0 when the ROM
// holds none.
int current_rom_key_tables();

// The key and SHIFT state that give character c (carriage return for '\r'
// and '\n') in the tables found last (found first when there are none yet);
// 0 when the ROM's tables have no such character.
int rom_key_for(char c, typed_key *k);
