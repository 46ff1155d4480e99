// (being written)
#include "tape/tap.h"
uint32_t tape_mode = 0;
void set_t_mode(int) {}
int save_lynx_tap() { return 1; }
