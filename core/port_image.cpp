// The port map's input image.
#include "core/port_image.h"

#include <cstring>

uint8_t z80ports_in[65536];

void clear_port_inputs() { std::memset(z80ports_in, 0xFF, sizeof z80ports_in); }

void bit(uint8_t *p, uint8_t n, uint8_t v) {
    if (v)
        *p = uint8_t(*p | (1u << n));
    else
        *p = uint8_t(*p & ~(1u << n));
}
