// (being written)
#include "core/ports.h"
uint8_t z80ports_in[65536];
uint8_t speaker_enable, sound_port;
void outp(uint16_t, uint8_t) {}
uint8_t inp(uint16_t) { return 0xFF; }
void clearports() {}
void update_vid_bank_latches() {}
void bit(uint8_t *, uint8_t, uint8_t) {}
