// (being written)
#include "memory/models.h"
void initmem96k() {}
void Write_Mem96(uint16_t, uint8_t) {}
void outp_96(uint16_t, uint8_t) {}
void bank_latch96k(uint8_t) {}
void vid_latch96k(uint8_t) {}
void update_vid_maps96k() {}
uint8_t getpixel_96(uint16_t, uint8_t) { return 0; }
void update_keyrate96K() {}
