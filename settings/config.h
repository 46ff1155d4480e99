// The settings file VELTCONF.CFG in the working directory: speed, machine
// type, the debugging views and their bank, display mode and size, sound
// and keyboard mode. Written whole by every setter of these settings, read
// once at start-up and applied through the same setters. (The ROM sets have
// their own file, memory/romsets.h.)
#pragma once

// 0 while nothing may be written to the settings file (a headless script
// must not change the user's desktop settings); 1 by default.
extern int settings_file_enabled;

// Write VELTCONF.CFG from the current settings (through a temporary file, so
// a failed write keeps the old file). Alerts on failure; the settings stay
// in memory. Does nothing while settings_file_enabled is 0.
void saveconfigfile();

// Read VELTCONF.CFG whole, then apply every setting it holds, line by line,
// through its setter. Returns 1 when read; 0 when there is no such file
// (silently) or it cannot be read (with an alert), nothing applied.
int loadconfigfile();

// Start-up: the settings file applied; when there is none (or it cannot be
// read), the current settings written to it and read back.
void load_settings();
