// The scanline renderer: each Lynx line of the colour planes into palette
// indices in the frame image.
//
// Only the 6845 registers that shape the Lynx picture are honoured: R1
// (bytes per line), R3 (used as a horizontal shift), R6 and R9 (displayed
// lines) and R12/R13 (start address). Video memory is read as one linear
// run of bytes, R1 bytes per scanline, each byte giving eight pixels from
// the three colour planes (bit 7 leftmost), laid out as the model running
// lays them out (memory/models.h). Left out: the cursor, interlace, the
// light pen, and every timing register (a frame is as many lines as are
// displayed).
#include "video/renderer.h"

#include <cstring>

#include "core/host.h"
#include "memory/banks.h"
#include "memory/models.h"
#include "video/crtc.h"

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
    const auto model_getpixel = current_model().getpixel;
    return model_getpixel ? model_getpixel(offset, bit) : 0;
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
bool double_width() { return current_model().double_width; }

// The colour indices of the pixels of one byte's planes, into out (8 or 16
// entries).
inline void expand_byte(plane_bytes p, bool twice, uint8_t *out) {
    if (twice) {
        for (int k = 0; k < 2; ++k) {
            uint64_t px = tables.spread16[p.blue][k] | tables.spread16[p.red][k] << 1 |
                          tables.spread16[p.green][k] << 2;
            std::memcpy(out + 8 * k, &px, 8);
        }
    } else {
        uint64_t px =
            tables.spread8[p.blue] | tables.spread8[p.red] << 1 | tables.spread8[p.green] << 2;
        std::memcpy(out, &px, 8);
    }
}

// The bytes of the planes at start_offset .. start_offset + count - 1 in
// `planes`' layout, into out (8 or 16 entries per byte).
template <plane_bytes (*planes)(uint16_t)>
void fetch_bytes(unsigned start_offset, int count, bool twice, uint8_t *out) {
    const int per_byte = twice ? 16 : 8;
    for (int i = 0; i < count; ++i)
        expand_byte(planes(static_cast<uint16_t>(start_offset + i)), twice, out + per_byte * i);
}

plane_bytes no_planes(uint16_t) { return {0, 0, 0}; }

// The colour indices of bytes start_offset .. start_offset + count - 1 of
// the planes, into out (8 or 16 entries per byte). Gives exactly what
// getpixel gives pixel by pixel, with each byte's planes read once.
void fetch_line(unsigned start_offset, int count, uint8_t *out) {
    const lynx_model &m = current_model();
    switch (m.planes) {
    case PLANES_4896: fetch_bytes<planes_4896>(start_offset, count, m.double_width, out); break;
    case PLANES_128: fetch_bytes<planes_128>(start_offset, count, m.double_width, out); break;
    case PLANES_NONE: fetch_bytes<no_planes>(start_offset, count, m.double_width, out); break;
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
    vid_start &= current_model().video_mask;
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
