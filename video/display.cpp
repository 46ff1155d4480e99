// The display modes: which layout the renderer writes, the window surface
// asked of the host for each mode, full screen, and the resizing rules.
#include "video/display.h"

#include "core/host.h"
#include "video/renderer.h"

int emu_display = DISPLAY_CUSTOM;

namespace {

int screen_w = 512;
int screen_h = 512;

// Ask the host for a surface; remember its size when it is given.
bool set_mode(int w, int h, int flags) {
    if (!host_set_video_mode(w, h, flags)) return false;
    screen_w = w;
    screen_h = h;
    return true;
}

} // namespace

void set_screenres() {
    if (!set_mode(512, 512, 0)) {
        gui_error("Couldnt get Video MODE");
        host_exit(1);
    }
}

void video_resize(int w, int h, int resizable) {
    // A window smaller than 512 x 512 in area would squeeze the Lynx screen
    // below one host pixel per Lynx pixel: fall back to 512 x 512.
    if (long(w) * long(h) <= 0x3FFFF) {
        video_resize(512, 512, 1);
        return;
    }
    // The window keeps its old surface when the host cannot give this one.
    if (!set_mode(w, h, resizable ? VIDEO_RESIZABLE : 0))
        gui_error("Couldnt get Video MODE");
}

void video_fullscreen(int x) {
    if (x) {
        // Held F7 repeats this at every frame end; the host does nothing
        // for a mode the window already has.
        emu_display = DISPLAY_FULLSCREEN;
        if (!set_mode(800, 600, VIDEO_FULLSCREEN) || !set_mode(512, 512, VIDEO_FULLSCREEN))
            gui_error("Couldnt get Video MODE");
    } else {
        emu_display = DISPLAY_1X;
        video_resize(512, 512, 0);
    }
}

void set_display(int mode) {
    emu_display = mode;
    switch (mode) {
    case DISPLAY_CUSTOM:
        StretchEnable = 1;
        video_resize(512, 512, 1);
        break;
    case DISPLAY_1X:
        StretchEnable = 0;
        set_screenres();
        break;
    case DISPLAY_2X:
        StretchEnable = 1;
        video_resize(1024, 1024, 0);
        break;
    case DISPLAY_FULLSCREEN:
        // Full screen is only ever entered with F7; a saved full screen
        // comes back as "1x (Fast)".
        emu_display = DISPLAY_1X;
        StretchEnable = 0;
        set_screenres();
        break;
    default:
        break;
    }
    host_changed(CHANGED_DISPLAY);
    host_setting_changed();
}

int get_display_w() { return screen_w; }
int get_display_h() { return screen_h; }
