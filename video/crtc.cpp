// The 6845 registers and the scanline renderer.
//
// Only the registers that shape the Lynx picture are honoured: R1 (bytes
// per line), R3 (used as a horizontal shift), R6 and R9 (displayed lines)
// and R12/R13 (start address). Video memory is read as one linear run of
// bytes, R1 bytes per scanline, each byte giving eight pixels from the three
// colour planes (bit 7 leftmost).
#include "video/crtc.h"

#include <cstdio>
#include <cstring>

#include "core/host.h"
#include "machine/machine.h"
#include "memory/banks.h"
#include "memory/models.h"

uint8_t CRTC_reg[CRTC_REGISTER_COUNT];
uint32_t crtc_reg;

void crtc_select(uint8_t value) { crtc_reg = value; }

void crtc_write(uint8_t value) {
    if (crtc_reg < CRTC_REGISTER_COUNT) CRTC_reg[crtc_reg] = value;
}

void reset_crtc() {
    std::memset(CRTC_reg, 0, sizeof CRTC_reg);
    crtc_reg = 0;
}

const lynx_colour LynxPalette[8] = {
    {0, 0, 0, 0},       // black
    {0, 0, 255, 0},     // blue
    {255, 0, 0, 0},     // red
    {255, 0, 255, 0},   // magenta
    {0, 255, 0, 0},     // green
    {0, 255, 255, 0},   // cyan
    {255, 255, 0, 0},   // yellow
    {255, 255, 255, 0}, // white
};

uint8_t frame_pixels[FRAME_WIDTH * FRAME_HEIGHT];
int StretchEnable = 1;

uint8_t getpixel(uint16_t offset, uint8_t bit) {
    switch (hw_type) {
    case HW_LYNX48: return getpixel_48(offset, bit);
    case HW_LYNX96: return getpixel_96(offset, bit);
    case HW_LYNX128: return getpixel_128(offset, bit);
    default: return 0;
    }
}

