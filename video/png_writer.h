// Pictures of the Lynx screen as PNG files.
#pragma once

#include <cstdint>

// Write a width x height picture of palette indices 0 to 7 as an 8-bit
// palette PNG in the Lynx colours. Returns 1, or 0 with a message through
// gui_error when the file cannot be written (no file is left behind).
int write_png(const char *path, const uint8_t *pixels, int width, int height);
