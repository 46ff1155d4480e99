// The 6845's registers as the Lynx program writes them, and their text for
// the status window. What the registers do to the picture is the
// renderer's (video/renderer.cpp).
#include "video/crtc.h"

#include <cstdio>

crtc_state crtc;

void crtc_select(uint8_t value) { crtc.address_reg = value; }

void crtc_write(uint8_t value) {
    if (crtc.address_reg < CRTC_REGISTER_COUNT) crtc.reg[crtc.address_reg] = value;
}

void reset_crtc() {
    crtc = crtc_state{};
}

void query_6845(char *emu_query3, char *emu_query4) {
    const uint8_t *r = crtc.reg;
    std::sprintf(emu_query3,
                 "H TOT: %02x H DISP: %02x HS Pos: %02x HS Wid: %02x V TOT: %02x "
                 "VT Adj: %02x V Disp: %02x VS Pos: %02x",
                 r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
    std::sprintf(emu_query4,
                 "IntSkew: %02x MRastAddr: %02x CRS Start: %02x CRS End: %02x "
                 "START: %04x CRS Addr: %04x LP: %04x",
                 r[8], r[9], r[10], r[11], r[12] * 256 + r[13], r[14] * 256 + r[15],
                 r[16] * 256 + r[17]);
}
