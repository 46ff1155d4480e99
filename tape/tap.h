// Tape type and TAP records: the ROM patches of TAP mode and the save trap.
#pragma once

#include <cstdint>

// 0 TAP, 1 LSF, 2 Level 9, 3 RAW, 4 WAV.
extern uint32_t tape_mode;

// Store the tape type and patch (TAP) or restore (the others) the ROM's tape
// routines in bank0 for the current hw_type.
void set_t_mode(int mode);

// The save trap on port 0x93. TAP saving is not built yet: does nothing.
int save_lynx_tap();

// Deliver the TAP file at `path` into the running machine; the information
// text for the panel goes into `info` (400 bytes). Returns 1 when the record
// was delivered, 0 when nothing was loaded. Not built yet: reports that and
// returns 0, leaving `info` as it was.
int load_lynx_tap(const char *path, char *info);
