// The files opened last, for the panel's recent-files menus: tapes (and
// snapshots) and disk images, each list most recent first, with the tape
// or disk type each was opened as, so that choosing one opens it as its
// Load did. Kept in the settings file (recent_tape_1= ... recent_disk_8=,
// a line each: the type's number, a space, the absolute path), as every
// other choice of the user is, so that one file holds what comes back at
// the next start. Files that are no longer there are dropped when a list
// is read for its menu.
// Left out: a list of ROM files or pictures, pinning an entry, emptying a
// list from the panel.
#pragma once

#include <string>
#include <vector>

enum recent_kind { RECENT_TAPE, RECENT_DISK, RECENT_KIND_COUNT };
// Files kept in each list.
constexpr int RECENT_FILES_MAX = 8;

struct recent_file {
    int type;         // tape_mode (0 to 4) or disk_mode (0 to 2) it was opened as
    std::string path; // absolute
};

// The list of kind `kind`, most recent first.
const std::vector<recent_file> &recent_files(int kind);

// `path` opened as `type`: made absolute and put first (taken out from
// further down), the list cut to RECENT_FILES_MAX. Tells the host that a
// setting changed.
void add_recent_file(int kind, int type, const std::string &path);

// Drop the files of the list that are no longer there (or no longer
// regular files); returns how many went. The host is told when any did.
int drop_missing_recent_files(int kind);

// Empty both lists (a fresh start, and tests).
void clear_recent_files();

// The settings file's line of entry `index` (0 first) of list `kind`: ""
// for none. Reading one back: a text that is not a type the list knows, a
// space and an absolute path is refused with a message and leaves the
// entry empty; an entry taken tells the host that a setting changed.
std::string recent_file_text(int kind, int index);
void set_recent_file_text(int kind, int index, const std::string &text);
