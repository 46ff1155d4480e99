// RAW and WAV tape files: stand-ins that say the formats are not built yet
// and write nothing.
#include "tape/raw_files.h"

#include "core/host.h"

int load_raw(const char *) {
    gui_error(":( Loading RAW files is not built yet");
    return 1;
}

int load_wav(const char *) {
    gui_error(":( Loading WAV files is not built yet");
    return 1;
}

int save_raw(const char *) {
    gui_error(":( Saving RAW files is not built yet");
    return 1;
}

int save_wav(const char *) {
    gui_error(":( Saving WAV files is not built yet");
    return 1;
}
