// Drives and disk images: stand-ins until the drives exist. The panel's
// choices are kept; loads and saves say they are not built and touch no
// file; no drive has a known size.
#include "disk/disk_images.h"

#include "core/host.h"

int disk_mode = 0;
uint8_t disk_number = 0;

void set_d_num(int index) { disk_number = uint8_t(index); }

void set_d_mode(int mode) { disk_mode = mode; }

int load_ldisk(int, const char *) {
    gui_error(":( Loading disk images is not built yet");
    return 1;
}

int load_ydisk(int, const char *) {
    gui_error(":( Loading YAZE disk images is not built yet");
    return 1;
}

int save_ldisk(int, const char *) {
    gui_error(":( Saving disk images is not built yet");
    return 1;
}

int save_ydisk(int, const char *) {
    gui_error(":( Saving YAZE disk images is not built yet");
    return 1;
}

int get_drivesize(int) { return 0; }
