// The desktop program: start-up in the machine's order, the loop that runs
// the Lynx in real time in its window, and shutdown.
#pragma once

#include <string>

// Everything up to the first pass: panel, ROM sets, display window,
// settings, sound, machine, caption. Ends the process (status 1) when the
// machine cannot start.
void desktop_start();

// The options of the command line that act once the machine runs, in the
// order given (gui/main.cpp): the machine type and speed (saved as
// settings, as the panel's choices are), tapes, drives, disks, typing.
struct parsed_command_line;
void desktop_command_line(const parsed_command_line &given);

// Open FILE of the command line by its kind (nothing for ""), once the
// machine runs; what was done goes to the panel's message line, a failure
// to an alert.
void desktop_open(const std::string &file);

// A file dropped on the Lynx window or the panel: opened by its kind at the
// next frame end.
void desktop_drop(const std::string &file);
// The text of a drop on the panel: a list of URIs (text/uri-list, one a
// line) or of plain paths; each local file in it is dropped as above.
void desktop_drop_text(const char *text);

// Scanline passes until one frame has ended; the frame is then shown and
// the loop waits so that the machine keeps its speed. A quit signal ends
// the loop after this frame.
void desktop_frame();

// Frames until the emulator is told to quit.
void desktop_run();

// Close everything down after the loop.
void desktop_shutdown();
