// (being written)
#include "memory/models.h"
void initmem48k() {}
void Write_Mem48(uint16_t, uint8_t) {}
void outp_48(uint16_t, uint8_t) {}
void bank_latch48k(uint8_t) {}
void vid_latch48k(uint8_t) {}
void update_vid_maps48k() {}
uint8_t getpixel_48(uint16_t, uint8_t) { return 0; }
void update_keyrate48K() {}
