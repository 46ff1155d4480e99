// LSF snapshots (the machine's memory and CPU registers in one file) and
// multi-part Level 9 games. Not built yet: each operation reports that it
// cannot do its work and returns its failure value.
#pragma once

// Parts 3 to 5 of a Level 9 game named by `path`; 1 when all were read.
int load_level9_tap(const char *path);
// Restore the snapshot at `path`; 1 when restored.
int load_LSF(const char *path);
// Write a snapshot of the machine to `path`; 1 when written.
int save_LSF(const char *path);
