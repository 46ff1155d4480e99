// The window "ROM files needed": when the machine of a ROM set cannot start
// because ROM files of the set are missing, it says which, where they were
// looked for and what to do, and helps: "Choose the files..." copies files
// the user chooses into the ROM folder under the set's names (a slot that
// names a file elsewhere takes the chosen file's path instead), "ROM
// Builder" opens the builder on the set. The program runs on meanwhile;
// once the files are there (chosen here, named in the builder, or copied
// by the user), the machine starts without a restart.
#pragma once

// Show the window for set `set` with `text` (the core's message).
void show_rom_files_needed(int set, const char *text);

// Close the window (as its Close button does).
void hide_rom_files_needed();

// Whether the window is shown, and for which set.
bool rom_files_needed_shown();
int rom_files_needed_set();

// At the frame ends: while the window is shown, look (at most once a
// second) whether the set's files are there now and start its machine
// when they are; hide the window once that machine runs.
void rom_files_needed_poll();

// Choose the set's missing files in turn (a file dialog each) and copy
// them in, then start the machine when nothing is missing any more.
void choose_missing_rom_files();
