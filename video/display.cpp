// The display modes: which layout the renderer writes, the window asked of
// the host for each mode, full screen and back, the size and place of the
// window kept for the settings file, and the arithmetic that keeps the
// picture in the machine's proportions and the window on the screen and
// off the control panel. It asks the host for windows, the screen's work
// area and what to keep clear of; drawing is the host's.
#include "video/display.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/host.h"
#include "core/setting_range.h"
#include "video/renderer.h"

int emu_display = DISPLAY_CUSTOM;

namespace {

// The window at a first start: the picture's size, near the screen's
// top-left corner.
constexpr display_rect first_window = {20, 0, PICTURE_W, PICTURE_H};
// The window as it is when not full screen: what the settings file keeps
// and F8 goes back to.
display_rect win = first_window;
// The mode F8 goes back to.
int windowed_mode = DISPLAY_CUSTOM;

bool full_screen() { return emu_display == DISPLAY_FULLSCREEN; }

// The room for the window's client area on the screen, when the host knows.
bool work_area(display_rect *area) {
    return host_work_area(&area->x, &area->y, &area->w, &area->h) && area->w > 0 && area->h > 0;
}

// The sides of the work area round what the window keeps clear of (the
// panel), each as large as it runs; none when nothing is kept clear.
std::vector<display_rect> sides_clear_of(display_rect area) {
    display_rect k;
    if (!host_keep_clear(&k.x, &k.y, &k.w, &k.h) || k.w <= 0 || k.h <= 0) return {};
    const int right = area.x + area.w, bottom = area.y + area.h;
    const display_rect sides[] = {
        {area.x, area.y, k.x - area.x, area.h},            // left
        {k.x + k.w, area.y, right - (k.x + k.w), area.h},  // right
        {area.x, area.y, area.w, k.y - area.y},            // above
        {area.x, k.y + k.h, area.w, bottom - (k.y + k.h)}, // below
    };
    std::vector<display_rect> v;
    for (const display_rect &s : sides)
        if (s.w >= WINDOW_MIN_SIDE && s.h >= WINDOW_MIN_SIDE) v.push_back(s);
    return v;
}

long distance(display_rect a, display_rect b) {
    return long(std::abs(a.x - b.x)) + std::abs(a.y - b.y);
}

// The room for a window of w x h wanted at `wanted`: the side of the work
// area clear of the panel where it can be largest (the nearest of equals),
// or the whole work area where no side is clear. With `whole`, only a side
// where w x h fits whole counts (placing keeps the size).
display_rect room_for(display_rect area, int w, int h, display_rect wanted, bool whole) {
    display_rect best = area;
    long best_size = -1, best_distance = 0;
    for (const display_rect &side : sides_clear_of(area)) {
        const display_rect fitted = fit_window(w, h, side.w, side.h);
        if (whole && (fitted.w < w || fitted.h < h)) continue;
        const long size = long(fitted.w) * fitted.h;
        const long d = distance(place_in({wanted.x, wanted.y, fitted.w, fitted.h}, side), wanted);
        if (size > best_size || (size == best_size && d < best_distance)) {
            best = side;
            best_size = size;
            best_distance = d;
        }
    }
    return best;
}

// A window of w x h for the mode now, made to fit the work area beside the
// panel (or anywhere on it, when `beside_panel` is false: the user's own
// window coming back): resizable, and in "1x (Fast)" never smaller than the
// unscaled picture. Remembered when the host gives it.
bool show_window(int w, int h, bool beside_panel = true) {
    int flags = VIDEO_RESIZABLE;
    if (emu_display == DISPLAY_1X) {
        flags |= VIDEO_MIN_PICTURE;
        w = std::max(w, PICTURE_W);
        h = std::max(h, PICTURE_H);
    }
    if (display_rect area; work_area(&area)) {
        const display_rect room = beside_panel ? room_for(area, w, h, win, false) : area;
        const display_rect fitted = fit_window(w, h, room.w, room.h);
        w = std::max(fitted.w, WINDOW_MIN_SIDE);
        h = std::max(fitted.h, WINDOW_MIN_SIDE);
    }
    if (!host_set_video_mode(w, h, flags)) return false;
    win.w = w;
    win.h = h;
    return true;
}

// The window moved to its place, or as near it as keeps it on the work area
// and (unless `beside_panel` is false) off the panel.
void place_window(bool beside_panel = true) {
    if (display_rect area; work_area(&area))
        win = place_in(win, beside_panel ? room_for(area, win.w, win.h, win, true) : area);
    host_move_window(win.x, win.y);
}

void show_window_or_say(int w, int h, bool beside_panel = true) {
    if (!show_window(w, h, beside_panel)) gui_error("Couldnt get Video MODE");
}

} // namespace

