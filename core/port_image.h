// The input image of the Lynx's port map: what an IN returns for every port
// that no device decodes itself, indexed by the (masked) 16-bit port
// address. The port map (machine/ports.h) reads it; the devices that answer
// through it set their bits here: the keyboard its ten rows at
// 0x0080 + 256 * row (a pressed key is a 0 bit), the tape its input bit,
// bit 0 of entry 0x0080. Every other entry reads 0xFF.
#pragma once

#include <cstdint>

struct port_image_state {
    uint8_t z80ports_in[65536];
};

// The port image.
extern port_image_state port_image;

// Every entry back to 0xFF (no key pressed, tape input 1).
void clear_port_inputs();

// Set bit n of *p when v is non-zero, clear it when v is 0.
void bit(uint8_t *p, uint8_t n, uint8_t v);

// The whole entry of `port`.
inline void set_port_input(uint16_t port, uint8_t value) { port_image.z80ports_in[port] = value; }

// Bit n of the entry of `port`: set when v is non-zero, cleared when 0.
inline void set_port_input_bit(uint16_t port, uint8_t n, uint8_t v) { bit(&port_image.z80ports_in[port], n, v); }
