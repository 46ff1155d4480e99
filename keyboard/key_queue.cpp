// The queue of key changes between the host and the Lynx matrix: host key
// presses and releases and typed characters, applied one at a time, each
// after the previous one has been read by the machine for long enough in
// its own time: at the keyboard read that completes that time (inside a
// frame) or at a frame end. Also the host's text input and pasted text,
// typed through the ROM's own keyboard tables.
#include "keyboard/key_queue.h"

#include <cstdio>
#include <string>

#include "core/host.h"
#include "core/port_image.h"
#include "core/speed.h"
#include "core/z80/z80.h"
#include "keyboard/keyboard.h"
#include "keyboard/rom_keys.h"
#include "memory/models.h"

key_queue_state key_queue;

namespace {

// The host's keys as its events last said (down 1).
uint8_t host_down[HOST_KEY_COUNT];
// Who holds a host key whose press went into the queue
// (key_queue.queued_down): the host keyboard, a game controller, or both.
constexpr uint8_t BY_KEYBOARD = 1, BY_PAD = 2;
// Function keys pressed since the last scan.
uint8_t function_tapped[HOST_KEY_COUNT];

bool is_function_key(host_key k) { return k >= HK_F7 && k <= HK_F12; }

bool control_down() { return host_down[HK_LCTRL] || host_down[HK_RCTRL]; }

int free_changes() { return KEY_QUEUE_SIZE - key_queue.queue_count; }

void push(key_change c) {
    key_queue.queue[(key_queue.queue_head + key_queue.queue_count) % KEY_QUEUE_SIZE] = c;
    ++key_queue.queue_count;
}

// Press and release of the key that types c; 0 when the Lynx has none.
int push_char(char c) {
    typed_key k;
    if (!rom_key_for(c, &k)) return 0;
    push({CHAR_DOWN, 0, uint8_t(k.shift), k.pos});
    push({CHAR_UP, 0, 0, k.pos});
    return 1;
}

void apply(const key_change &c) {
    switch (c.kind) {
    case HOST_DOWN:
        key_queue.held_count += !key_queue.held[c.key];
        key_queue.held[c.key] = 1;
        key_queue.pressed_at[c.key] = z80_get_total_cycles();
        break;
    case HOST_UP:
        key_queue.held_count -= key_queue.held[c.key];
        key_queue.held[c.key] = 0;
        break;
    case CHAR_DOWN:
        key_queue.typed_down = true;
        key_queue.typed = {c.pos, c.shift != 0};
        break;
    case CHAR_UP: key_queue.typed_down = false; break;
    }
    key_queue.last_was_press = c.kind == HOST_DOWN || c.kind == CHAR_DOWN;
    key_queue.reading = 0;
}

uint64_t seconds_of_cycles(double seconds) {
    const uint32_t hz = current_model().cpu_hz;
    return uint64_t(seconds * (hz ? hz : 4000000));
}

// Whether held host key k shows pressed in the matrix now: a tap's first
// KEY_TAP_SECONDS of machine time, then only once the host has held it
// for HOST_HOLD_SECONDS (reckoned from the machine's time at the speed
// chosen; always at 100 % and below).
bool shows_pressed(int k) {
    const uint64_t t = z80_get_total_cycles() - key_queue.pressed_at[k];
    if (t < seconds_of_cycles(KEY_TAP_SECONDS)) return true;
    const double faster = emuspeeds[speed.emu_speed] / 100.0;
    return faster <= 1.0 || double(t) >= double(seconds_of_cycles(HOST_HOLD_SECONDS)) * faster;
}

// Whether a held host key's showing has changed since the matrix was built.
bool showing_changed() {
    if (key_queue.held_count == 0) return false;
    for (int i = 0; i < lynx_key_count; ++i) {
        const int k = lynx_keys[i].key;
        if (key_queue.held[k] && shows_pressed(k) != (key_queue.shown[k] != 0)) return true;
    }
    return false;
}

// The next change, when the one before has been read long enough; true
// when one was applied.
bool apply_due() {
    if (key_queue.queue_count == 0 ||
        key_queue.reading < key_settle_cycles(key_queue.last_was_press))
        return false;
    apply(key_queue.queue[key_queue.queue_head]);
    key_queue.queue_head = (key_queue.queue_head + 1) % KEY_QUEUE_SIZE;
    // Emptied: start again at the front, so that typing and pasting use the
    // same first pages of the ring instead of touching a new one every few
    // thousand keys.
    if (--key_queue.queue_count == 0) key_queue.queue_head = 0;
    return true;
}

// The next character of UTF-8 text at *s, advancing past it: the byte of
// an ASCII character, or -1 for any other (a whole multi-byte sequence, or
// a stray byte).
int next_char(const char *&s) {
    const uint8_t b = uint8_t(*s++);
    if (b < 0x80) return b;
    while ((uint8_t(*s) & 0xC0) == 0x80) ++s;
    return -1;
}

} // namespace

