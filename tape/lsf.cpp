// LSF snapshots and Level 9 games: stand-ins that say the formats are not
// built yet and change nothing.
#include "tape/lsf.h"

#include "core/host.h"

int load_level9_tap(const char *) {
    gui_error(":( Loading Level 9 games is not built yet");
    return 0;
}

int load_LSF(const char *) {
    gui_error(":( Loading LSF files is not built yet");
    return 0;
}

int save_LSF(const char *) {
    gui_error(":( Saving LSF files is not built yet");
    return 0;
}
