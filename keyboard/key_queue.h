// The keys the Lynx sees, driven by the host's key presses and releases and
// by characters typed by character (host text input, pasted text). Every
// change is queued in the order it came and applied at the frame ends one
// at a time, each only once the one before has been in the matrix long
// enough for the ROM to have read it: a key pressed and released between
// two frame ends is still seen, keys keep their order, and a key tapped
// twice types twice. The emulator's function keys are not queued; they act
// while held, and a tap shorter than a frame acts once.
// Left out: auto-repeat from the host (the ROM repeats keys itself).
#pragma once

#include <cstdint>

#include "keyboard/keyboard.h"

// How long a change stays in the matrix before the next one is applied, in
// frames in which the machine read its keyboard, at 100 % and faster. With
// the 48K ROM one such frame was enough for a press and for a release, at
// any phase of the frame; these give the ROM two to three times that.
// Below 100 % a frame is shorter while the ROM's key delay is not, so the
// counts grow in proportion (four times at 25 %).
constexpr int KEY_HOLD_FRAMES = 3;
constexpr int KEY_RELEASE_FRAMES = 2;

// Room for this many queued changes (a typed character takes two).
constexpr int KEY_QUEUE_SIZE = 65536;

// The host reports host key k pressed (down 1; not its auto-repeat) or
// released (down 0). In keys-by-character mode the keys that type a
// character on the host are left to their text, except while a CONTROL key
// is held.
void key_event(host_key k, int down);

// The host typed text (UTF-8). In keys-by-character mode each character
// the Lynx keyboard has is queued as a press and a release of its key, with
// SHIFT where the ROM's keyboard tables need it; others are dropped. Ignored
// in keys-by-position mode and while a CONTROL key is held.
void text_event(const char *utf8);

// Frame end: count the frame if the machine read its keyboard during it,
// and apply the next queued change if the last one has stayed long enough.
void advance_key_queue();

// The function key k acts at this scan: held now, or tapped since the last
// scan (the tap is used up).
int take_function_key(host_key k);

// Press into the matrix every key held after the changes applied so far,
// and the key of the character being typed.
void press_held_keys();

// Changes waiting to be applied.
int key_queue_length();

// Read-frames a change must stay in the matrix before the next one, after
// a press (press 1) or a release (0), at the current speed.
int key_settle_frames(int press);

// The host keyboard as at start: nothing held, queued or tapped (for a
// host that starts over, and for tests).
void clear_host_keyboard();
