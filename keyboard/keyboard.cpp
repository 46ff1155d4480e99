// The Lynx keyboard: the one table of its keys, the matrix in the input
// image and the keyboard mode. The queue of host key changes is in
// keyboard/key_queue.cpp.
#include "keyboard/keyboard.h"

#include "core/host.h"
#include "core/port_image.h"
#include "core/setting_range.h"

// The Lynx keyboard, row by row: host key, matrix position (row, bit), the
// character typed input sends there, and whether the host key types a
// character on the host. Empty matrix positions have no key and read 1.
const lynx_key lynx_keys[] = {
    {HK_1, {0, 0}, '1', true}, {HK_UP, {0, 4}, 0, false}, {HK_DOWN, {0, 5}, 0, false},
    {HK_ESCAPE, {0, 6}, 0, false}, {HK_LSHIFT, {0, 7}, 0, true}, {HK_RSHIFT, {0, 7}, 0, true},

    {HK_3, {1, 0}, '3', true}, {HK_4, {1, 1}, '4', true}, {HK_E, {1, 2}, 'e', true},
    {HK_X, {1, 3}, 'x', true}, {HK_D, {1, 4}, 'd', true}, {HK_C, {1, 5}, 'c', true},

    {HK_2, {2, 0}, '2', true}, {HK_Q, {2, 1}, 'q', true}, {HK_W, {2, 2}, 'w', true},
    {HK_Z, {2, 3}, 'z', true}, {HK_S, {2, 4}, 's', true}, {HK_A, {2, 5}, 'a', true},
    {HK_LCTRL, {2, 6}, 0, false}, {HK_RCTRL, {2, 6}, 0, false},

    {HK_5, {3, 0}, '5', true}, {HK_R, {3, 1}, 'r', true}, {HK_T, {3, 2}, 't', true},
    {HK_V, {3, 3}, 'v', true}, {HK_G, {3, 4}, 'g', true}, {HK_F, {3, 5}, 'f', true},

    {HK_6, {4, 0}, '6', true}, {HK_Y, {4, 1}, 'y', true}, {HK_H, {4, 2}, 'h', true},
    {HK_SPACE, {4, 3}, ' ', true}, {HK_N, {4, 4}, 'n', true}, {HK_B, {4, 5}, 'b', true},

    {HK_7, {5, 0}, '7', true}, {HK_8, {5, 1}, '8', true}, {HK_U, {5, 2}, 'u', true},
    {HK_M, {5, 3}, 'm', true}, {HK_J, {5, 5}, 'j', true},

    {HK_9, {6, 0}, '9', true}, {HK_I, {6, 1}, 'i', true}, {HK_O, {6, 2}, 'o', true},
    {HK_COMMA, {6, 3}, ',', true}, {HK_K, {6, 5}, 'k', true},

    {HK_0, {7, 0}, '0', true}, {HK_P, {7, 1}, 'p', true}, {HK_L, {7, 2}, 'l', true},
    {HK_PERIOD, {7, 3}, '.', true}, {HK_SEMICOLON, {7, 5}, ';', true},

    {HK_MINUS, {8, 0}, '-', true}, {HK_EQUALS, {8, 1}, 0, true},
    {HK_LEFTBRACKET, {8, 2}, '(', true}, {HK_SLASH, {8, 3}, '/', true},
    {HK_QUOTE, {8, 5}, ':', true},

    {HK_BACKSPACE, {9, 0}, 0, false}, {HK_RIGHTBRACKET, {9, 1}, ')', true},
    {HK_LEFT, {9, 2}, 0, false}, {HK_RETURN, {9, 3}, '\r', false}, {HK_RIGHT, {9, 5}, 0, false},
};
const int lynx_key_count = int(sizeof lynx_keys / sizeof lynx_keys[0]);

const lynx_key *find_lynx_key(host_key k) {
    for (const lynx_key &e : lynx_keys)
        if (e.key == k) return &e;
    return nullptr;
}

int host_key_position(host_key k, key_pos *pos) {
    const lynx_key *e = find_lynx_key(k);
    if (!e) return 0;
    *pos = e->pos;
    return 1;
}

void press_key(key_pos pos) { set_port_input_bit(key_row_port(pos.row), pos.bit, 0); }

void release_keys() {
    for (int row = 0; row < 10; ++row) set_port_input(key_row_port(row), 0xFF);
}

keyboard_state keyboard;

// Text comes out as typed whatever the host's layout; games that want the
// keys' places choose KEY_MODE_POSITION.
int key_mode = KEY_MODE_CHARACTER;

void set_key_mode(int mode) {
    if (!setting_in_range("Keyboard mode", mode, KEY_MODE_CHARACTER)) return;
    key_mode = mode;
    host_changed(CHANGED_KEY_MODE);
    host_setting_changed();
}
