// The desktop program's dialogs: the alert that a failure needs (in front
// of every window of the program, never behind the Lynx window), the
// message line of the panel for what needs no answer, and the file dialogs
// (FLTK's own chooser: it opens in the folder of the last file of its kind
// and takes a typed name with Return, in Load and Save dialogs alike,
// exactly as typed, without completing it).
// Every dialog gives way at once to a quit signal (gui/quit_signals.h).
#pragma once

#include <FL/Fl_Window.H>

#include <string>

// Keep `w` (shown) in front of the Lynx window and the panel: a transient
// window of the Lynx window, raised.
void keep_in_front(Fl_Window *w);

// A modal alert titled "Alert" showing `text`, closed with its button or
// Return (or by a quit signal).
void alert_box(const char *text);

// A message that needs no answer: shown in the panel's message line and
// written to standard error.
void panel_message(const char *text);

// The chooser titled `title` for files matching `pattern` (FLTK's pattern:
// "*.TAP", "*.{RAW,TAP}"; matched in any case), for opening or (save)
// saving, in the folder of the last file of kind `folder_kind` (enum
// file_folder_kind, settings/folders.h; the working folder at first). The
// chosen file's folder becomes that kind's folder. Returns the chosen path,
// or "" when cancelled.
std::string file_dialog(const char *title, const char *pattern, bool save, int folder_kind);
