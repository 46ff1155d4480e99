// The floppy-disk controller's ports 0x50 to 0x58. Only the drive control
// register (port 0x58, which also pages the disk ROM) is kept so far; the
// controller's registers read 0xFF.
#pragma once

#include <cstdint>

extern uint8_t disk_options;   // last value written to port 0x58
extern int disk_rom_enabled;

void disk_outp(uint16_t port, uint8_t value);
uint8_t disk_inp(uint16_t port);
