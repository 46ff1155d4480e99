// The tape Load and Save of the panel and the runner: one dispatch by the
// tape type (tape_mode) to the reader or writer of that kind of file. The
// dialogs and the panel's texts stay with the callers.
#pragma once

// Load the tape file at `path` for the current tape type (enum tape_kind,
// tape/tap.h): TAPE_TAP a TAP record (its information text for "Tape Info"
// into `info`, at least 400 bytes), TAPE_LSF an LSF snapshot, TAPE_LEVEL9 a
// Level 9 game, TAPE_RAW a RAW and TAPE_WAV a WAV file, or in those two a
// TAP file (a name ending in .TAP) as the signal the ROM's SAVE
// records for its record (the tape position then set to the number of
// samples loaded, so that the counter shows them). Returns 1 when the file
// was loaded, 0 when not (the reader has said why, and the tape or machine
// is as it was).
int tape_load_file(const char *path, char *info);

// Save for the current tape type: TAPE_TAP the BASIC program as a record
// in the file `path`, named by the file (save_tap_program), TAPE_LSF
// an LSF snapshot, TAPE_LEVEL9 nothing (Level 9 games are only loaded),
// TAPE_RAW a RAW and TAPE_WAV a WAV file. Returns 1 when saved, 0 when not.
int tape_save_file(const char *path);
