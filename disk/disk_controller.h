// The floppy-disk controller's ports 0x50 to 0x58. Only the drive control
// register (port 0x58, which also pages the disk ROM) is kept so far; the
// controller's registers read 0xFF.
#pragma once

#include <cstdint>

extern uint8_t disk_options;   // last value written to port 0x58
extern int disk_rom_enabled;

// The controller's registers and the drive control bits, as the panel's
// disk status block shows them. Nothing sets them yet.
extern int8_t disk_comreg;       // command register
extern int8_t disk_statusreg;    // status register
extern int8_t disk_trackreg[2];  // track register of each drive
extern int8_t disk_sectreg;      // sector register
extern int8_t disk_datareg;      // data register
extern int8_t disk_drive;        // selected drive
extern int disk_head;            // selected side
extern uint8_t disk_motor;       // 1: motor on
extern uint8_t disk_precomp;     // 1: write precompensation on
extern uint8_t disk_step125;     // 1: 125 ns step rate, 0: 250 ns

void disk_outp(uint16_t port, uint8_t value);
uint8_t disk_inp(uint16_t port);
