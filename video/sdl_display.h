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

// Put the current picture on the screen now, whatever the time since the
// last one and whether it changed or not.
void display_present_now();

// The picture as it stands put on the screen again, when the window system
// has asked for it since the last call (a window over it has gone, it has
// been shown or resized), whether or not the machine runs: true when it
// was. display_show_frame sees to it at every frame end; a loop that waits
// while the frames stand (a dialog) calls it after pumping SDL's events.
bool display_repaint_exposed();

// Close the window and SDL's video.
void close_display();
