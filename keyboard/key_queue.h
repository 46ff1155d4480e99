// The keys the Lynx sees, driven by the host's key presses and releases and
// by characters typed (host text input, pasted text, the runner's and the
// panel's typing). Every change is queued in the order it came and applied
// one at a time, each only once the one before has been in the matrix long
// enough for the ROM to have read it, counted in the machine's own time
// while it reads its keyboard: so a change may come in the middle of a
// frame, and typing gives each character once at every speed, from 25 % to
// 32000 %. A key pressed and released between two frame ends is still
// seen, keys keep their order, and a key tapped twice types twice. The
// emulator's function keys are not queued; they act while held, and a tap
// shorter than a frame acts once.
// Left out: auto-repeat from the host (the ROM repeats keys itself, at its
// own rate in the machine's time).
#pragma once

#include <cstdint>

#include "keyboard/keyboard.h"
#include "keyboard/rom_keys.h"

// How long a change stays in the matrix before the next one is applied, in
// seconds of the machine's time spent reading its keyboard. The 48K ROM
// takes a press or a release within a frame (20 ms) of reading; these
// give it two to three times that.
constexpr double KEY_HOLD_SECONDS = 0.06;
constexpr double KEY_RELEASE_SECONDS = 0.04;
// A host key pressed and not yet released is a tap, not a key held, until
// the host has held it this long (its own time): above 100 % a tap of the
// host's lasts many of the machine's seconds, which the ROM would repeat.
// Such a press shows in the matrix for KEY_TAP_SECONDS of the machine's
// time, long enough to be read and shorter than the ROM's repeat delay,
// then shows released until the host has held the key HOST_HOLD_SECONDS;
// from then on it shows pressed and the ROM repeats it at its own rate.
// At 100 % and below the host's time is no shorter than the machine's, and
// a key held is simply pressed until its release.
constexpr double KEY_TAP_SECONDS = 0.2;
constexpr double HOST_HOLD_SECONDS = 0.25;
// Reads of the keyboard further apart than this are not reading time: the
// machine was busy meanwhile (running a program, printing, beeping).
constexpr double KEY_READ_GAP_SECONDS = 0.02;

// Room for this many queued changes (a typed character takes two).
constexpr int KEY_QUEUE_SIZE = 65536;
// Reading time that counts as "long since" a change.
constexpr uint64_t KEY_SETTLED = uint64_t(1) << 62;

enum key_change_kind : uint8_t { HOST_DOWN, HOST_UP, CHAR_DOWN, CHAR_UP };

// One change of the keys held: a host key (key) going down or up, or the
// typed character's key (pos, with SHIFT when shift is 1) going down or up.
struct key_change {
    key_change_kind kind;
    uint8_t key;
    uint8_t shift;
    key_pos pos;
};

// The queue's state on the machine's side: the changes waiting, what the
// matrix shows, and the machine's reading time. Which host keys are down
// is the host's, not the machine's.
struct key_queue_state {
    key_change queue[KEY_QUEUE_SIZE] = {};
    int queue_head = 0; // next change to apply
    int queue_count = 0;
    // Host keys whose press went into the queue, and who pressed them (the
    // host keyboard, a game controller, or both): the release goes in once
    // neither holds the key.
    uint8_t queued_down[HOST_KEY_COUNT] = {};
    // What the matrix shows: the host keys held after the changes applied
    // so far, and the key of the character being typed.
    uint8_t held[HOST_KEY_COUNT] = {};
    // When each held host key's press was applied (total T-states), whether
    // the matrix shows it pressed now, and how many host keys are held.
    uint64_t pressed_at[HOST_KEY_COUNT] = {};
    uint8_t shown[HOST_KEY_COUNT] = {};
    int held_count = 0;
    bool typed_down = false;
    typed_key typed = {};
    // T-states of reading since the last change was applied (KEY_SETTLED:
    // long since), whether it was a press, and when the machine last read
    // its keyboard (in its total T-states).
    uint64_t reading = KEY_SETTLED;
    bool last_was_press = false;
    uint64_t last_read_at = 0;
};

// The queue.
extern key_queue_state key_queue;

// The host reports host key k pressed (down 1; not its auto-repeat) or
// released (down 0). In keys-by-character mode the keys that type a
// character on the host are left to their text, except while a CONTROL key
// is held.
void key_event(host_key k, int down);

// A game controller (keyboard/pad_map.h) presses (down 1) or lets go (0)
// the Lynx key of host key k: queued as a host key's press and release, by
// the key's place in either keyboard mode. The key shows pressed while the
// host keyboard or the controller holds it.
void pad_key_event(host_key k, int down);

// The host typed text (UTF-8). In keys-by-character mode each character
// the Lynx keyboard has is queued as a press and a release of its key, with
// SHIFT where the ROM's keyboard tables need it; others are dropped. Ignored
// in keys-by-position mode and while a CONTROL key is held. Characters that
// find the queue full are dropped, and how many is said (host_message); a
// host key press likewise.
void text_event(const char *utf8);

// Frame end: apply the next queued change if the last one has stayed long
// enough (a change waiting since the machine last read its keyboard).
void advance_key_queue();

// The function key k acts at this scan: held now, or tapped since the last
// scan (the tap is used up).
int take_function_key(host_key k);

// Press into the matrix every key held after the changes applied so far,
// and the key of the character being typed.
void press_held_keys();

// Changes waiting to be applied.
int key_queue_length();

// T-states of reading a change must stay in the matrix before the next
// one, after a press (press 1) or a release (0), on the model running.
uint64_t key_settle_cycles(int press);

// The machine reads a keyboard row (an IN from port 0x80, counted in
// keyboard.reads): the time since the last read counts as reading time
// unless it is a long gap, and when the change before has been read long
// enough the next one is applied at once, the matrix rebuilt before the
// row is read.
void keyboard_read();

// The machine waited `cycles` T-states for a tape record in TAP mode, where
// the real machine's tape reader reads its keyboard for Escape: reading
// time for the changes waiting (an Escape typed reaches the wait).
void keyboard_waited(uint64_t cycles);

// Queue a press and a release of the key at `pos` (with SHIFT when `shift`):
// typed input of the runner and the panel. 0 when the queue has no room.
int queue_key_tap(key_pos pos, bool shift);

// Whether every change queued has been applied and the last one read long
// enough: typed input has reached the machine.
bool key_queue_settled();

// The host keyboard as at start: nothing held, queued or tapped (for a
// host that starts over, and for tests).
void clear_host_keyboard();
