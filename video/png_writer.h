// Pictures as PNG files: the Lynx screen in its colours, and grey pictures
// (the memory map of a bank).
#pragma once

#include <cstdint>

// Write a width x height picture of palette indices 0 to 7 as an 8-bit
// palette PNG in the Lynx colours. Returns 1, or 0 with a message through
// gui_error when the file cannot be written (no file is left behind).
int write_png(const char *path, const uint8_t *pixels, int width, int height);

// Write a width x height picture of grey levels (0 black, 255 white) as an
// 8-bit greyscale PNG. Returns 1, or 0 with a message through gui_error
// when the file cannot be written (no file is left behind).
int write_grey_png(const char *path, const uint8_t *pixels, int width, int height);
