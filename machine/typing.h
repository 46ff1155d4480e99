// Typing text into the running machine, running the CPU while each key is
// held and after its release: the panel's LIST and RUN, the TAP loader's
// MLOAD, the runner's --type.
#pragma once

#include <string>

// Run the CPU for n slices of the end-of-frame budget, outside the frame
// structure (no lines drawn, no frame interrupt): the time typed keys are
// held and released.
void run_key_slices(int n);

// Type one character (lower-cased) as if its key were pressed, running the
// CPU while it is held and after release.
void pump_key(char k);
// Type a string, then let the machine run on.
void pump_string(const char *s);

// The character that types the ESCAPE key (the runner's "\e").
constexpr char TYPED_ESCAPE = '\x1b';

// Type text like pump_string types its characters (each key held while the
// machine runs, then released while it runs), with SHIFT where the ROM
// needs it, in the tables of the ROM now in bank0; TYPED_ESCAPE is the
// ESCAPE key. A key is pressed only once the machine reads its keyboard,
// so keys typed while it is busy (an error beep, a command running) are
// not lost (a ROM waiting at a TAP load reads none: keys go at once). Returns 1, or 0 with the
// first character that cannot be typed in *bad (nothing is typed then).
int type_text(const std::string &text, char *bad);
