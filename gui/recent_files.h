// The panel's recent-files menus, beside the tape and disk Load buttons:
// the files opened last (settings/recent_files.h), most recent first, each
// opened as its Load opened it when chosen. Files no longer there are
// dropped as the menu opens.
// Left out: real floppy drives, which have no file to open again.
#pragma once

#include <FL/Fl_Menu_Button.H>

#include <string>

// A menu button at x, y, w, h for list `kind` (enum recent_kind).
Fl_Menu_Button *make_recent_menu(int x, int y, int w, int h, int kind);

// Rebuild the items of the menu of list `kind` from the list (the missing
// files dropped first). Done as the menu opens; tests call it.
void refresh_recent_menu(int kind);

// Open entry `index` of list `kind` as its Load did: the tape or disk type
// it was opened as, then that type's loader (a disk into the drive chosen in
// the panel). Returns 1 when opened; what was done goes to the message line.
int open_recent_file(int kind, int index);

// A file the panel's Load, a recent file or a file opened by its kind has
// just opened: first in its list.
void remember_tape_file(const std::string &path);
void remember_disk_file(const std::string &path);
