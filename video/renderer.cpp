// The scanline renderer: each Lynx line of the colour planes into palette
// indices in the frame image.
//
// Only the 6845 registers that shape the Lynx picture are honoured: R1
// (bytes per line), R3 (used as a horizontal shift), R6 and R9 (displayed
// lines) and R12/R13 (start address). Video memory is read as one linear
// run of bytes, R1 bytes per scanline, each byte giving eight pixels from
// the three colour planes (bit 7 leftmost), laid out as the model running
// lays them out (memory/models.h). A line is drawn a byte at a time: small
// tables turn the byte's three plane bytes into its 8 (or 16) pixels at
// once, written straight into the frame row. A line whose bytes and layout
// are those it was last drawn from is left as it stands in the frame.
// Left out: the cursor, interlace, the light pen, and every timing
// register (a frame is as many lines as are displayed).
#include "video/renderer.h"

#include <algorithm>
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

renderer_state renderer;
int StretchEnable = 1;

uint8_t getpixel(uint16_t offset, uint8_t bit) {
    const auto model_getpixel = current_model().getpixel;
    return model_getpixel ? model_getpixel(offset, bit) : 0;
}

namespace {

// Sixteen bytes handled as one: a 128-bit register where the compiler has
// one (SSE2, NEON), else a pair of 64-bit words.
typedef uint64_t pixels16 __attribute__((vector_size(16)));

// Pixel expansion tables. spread8[v] holds, in memory order, the eight bits
// of v from bit 7 down to bit 0, one per byte (each 0 or 1); spread16[v] the
// same with every bit repeated twice (the 48K and 96K draw each Lynx pixel
// two host pixels wide). OR-ing the entries of the blue, red (shifted by 1)
// and green (shifted by 2) plane bytes gives the colour indices of the
// byte's pixels at once: the shifts never carry out of a byte lane, so the
// result is the same on any byte order. 6 KiB in all.
struct spread_tables {
    uint64_t spread8[256];
    pixels16 spread16[256];
    spread_tables() {
        for (int v = 0; v < 256; ++v) {
            uint8_t one[8], two[16];
            for (int p = 0; p < 8; ++p) {
                uint8_t b = (v >> (7 - p)) & 1;
                one[p] = b;
                two[2 * p] = two[2 * p + 1] = b;
            }
            std::memcpy(&spread8[v], one, 8);
            std::memcpy(&spread16[v], two, 16);
        }
    }
};
const spread_tables tables;

// The line geometry that the 6845 registers and the model running give.
struct line_geometry {
    int bytes;    // bytes per line, 2 to 64
    int lines;    // displayed lines, 32 to 256
    int shift;    // shift to the right in host pixels
    int per_byte; // host pixels per byte: 16 where each Lynx pixel is two
                  // host pixels wide (every model but the 128K), else 8
    int width;    // host pixels of a line at column 0, cut at the row's end
};

line_geometry current_geometry(const lynx_model &m) {
    line_geometry g;
    g.bytes = crtc.reg[CRTC_H_DISPLAYED];
    if (g.bytes < 2) g.bytes = 2;
    if (g.bytes > 64) g.bytes = 64;
    g.lines = crtc.reg[CRTC_V_DISPLAYED] * (crtc.reg[CRTC_MAX_RASTER] + 1);
    if (g.lines < 32) g.lines = 32;
    if (g.lines > 256) g.lines = 250;
    g.shift = crtc.reg[CRTC_SYNC_WIDTH] > 55 ? (crtc.reg[CRTC_SYNC_WIDTH] - 55) / 4 : 0;
    g.per_byte = m.double_width ? 16 : 8;
    g.width = std::min(g.bytes * g.per_byte, FRAME_WIDTH);
    return g;
}

// The three colour planes of the model running, where planes_4896 and
// planes_128 (memory/models.h) read them: each plane's first byte, nullptr
// for a plane whose bank is not displayed (it reads 0), and the mask that
// folds an offset into a plane.
struct plane_set {
    const uint8_t *blue, *red, *green;
    unsigned mask;
};

plane_set current_planes(const lynx_model &m) {
    switch (m.planes) {
    case PLANES_4896:
        return {latches.show_bank2 ? memory.bank2 + 0xA000 : nullptr,
                latches.show_bank2 ? memory.bank2 + 0xC000 : nullptr,
                latches.show_bank3 ? memory.bank3 + (latches.show_alt_green ? 0xA000 : 0xC000) : nullptr,
                0x1FFFu};
    case PLANES_128: return {memory.bank2 + 0x4000, memory.bank2, memory.bank2 + 0x8000, 0x3FFFu};
    case PLANES_NONE: break;
    }
    return {nullptr, nullptr, nullptr, 0x3FFFu};
}

// The colour indices of `count` bytes (at most 64) of each plane, read from
// blue, red and green in turn, into out (8 or 16 entries per byte).
template <bool twice>
void expand_run(const uint8_t *blue, const uint8_t *red, const uint8_t *green, int count,
                uint8_t *out) {
    for (int i = 0; i < count; ++i) {
        // Read before the stores below, which may alias the planes.
        const uint8_t b = blue[i], r = red[i], g = green[i];
        if constexpr (twice) {
            const pixels16 px =
                tables.spread16[b] | tables.spread16[r] << 1 | tables.spread16[g] << 2;
            std::memcpy(out + 16 * i, &px, 16);
        } else {
            uint64_t px = tables.spread8[b] | tables.spread8[r] << 1 | tables.spread8[g] << 2;
            std::memcpy(out + 8 * i, &px, 8);
        }
    }
}

// The colour indices of bytes first .. first + count - 1 of a line's
// gathered plane bytes into out (8 or 16 entries per byte): exactly what
// getpixel gives pixel by pixel.
void expand_bytes(const uint8_t bytes[3][64], int first, int count, bool twice, uint8_t *out) {
    if (twice)
        expand_run<true>(bytes[0] + first, bytes[1] + first, bytes[2] + first, count, out);
    else
        expand_run<false>(bytes[0] + first, bytes[1] + first, bytes[2] + first, count, out);
}

// The bytes of plane offsets offset .. offset + count - 1 (at most 64,
// wrapping within the planes) of blue, red and green, in out[0], out[1]
// and out[2]; zeros for a plane that is not displayed. Bytes past `count`
// may be filled too, with the bytes that follow in the plane.
void gather_bytes(const plane_set &p, unsigned offset, int count, uint8_t out[3][64]) {
    const uint8_t *const planes[3] = {p.blue, p.red, p.green};
    const unsigned o = offset & p.mask;
    const int run = std::min<unsigned>(count, p.mask + 1 - o); // up to the plane's end
    // Away from the plane's end, 64 bytes at once: a copy of a known size is
    // a few vector moves, one of any size a slow string move.
    const bool whole = o + 64 <= p.mask + 1;
    for (int k = 0; k < 3; ++k) {
        if (!planes[k]) {
            std::memset(out[k], 0, 64);
        } else if (whole) {
            std::memcpy(out[k], planes[k] + o, 64);
        } else {
            std::memcpy(out[k], planes[k] + o, run);
            if (run < count) std::memcpy(out[k] + run, planes[k], count - run);
        }
    }
}

// What each Lynx line was last drawn from: the layout and its bytes of the
// three planes. A line whose layout and bytes are as they were is not
// drawn again, its frame row holding it still, so that a picture that
// stands (a BASIC prompt, a game's playfield) costs a comparison a line.
// Whatever else writes a line's rows makes it not valid. All are valid in
// one layout (drawn_stretch) only: in the other, a line's rows are other
// lines' rows.
struct drawn_line {
    bool valid;
    uint8_t bytes, shift, per_byte;
    uint8_t planes[3][64];
};
drawn_line drawn[256];
int drawn_stretch = -1;

// What a plane that is not displayed gives for a line's bytes.
const uint8_t no_plane[64] = {};

// The frame row that holds Lynx line `line` (the first of its two rows in
// the unscaled layout).
uint8_t *line_row(int line) {
    int row = StretchEnable ? line : 2 * line;
    return renderer.frame_pixels + row * FRAME_WIDTH;
}

// Unscaled layout: the second row of each line repeats the first.
void double_rows(int first_line, int lines) {
    for (int l = first_line; l < first_line + lines; ++l) {
        uint8_t *row = renderer.frame_pixels + 2 * l * FRAME_WIDTH;
        std::memcpy(row + FRAME_WIDTH, row, FRAME_WIDTH);
    }
}

// Frame end: the part of lines `from` to 254 that a line of this width
// covers becomes black (no shift), and the frame goes to the window.
void end_frame(int from, const line_geometry &g, bool blank) {
    if (blank && from <= 254) {
        for (int l = from; l <= 254; ++l) {
            std::memset(line_row(l), 0, g.width);
            drawn[l].valid = false;
        }
        if (!StretchEnable) {
            double_rows(from, 255 - from);
            host_update_rows(2 * from, 2 * (255 - from));
        }
    }
    if (StretchEnable) host_present_frame();
}

} // namespace

