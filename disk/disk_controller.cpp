#include "disk/disk_controller.h"

uint8_t disk_options = 1;
int disk_rom_enabled = 1;

void disk_outp(uint16_t port, uint8_t value) {
    // Port 0x58: drive control; bit 4 set pages the disk ROM out.
    if ((port & 0xFF) == 0x58) {
        disk_options = value;
        disk_rom_enabled = (value & 0x10) ? 0 : 1;
    }
}

uint8_t disk_inp(uint16_t) { return 0xFF; }
