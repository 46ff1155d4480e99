// The debugger's symbols: names of addresses read from the symbol file an
// assembler writes (lines "NAME EQU $ADDR" or "NAME = $ADDR"), looked up
// both ways, and the address a user types into the debugger, as a number or
// a name. One table for the whole program; loading a file replaces it. What
// the listing does with the names is in debug/cpu_status.cpp; the panel's
// file dialog is the panel's.
#pragma once

#include <cstdint>
#include <string>

// The largest symbol file read: a file over it is refused by its size
// before a byte is read.
constexpr uint64_t SYMBOL_FILE_LIMIT = uint64_t(4) << 20;

// One line of a symbol file: `NAME [:] EQU VALUE` or `NAME [:] = VALUE`,
// EQU in any case, anything after ";" a comment. NAME starts with a letter,
// "_", "." or "@", then letters, digits and "_.?@$". VALUE is hexadecimal
// after "$", "&", "#" or "0x", before "h"/"H", or decimal; at most 0xFFFF.
// Returns 1 with *name and *address, 0 for a line that is blank or only a
// comment, -1 for a line it cannot read.
int parse_symbol_line(const std::string &line, std::string *name, uint16_t *address);

// What reading a symbol text gave: the symbols read, the lines that could
// not be read and the number (from 1) of the first of them, 0 for none.
struct symbol_read_report {
    long symbols = 0;
    long bad_lines = 0;
    long first_bad_line = 0;
};

// The table replaced by the symbols of `text` (a whole symbol file).
symbol_read_report read_symbols(const std::string &text);

// The table replaced by the symbols of the file `path`: true with *report;
// or false, the table unchanged, with *why saying in words why the file
// could not be read (missing, unreadable, over SYMBOL_FILE_LIMIT).
bool load_symbol_file(const char *path, symbol_read_report *report, std::string *why);

// What a load read, in words: "Symbols: 212 read from game.sym", with
// ", 3 lines not read (the first: line 7)" when some were not.
std::string symbol_report_text(const symbol_read_report &report, const std::string &file);

// The table emptied; the number of names in it.
void clear_symbols();
long symbol_count();

// The name of `address` ("" for none; the first name the file gave it),
// and the address of `name` (exact case first, then any case): true with
// *address, false when there is no such name.
std::string symbol_name(uint16_t address);
bool symbol_address(const std::string &name, uint16_t *address);

// An address typed into the debugger: a symbol name, or hexadecimal bare
// (09D6) or after "&", "$" or "0x" (and the other forms of
// parse_scan_address, debug/view_texts.h). Returns true with *address; or
// false, *address untouched, with *why.
bool parse_debug_address(const std::string &text, uint16_t *address, std::string *why);
