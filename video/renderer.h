// The scanline renderer: the colour planes of one Lynx line into palette
// indices in the frame image, as the 6845's registers (video/crtc.h) and
// the model running lay them out.
#pragma once

#include <cstdint>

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
struct renderer_state {
    uint8_t frame_pixels[FRAME_WIDTH * FRAME_HEIGHT];
};
// The picture.
extern renderer_state renderer;
extern int StretchEnable;

// Draw line `scanline` (0-based) of the current frame if it lies in the
// displayed area and return non-zero; return 0, the frame done, once the
// line has passed the displayed area (the frame then goes to the host).
int draw_scanline(int scanline);
// The next frame draws every line again, also those whose bytes have not
// changed since they were drawn: for whatever has written frame_pixels
// other than draw_scanline.
void forget_drawn_lines();
// The colour index of pixel `bit` (7 leftmost) of video byte `offset`, by
// the model running; 0 without a model.
uint8_t getpixel(uint16_t offset, uint8_t bit);
