// The state of the debugging views that the settings file keeps: which
// views are open (the status window, the memory map and the system
// variables window), the bank that the memory map shows, the places the
// user gave the views' windows, and the memory
// scanner's bank and start address (not kept in the file, but their setters
// tell the host a setting changed as every setter does). The windows
// themselves belong to the panel (host_changed); the view texts are in
// debug/view_texts.h.
#pragma once

#include <string>

// The three views whose windows the settings file opens.
enum panel_view { VIEW_STATUS, VIEW_MEMMAP, VIEW_SYSVARS };

extern int show_status;   // 1 while the status window is meant to be shown
extern int show_memmap;   // 1 while the memory map window is meant to be shown
extern int show_sysvars;  // 1 while the system variables window is meant to be shown
extern int memmap_bankno; // bank 0 to 4 shown by the memory map

// Exactly 1 shows the view's window and ticks its check button; any other
// value hides it and unticks the button. Each setter here tells the host
// what changed (host_changed, then host_setting_changed).
void set_show_status(int flag);
void set_show_memmap(int flag);
void set_show_sysvars(int flag);

// The memory map shows bank n (0 to 4; others are refused with a message
// and change nothing).
void set_memmap_bankno(int n);

// First address (0 to 0xFFFF) and bank (0 to 4) shown by the memory
// scanner; both 0 at every start.
extern unsigned memscan_start;
extern unsigned memscan_bno;

// The memory scanner starts at `start` (0 to 0xFFFF; others are refused
// with a message and change nothing).
void set_memscan_start(int start);
// The memory scanner shows bank n (0 to 4; others refused likewise), and
// the panel shows the number.
void set_memscan_bno(int n);

// The debugging views' windows whose places the settings file keeps.
enum view_window {
    PLACE_STATUS,
    PLACE_MEMMAP,
    PLACE_SYSVARS,
    PLACE_MEMSCAN,
    PLACE_TAPE_MONITOR,
    VIEW_WINDOW_COUNT
};

// Where the user put a view's window (the top left of its inside on the
// screen), or not kept (the program finds it a place).
struct view_place {
    bool kept;
    int x, y;
};
extern view_place view_places[VIEW_WINDOW_COUNT];

// The user put window w at x, y (each -16384 to 16384; others are refused
// with a message and change nothing): kept for the next start.
void set_view_place(int w, int x, int y);

// The places as the settings file holds them: "X,Y" for each window in
// the order above, "-" for one not kept, separated by spaces ("" when none
// is kept).
const std::string &view_places_text();
// The places read back from such a text; a text that is not one is
// refused with a message and changes nothing.
void set_view_places_text(const std::string &text);
