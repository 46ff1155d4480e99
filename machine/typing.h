// Typing text into the running machine, running the CPU while each key is
// held and after its release: the panel's LIST and RUN, the TAP loader's
// MLOAD, the runner's --type. The keys go through the key queue
// (keyboard/key_queue.h), each held until the ROM has read it long enough
// in the machine's own time, so typing is exact at every speed.
#pragma once

#include <string>

// Run the CPU for n slices of the end-of-frame budget at 100 % (the same
// machine time at every speed), outside the frame structure (no lines
// drawn, no frame interrupt).
void run_key_slices(int n);

// Type one character (lower-cased) as if its key were pressed, by the
// position table: the key held until the machine has read it long enough,
// then released, the CPU running meanwhile. A character without a key
// types nothing; one that finds the key queue full is dropped, and said.
void pump_key(char k);
// Type a string, then let the machine run on.
void pump_string(const char *s);

// A machine just started (or reset) runs on until its ROM reads the
// keyboard at its prompt's pace (at most some 50 frames of its time); at
// once when it already does, or waits at a TAP load.
void wait_for_prompt();

// The character that types the ESCAPE key (the runner's "\e").
constexpr char TYPED_ESCAPE = '\x1b';

// Whether a character is one the Lynx keyboard types: Return ('\r' or
// '\n'), TYPED_ESCAPE, and every printable ASCII character but the five
// no key of the Lynx gives (\ { | } ~). What a character's key is, is the
// running ROM's own business (type_text); this is the set known before
// any ROM runs, for checking a text before anything is done with it.
bool lynx_keyboard_types(char c);

// Type text like pump_string types its characters, with SHIFT where the
// ROM needs it, in the tables of the ROM now in bank0; TYPED_ESCAPE is the
// ESCAPE key. After a start the machine first runs on to its prompt. A
// key goes in only as the machine reads its keyboard, so keys typed while
// it is busy (an error beep, a command running) are not lost; after some
// ten seconds of its time without a key going in, the rest stays queued
// for the frames to type (a ROM waiting at a TAP load reads none, but its
// wait counts as reading). A text longer than the queue's room waits as
// long for room; then the characters that never found room are dropped and
// said as a failure (gui_error). Once stop_requested is set (machine/machine.h)
// it types no further key. Returns 1, or 0 with the first character that
// cannot be typed in *bad (nothing is typed then).
int type_text(const std::string &text, char *bad);
