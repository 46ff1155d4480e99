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

// The width the system variables' names are padded to.
constexpr int SYSVAR_NAME_WIDTH = 9;

// The system variables of the running Lynx's ROM, read from main RAM
// (bank1), as the window's two columns: a line " NAME  VALUE\n" each, the
// name padded with spaces to SYSVAR_NAME_WIDTH and the value in upper-case
// hexadecimal right-aligned in four characters (a word is the byte at the
// address plus 256 times the next), so that a fixed-width font lines them
// up. The first column holds the variables every Lynx ROM keeps and ends
// with the speed index and the frame-end cycle budget in decimal; the
// second holds more of them, then the running model's own below its
// heading (memory/models.h: the 128K's; none on the 48K and 96K). IEXT is
// the word at 0x6222 (the target of the jump that stands at 0x6221).
void sysvar_texts(std::string *first, std::string *second);

// An address typed for the memory scanner's Start: hexadecimal, bare
// ("694D") or after "0x", "$" or "&" ("0x694D", "$694D", "&694D"); decimal
// after "#" or before a trailing "." ("#26957", "26957."). Letters in either
// case; spaces around it are ignored. Returns 1 with the address in
// *address; or 0, *address untouched, with the reason in *why (empty, a
// character that is not a digit of its base, above 0xFFFF).
int parse_scan_address(const std::string &text, unsigned *address, std::string *why);
