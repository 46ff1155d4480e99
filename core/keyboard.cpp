// The Lynx keyboard matrix, the host keyboard scan, typed input and the
// ROM's key-delay variable.
#include "core/keyboard.h"

#include <cctype>
#include <cstdio>

#include "core/config.h"

#include "core/host.h"
#include "core/machine.h"
#include "core/ports.h"
#include "core/z80.h"
#include "memory/models.h"
#include "video/display.h"

namespace {

// Turns host key states and typed characters into the matrix rows of z80ports_in, where a pressed
// key is a 0 bit. CheckKeys rebuilds all ten rows from one host scan through host_matrix; pump_key
// presses one character's position, runs the Z80 while it is held, then lets go. Both press
// through press_key, which only clears bits, so a key stays down until release_keys sets the rows
// back to 0xFF.
struct host_key_entry {
    host_key key;
    key_pos pos;
};

// Where each host key sits in the Lynx matrix (row, bit). Both shifts and
// both controls share one position.
constexpr host_key_entry host_matrix[] = {
    {HK_1, {0, 0}}, {HK_UP, {0, 4}}, {HK_DOWN, {0, 5}}, {HK_ESCAPE, {0, 6}},
    {HK_LSHIFT, {0, 7}}, {HK_RSHIFT, {0, 7}},
    {HK_3, {1, 0}}, {HK_4, {1, 1}}, {HK_E, {1, 2}}, {HK_X, {1, 3}}, {HK_D, {1, 4}}, {HK_C, {1, 5}},
    {HK_2, {2, 0}}, {HK_Q, {2, 1}}, {HK_W, {2, 2}}, {HK_Z, {2, 3}}, {HK_S, {2, 4}}, {HK_A, {2, 5}},
    {HK_LCTRL, {2, 6}}, {HK_RCTRL, {2, 6}},
    {HK_5, {3, 0}}, {HK_R, {3, 1}}, {HK_T, {3, 2}}, {HK_V, {3, 3}}, {HK_G, {3, 4}}, {HK_F, {3, 5}},
    {HK_6, {4, 0}}, {HK_Y, {4, 1}}, {HK_H, {4, 2}}, {HK_SPACE, {4, 3}}, {HK_N, {4, 4}}, {HK_B, {4, 5}},
    {HK_7, {5, 0}}, {HK_8, {5, 1}}, {HK_U, {5, 2}}, {HK_M, {5, 3}}, {HK_J, {5, 5}},
    {HK_9, {6, 0}}, {HK_I, {6, 1}}, {HK_O, {6, 2}}, {HK_COMMA, {6, 3}}, {HK_K, {6, 5}},
    {HK_0, {7, 0}}, {HK_P, {7, 1}}, {HK_L, {7, 2}}, {HK_PERIOD, {7, 3}}, {HK_SEMICOLON, {7, 5}},
    {HK_MINUS, {8, 0}}, {HK_EQUALS, {8, 1}}, {HK_LEFTBRACKET, {8, 2}}, {HK_SLASH, {8, 3}},
    {HK_QUOTE, {8, 5}},
    {HK_BACKSPACE, {9, 0}}, {HK_RIGHTBRACKET, {9, 1}}, {HK_LEFT, {9, 2}}, {HK_RETURN, {9, 3}},
    {HK_RIGHT, {9, 5}},
};

struct char_entry {
    char c;
    key_pos pos;
};

// The characters typed input reaches, at the positions of their keys.
constexpr char_entry char_matrix[] = {
    {'1', {0, 0}},
    {'3', {1, 0}}, {'4', {1, 1}}, {'e', {1, 2}}, {'x', {1, 3}}, {'d', {1, 4}}, {'c', {1, 5}},
    {'2', {2, 0}}, {'q', {2, 1}}, {'w', {2, 2}}, {'z', {2, 3}}, {'s', {2, 4}}, {'a', {2, 5}},
    {'5', {3, 0}}, {'r', {3, 1}}, {'t', {3, 2}}, {'v', {3, 3}}, {'g', {3, 4}}, {'f', {3, 5}},
    {'6', {4, 0}}, {'y', {4, 1}}, {'h', {4, 2}}, {' ', {4, 3}}, {'n', {4, 4}}, {'b', {4, 5}},
    {'7', {5, 0}}, {'8', {5, 1}}, {'u', {5, 2}}, {'m', {5, 3}}, {'j', {5, 5}},
    {'9', {6, 0}}, {'i', {6, 1}}, {'o', {6, 2}}, {',', {6, 3}}, {'k', {6, 5}},
    {'0', {7, 0}}, {'p', {7, 1}}, {'l', {7, 2}}, {'.', {7, 3}}, {';', {7, 5}},
    {'-', {8, 0}}, {'(', {8, 2}}, {'/', {8, 3}}, {':', {8, 5}},
    {')', {9, 1}}, {'\r', {9, 3}},
};

constexpr key_pos shift_pos = {0, 7};
constexpr key_pos quote_pos = {2, 0}; // '"' is SHIFT with 2

} // namespace

