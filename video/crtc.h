// The 6845 CRT controller's registers, as the Lynx program writes them
// through ports 0x86 and 0x87. The renderer that turns them and the colour
// planes into the picture is video/renderer.h.
#pragma once

#include <cstdint>

// The 6845's registers, R0 to R17.
enum crtc_register {
    CRTC_H_TOTAL = 0,
    CRTC_H_DISPLAYED = 1,      // characters (bytes) per line
    CRTC_H_SYNC_POS = 2,
    CRTC_SYNC_WIDTH = 3,       // the Lynx shifts its picture by this
    CRTC_V_TOTAL = 4,
    CRTC_V_TOTAL_ADJUST = 5,
    CRTC_V_DISPLAYED = 6,      // character rows
    CRTC_V_SYNC_POS = 7,
    CRTC_INTERLACE_SKEW = 8,
    CRTC_MAX_RASTER = 9,       // scanlines per character row, less one
    CRTC_CURSOR_START = 10,
    CRTC_CURSOR_END = 11,
    CRTC_START_ADDR_HI = 12,
    CRTC_START_ADDR_LO = 13,
    CRTC_CURSOR_ADDR_HI = 14,
    CRTC_CURSOR_ADDR_LO = 15,
    CRTC_LIGHT_PEN_HI = 16,
    CRTC_LIGHT_PEN_LO = 17,
    CRTC_REGISTER_COUNT = 18
};

// The 6845's state: its registers and its address register.
struct crtc_state {
    uint8_t reg[CRTC_REGISTER_COUNT] = {}; // as last written
    uint32_t address_reg = 0;              // the 6845 address register
};

// The 6845.
extern crtc_state crtc;

// The 6845's ports: port 0x86 selects a register, port 0x87 writes it (a
// write while the address register holds no register is lost).
void crtc_select(uint8_t value);
void crtc_write(uint8_t value);

// Machine reset: every register and the address register 0.
void reset_crtc();

// The status window's two lines of the registers: R0 to R7, then R8 to
// R17 (the address pairs as words).
void query_6845(char *emu_query3, char *emu_query4);
