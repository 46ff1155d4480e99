// Where the program's windows open (the debugging views, the More, About
// and ROM windows): on the screen's work area, never over the panel, clear
// of the Lynx window and each other where the screen has room.
// A window is placed each time it opens, until the user moves it; from then
// on it keeps the place the user gave it, and the settings file keeps that
// place for the next start (used there while it is on the work area).
#pragma once

#include <vector>

class Fl_Window;

struct place_rect {
    int x, y, w, h;
};

// The room a window's frame may take around its inside: a title bar and a
// border, above or below, left or right of the place asked for, as window
// managers differ in whether a place asked for is the frame's or the
// inside's.
constexpr int FRAME_X = 8, FRAME_Y = 30;

// A place for a window whose inside is w x h in `area` (the screen's work
// area): its frame inside the area and clear of every rectangle in `taken`
// (the frames of the windows already there), looked for from the top left,
// row by row; *clear says whether it is. Where nothing is clear, the place
// whose frame covers the least of taken[0] (the panel) and then the least
// of the rest; *off_panel (when given) says whether that covers nothing of
// the panel. Returns the inside's place.
place_rect find_window_place(place_rect area, int w, int h, const std::vector<place_rect> &taken,
                             bool *clear, bool *off_panel = nullptr);

// A window's frame from its inside, and the other way round.
place_rect frame_of(place_rect inside);

// Show `window` (any window of the program but the panel) at a place found
// on the work area of the panel's screen, clear of the panel, the Lynx
// window and the program's other windows that are shown, or else off the
// panel at least (the status window narrowed, its listing hidden, when only
// that fits beside the panel); where it is, if the user has moved it since
// it was placed (or it is shown already).
void show_placed(Fl_Window *window);

// A shown window that has grown past the foot or the right edge of the work
// area moved back onto it, as far as it must.
void keep_on_work_area(Fl_Window *window);

// The places the user gave the views' windows in this run, into the
// settings (at the program's end, before the windows go).
void remember_window_places();
