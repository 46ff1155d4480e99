// (being written)
#include "video/crtc.h"
uint8_t CRTC_reg[18];
uint32_t crtc_reg;
const lynx_colour LynxPalette[8] = {};
uint8_t frame_pixels[FRAME_WIDTH * FRAME_HEIGHT];
int StretchEnable = 1;
int draw_scanline(int) { return 0; }
uint8_t getpixel(uint16_t, uint8_t) { return 0; }
void query_6845(char *, char *) {}
