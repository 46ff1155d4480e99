// The display window on SDL2: the host side of the display modes and the
// way each finished frame reaches the screen.
#pragma once

#include <SDL.h>

// The window that shows the Lynx screen (null until it exists).
extern SDL_Window *display_window;
// Pictures handed to the window since the program started.
extern unsigned long display_presents;

// Create the display window, "SDL+Win32" with a client area of
// width x height. Returns 1, or 0 after saying why; start-up goes on and
// initialise_display tries once more.
int init_display_window(int width, int height);

// Start SDL's video, make sure the window exists, set the fixed 512 x 512
// surface and create the frame image. Ends the program on failure.
void initialise_display();

// Frame end: put what the renderer drew since the last call on the screen,
// when it differs from what the window shows (or the window is to be drawn
// again, below). Frames closer together than the host can show (speeds far
// above 100 %) are dropped; the next frame carries the picture.
void display_show_frame();

// The window system lost what the window showed, or gave it a new size
// (exposed, resized, shown again): the next frame end draws it whole,
// whether the picture changed or not.
void display_redraw();

// Put the current picture on the screen now, whatever the time since the
// last one and whether it changed or not.
void display_present_now();

// Close the window and SDL's video.
void close_display();