uint64_t key_settle_cycles(int press) {
    return seconds_of_cycles(press ? KEY_HOLD_SECONDS : KEY_RELEASE_SECONDS);
}

void keyboard_read() {
    ++keyboard.reads;
    const uint64_t now = z80_get_total_cycles();
    const uint64_t gap = now - key_queue.last_read_at;
    key_queue.last_read_at = now;
    if (key_queue.reading < KEY_SETTLED && gap <= seconds_of_cycles(KEY_READ_GAP_SECONDS))
        key_queue.reading += gap;
    if (apply_due() || showing_changed()) {
        // The row about to be read shows the change.
        release_keys();
        press_held_keys();
    }
    if (!(port_image.z80ports_in[key_row_port(escape_key_pos.row)] & (1u << escape_key_pos.bit)))
        ++keyboard.escape_reads;
}

void keyboard_waited(uint64_t cycles) {
    if (key_queue.reading < KEY_SETTLED) key_queue.reading += cycles;
    if (!apply_due()) return;
    release_keys();
    press_held_keys();
}

int queue_key_tap(key_pos pos, bool shift) {
    if (free_changes() < 2) return 0;
    push({CHAR_DOWN, 0, uint8_t(shift), pos});
    push({CHAR_UP, 0, 0, pos});
    return 1;
}

bool key_queue_settled() {
    return key_queue.queue_count == 0 &&
           key_queue.reading >= key_settle_cycles(key_queue.last_was_press);
}

void key_event(host_key k, int down) {
    if (k < 0 || k >= HOST_KEY_COUNT) return;
    if (is_function_key(k)) {
        host_down[k] = uint8_t(down != 0);
        if (down) function_tapped[k] = 1;
        return;
    }
    const lynx_key *e = find_lynx_key(k);
    if (!e) return;
    if (down) {
        if (host_down[k]) return; // the host's auto-repeat
        host_down[k] = 1;
        // By character, the keys that type are left to their text, unless
        // CONTROL makes them a control key.
        if (key_mode == KEY_MODE_CHARACTER && e->types && !control_down()) return;
        if (key_queue.queued_down[k]) { // the controller holds it already
            key_queue.queued_down[k] |= BY_KEYBOARD;
            return;
        }
        if (free_changes() < 1) {
            host_message("A key press was dropped: the key queue is full (the Lynx has not read "
                         "its keyboard)");
            return;
        }
        key_queue.queued_down[k] = BY_KEYBOARD;
        push({HOST_DOWN, uint8_t(k), 0, e->pos});
    } else {
        host_down[k] = 0;
        if (!(key_queue.queued_down[k] & BY_KEYBOARD)) return;
        key_queue.queued_down[k] &= uint8_t(~BY_KEYBOARD);
        if (key_queue.queued_down[k]) return; // the controller still holds it
        if (free_changes() < 1) {
            key_queue.held_count -= key_queue.held[k]; // no room to wait: never leave a key stuck
            key_queue.held[k] = 0;
            return;
        }
        push({HOST_UP, uint8_t(k), 0, e->pos});
    }
}

