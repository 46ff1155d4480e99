// Typing any text the Lynx keyboard can produce. The key position and the
// SHIFT state of each character are read from the keyboard decoding tables
// of the ROM in bank0, so they are those of the machine being run.
#pragma once

#include <string>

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

// Type text like pump_string types its characters (each key held while the
// machine runs, then released while it runs), with SHIFT where the ROM
// needs it, in the tables of the ROM now in bank0. A key is pressed only
// once the machine reads its keyboard, so keys typed while it is busy (an
// error beep, a command running) are not lost. Returns 1, or 0 with the
// first character that cannot be typed in *bad (nothing is typed then).
int type_text(const std::string &text, char *bad);
