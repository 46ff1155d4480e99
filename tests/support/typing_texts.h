// Texts to type into the Lynx in tests and benchmarks: every character its
// keyboard has, and a BASIC listing whose run shows whether every key of
// it went in.
#pragma once

#include <string>

#include "keyboard/rom_keys.h"

// The printable characters ('!' to '~') that have a key in the keyboard
// tables of the ROM running (find_rom_key_tables() first), with a space
// inside them (a trailing blank is not read back from the screen).
inline std::string rom_keyboard_characters() {
    std::string all;
    for (int c = '!'; c <= '~'; ++c) {
        typed_key k;
        if (rom_key_for(char(c), &k)) all += char(c);
    }
    if (all.size() > 5) all.insert(5, " ");
    return all;
}

// A BASIC listing of 2,000 characters and more: lines that add their
// values to S, and one that prints it; *sum is what it prints. A key lost
// or doubled changes the sum or stops the program.
inline std::string summing_listing(long *sum) {
    std::string text = "990 S=0\n";
    *sum = 0;
    for (int line = 1000; text.size() < 1990; line += 10) {
        const int value = 1000 + (line * 37) % 9000;
        text += std::to_string(line) + " S=S+" + std::to_string(value) + "\n";
        *sum += value;
    }
    return text + "9999 PRINT S\n";
}
