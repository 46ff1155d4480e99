// The Lynx's I/O ports: every IN and OUT of the Z80 lands here, is decoded
// by the model of the machine running (its bank and video latches,
// memory/models.h) and then routed by the port's low byte to its device.
// What an IN returns for the ports no device decodes is the input image
// (core/port_image.h).
#pragma once

#include <cstdint>

#include "core/port_image.h"

void outp(uint16_t port, uint8_t value);
uint8_t inp(uint16_t port);

// Reset: the input image to 0xFF (no key pressed), each device's latches
// through its own reset (the bank and video latches to 0, the disk ROM
// enabled), the count of keyboard reads to 0.
void clearports();

// Install the memory map of the model of the machine running in the CPU,
// and this port map's IN and OUT handlers. Nothing for a hardware type
// without a memory model: the CPU keeps the map it had.
void initmem();

// Re-apply latches.bank_latch then latches.video_latch through the model of the machine
// running.
void update_vid_bank_latches();
