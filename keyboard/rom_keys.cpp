// The key positions and SHIFT states that give each character the Lynx
// keyboard produces, read from the ROM's own keyboard decoding tables.
//
// The ROM turns a pressed matrix position into a character through a table
// with one entry per position (rows 0 to 9, the first few bits of each row),
// and a second table of the same shape for SHIFT held. Both are found in
// bank0 by the letters and digits whose matrix positions are known.
#include "keyboard/rom_keys.h"

#include <cctype>
#include <initializer_list>

#include "memory/banks.h"

namespace {

constexpr int ROWS = 10;

// The letters and digits of the keyboard table are at known matrix
// positions: a decoding table must hold them there (in either case), which
// is how it is recognised.
bool is_anchor(const lynx_key &e) { return std::isalnum(static_cast<unsigned char>(e.ch)) != 0; }

struct rom_tables {
    int found = 0;
    int stride = 0;        // entries per row
    uint32_t plain = 0;    // bank0 offset of the table without SHIFT
    uint32_t shifted = 0;  // and with SHIFT
    uint8_t plain_case = 0; // 1: upper-case letters without SHIFT
} tables;

bool is_letter_table(uint32_t at, int stride, bool shifted, uint8_t plain_case) {
    if (at + uint32_t(ROWS * stride) > 65536) return false;
    for (int i = 0; i < lynx_key_count; ++i) {
        const lynx_key &a = lynx_keys[i];
        if (!is_anchor(a)) continue;
        const uint8_t v = memory.bank0[at + a.pos.row * stride + a.pos.bit];
        if (std::isdigit(static_cast<unsigned char>(a.ch))) {
            // SHIFT turns the digits into signs.
            if (shifted ? (v == uint8_t(a.ch)) : (v != uint8_t(a.ch))) return false;
        } else {
            if (std::tolower(v) != a.ch) return false;
            // All letters of one table share a case; SHIFT gives the other.
            const uint8_t letter_case = std::isupper(v) ? 1 : 0;
            if (!shifted && letter_case != plain_case) return false;
            if (shifted && letter_case == plain_case) return false;
        }
    }
    return true;
}

// Matrix positions that carry a key other than SHIFT and CONTROL.
bool is_key_position(int row, int bit) {
    if (row == shift_key_pos.row && bit == shift_key_pos.bit) return false;
    if (row == control_key_pos.row && bit == control_key_pos.bit) return false;
    for (int i = 0; i < lynx_key_count; ++i)
        if (lynx_keys[i].pos.row == row && lynx_keys[i].pos.bit == bit) return true;
    return false;
}

bool printable_or_return(uint8_t v) { return v == '\r' || (v >= 0x20 && v < 0x7F); }

} // namespace

int find_rom_key_tables() {
    tables = rom_tables{};
    for (int stride : {6, 8}) {
        for (uint8_t plain_case : {1, 0}) {
            for (uint32_t at = 0; at + uint32_t(ROWS * stride) <= 65536; ++at) {
                if (!is_letter_table(at, stride, false, plain_case)) continue;
                for (uint32_t sh = 0; sh + uint32_t(ROWS * stride) <= 65536; ++sh) {
                    if (sh == at || !is_letter_table(sh, stride, true, plain_case)) continue;
                    tables = {1, stride, at, sh, plain_case};
                    return 1;
                }
            }
        }
    }
    return 0;
}

int current_rom_key_tables() {
    if (tables.found && is_letter_table(tables.plain, tables.stride, false, tables.plain_case) &&
        is_letter_table(tables.shifted, tables.stride, true, tables.plain_case))
        return 1;
    return find_rom_key_tables();
}

int rom_key_for(char ch, typed_key *k) {
    if (!tables.found && !find_rom_key_tables()) return 0;
    const uint8_t c = (ch == '\n') ? '\r' : uint8_t(ch);
    if (!printable_or_return(c)) return 0;
    // A character on a key without SHIFT is typed that way; only then look
    // for it with SHIFT.
    for (bool shifted : {false, true}) {
        const uint32_t base = shifted ? tables.shifted : tables.plain;
        for (int row = 0; row < ROWS; ++row)
            for (int bit = 0; bit < tables.stride; ++bit) {
                if (!is_key_position(row, bit)) continue;
                if (memory.bank0[base + row * tables.stride + bit] != c) continue;
                *k = {{uint8_t(row), uint8_t(bit)}, shifted};
                return 1;
            }
    }
    return 0;
}
