// The TAP loader: delivers the one record of a TAP file straight into the
// running machine. It types MLOAD "" so that the ROM runs into one of the
// self-jumps TAP mode puts on its load paths (tape/tap.h), stores the
// record in main RAM and moves the CPU on past the ROM's tape code (or
// into the loaded machine code).
#pragma once

#include "tape/tap.h"

// Deliver the TAP file at `path` into the running machine; the information
// text for the panel goes into `info` (TAP_INFO_SIZE bytes). Returns 1 when
// the record was delivered, 0 when nothing was loaded: the file is read
// and checked whole first, so a file that cannot be loaded is reported and
// leaves the machine exactly as it was, nothing typed, `info` unchanged.
int load_lynx_tap(const char *path, char *info);