void query_6845(char *emu_query3, char *emu_query4) {
    const uint8_t *r = CRTC_reg;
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

namespace {

// Pixel expansion tables. spread8[v] holds, in memory order, the eight bits
// of v from bit 7 down to bit 0, one per byte (each 0 or 1); spread16[v] the
// same with every bit repeated twice (the 48K and 96K draw each Lynx pixel
// two host pixels wide). OR-ing the entries of the blue, red (shifted by 1)
// and green (shifted by 2) plane bytes gives the colour indices of the
// byte's pixels at once: the shifts never carry out of a byte lane, so the
// result is the same on any byte order.
struct spread_tables {
    uint64_t spread8[256];
    uint64_t spread16[256][2];
    spread_tables() {
        for (int v = 0; v < 256; ++v) {
            uint8_t one[8], two[16];
            for (int p = 0; p < 8; ++p) {
                uint8_t b = (v >> (7 - p)) & 1;
                one[p] = b;
                two[2 * p] = two[2 * p + 1] = b;
            }
            std::memcpy(&spread8[v], one, 8);
            std::memcpy(&spread16[v][0], two, 8);
            std::memcpy(&spread16[v][1], two + 8, 8);
        }
    }
};
const spread_tables tables;

// The widest line: 64 bytes of 8 Lynx pixels, two host pixels each.
constexpr int MAX_LINE_PIXELS = 64 * 16;

// The display geometry that the 6845 registers give.
struct crtc_geometry {
    int hor_disp_bytes; // bytes per line, 2 to 64
    int vrt_disp_pix;   // displayed lines, 32 to 256
    int sync_width;     // shift to the right in host pixels
};

crtc_geometry current_geometry() {
    crtc_geometry g;
    g.hor_disp_bytes = CRTC_reg[CRTC_H_DISPLAYED];
    if (g.hor_disp_bytes < 2) g.hor_disp_bytes = 2;
    if (g.hor_disp_bytes > 64) g.hor_disp_bytes = 64;
    g.vrt_disp_pix = CRTC_reg[CRTC_V_DISPLAYED] * (CRTC_reg[CRTC_MAX_RASTER] + 1);
    if (g.vrt_disp_pix < 32) g.vrt_disp_pix = 32;
    if (g.vrt_disp_pix > 256) g.vrt_disp_pix = 250;
    g.sync_width = CRTC_reg[CRTC_SYNC_WIDTH] > 55 ? (CRTC_reg[CRTC_SYNC_WIDTH] - 55) / 4 : 0;
    return g;
}

// Each Lynx pixel is two host pixels wide on every model but the 128K.
bool double_width() { return hw_type != HW_LYNX128; }

// The colour indices of bytes start_offset .. start_offset + count - 1 of
// the planes, into out (8 or 16 entries per byte). Gives exactly what
// getpixel gives pixel by pixel, with each byte's planes read once.
void fetch_line(unsigned start_offset, int count, uint8_t *out) {
    const bool twice = double_width();
    for (int i = 0; i < count; ++i) {
        const uint16_t offset = static_cast<uint16_t>(start_offset + i);
        plane_bytes p = {0, 0, 0};
        switch (hw_type) {
        case HW_LYNX48:
        case HW_LYNX96: p = planes_4896(offset); break;
        case HW_LYNX128: p = planes_128(offset); break;
        default: break;
        }
        if (twice) {
            for (int k = 0; k < 2; ++k) {
                uint64_t px = tables.spread16[p.blue][k] | tables.spread16[p.red][k] << 1 |
                              tables.spread16[p.green][k] << 2;
                std::memcpy(out + 16 * i + 8 * k, &px, 8);
            }
        } else {
            uint64_t px = tables.spread8[p.blue] | tables.spread8[p.red] << 1 |
                          tables.spread8[p.green] << 2;
            std::memcpy(out + 8 * i, &px, 8);
        }
    }
}

// The frame row that holds Lynx line `line` (the first of its two rows in
// the unscaled layout).
uint8_t *line_row(int line) {
    int row = StretchEnable ? line : 2 * line;
    return frame_pixels + row * FRAME_WIDTH;
}

// Unscaled layout: the second row of each line repeats the first.
void double_rows(int first_line, int lines) {
    for (int l = first_line; l < first_line + lines; ++l) {
        uint8_t *row = frame_pixels + 2 * l * FRAME_WIDTH;
        std::memcpy(row + FRAME_WIDTH, row, FRAME_WIDTH);
    }
}

// Frame end: the part of lines `from` to 254 that a line of this width
// covers becomes black (no shift), and the frame goes to the window.
void end_frame(int from, const crtc_geometry &g, bool blank) {
    if (blank && from <= 254) {
        int width = g.hor_disp_bytes * 8 * (double_width() ? 2 : 1);
        if (width > FRAME_WIDTH) width = FRAME_WIDTH;
        for (int l = from; l <= 254; ++l) std::memset(line_row(l), 0, width);
        if (!StretchEnable) {
            double_rows(from, 255 - from);
            host_update_rows(2 * from, 2 * (255 - from));
        }
    }
    if (StretchEnable) host_present_frame();
}

} // namespace

int draw_scanline(int scanline) {
    // "CPU Access" (bit 5 set, bit 1 clear): the CPU owns the video RAM and
    // no line is drawn. The frame still ends at its usual line, so the
    // keyboard scan, the panel and the frame interrupt keep coming.
    const bool cpu_access = (video_latch & 0x22) == 0x20;
    const crtc_geometry g = current_geometry();

    if (scanline >= g.vrt_disp_pix) {
        end_frame(scanline, g, !cpu_access);
        return 0;
    }
    if (cpu_access) return 1;

    unsigned vid_start = (CRTC_reg[CRTC_START_ADDR_HI] * 256u + CRTC_reg[CRTC_START_ADDR_LO]) * 4;
    vid_start &= hw_type == HW_LYNX128 ? 0x3FFF : 0x1FFF;
    const unsigned start_offset = scanline * g.hor_disp_bytes + vid_start;

    uint8_t line[MAX_LINE_PIXELS];
    fetch_line(start_offset, g.hor_disp_bytes, line);
    int width = g.hor_disp_bytes * (double_width() ? 16 : 8);
    if (width > FRAME_WIDTH - g.sync_width) width = FRAME_WIDTH - g.sync_width;
    std::memcpy(line_row(scanline) + g.sync_width, line, width);

    if (!StretchEnable) {
        double_rows(scanline, 1);
        host_update_rows(2 * scanline, 2);
    }
    return 1;
}
