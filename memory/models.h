// The three Lynx memory models: how each turns its bank and video latch
// writes into the CPU's fetch, read and write maps, its memory write handler,
// its pixel fetch and its key-delay update.
#pragma once

#include <cstdint>

// Lynx 48K (hw_type 0).
void initmem48k();
void Write_Mem48(uint16_t A, uint8_t V);
void outp_48(uint16_t port, uint8_t value);
void bank_latch48k(uint8_t value);
void vid_latch48k(uint8_t value);
void update_vid_maps48k();
uint8_t getpixel_48(uint16_t byte_offset, uint8_t bit);
void update_keyrate48K();

// Lynx 96K (hw_type 1).
void initmem96k();
void Write_Mem96(uint16_t A, uint8_t V);
void outp_96(uint16_t port, uint8_t value);
void bank_latch96k(uint8_t value);
void vid_latch96k(uint8_t value);
void update_vid_maps96k();
uint8_t getpixel_96(uint16_t byte_offset, uint8_t bit);
void update_keyrate96K();

// Lynx 128K (hw_type 2).
void initmem128k();
void outp_128(uint16_t port, uint8_t value);
void bank_latch128k(uint8_t value);
void vid_latch128k(uint8_t value);
uint8_t getpixel_128(uint16_t byte_offset, uint8_t bit);
void update_keyrate128K();

// The ROM's key-delay system variable KDEL, a word in main RAM.
constexpr uint16_t KDEL_ADDR = 0x6233;
