// Writing a whole file so that it is never left half-written: the new
// contents go into a temporary file in the same directory, which replaces
// the old file (by rename) only once every byte is written, flushed to the
// disk and the file closed without error. On any failure the temporary file
// is removed and the old file stays exactly as it was. Every file the
// program writes goes through here: the settings files (VELTCONF.CFG,
// VELTROM.CFG), the ROM files (CURRENT.ROM, the dummy ROM), dumps, tape and
// disk files and the PNG pictures.
//
// What the target name stands for decides how it is written:
// - a regular file, or nothing yet: replaced (or created) as above; a
//   replaced file keeps its permission bits; one that the program may not
//   write (no write permission) is refused, not replaced;
// - a symbolic link: followed, and the file it leads to is written as
//   above, so the link stays a link, as long as the file is in the link's
//   folder or below it. A link whose chain leads out of its folder to a
//   file, or to nothing yet (a dangling link), is refused: a folder
//   unpacked from an archive cannot make the program overwrite or create a
//   file elsewhere (a link to a device, a pipe or an open file is followed);
// - something that is not a regular file (a device such as /dev/null or
//   /dev/stdout, a named pipe, a socket, a file descriptor's name under
//   /proc or /dev/fd): written in place, never replaced or removed. A named
//   pipe without a reader is refused at once instead of waiting for one;
// - a directory: refused.
// Nothing is ever removed but the program's own temporary file. Its name is
// the target's with TEMPORARY_MARK and six random characters added, so that
// one left behind by a crash (the program killed while writing) is known
// for what it is and can be removed at the next start; it is locked (flock)
// while it is written, so that a program starting meanwhile in its folder
// sees it in use and leaves it.
//
// The name of a working folder's lock file (FOLDER_LOCK_NAME, in
// core/folder_lock.h) is refused, and so is a link leading to one: a new
// file in the lock's place would let a second program into the folder.
//
// The files the program keeps under fixed names in its working folder
// (CURRENT.ROM, the dummy ROM, the settings files, the memory dumps) and
// those the Lynx names (SAVE "NAME" in TAP mode) are written with
// SAFE_STAY_IN_FOLDER: a symbolic link of that name that leads out of its
// folder (anywhere, or to nothing yet) is replaced by the new file instead
// of being refused, so that those files are always written, and a Lynx
// program cannot make the program overwrite or create a file elsewhere.
// The link's chain is followed once, and that one answer decides.
//
// Also here, for readers: opening only regular files, so that a named pipe
// or a device given as an input file is refused instead of blocking the
// program for ever.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// What marks the program's temporary files (see above).
constexpr char TEMPORARY_MARK[] = ".rudurar-tmp.";

// Flags of safe_write_file.
enum safe_write_flags {
    SAFE_FOLLOW_LINKS = 0,   // a link is followed, unless it leads out of its folder to a file
                             // (refused)
    SAFE_STAY_IN_FOLDER = 1  // a link leading out of its folder is replaced, not followed
};

enum safe_write_result {
    SAFE_WRITTEN = 1,     // the file now holds the new contents
    SAFE_NOT_CREATED = 0, // nothing could be opened for writing (no temporary file, a
                          // directory, a file without write permission, a pipe without
                          // reader, a link out of its folder, the lock file's name);
                          // nothing was written
    SAFE_NOT_WRITTEN = -1 // writing, closing or replacing failed; the old file kept
                          // (written in place: what reached the device stays there)
};

// Fills the open file. Returns true when all of it was written; on false it
// may leave its own reason in *reason (otherwise the file's error is used).
using safe_writer = std::function<bool(FILE *file, std::string *reason)>;

// Write the file `path` through `write`, as described above. On failure
// *reason (when given) says why, in words for an alert. Reports nothing
// itself: each caller has its own alert.
safe_write_result safe_write_file(const char *path, const safe_writer &write,
                                  std::string *reason = nullptr, int flags = SAFE_FOLLOW_LINKS);

// safe_write_file with `size` bytes from `data`.
safe_write_result safe_write_bytes(const char *path, const void *data, size_t size,
                                   std::string *reason = nullptr, int flags = SAFE_FOLLOW_LINKS);

// The error number (errno) of the last safe_write_file that failed; 0 after
// one that worked. Tells a read-only folder (EROFS, EACCES) or a full disk
// (ENOSPC, EDQUOT) from other failures.
int last_write_error();

// True when `path` is a symbolic link (or a chain of them) that ends outside
// the folder holding `path` (and its subfolders), or that cannot be
// followed. False for anything else: a regular file, a missing name, a link
// to a file beside it or below it.
bool leads_out_of_folder(const char *path);

// True for a name made by safe_write_file for its temporary file.
bool is_leftover_temporary(const char *name);

// Remove the temporary files of `folder` that a crash left: only what this
// program's writer makes and no one writes now, that is a regular file
// (not a link) named as is_leftover_temporary says, owned by this user,
// with no other name (a hard link to someone's file stays), and not locked
// by a writer (one being written, by any program, stays). Returns how many
// were removed; *bytes (when given) gets the disk space they took.
int remove_leftover_temporaries(const char *folder, unsigned long long *bytes = nullptr);

// Open `path` for reading (`mode` "r" or "rb") only when it is a regular file
// (after following links). Returns nullptr otherwise, with errno set
// (ENOENT for a missing file, EISDIR for a directory, EINVAL for a device,
// pipe or socket) and *reason, when given, saying why in words for an alert.
// Opening never waits: a named pipe is refused without being opened.
FILE *open_regular_file(const char *path, const char *mode, std::string *reason = nullptr);

// How read_regular_file ended.
enum file_read_result {
    FILE_READ = 1,         // read: the whole file, or its first `limit` bytes
    FILE_NOT_OPENED = 0,   // missing or not readable (errno and *reason say why)
    FILE_NOT_A_FILE = -1,  // a directory, device, pipe or socket: not opened at all
    FILE_READ_FAILED = -2  // opened, but reading failed (*reason says why)
};

// Read at most `limit` bytes of the regular file `path` into `buf`: the one
// way every loader reads a file of outside data whole. *size gets the bytes
// read; *more (when given) whether the file holds more than `limit` bytes.
// *reason, when given, says why in words for an alert.
file_read_result read_regular_file(const char *path, void *buf, size_t limit, size_t *size,
                                   std::string *reason = nullptr, bool *more = nullptr);

