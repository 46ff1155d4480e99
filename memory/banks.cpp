// (being written)
#include "memory/banks.h"
uint8_t bank0[65536], bank1[65536], bank2[65536], bank3[65536], bank4[65536];
uint8_t *bank_ptr(int) { return nullptr; }
uint8_t bank_latch, video_latch, show_bank2, show_bank3, show_alt_green;
void initmem() {}
void get_memscan(int, int, char *) {}
void save_memdump() {}
