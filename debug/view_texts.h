// The texts of the memory scanner and the system variables window, made in
// one place for the panel's windows and the headless runner alike. They only
// read: memory straight out of the banks, not through the CPU's map.
#pragma once

#include <string>

// The memory scanner's two texts for the 256 bytes of bank `bank` (0 to 4)
// from address `start`, addresses wrapping from 0xFFFF to 0x0000. Each of
// the 32 lines of 8 bytes starts with a newline (so both texts begin with
// one): in `hex` the address "%04X - " and the bytes "%02X " each, in
// `chars` the bytes as characters, 0x20 to 0x7F as themselves and every
// other byte as ".". A bank outside 0 to 4 reads as zeros.
void memscan_texts(int bank, unsigned start, std::string *hex, std::string *chars);

// The system variables of the Lynx ROM, read from main RAM (bank1), as the
// window's two columns: a line " NAME\t%4X\n" each (a word is the byte at the
// address plus 256 times the next), the first column ending with the speed
// index and the frame-end cycle budget in decimal, the second holding the
// 128K's variables below a heading. IEXT is the word at 0x6222 (the target
// of the jump that stands at 0x6221).
void sysvar_texts(std::string *first, std::string *second);
