// (being written)
#include "video/png_writer.h"
int write_png(const char *, const uint8_t *, int, int) { return 0; }