void forget_drawn_lines() {
    for (drawn_line &d : drawn) d.valid = false;
}

int draw_scanline(int scanline) {
    // "CPU Access" (bit 5 set, bit 1 clear): the CPU owns the video RAM and
    // no line is drawn. The frame still ends at its usual line, so the
    // keyboard scan, the panel and the frame interrupt keep coming.
    const bool cpu_access = (latches.video_latch & 0x22) == 0x20;
    const lynx_model &m = current_model();
    const line_geometry g = current_geometry(m);

    if (scanline >= g.lines) {
        end_frame(scanline, g, !cpu_access);
        return 0;
    }
    if (cpu_access) return 1;

    unsigned vid_start = (crtc.reg[CRTC_START_ADDR_HI] * 256u + crtc.reg[CRTC_START_ADDR_LO]) * 4;
    vid_start &= m.video_mask;
    const unsigned start_offset = scanline * g.bytes + vid_start;
    const plane_set planes = current_planes(m);

    // Left as it stands when the layout is the same and the line's bytes,
    // compared where they lie in the planes (unless they wrap), too.
    if (StretchEnable != drawn_stretch) {
        forget_drawn_lines();
        drawn_stretch = StretchEnable;
    }
    drawn_line &d = drawn[scanline];
    if (d.valid && d.bytes == g.bytes && d.shift == g.shift &&
        d.per_byte == g.per_byte && (start_offset & planes.mask) + g.bytes <= planes.mask + 1) {
        const unsigned o = start_offset & planes.mask;
        const uint8_t *const src[3] = {planes.blue ? planes.blue + o : no_plane,
                                       planes.red ? planes.red + o : no_plane,
                                       planes.green ? planes.green + o : no_plane};
        if (std::memcmp(d.planes[0], src[0], g.bytes) == 0 &&
            std::memcmp(d.planes[1], src[1], g.bytes) == 0 &&
            std::memcmp(d.planes[2], src[2], g.bytes) == 0) {
            if (!StretchEnable) host_update_rows(2 * scanline, 2);
            return 1;
        }
    }
    uint8_t bytes[3][64];
    gather_bytes(planes, start_offset, g.bytes, bytes);

    // The bytes that fit whole go straight into the row; a byte that the
    // row's end cuts goes through a scratch copy of its pixels.
    uint8_t *out = line_row(scanline) + g.shift;
    const int room = FRAME_WIDTH - g.shift;
    const int whole = std::min(g.bytes, room / g.per_byte);
    expand_bytes(bytes, 0, whole, m.double_width, out);
    if (const int rest = room - whole * g.per_byte; whole < g.bytes && rest > 0) {
        uint8_t cut[16];
        expand_bytes(bytes, whole, 1, m.double_width, cut);
        std::memcpy(out + whole * g.per_byte, cut, rest);
    }
    d.valid = true;
    d.bytes = uint8_t(g.bytes);
    d.shift = uint8_t(g.shift);
    d.per_byte = uint8_t(g.per_byte);
    for (int k = 0; k < 3; ++k) std::memcpy(d.planes[k], bytes[k], g.bytes);

    if (!StretchEnable) {
        double_rows(scanline, 1);
        host_update_rows(2 * scanline, 2);
    }
    return 1;
}
