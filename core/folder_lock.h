// One running program per working folder. The ROM files, CURRENT.ROM, the
// settings files and the working disk images of a folder belong to the one
// program (desktop or runner) that holds the folder's lock: a lock file
// "rudurar.lock" in it, locked with flock (the system's table of locks tells
// another program which process holds it). The lock goes with the process, however it ends (a crash or kill
// included), so a stale lock file never keeps a folder shut.
//
// The lock is taken on a file the program opened itself: never through a
// link (one of that name is removed and the file made afresh), only a
// regular file, and held only when the name still leads to the file locked
// once the lock is taken. No file the program writes may have the lock
// file's name (core/safe_file.h), so nothing it does replaces it.
//
// A folder that cannot be written, where the lock file can neither be
// created nor opened (a read-only folder without one), is used unlocked:
// nothing can be written there for another program to lose. A folder that
// can be written but where the lock cannot be held (the name taken by a
// socket, a folder, another user's file the program may not open) is
// refused: another program could work there too.
#pragma once

#include <string>

enum folder_lock_result {
    FOLDER_LOCKED = 1,    // this process holds the folder
    FOLDER_UNLOCKED = 0,  // no lock could be made (read-only folder): used as it is
    FOLDER_IN_USE = -1,   // another process holds it: *message says which
    FOLDER_NOT_HELD = -2  // a folder that can be written, but no lock can be held in it:
                          // *message says why
};

constexpr char FOLDER_LOCK_NAME[] = "rudurar.lock";

// Take the lock of the current directory for the rest of the process's
// life. FOLDER_IN_USE and FOLDER_NOT_HELD leave everything as it was (the
// program must not work there) and put in *message, in words for the user,
// that the folder is in use and by which process, or why it cannot be
// locked.
folder_lock_result lock_work_folder(std::string *message);

// Under the lock (FOLDER_LOCKED only): remove the temporary files a crash
// left in the current directory (remove_leftover_temporaries). Returns the
// words that say what was freed ("" when nothing).
std::string clean_work_folder();

// A file the program keeps in a folder of its own (CURRENT.ROM, the dummy
// ROM, the settings files, the working disk images) could not be written
// (safe_write_file failed just now). When the cause is the folder's (it is
// read-only, or there is no space left) that is said once for the whole
// run, in those words, since every other such file fails the same way
// (host_notice: the machine runs on); any other cause is said as
// `message`, each time (gui_error: a failure).
void report_unsaved(const char *file, const std::string &message);
// Say the folder's trouble again at its next failure (a new working folder,
// or a test that starts afresh).
void forget_unsaved_reports();

// True when the last safe_write_file, of `file`, failed for its folder's
// sake (the folder cannot be written, or there is no space left), as
// report_unsaved tells it.
bool folder_cannot_hold_files(const char *file);