display_rect picture_place(int out_w, int out_h, bool fit) {
    if (!fit) return {(out_w - PICTURE_W) / 2, (out_h - PICTURE_H) / 2, PICTURE_W, PICTURE_H};
    if (out_w <= 0 || out_h <= 0) return {0, 0, 0, 0};
    int w, h;
    if (long(out_w) * PICTURE_H <= long(out_h) * PICTURE_W) {
        w = out_w; // as wide as the output, bars above and below
        h = int(long(out_w) * PICTURE_H / PICTURE_W);
    } else {
        h = out_h; // as high as the output, bars at the sides
        w = int(long(out_h) * PICTURE_W / PICTURE_H);
    }
    return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

display_rect fit_window(int w, int h, int area_w, int area_h) {
    if (w <= area_w && h <= area_h) return {0, 0, w, h};
    if (long(w) * area_h > long(h) * area_w)
        return {0, 0, area_w, std::max(1, int(long(h) * area_w / w))};
    return {0, 0, std::max(1, int(long(w) * area_h / h)), area_h};
}

display_rect place_in(display_rect wanted, display_rect area) {
    display_rect p = wanted;
    p.x = std::max(area.x, std::min(p.x, area.x + area.w - p.w));
    p.y = std::max(area.y, std::min(p.y, area.y + area.h - p.h));
    return p;
}

void set_screenres() {
    if (!host_set_video_mode(first_window.w, first_window.h, VIDEO_RESIZABLE)) {
        gui_error("Couldnt get Video MODE");
        host_exit(1);
    }
    // The saved size and place, if any, come with the settings.
    win = first_window;
}

void display_window_resized(int w, int h) {
    if (full_screen() || w <= 0 || h <= 0) return;
    // Kept within what the settings file takes back (a window manager
    // holds the window to the smallest size; without one it may go below).
    w = std::clamp(w, WINDOW_MIN_SIDE, WINDOW_MAX_SIDE);
    h = std::clamp(h, WINDOW_MIN_SIDE, WINDOW_MAX_SIDE);
    if (w == win.w && h == win.h) return;
    win.w = w;
    win.h = h;
    host_setting_changed();
}

void display_window_moved(int x, int y) {
    if (full_screen()) return;
    x = std::clamp(x, -WINDOW_MAX_PLACE, WINDOW_MAX_PLACE);
    y = std::clamp(y, -WINDOW_MAX_PLACE, WINDOW_MAX_PLACE);
    if (x == win.x && y == win.y) return;
    win.x = x;
    win.y = y;
    host_setting_changed();
}

void video_fullscreen(int x) {
    if (x) {
        // Held F7 asks again at every frame end.
        if (full_screen()) return;
        windowed_mode = emu_display;
        emu_display = DISPLAY_FULLSCREEN;
        if (!host_set_video_mode(PICTURE_W, PICTURE_H, VIDEO_FULLSCREEN)) {
            emu_display = windowed_mode;
            gui_error("Couldnt get Video MODE");
        }
        return;
    }
    if (!full_screen()) return;
    emu_display = windowed_mode;
    // Back as the user had it just before, over the panel or not.
    show_window_or_say(win.w, win.h, false);
    place_window(false);
    host_changed(CHANGED_DISPLAY);
}

void set_display(int mode) {
    emu_display = mode;
    switch (mode) {
    case DISPLAY_CUSTOM:
        StretchEnable = 1;
        show_window_or_say(win.w, win.h);
        break;
    case DISPLAY_1X:
        StretchEnable = 0;
        show_window_or_say(PICTURE_W, PICTURE_H);
        break;
    case DISPLAY_2X:
        StretchEnable = 1;
        show_window_or_say(2 * PICTURE_W, 2 * PICTURE_H);
        place_window(); // the larger window kept on the screen
        break;
    case DISPLAY_FULLSCREEN:
        // Full screen is only ever entered with F7; a saved full screen
        // comes back as "1x (Fast)".
        emu_display = DISPLAY_1X;
        StretchEnable = 0;
        show_window_or_say(PICTURE_W, PICTURE_H);
        break;
    default:
        break;
    }
    host_changed(CHANGED_DISPLAY);
    host_setting_changed();
}

int get_display_mode() { return full_screen() ? windowed_mode : emu_display; }

int get_display_w() { return win.w; }
int get_display_h() { return win.h; }
int get_display_x() { return win.x; }
int get_display_y() { return win.y; }

void set_display_w(int w) {
    if (!setting_in_range("Window width", w, WINDOW_MIN_SIDE, WINDOW_MAX_SIDE)) return;
    if (full_screen())
        win.w = w;
    else
        show_window_or_say(w, win.h);
    host_setting_changed();
}

void set_display_h(int h) {
    if (!setting_in_range("Window height", h, WINDOW_MIN_SIDE, WINDOW_MAX_SIDE)) return;
    if (full_screen())
        win.h = h;
    else
        show_window_or_say(win.w, h);
    host_setting_changed();
}

void set_display_x(int x) {
    if (!setting_in_range("Window place across", x, -WINDOW_MAX_PLACE, WINDOW_MAX_PLACE)) return;
    win.x = x;
    if (!full_screen()) place_window();
    host_setting_changed();
}

void set_display_y(int y) {
    if (!setting_in_range("Window place down", y, -WINDOW_MAX_PLACE, WINDOW_MAX_PLACE)) return;
    win.y = y;
    if (!full_screen()) place_window();
    host_setting_changed();
}
