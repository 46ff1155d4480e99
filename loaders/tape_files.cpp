// The tape Load and Save by tape type: which reader or writer handles the
// file, and what each one's result means as loaded / not loaded.

#include "loaders/tape_files.h"

#include <new>
#include <string>

#include "core/host.h"
#include "loaders/lsf.h"
#include "loaders/tap_loader.h"
#include "tape/raw_files.h"
#include "tape/tap.h"
#include "tape/tap_signal.h"
#include "tape/tape_signal.h"

namespace {

int load_by_tape_type(const char *path, char *info) {
    switch (tap.tape_mode) {
    case TAPE_TAP: return load_lynx_tap(path, info);
    case TAPE_LSF: return load_LSF(path);
    case TAPE_LEVEL9: return load_level9_tap(path);
    case TAPE_RAW:
    case TAPE_WAV: {
        // The raw readers return the number of samples loaded, 0 for none;
        // a TAP file is loaded as the signal the ROM's SAVE records for it.
        // The counter then shows them, a save at once writes them back, and
        // the tape has to be rewound before the machine can play it. A file
        // not loaded leaves the tape and its position alone.
        const int n = is_tap_name(path) ? load_tap_signal(path)
                      : tap.tape_mode == TAPE_RAW ? load_raw(path)
                                        : load_wav(path);
        if (n <= 0) return 0;
        set_tape_position(uint32_t(n));
        return 1;
    }
    default: return 0;
    }
}

} // namespace

int tape_load_file(const char *path, char *info) {
    // Each reader takes the memory it needs before it changes anything:
    // should that fail, the file is not loaded and all stays as it was.
    try {
        return load_by_tape_type(path, info);
    } catch (const std::bad_alloc &) {
        gui_error((std::string(":( Not enough memory to load ") + (path ? path : "") +
                   " - the tape is left as it was")
                      .c_str());
        return 0;
    }
}

int tape_save_file(const char *path) {
    switch (tap.tape_mode) {
    case TAPE_TAP: return save_tap_program(path);
    case TAPE_LSF: return save_LSF(path);
    case TAPE_RAW: return save_raw(path) == 0 ? 1 : 0;
    case TAPE_WAV: return save_wav(path) == 0 ? 1 : 0;
    default: return 0; // Level 9 games are not saved
    }
}
