// The Lynx keyboard: a matrix of ten rows of eight keys, read through the
// input image at ports 0x0080 + 256 * row (core/port_image.h), set from the
// host's key presses and releases and typed text (queued in
// keyboard/key_queue.h, so that no key is lost) at each frame end and
// whenever the machine has read a change long enough. The one table of its keys,
// and the keyboard mode. The machine runs the keyboard scan at its frame
// end and acts on the emulator's function keys (CheckKeys,
// machine/machine.h); typing text into the running machine is
// machine/typing.h.
#pragma once

#include <cstdint>

// The host keys the emulator looks at, named after the key's position on a
// PC keyboard. The host program maps its own key codes onto these.
enum host_key {
    HK_0, HK_1, HK_2, HK_3, HK_4, HK_5, HK_6, HK_7, HK_8, HK_9,
    HK_A, HK_B, HK_C, HK_D, HK_E, HK_F, HK_G, HK_H, HK_I, HK_J, HK_K, HK_L, HK_M,
    HK_N, HK_O, HK_P, HK_Q, HK_R, HK_S, HK_T, HK_U, HK_V, HK_W, HK_X, HK_Y, HK_Z,
    HK_UP, HK_DOWN, HK_LEFT, HK_RIGHT,
    HK_ESCAPE, HK_LSHIFT, HK_RSHIFT, HK_LCTRL, HK_RCTRL,
    HK_SPACE, HK_COMMA, HK_PERIOD, HK_SEMICOLON, HK_MINUS, HK_EQUALS,
    HK_LEFTBRACKET, HK_RIGHTBRACKET, HK_SLASH, HK_QUOTE, HK_BACKSPACE, HK_RETURN,
    HK_F7, HK_F8, HK_F9, HK_F10, HK_F11, HK_F12,
    HOST_KEY_COUNT
};

// A position in the matrix.
struct key_pos {
    uint8_t row; // 0 to 9
    uint8_t bit; // 0 to 7
};

// One key of the Lynx keyboard: the host key at its place, its position in
// the matrix, the character that typed input (pump_key) sends there (0 for
// none), and whether the host key types a character on the host (letters,
// digits, signs, space, Shift): those keys do not act by position in the
// keys-by-character mode.
struct lynx_key {
    host_key key;
    key_pos pos;
    char ch;
    bool types;
};
// The whole keyboard, one entry per host key that reaches the matrix (both
// shifts and both controls share a position).
extern const lynx_key lynx_keys[];
extern const int lynx_key_count;

// Where a host key sits in the matrix; returns 0 for keys that have no
// position (the function keys).
int host_key_position(host_key k, key_pos *pos);
// The entry of a host key in lynx_keys, or nullptr (the function keys).
const lynx_key *find_lynx_key(host_key k);

// SHIFT and CONTROL, the keys that change what another key types.
constexpr key_pos shift_key_pos = {0, 7};
constexpr key_pos control_key_pos = {2, 6};
// ESCAPE, which the ROM's tape reader polls while it loads.
constexpr key_pos escape_key_pos = {0, 6};

// The matrix address of row r: the keyboard row's port in the input image.
constexpr uint16_t key_row_port(int row) { return uint16_t(0x0080 + 256 * row); }

// How host keys reach the Lynx: by their place on the keyboard (the
// default), or by the character they type on the host, through the ROM's
// own keyboard tables.
enum key_mode_kind { KEY_MODE_POSITION = 0, KEY_MODE_CHARACTER = 1 };
extern int key_mode;
// Keyboard mode 0 or 1 (others are refused with a message and change
// nothing); tells the host (shown in the panel, saved in the settings).
void set_key_mode(int mode);

// The keyboard's reads by the machine. The matrix itself is the input
// image of the keyboard row ports (core/port_image.h).
struct keyboard_state {
    // INs from port 0x80 (the keyboard rows) so far, counted by
    // keyboard_read (keyboard/key_queue.h), which the port map calls: typed
    // input waits until the machine reads its keyboard. 0 after a reset.
    uint32_t reads = 0;
    // Of those, the reads made while the ESCAPE key was down in the matrix:
    // whether the machine can have seen an Escape (the ROM's tape reader
    // breaks its load on one) since some moment.
    uint32_t escape_reads = 0;
};

// The keyboard.
extern keyboard_state keyboard;

// Type text into the running machine, as the panel's Paste does: its
// characters are queued and typed one after another at the frame ends, each
// key with the SHIFT state the ROM's keyboard tables give; a line end
// ("\n", "\r" or "\r\n") is Return. Characters the Lynx keyboard has no
// key for are left out; returns how many were. (keyboard/key_queue.cpp)
int paste_text(const char *text);

// Machine reset: every key released, nothing waiting to be typed.
// (keyboard/key_queue.cpp)
void reset_keyboard();

// Press (0) the matrix position in the input image, leaving others as they are.
void press_key(key_pos pos);
// All ten rows released.
void release_keys();
