// Game controllers through SDL's game controller interface: each one
// plugged in is opened (and said on the message line), and its D-pad, left
// stick and buttons become pad inputs, which press the Lynx keys of the
// user's map (keyboard/pad_map.h). Several controllers act as one.
// Left out: the right stick and the triggers, rumble, a controller SDL has
// no mapping for (it is not a game controller to SDL, and is not opened).
#pragma once

#include <SDL.h>

// Start SDL's game controller support (the controllers already plugged in
// come as "added" events). Returns 1, or 0 when SDL cannot (said on the
// message line; the program goes on without).
int init_gamepads();

// A controller event of SDL (a device added or removed, a button, an axis):
// acted on, true; any other event: false, nothing done.
bool gamepad_event(const SDL_Event &event);

// How far the left stick must go from the middle (of 32767) to press its
// direction, and how near it must come back to let go: the gap keeps a
// stick held at the edge from chattering.
constexpr int PAD_STICK_PRESS = 16000;
constexpr int PAD_STICK_RELEASE = 12000;

// Close every controller opened, its keys let go.
void close_gamepads();
