// The state of the debugging views that the settings file keeps: which
// views are open (the status window, the memory map and the system
// variables window), the bank that the memory map shows, and the memory
// scanner's bank and start address (not kept in the file, but their setters
// tell the host a setting changed as every setter does). The windows
// themselves belong to the panel (host_changed); the view texts are in
// debug/view_texts.h.
#pragma once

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
