// The tape Load and Save by tape type: which reader or writer handles the
// file, and what each one's result means as loaded / not loaded.

#include "loaders/tape_files.h"

#include "loaders/lsf.h"
#include "tape/raw_files.h"
#include "tape/tap.h"
#include "tape/tap_signal.h"
#include "tape/tape_signal.h"

int tape_load_file(const char *path, char *info) {
    switch (tape_mode) {
    case 0: return load_lynx_tap(path, info);
    case 1: return load_LSF(path);
    case 2: return load_level9_tap(path);
    case 3:
    case 4: {
        // The raw readers return the number of samples loaded, 0 for none;
        // a TAP file is loaded as the signal the ROM's SAVE records for it.
        // The counter then shows them, a save at once writes them back, and
        // the tape has to be rewound before the machine can play it. A file
        // not loaded leaves the tape and its position alone.
        const int n = is_tap_name(path) ? load_tap_signal(path)
                      : tape_mode == 3  ? load_raw(path)
                                        : load_wav(path);
        if (n <= 0) return 0;
        raw_position = uint32_t(n);
        return 1;
    }
    default: return 0;
    }
}

int tape_save_file(const char *path) {
    switch (tape_mode) {
    case 0: return write_lynx_tap(); // the save trap, saying whether it wrote
    case 1: return save_LSF(path);
    case 3: return save_raw(path) == 0 ? 1 : 0;
    case 4: return save_wav(path) == 0 ? 1 : 0;
    default: return 0; // Level 9 games are not saved
    }
}
