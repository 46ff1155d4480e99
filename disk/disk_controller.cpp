// The floppy-disk controller's ports. So far only the drive control
// register on port 0x58 acts (bit 4 pages the disk ROM out); the
// controller's own registers read 0xFF and take no commands.
#include "disk/disk_controller.h"

uint8_t disk_options = 1;
int disk_rom_enabled = 1;

int8_t disk_comreg = 0;
int8_t disk_statusreg = 0;
int8_t disk_trackreg[2] = {0, 0};
int8_t disk_sectreg = 0;
int8_t disk_datareg = 0;
int8_t disk_drive = 0;
int disk_head = 0;
uint8_t disk_motor = 0;
uint8_t disk_precomp = 0;
uint8_t disk_step125 = 0;

void disk_outp(uint16_t port, uint8_t value) {
    // Port 0x58: drive control; bit 4 set pages the disk ROM out.
    if ((port & 0xFF) == 0x58) {
        disk_options = value;
        disk_rom_enabled = (value & 0x10) ? 0 : 1;
    }
}

uint8_t disk_inp(uint16_t) { return 0xFF; }
