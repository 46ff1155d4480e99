// Typing any character the Lynx keyboard produces, with the key positions
// and SHIFT states that the ROM's own keyboard decoding tables give.
//
// The ROM turns a pressed matrix position into a character through a table
// with one entry per position (rows 0 to 9, the first few bits of each row),
// and a second table of the same shape for SHIFT held. Both are found in
// bank0 by the letters and digits whose matrix positions are known.
#include "core/typing.h"

#include <cctype>

#include "core/ports.h"
#include "memory/banks.h"

namespace {

constexpr int ROWS = 10;
constexpr key_pos shift_pos = {0, 7};

// The letters and digits at their matrix positions: a decoding table must
// hold them there (in either case), which is how it is recognised.
struct anchor {
    char c;
    key_pos pos;
};
constexpr anchor anchors[] = {
    {'1', {0, 0}}, {'3', {1, 0}}, {'4', {1, 1}}, {'e', {1, 2}}, {'x', {1, 3}}, {'d', {1, 4}},
    {'c', {1, 5}}, {'2', {2, 0}}, {'q', {2, 1}}, {'w', {2, 2}}, {'z', {2, 3}}, {'s', {2, 4}},
    {'a', {2, 5}}, {'5', {3, 0}}, {'r', {3, 1}}, {'t', {3, 2}}, {'v', {3, 3}}, {'g', {3, 4}},
    {'f', {3, 5}}, {'6', {4, 0}}, {'y', {4, 1}}, {'h', {4, 2}}, {'n', {4, 4}}, {'b', {4, 5}},
    {'7', {5, 0}}, {'8', {5, 1}}, {'u', {5, 2}}, {'m', {5, 3}}, {'j', {5, 5}}, {'9', {6, 0}},
    {'i', {6, 1}}, {'o', {6, 2}}, {'k', {6, 5}}, {'0', {7, 0}}, {'p', {7, 1}}, {'l', {7, 2}},
};

struct rom_tables {
    int found = 0;
    int stride = 0;        // entries per row
    uint32_t plain = 0;    // bank0 offset of the table without SHIFT
    uint32_t shifted = 0;  // and with SHIFT
} tables;

bool is_letter_table(uint32_t at, int stride, bool shifted, uint8_t plain_case) {
    if (at + uint32_t(ROWS * stride) > 65536) return false;
    for (const anchor &a : anchors) {
        const uint8_t v = bank0[at + a.pos.row * stride + a.pos.bit];
        if (std::isdigit(static_cast<unsigned char>(a.c))) {
            // SHIFT turns the digits into signs.
            if (shifted ? (v == uint8_t(a.c)) : (v != uint8_t(a.c))) return false;
        } else {
            if (std::tolower(v) != a.c) return false;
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
    key_pos p;
    for (int k = 0; k < HOST_KEY_COUNT; ++k)
        if (host_key_position(host_key(k), &p) && p.row == row && p.bit == bit)
            return !(row == shift_pos.row && bit == shift_pos.bit) && !(row == 2 && bit == 6);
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
                    tables = {1, stride, at, sh};
                    return 1;
                }
            }
        }
    }
    return 0;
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
                if (bank0[base + row * tables.stride + bit] != c) continue;
                *k = {{uint8_t(row), uint8_t(bit)}, shifted};
                return 1;
            }
    }
    return 0;
}

namespace {

// Whether the machine read its keyboard during the last slice after the
// previous key.
bool scanning = false;

// A key pressed while the machine does not read its keyboard (an error
// beep, a command still running) would never be seen: run on until it
// reads it again, for at most about ten seconds of Lynx time.
void wait_for_keyboard_scan() {
    for (int slice = 0; !scanning && slice < 3000; ++slice) {
        keyboard_reads = 0;
        run_key_slices(1);
        scanning = keyboard_reads != 0;
    }
}

} // namespace

int type_text(const std::string &text, char *bad) {
    // The tables of the ROM now in bank0 (the machine may have changed).
    find_rom_key_tables();
    // Look every character up first, so a text that cannot be typed whole
    // types nothing.
    for (char c : text) {
        typed_key k;
        if (!rom_key_for(c, &k)) {
            *bad = c;
            return 0;
        }
    }
    scanning = false; // the machine may be busy: the first key waits too
    for (char c : text) {
        typed_key k;
        rom_key_for(c, &k);
        wait_for_keyboard_scan();
        if (k.shift) press_key(shift_pos);
        press_key(k.pos);
        run_key_slices(40);
        release_keys();
        run_key_slices(39);
        // The last slice of the pause tells whether the machine is reading
        // its keyboard at all.
        keyboard_reads = 0;
        run_key_slices(1);
        scanning = keyboard_reads != 0;
    }
    run_key_slices(100);
    return 1;
}
