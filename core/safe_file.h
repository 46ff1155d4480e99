// Writing a whole file so that it is never left half-written: the new
// contents go into a temporary file in the same directory, which replaces
// the old file (by rename) only once every byte is written, flushed to the
// disk and the file closed without error. On any failure the temporary file
// is removed and the old file stays exactly as it was. The settings files
// (VELTCONF.CFG, VELTROM.CFG), the ROM files (CURRENT.ROM, the dummy ROM)
// and the PNG pictures are written through here. (It does not follow a
// symbolic link at the target: the link is replaced by the file.)
#pragma once

#include <cstdio>
#include <functional>
#include <string>

enum safe_write_result {
    SAFE_WRITTEN = 1,     // the file now holds the new contents
    SAFE_NOT_CREATED = 0, // no temporary file could be made (or the name is a directory)
    SAFE_NOT_WRITTEN = -1 // writing, closing or replacing failed; the old file kept
};

// Fills the open file. Returns true when all of it was written; on false it
// may leave its own reason in *reason (otherwise the file's error is used).
using safe_writer = std::function<bool(FILE *file, std::string *reason)>;

// Write the file `path` through `write`, as described above. On failure
// *reason (when given) says why, in words for an alert. Reports nothing
// itself: each caller has its own alert.
safe_write_result safe_write_file(const char *path, const safe_writer &write,
                                  std::string *reason = nullptr);

// safe_write_file with `size` bytes from `data`.
safe_write_result safe_write_bytes(const char *path, const void *data, size_t size,
                                   std::string *reason = nullptr);
