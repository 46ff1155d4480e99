// The control panel: its start-up, the per-frame pump, alerts, file
// dialogs, the tape, disk and ROM builder glue, and the texts it keeps up
// to date. The windows and widgets themselves are in gui/panel_widgets.h.
#pragma once

#include <string>

void init_gui();      // build the panel and show its main window (first of all)
void post_init_gui(); // caption of the display window, after all start-up
void gui_loop();      // run pending panel callbacks, at each frame end
void gui_loop_more(); // let the panel come up (waits up to a second)
void gui_end();       // shut the display library down

// The revision text in the main window's title area ("Rev: 1.32").
void get_revisions();

// `value` as text in `base` (2 to 16, digits "0123456789abcdef") in
// `buffer`, NUL-terminated; returns `buffer`. 0 gives "00"; a negative value
// a minus sign and the digits of its magnitude. 3 bytes hold a byte in
// hexadecimal, 12 any int in base 10.
char *itoa_mine(int value, char *buffer, int base);

// How every alert reaches the user: a modal alert box in front of every
// window (gui/dialogs.h). gui_error also writes the text to standard
// error, then calls this; tests replace it to record the texts without a
// box.
extern void (*gui_alert)(const char *text);

// A file dialog: the chooser titled `title` with the file pattern
// `pattern`, for opening or (save) saving, in the folder of the last file
// of kind `folder_kind` (enum file_folder_kind, settings/folders.h).
// Returns the chosen path, or "" when cancelled.
std::string choose_file(const char *title, const char *pattern, bool save, int folder_kind);
// The chooser choose_file asks; tests replace it with their own.
extern std::string (*file_chooser)(const char *title, const char *pattern, bool save,
                                   int folder_kind);

// The machine (0 to 6) whose ROM set the ROM builder shows.
extern int mach;

// The tape transport's texts (counter, motor, override colour, position
// slider) and the disk controller's status block, from the machine's state.
void update_tape_gui();
void update_disk_gui();
// "Tape Info": the TAP tape's records, the next one, what a LOAD waits for
// and the last record delivered (tap_tape_info, tape/tap_tape.h).
void update_tape_info();

// The panel's Tape, drive and Disk choices from tape_mode, disk_number and
// disk_mode, after something other than the choices changed them (the
// command line, a file opened by its kind).
void refresh_media_choices();

// Tape and disk Load and Save: the dialog for the current tape or disk type,
// then that type's loader or saver.
void load_tape();
// The tape or disk file at path loaded as the panel's Load loads it in the
// current tape type or into the current drive: said on the message line and
// kept among the recent files. 1 when it was loaded; else said why.
int load_tape_file(const std::string &path);
int load_disk_file(const std::string &path);
void save_tape();
void load_disk();
void save_disk();

// The ROM builder's eight file boxes and hardware choice for set `mach`.
void update_ROMfiles();
