// The program's own keys, beside the machine's function keys F7 to F12
// (machine/machine.h): Pause, or F6 on a keyboard without a Pause key,
// stops the Lynx or runs it on (as the panel's Stop and Start do); F1 opens
// the Help window; F2 saves the machine's state in the quick slot, F3 loads
// it back, and F4 held winds the machine back (gui/states.h). They act in
// the Lynx window and in the panel's windows alike (not while a text box of
// the panel takes the key). F5 and F10 are left free.
// Left out: choosing other keys for these.
#pragma once

#include <SDL.h>

// Stop the machine if it runs, run it if it is stopped; the message line
// says which, and the panel's FPS box shows "stopped" while it stands.
void toggle_pause();

// A key pressed in the Lynx window: true when it is one of these keys,
// acted on; false for any other (left to the Lynx keyboard).
bool program_key_down(SDL_Scancode code);
// A key let go in the Lynx window: true for the rewind key (the rewind
// ends), false for any other.
bool program_key_up(SDL_Scancode code);

// Let the panel's windows take these keys (a handler of the toolkit's
// shortcuts). Once.
void install_program_keys();

// The keys' names for texts and tooltips.
constexpr const char *PAUSE_KEYS = "Pause or F6";
