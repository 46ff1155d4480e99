// The Lynx's I/O ports: every IN and OUT of the Z80 lands here, is decoded
// by the model of hw_type (bank and video latches) and then routed by the
// port's low byte to its device.
#pragma once

#include <cstdint>

// The value an IN returns for every port no device claims, indexed by the
// (masked) 16-bit port address. 0xFF except the keyboard rows at
// 0x0080 + 256 * row (rows 0 to 9, a pressed key is a 0 bit) and the tape
// input, bit 0 of entry 0x0080.
extern uint8_t z80ports_in[65536];

// INs from port 0x80 (the keyboard rows) so far: typed input waits until
// the machine reads its keyboard.
extern uint32_t keyboard_reads;

void outp(uint16_t port, uint8_t value);
uint8_t inp(uint16_t port);

// Reset: the input image to 0xFF (no key pressed), both latches to 0, the
// disk ROM enabled.
void clearports();

// Re-apply bank_latch then video_latch through the model of hw_type.
void update_vid_bank_latches();

// Set bit n of *p when v is non-zero, clear it when v is 0.
void bit(uint8_t *p, uint8_t n, uint8_t v);
