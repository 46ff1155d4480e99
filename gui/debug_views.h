// The panel's debugging views: the status window, the memory scanner, the
// system variables window, the memory map and the tape monitor, refreshed at
// frame ends, and
// the limit on how often a frame end refreshes them.
#pragma once

#include <cstdint>

// 1 while the status window is wide enough to show the disassembly (it is
// built 610 pixels wide); the bank 0 to 4 that the disassembly reads.
extern int show_disas;
extern int disas_bank;

// Each fills its window's widgets from the live machine.
void update_status();  // registers, stack, 6845, sound, listing, lamps, debugger
void update_6845();    // the two 6845 lines and the two sound lines
void update_vidlites4896();
void update_banklites4896();
void update_vidlites128();
void update_banklites128();
void update_memscan();
void update_sysvar();
void update_memmap();
// Rebuild the tape monitor picture from the tape and redraw its window.
void update_tape_monitor();

// The frame-end refresh of the views that are open, then the toolkit's
// pending events; none of it in full screen.
void frame_views();

// Whether a refresh limited to one per `period_ns` is due at host time
// `now_ns`; *next_ns holds when the next one may come (start it at 0). Short
// gaps are allowed while the average stays within the limit (at most four
// in a row), so frames that come unevenly at 50 a second are each
// refreshed, and 15,000 frames a second are refreshed about 60 times.
bool refresh_due(int64_t now_ns, int64_t *next_ns, int64_t period_ns);

// At most this often the views are refreshed (60 a second) and the toolkit
// is pumped (200 a second) at frame ends.
constexpr int64_t VIEWS_PERIOD_NS = 1'000'000'000 / 60;
constexpr int64_t PUMP_PERIOD_NS = 1'000'000'000 / 200;

// ---- The status window's debugger.

// 1 while the status window is tall enough to show the debugger below the
// views (it is built without it); set_debugger_shown makes it so, keeping
// the window on the screen's work area.
extern int show_debugger;
void set_debugger_shown(int shown);

// The machine stopped for the debugger (a breakpoint, a goal reached): the
// status window opened with its listing, and why it stopped shown in it.
void show_debug_stop();

// A click in the listing at character `position` of its text: the address
// of that line (of the instruction below, for a label line) goes into the
// Address entry, and the line is marked.
void select_listing_line(int position);

// The breakpoint list from the machine's table (each line's data is the
// breakpoint's number), rebuilt only when a line changed; and the trace
// display, filled while the machine stands.
void update_breakpoints();
void update_trace();
