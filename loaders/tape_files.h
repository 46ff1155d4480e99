// The tape Load and Save of the panel and the runner: one dispatch by the
// tape type (tape_mode) to the reader or writer of that kind of file. The
// dialogs and the panel's texts stay with the callers.
#pragma once

// Load the tape file at `path` for the current tape type: 0 a TAP record
// (its information text for "Tape Info" into `info`, at least 400 bytes),
// 1 an LSF snapshot, 2 a Level 9 game, 3 a RAW and 4 a WAV file, or in
// those two a TAP file (a name ending in .TAP) as the signal the ROM's SAVE
// records for its record (the tape position then set to the number of
// samples loaded, so that the counter shows them). Returns 1 when the file
// was loaded, 0 when not (the reader has said why, and the tape or machine
// is as it was).
int tape_load_file(const char *path, char *info);

// Save for the current tape type: 0 the save trap (write_lynx_tap; it takes its file name
// from the Lynx's own SAVE, not from `path`), 1 an LSF snapshot, 2 nothing
// (Level 9 games are only loaded), 3 a RAW and 4 a WAV file. Returns 1 when
// saved, 0 when not.
int tape_save_file(const char *path);
