// The display modes of the window that shows the Lynx screen: which layout
// the renderer writes (StretchEnable), the size and place of the window,
// full screen and back, and where the picture goes inside the window. The
// window itself belongs to the host (host_set_video_mode, host_move_window);
// this module decides what is asked of it, and remembers the size and place
// the user gave the window for the settings file. It does not draw.
#pragma once

// The display modes, as the panel's display choice offers them. Every
// windowed mode can be resized; the mode decides the window's size when it
// is chosen and how the picture fills the window.
enum display_mode {
    DISPLAY_CUSTOM = 0,    // "Custom": scaled, the window at the size the user gave it
    DISPLAY_1X = 1,        // "1x (Fast)": unscaled 512 x 512, never smaller than that
    DISPLAY_2X = 2,        // "2x": scaled, chosen at 1024 x 1024 (less on a small screen)
    DISPLAY_FULLSCREEN = 3 // full screen (F7 only; not in the panel's choice)
};
// The display mode now (enum display_mode).
extern int emu_display;

// The Lynx picture as "1x (Fast)" shows it: each Lynx line two rows, each
// 48K/96K pixel two columns. Its shape is the machine's proportions, which
// every scaled picture keeps.
constexpr int PICTURE_W = 512;
constexpr int PICTURE_H = 512;
// The settings' limits for the window's size and place.
constexpr int WINDOW_MIN_SIDE = 64;
constexpr int WINDOW_MAX_SIDE = 16384;
constexpr int WINDOW_MAX_PLACE = 16384; // either way from the screen's origin

// Flags of host_set_video_mode.
constexpr int VIDEO_RESIZABLE = 1;
constexpr int VIDEO_FULLSCREEN = 2;
constexpr int VIDEO_MIN_PICTURE = 4; // the user cannot make it smaller than the picture

struct display_rect {
    int x, y, w, h;
    bool operator==(const display_rect &) const = default;
};

// The size arithmetic, without a window.
//
// Where the picture stands in an output of out_w x out_h: scaled (`fit`),
// as large as the output allows with the machine's proportions and centred,
// black bars along the sides where the output's shape differs; unscaled,
// 512 x 512 centred (cut at the edges of a smaller output).
display_rect picture_place(int out_w, int out_h, bool fit);
// A window of w x h made small enough for a work area of area_w x area_h,
// keeping its shape; unchanged when it fits.
display_rect fit_window(int w, int h, int area_w, int area_h);
// A window at `wanted` moved (not resized) as little as needed to lie
// inside `area` (at its top-left corner where it is larger).
display_rect place_in(display_rect wanted, display_rect area);

// The window of a first start, 512 x 512 at (20, 0), that start-up sets
// before the settings give their own. A host that cannot give it ends the
// program ("Couldnt get Video MODE", status 1).
void set_screenres();

// The user (or the window manager) gave the window a new size or place; in
// full screen these are the screen's and are not kept.
void display_window_resized(int w, int h);
void display_window_moved(int x, int y);

// Full screen (x not 0, DISPLAY_FULLSCREEN), or back (x 0) to the display
// mode, size and place the window had before. StretchEnable keeps its value
// either way; a repeat (the key held) changes nothing.
void video_fullscreen(int x);

// Switch to display mode `mode` (enum display_mode); any other value only
// changes emu_display. Tells the host (the panel shows the mode, the
// settings are saved).
void set_display(int mode);
// The display mode to keep in the settings: the mode now, or while full
// screen the one F8 goes back to.
int get_display_mode();

// The window's size and place in a window (not full screen), as the
// settings file keeps them, and their setters (the window follows at once
// unless full screen, moved into the screen's work area).
int get_display_w();
int get_display_h();
int get_display_x();
int get_display_y();
void set_display_w(int w);
void set_display_h(int h);
void set_display_x(int x);
void set_display_y(int y);
