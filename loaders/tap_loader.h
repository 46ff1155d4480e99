// The TAP loader: delivers the first record of a TAP file straight into
// the running machine and puts the file in the tape (tape/tap_tape.h), so
// that the ROM's next LOAD "" takes its next record. It types MLOAD "" so
// that the ROM runs into one of the self-jumps TAP mode puts on its load
// paths (tape/tap.h), stores the record in main RAM and moves the CPU on
// past the ROM's tape code (or into the loaded machine code).
#pragma once

#include "tape/tap.h"

// Deliver the first record of the TAP file at `path` into the running
// machine, the file then in the tape with its second record next; the
// record's information text goes into `info` (TAP_INFO_SIZE bytes). A LOAD
// already waiting takes the record. Returns 1 when the record was
// delivered, 0 when nothing was loaded: the file is read and checked whole
// first, so a file that cannot be loaded is reported and leaves the
// machine and the tape exactly as they were, nothing typed, `info`
// unchanged.
int load_lynx_tap(const char *path, char *info);
