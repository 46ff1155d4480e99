// (being written)
#include "memory/models.h"
void initmem128k() {}
void outp_128(uint16_t, uint8_t) {}
void bank_latch128k(uint8_t) {}
void vid_latch128k(uint8_t) {}
uint8_t getpixel_128(uint16_t, uint8_t) { return 0; }
void update_keyrate128K() {}