// Returns 1 with the position of k, or 0 with *pos left untouched when k has no place in the
// matrix.
int host_key_position(host_key k, key_pos *pos) {
    for (const host_key_entry &e : host_matrix)
        if (e.key == k) {
            *pos = e.pos;
            return 1;
        }
    return 0;
}

void run_key_slices(int n) {
    for (int i = 0; i < n; ++i) z80_emulate(int(emu_cycles));
}

// Only the one bit is cleared, so keys of the same row add up: SPACE at {4, 3} turns row 4 from
// 0xFF into 0xF7, and N at {4, 4} then makes it 0xE7.
void press_key(key_pos pos) { z80ports_in[key_row_port(pos.row)] &= uint8_t(~(1u << pos.bit)); }

void release_keys() {
    for (int row = 0; row < 10; ++row) z80ports_in[key_row_port(row)] = 0xFF;
}

void CheckKeys() {
    // Rows are rebuilt from nothing on each scan; without this a key let go since the last one
    // would stay pressed.
    release_keys();
    uint8_t held[HOST_KEY_COUNT] = {};
    host_read_keys(held);
    if (held[HK_F7]) video_fullscreen(1);
    if (held[HK_F8]) video_fullscreen(0);
    // F9 and F11 return before the matrix loop, so this scan presses no Lynx key.
    if (held[HK_F9]) {
        initialise_Lynx();
        return;
    }
    if (held[HK_F11]) {
        z80_reset();
        return;
    }
    if (held[HK_F12]) host_exit(1);
    for (const host_key_entry &e : host_matrix)
        if (held[e.key]) press_key(e.pos);
}

void update_keyrate() {
    switch (hw_type) {
    case 0:
        update_keyrate48K();
        break;
    case 1:
        update_keyrate96K();
        break;
    case 2:
        update_keyrate128K();
        break;
    default:
        break;
    }
}

// Lower-casing gives 'A' and 'a' the same key without SHIFT. A character missing from char_matrix
// presses nothing but still takes the full 80 slices.
void pump_key(char k) {
    const char c = char(std::tolower(static_cast<unsigned char>(k)));
    if (c == '"') {
        press_key(shift_pos);
        press_key(quote_pos);
    } else {
        for (const char_entry &e : char_matrix)
            if (e.c == c) press_key(e.pos);
    }
    run_key_slices(40);
    release_keys();
    // The released stretch separates two equal characters; without it "ll" would look like one
    // long press.
    run_key_slices(40);
}

// s must be a terminated string, not null. "ab" runs 80 + 80 + 100 = 260 slices before this
// returns.
void pump_string(const char *s) {
    for (; *s; ++s) pump_key(*s);
    run_key_slices(100);
}

int key_mode = KEY_MODE_POSITION;

// A mode out of range is reported and changes neither key_mode nor the saved configuration.
void set_key_mode(int mode) {
    if (mode != KEY_MODE_POSITION && mode != KEY_MODE_CHARACTER) {
        char text[80];
        std::snprintf(text, sizeof text, ":( Keyboard mode %d is out of range (0 to 1)", mode);
        gui_error(text);
        return;
    }
    key_mode = mode;
    update_gui_key_mode(mode);
    saveconfigfile();
}

// Stand-in until the key queue types text at the frame ends.
int paste_text(const char *) { return 0; }

void reset_keyboard() { release_keys(); }
