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

void set_drive_type(int, int, unsigned) {}
int disk_cylinders(int) { return 0; }
int disk_read_sector(int, int, int, int, uint8_t *) { return 1; }
int disk_write_sector(int, int, int, int, const uint8_t *) { return 1; }
int disk_format_track(int, int, int) { return 1; }
