// A game controller as Lynx keys: each of its buttons and directions (the
// D-pad and the left stick give the same four) presses the Lynx key the
// map gives it, by the key's place, in either keyboard mode. The map is
// the user's (the More window, saved in the settings file as pad_map=);
// by default the directions are the cursor keys, A is SPACE, B RETURN and
// Back ESCAPE. The host program turns its controller's events into pad
// inputs (gui/gamepad.h); nothing here knows of a device.
// Left out: the right stick, the triggers and analogue amounts (a
// direction is either pressed or not), rumble.
#pragma once

#include <string>

#include "keyboard/keyboard.h"

enum pad_input {
    PAD_UP, PAD_DOWN, PAD_LEFT, PAD_RIGHT,
    PAD_A, PAD_B, PAD_X, PAD_Y,
    PAD_BACK, PAD_START, PAD_LEFT_SHOULDER, PAD_RIGHT_SHOULDER,
    PAD_INPUT_COUNT
};

// Each input's name as the settings file and the More window write it
// ("up", "a", "back", "lb" ...).
extern const char *const pad_input_names[PAD_INPUT_COUNT];

// The Lynx keys a pad input may press, in the More window's order: index 0
// is none, then the cursor keys, SPACE, RETURN, ESCAPE, SHIFT, CONTROL,
// DELETE, the digits and the letters. Each with the name the file writes.
struct pad_key_choice {
    const char *name; // "none", "UP", "SPACE", "A" ...
    host_key key;     // HOST_KEY_COUNT for none
};
extern const pad_key_choice pad_key_choices[];
extern const int pad_key_choice_count;

// The choice (index in pad_key_choices) each input presses.
extern int pad_map[PAD_INPUT_COUNT];

// The map as at a first start.
void default_pad_map();

// Input `input` presses choice `choice` from now on (a key it holds is let
// go first). Either out of range is refused with a message and changes
// nothing. Tells the host (the More window, the settings saved).
void set_pad_key(int input, int choice);

// The map as the settings file holds it: "up=UP down=DOWN ... b=RETURN";
// and a text read back: every input named gets its key, inputs not named
// keep theirs. A text with a word that is not `input=KEY` of the names
// above is refused whole with a message saying which word, and the map
// goes back to its defaults.
const std::string &pad_map_text();
void set_pad_map_text(const std::string &text);

// The controller's input went down (1) or up (0): its key is pressed or let
// go (a key that two inputs press is let go when both are up). Repeats of
// the same state do nothing.
void pad_input_changed(int input, int down);

// Every input let go (a controller unplugged, a machine reset).
void release_pad_inputs();

// Whether input `input` is down now.
bool pad_input_down(int input);
