// Placing the program's windows (all but the panel) on the screen (see
// gui/window_places.h).
#include "gui/window_places.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

#include "gui/debug_views.h"
#include "gui/panel_widgets.h"
#include "settings/views.h"
#include "video/sdl_display.h"

namespace {

// The place each window was given when it last opened, and the windows
// the user has placed (moved, or put where a saved place says).
std::map<Fl_Window *, place_rect> given;
std::map<Fl_Window *, bool> user_placed;

// The settings' number of a view's window, or -1.
int view_window_of(const Fl_Window *w) {
    if (!w) return -1;
    if (w == statuswind) return PLACE_STATUS;
    if (w == window2) return PLACE_MEMMAP;
    if (w == wndSysvars) return PLACE_SYSVARS;
    if (w == wndMemScan) return PLACE_MEMSCAN;
    if (w == window3) return PLACE_TAPE_MONITOR;
    return -1;
}

Fl_Window *window_of_view(int v) {
    switch (v) {
    case PLACE_STATUS: return statuswind;
    case PLACE_MEMMAP: return window2;
    case PLACE_SYSVARS: return wndSysvars;
    case PLACE_MEMSCAN: return wndMemScan;
    case PLACE_TAPE_MONITOR: return window3;
    default: return nullptr;
    }
}

// Moved by the user since it was given its place: further than a window
// manager's frame would shift it.
bool moved_by_user(Fl_Window *window) {
    const auto was = given.find(window);
    return was != given.end() && (std::abs(window->x() - was->second.x) > 2 * FRAME_X ||
                                  std::abs(window->y() - was->second.y) > 2 * FRAME_Y);
}

long overlap(const place_rect &a, const place_rect &b) {
    const long w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const long h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// The step of the search: fine enough to use the room there is.
constexpr int STEP = 8;

} // namespace

place_rect frame_of(place_rect inside) {
    return {inside.x - FRAME_X, inside.y - FRAME_Y, inside.w + 2 * FRAME_X,
            inside.h + 2 * FRAME_Y};
}

place_rect find_window_place(place_rect area, int w, int h, const std::vector<place_rect> &taken,
                             bool *clear, bool *off_panel) {
    const int fw = w + 2 * FRAME_X, fh = h + 2 * FRAME_Y;
    // The frame's left and top edges that keep it inside the area (a window
    // larger than the area at the area's top left).
    const int x_last = std::max(area.x, area.x + area.w - fw);
    const int y_last = std::max(area.y, area.y + area.h - fh);
    long best_panel = LONG_MAX, best_rest = LONG_MAX;
    place_rect best = {area.x, area.y, fw, fh};
    auto edges = [](int first, int last) {
        std::vector<int> v;
        for (int p = first; p < last; p += STEP) v.push_back(p);
        v.push_back(last);
        return v;
    };
    for (int y : edges(area.y, y_last))
        for (int x : edges(area.x, x_last)) {
            const place_rect frame = {x, y, fw, fh};
            long panel = 0, rest = 0;
            for (size_t i = 0; i < taken.size(); ++i)
                (i == 0 ? panel : rest) += overlap(frame, taken[i]);
            if (panel == 0 && rest == 0) {
                *clear = true;
                if (off_panel) *off_panel = true;
                return {x + FRAME_X, y + FRAME_Y, w, h};
            }
            if (panel < best_panel || (panel == best_panel && rest < best_rest)) {
                best_panel = panel;
                best_rest = rest;
                best = frame;
            }
        }
    *clear = false;
    if (off_panel) *off_panel = best_panel == 0;
    return {best.x + FRAME_X, best.y + FRAME_Y, w, h};
}

void show_placed(Fl_Window *window) {
    if (!window) return;
    if (moved_by_user(window)) user_placed[window] = true;
    // At its first opening, the place the user gave it in an earlier run,
    // where that is still on the screen's work area.
    const int v = view_window_of(window);
    if (v >= 0 && !given.count(window) && !user_placed.count(window) && view_places[v].kept &&
        mainwind) {
        int X, Y, W, H;
        Fl::screen_work_area(X, Y, W, H, mainwind->x(), mainwind->y());
        const view_place &p = view_places[v];
        if (p.x >= X && p.y >= Y && p.x + window->w() <= X + W && p.y + window->h() <= Y + H) {
            window->position(p.x, p.y);
            user_placed[window] = true;
        }
    }
    const bool moved = user_placed.count(window) > 0;
    if (!moved && !window->shown() && mainwind) {
        int X, Y, W, H;
        Fl::screen_work_area(X, Y, W, H, mainwind->x(), mainwind->y());
        std::vector<place_rect> taken = {
            frame_of({mainwind->x(), mainwind->y(), mainwind->w(), mainwind->h()})};
        if (display_window) {
            int x = 0, y = 0, w = 0, h = 0;
            SDL_GetWindowPosition(display_window, &x, &y);
            SDL_GetWindowSize(display_window, &w, &h);
            taken.push_back(frame_of({x, y, w, h}));
        }
        for (Fl_Window *w = Fl::first_window(); w; w = Fl::next_window(w))
            if (w != mainwind && w != window && w->visible())
                taken.push_back(frame_of({w->x(), w->y(), w->w(), w->h()}));
        bool clear = false, off_panel = false;
        place_rect p = find_window_place({X, Y, W, H}, window->w(), window->h(), taken, &clear,
                                         &off_panel);
        // The status window without its listing, as ">" narrows it, where
        // only that fits clear, or only that keeps off the panel.
        if (!clear && window == statuswind && show_disas) {
            const int narrow = int(window->w() / 1.3);
            bool narrow_off_panel = false;
            const place_rect q = find_window_place({X, Y, W, H}, narrow, window->h(), taken,
                                                   &clear, &narrow_off_panel);
            if (clear || (!off_panel && narrow_off_panel)) {
                cb_butStatusMore1(butStatusMore1, nullptr);
                p = q;
            }
        }
        window->position(p.x, p.y);
        given[window] = p;
    }
    window->show();
}

void keep_on_work_area(Fl_Window *window) {
    if (!window || !window->shown()) return;
    int X, Y, W, H;
    Fl::screen_work_area(X, Y, W, H, window->x(), window->y());
    int x = window->x(), y = window->y();
    if (x + window->w() + FRAME_X > X + W) x = std::max(X + FRAME_X, X + W - window->w() - FRAME_X);
    if (y + window->h() + FRAME_Y > Y + H) y = std::max(Y + FRAME_Y, Y + H - window->h() - FRAME_Y);
    if (x == window->x() && y == window->y()) return;
    // Moved by the program, not the user.
    const bool placed_here = given.count(window) && !moved_by_user(window);
    window->position(x, y);
    if (placed_here) given[window] = {x, y, window->w(), window->h()};
}

// The panel with its frame, grown by the Lynx window's own frame: where the
// Lynx window's client area must not go (video/display.cpp); nothing while
// the panel is hidden.
int host_keep_clear(int *x, int *y, int *w, int *h) {
    if (!mainwind || !mainwind->visible()) return 0;
    const place_rect panel = frame_of({mainwind->x(), mainwind->y(), mainwind->w(), mainwind->h()});
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!display_window ||
        SDL_GetWindowBordersSize(display_window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    *x = panel.x - right;
    *y = panel.y - bottom;
    *w = panel.w + left + right;
    *h = panel.h + top + bottom;
    return 1;
}

void remember_window_places() {
    for (int v = 0; v < VIEW_WINDOW_COUNT; ++v) {
        Fl_Window *w = window_of_view(v);
        if (!w || !(user_placed.count(w) || moved_by_user(w))) continue;
        const view_place &kept = view_places[v];
        if (!kept.kept || kept.x != w->x() || kept.y != w->y()) set_view_place(v, w->x(), w->y());
    }
    // The windows go with the panel; a next start makes new ones.
    given.clear();
    user_placed.clear();
}
