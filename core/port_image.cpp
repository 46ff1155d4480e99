// The port map's input image.
#include "core/port_image.h"

#include <cstring>

// Stores the input image, which starts zeroed and so reads as all keys pressed until
// clear_port_inputs has run.
port_image_state port_image;

void clear_port_inputs() { std::memset(port_image.z80ports_in, 0xFF, sizeof port_image.z80ports_in); }

void bit(uint8_t *p, uint8_t n, uint8_t v) {
    if (v)
        *p = uint8_t(*p | (1u << n));
    else
        *p = uint8_t(*p & ~(1u << n));
}