void pad_key_event(host_key k, int down) {
    if (k < 0 || k >= HOST_KEY_COUNT) return;
    const lynx_key *e = find_lynx_key(k);
    if (!e) return;
    if (down) {
        if (key_queue.queued_down[k] & BY_PAD) return;
        const bool pressed = key_queue.queued_down[k] != 0; // the keyboard holds it already
        if (!pressed && free_changes() < 1) return;
        key_queue.queued_down[k] |= BY_PAD;
        if (!pressed) push({HOST_DOWN, uint8_t(k), 0, e->pos});
    } else {
        if (!(key_queue.queued_down[k] & BY_PAD)) return;
        key_queue.queued_down[k] &= uint8_t(~BY_PAD);
        if (key_queue.queued_down[k]) return; // the keyboard still holds it
        if (free_changes() < 1) {
            key_queue.held_count -= key_queue.held[k]; // no room to wait: never leave a key stuck
            key_queue.held[k] = 0;
            return;
        }
        push({HOST_UP, uint8_t(k), 0, e->pos});
    }
}

void text_event(const char *utf8) {
    if (!utf8 || key_mode != KEY_MODE_CHARACTER || control_down()) return;
    if (!current_rom_key_tables()) return;
    int dropped = 0;
    for (const char *s = utf8; *s;) {
        const int c = next_char(s);
        if (c < 0) continue;
        typed_key k;
        if (free_changes() >= 2)
            push_char(char(c));
        else if (rom_key_for(char(c), &k))
            ++dropped;
    }
    // The queue waits no longer than its room: what did not fit is said.
    if (dropped) {
        const std::string text = std::to_string(dropped) + " typed character" +
                                 (dropped == 1 ? " was" : "s were") +
                                 " dropped: the key queue is full (the Lynx has not read its "
                                 "keyboard for " + std::to_string(KEY_QUEUE_SIZE / 2) +
                                 " keys)";
        host_message(text.c_str());
    }
}

int paste_text(const char *text) {
    if (!text) return 0;
    if (!current_rom_key_tables()) {
        gui_error(":( Can't paste: the ROM has no keyboard table");
        return 0;
    }
    // Count first, so that a text too long for the queue types nothing.
    int keys = 0, left_out = 0;
    for (const char *s = text; *s;) {
        int c = next_char(s);
        if (c == '\r' && *s == '\n') c = next_char(s);
        typed_key k;
        if (c >= 0 && rom_key_for(char(c), &k))
            ++keys;
        else
            ++left_out;
    }
    if (2 * keys > free_changes()) {
        char msg[120];
        std::snprintf(msg, sizeof msg, ":( Too much to paste: %d keys, room for %d", keys,
                      free_changes() / 2);
        gui_error(msg);
        return 0;
    }
    for (const char *s = text; *s;) {
        int c = next_char(s);
        if (c == '\r' && *s == '\n') c = next_char(s);
        if (c >= 0) push_char(char(c));
    }
    return left_out;
}

void advance_key_queue() { apply_due(); }

int take_function_key(host_key k) {
    const int act = host_down[k] || function_tapped[k];
    function_tapped[k] = 0;
    return act;
}

void press_held_keys() {
    for (int i = 0; i < lynx_key_count; ++i) {
        const int k = lynx_keys[i].key;
        key_queue.shown[k] = key_queue.held[k] && shows_pressed(k);
        if (key_queue.shown[k]) press_key(lynx_keys[i].pos);
    }
    if (key_queue.typed_down) {
        if (key_queue.typed.shift) press_key(shift_key_pos);
        press_key(key_queue.typed.pos);
    }
}

int key_queue_length() { return key_queue.queue_count; }

void reset_keyboard() {
    release_keys();
    key_queue.queue_head = key_queue.queue_count = 0;
    // A key held through the reset acts again only when pressed again; the
    // host's own state stays (F9 held resets at every frame end, CONTROL
    // held still makes letters control keys).
    // Field by field rather than by assigning a fresh key_queue_state: the
    // ring of changes is 768 KB, and what it holds past queue_count is
    // never read. The time of the machine's last read stays.
    for (int k = 0; k < HOST_KEY_COUNT; ++k)
        key_queue.held[k] = key_queue.queued_down[k] = key_queue.shown[k] = 0;
    key_queue.held_count = 0;
    key_queue.typed_down = false;
    key_queue.reading = KEY_SETTLED;
    key_queue.last_was_press = false;
}

void clear_host_keyboard() {
    reset_keyboard();
    for (int k = 0; k < HOST_KEY_COUNT; ++k) host_down[k] = function_tapped[k] = 0;
    key_queue.last_read_at = z80_get_total_cycles();
}
