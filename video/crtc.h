// The 6845 CRT controller's registers and the scanline renderer that turns
// the colour planes into palette indices, one Lynx line at a time.
#pragma once

#include <cstdint>

extern uint8_t CRTC_reg[18]; // R0 to R17 as last written
extern uint32_t crtc_reg;    // the 6845 address register

struct lynx_colour {
    uint8_t r, g, b, unused;
};
// Colour index: blue bit 0, red bit 1, green bit 2.
extern const lynx_colour LynxPalette[8];

constexpr int FRAME_WIDTH = 512;
constexpr int FRAME_HEIGHT = 512;
// The picture as palette indices, rows of 512. Scaled layout
// (StretchEnable 1): the 512 x 256 frame image, Lynx line L in row L.
// Unscaled layout (StretchEnable 0): the 512 x 512 window, line L in rows
// 2L and 2L + 1.
extern uint8_t frame_pixels[FRAME_WIDTH * FRAME_HEIGHT];
extern int StretchEnable;

int draw_scanline(int scanline);
uint8_t getpixel(uint16_t offset, uint8_t bit);
void query_6845(char *emu_query3, char *emu_query4);
