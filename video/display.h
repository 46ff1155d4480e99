// The display modes of the window that shows the Lynx screen: which layout
// the renderer writes (StretchEnable), the size of the window surface, full
// screen, and the rules for resizing. The window itself belongs to the host
// (host_set_video_mode); this module decides what is asked of it.
#pragma once

// The display modes, as the panel's display choice offers them.
enum display_mode {
    DISPLAY_CUSTOM = 0,    // "Custom": scaled, resizable 512 x 512
    DISPLAY_1X = 1,        // "1x (Fast)": unscaled, fixed 512 x 512
    DISPLAY_2X = 2,        // "2x": scaled, fixed 1024 x 1024
    DISPLAY_FULLSCREEN = 3 // full screen (F7 only; not in the panel's choice)
};
// The display mode now (enum display_mode).
extern int emu_display;

// Flags of host_set_video_mode.
constexpr int VIDEO_RESIZABLE = 1;
constexpr int VIDEO_FULLSCREEN = 2;

// The fixed 512 x 512 window surface. A host that cannot give it ends the
// program ("Couldnt get Video MODE", status 1).
void set_screenres();

// A windowed surface of w x h, resizable unless `resizable` is 0. A size of
// 262,143 pixels or fewer gives a resizable 512 x 512 surface instead.
void video_resize(int w, int h, int resizable);

// Full screen (x not 0, DISPLAY_FULLSCREEN) or back to the fixed 512 x 512
// window in "1x (Fast)" (x 0). StretchEnable keeps its value either way.
void video_fullscreen(int x);

// Switch to display mode `mode` (enum display_mode); any other value only
// changes emu_display. Tells the host (the panel shows the mode, the
// settings are saved).
void set_display(int mode);

// The current size of the window surface.
int get_display_w();
int get_display_h();
