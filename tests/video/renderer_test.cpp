// The 6845 registers as the renderer reads them, the scanline renderer in
// both layouts, the 6845 status text, and the PNG writer.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "png_reader.h"
#include "test_host.h"
#include "video/crtc.h"
#include "video/png_writer.h"
#include "video/renderer.h"

namespace fs = std::filesystem;

namespace {

// A value no colour index has: marks frame pixels the renderer must not touch.
constexpr uint8_t MARK = 0xEE;

const uint8_t *row(int r) { return renderer.frame_pixels + r * FRAME_WIDTH; }

// Host pixels per Lynx pixel.
int pixel_width(int hw) { return hw == 2 ? 1 : 2; }

// One byte of each colour plane at a plane offset, as the memory layout of
// each model places them (48K/96K: blue bank2 0xA000, red bank2 0xC000,
// green bank3 0xC000, alternate green bank3 0xA000; 128K: red bank2 0x0000,
// blue 0x4000, green 0x8000).
void put_planes(int hw, unsigned offset, uint8_t blue, uint8_t red, uint8_t green,
                uint8_t alt_green = 0) {
    if (hw == 2) {
        memory.bank2[0x4000 + offset] = blue;
        memory.bank2[offset] = red;
        memory.bank2[0x8000 + offset] = green;
    } else {
        memory.bank2[0xA000 + offset] = blue;
        memory.bank2[0xC000 + offset] = red;
        memory.bank3[0xC000 + offset] = green;
        memory.bank3[0xA000 + offset] = alt_green;
    }
}

void fill_planes(int hw, uint8_t blue, uint8_t red, uint8_t green) {
    unsigned size = hw == 2 ? 0x4000 : 0x2000;
    for (unsigned o = 0; o < size; ++o) put_planes(hw, o, blue, red, green);
}

// The colour of one Lynx pixel read straight from the plane layout, written
// here independently of the renderer.
uint8_t plane_colour(int hw, uint16_t offset, int bit) {
    uint8_t blue = 0, red = 0, green = 0;
    if (hw == 2) {
        unsigned a = offset % 0x4000;
        blue = memory.bank2[0x4000 + a];
        red = memory.bank2[a];
        green = memory.bank2[0x8000 + a];
    } else if (hw == 0 || hw == 1) {
        unsigned o = offset % 0x2000;
        if (latches.show_bank2) {
            blue = memory.bank2[0xA000 + o];
            red = memory.bank2[0xC000 + o];
        }
        if (latches.show_bank3)
            green = latches.show_alt_green ? memory.bank3[0xA000 + o] : memory.bank3[0xC000 + o];
    }
    return ((blue >> bit) & 1) | ((red >> bit) & 1) << 1 | ((green >> bit) & 1) << 2;
}

// The row a line must become, pixel by pixel: Lynx pixels from `fetch`,
// starting at host column `shift`, cut at column 511, everything else as in
// `before`.
template <typename Fetch>
std::vector<uint8_t> expected_row(const uint8_t *before, unsigned start_offset, int bytes,
                                  int shift, int hw, Fetch fetch) {
    std::vector<uint8_t> out(before, before + FRAME_WIDTH);
    int col = shift;
    for (int i = 0; i < bytes; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            uint8_t c = fetch(static_cast<uint16_t>(start_offset + i), bit);
            for (int k = 0; k < pixel_width(hw); ++k, ++col)
                if (col < FRAME_WIDTH) out[col] = c;
        }
    return out;
}

std::vector<uint8_t> row_vec(int r) { return {row(r), row(r) + FRAME_WIDTH}; }

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_host::reset();
        set_hw(0);
        std::memset(crtc.reg, 0, sizeof crtc.reg);
        crtc.address_reg = 0;
        StretchEnable = 1;
        std::memset(memory.bank2, 0, sizeof memory.bank2);
        std::memset(memory.bank3, 0, sizeof memory.bank3);
        std::memset(renderer.frame_pixels, MARK, sizeof renderer.frame_pixels);
        forget_drawn_lines();
    }
    // The machine type and a video latch that displays every plane.
    static void set_hw(int hw) {
        hw_type = hw;
        latches.video_latch = 0;
        latches.show_bank2 = 1;
        latches.show_bank3 = 1;
        latches.show_alt_green = 0;
    }
    static void set_geometry(int r1, int r6, int r9) {
        crtc.reg[1] = static_cast<uint8_t>(r1);
        crtc.reg[6] = static_cast<uint8_t>(r6);
        crtc.reg[9] = static_cast<uint8_t>(r9);
    }
    // Calls draw_scanline from line 0 until it ends the frame; returns the
    // number of the line whose call ended it.
    static int run_frame_lines() {
        for (int line = 0; line < 70000; ++line)
            if (!draw_scanline(line)) return line;
        return -1;
    }
};

// ---------------------------------------------------------------------------
// Line width and the horizontal registers

TEST_F(RendererTest, BytesPerLineClampTo2And64) {
    struct Case {
        int r1, bytes;
    };
    const Case cases[] = {{0, 2}, {1, 2}, {2, 2}, {17, 17}, {32, 32}, {64, 64}, {65, 64}, {100, 64}, {255, 64}};
    for (int hw : {0, 1, 2})
        for (const Case &c : cases) {
            SCOPED_TRACE("hw_type " + std::to_string(hw) + ", R1 " + std::to_string(c.r1));
            SetUp();
            set_hw(hw);
            set_geometry(c.r1, 32, 7);
            fill_planes(hw, 0xFF, 0, 0); // every pixel blue
            ASSERT_EQ(draw_scanline(0), 1);
            int width = std::min(c.bytes * 8 * pixel_width(hw), FRAME_WIDTH);
            for (int x = 0; x < FRAME_WIDTH; ++x)
                ASSERT_EQ(row(0)[x], x < width ? 1 : MARK) << "column " << x;
            // Nothing beyond the line's own row.
            for (int x = 0; x < FRAME_WIDTH; ++x) ASSERT_EQ(row(1)[x], MARK) << "column " << x;
        }
}

TEST_F(RendererTest, ByteBitsMakeColoursLeftmostFirst) {
    // blue 0xF0, red 0xCC, green 0xAA, alternate green 0x0F at plane offset 0.
    struct Case {
        const char *what;
        int hw;
        uint8_t show2, show3, alt;
        std::array<uint8_t, 8> colours;
    };
    const Case cases[] = {
        {"48K all planes", 0, 1, 1, 0, {7, 3, 5, 1, 6, 2, 4, 0}},
        {"96K all planes", 1, 1, 1, 0, {7, 3, 5, 1, 6, 2, 4, 0}},
        {"48K alternate green", 0, 1, 1, 1, {3, 3, 1, 1, 6, 6, 4, 4}},
        {"48K bank2 hidden", 0, 0, 1, 0, {4, 0, 4, 0, 4, 0, 4, 0}},
        {"96K bank3 hidden", 1, 1, 0, 0, {3, 3, 1, 1, 2, 2, 0, 0}},
        {"48K bank3 hidden, alternate green", 0, 1, 0, 1, {3, 3, 1, 1, 2, 2, 0, 0}},
        {"48K both hidden", 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"128K ignores the show flags", 2, 0, 0, 1, {7, 3, 5, 1, 6, 2, 4, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        set_hw(c.hw);
        latches.show_bank2 = c.show2;
        latches.show_bank3 = c.show3;
        latches.show_alt_green = c.alt;
        set_geometry(2, 32, 7);
        put_planes(c.hw, 0, 0xF0, 0xCC, 0xAA, 0x0F);
        ASSERT_EQ(draw_scanline(0), 1);
        const int w = pixel_width(c.hw);
        for (int p = 0; p < 8; ++p)
            for (int k = 0; k < w; ++k) EXPECT_EQ(row(0)[p * w + k], c.colours[p]) << "pixel " << p;
        // The second byte of the line is all black.
        for (int x = 8 * w; x < 16 * w; ++x) EXPECT_EQ(row(0)[x], 0) << "column " << x;
    }
}

TEST_F(RendererTest, SyncWidthShiftsTheLineRight) {
    struct Case {
        int r3, shift;
    };
    const Case cases[] = {{0, 0}, {55, 0}, {56, 0}, {58, 0}, {59, 1}, {63, 2}, {100, 11}, {255, 50}};
    for (int hw : {0, 2})
        for (const Case &c : cases) {
            SCOPED_TRACE("hw_type " + std::to_string(hw) + ", R3 " + std::to_string(c.r3));
            SetUp();
            set_hw(hw);
            set_geometry(64, 32, 7);
            std::mt19937 rng(c.r3);
            for (int i = 0; i < 0x10000; ++i) memory.bank2[i] = static_cast<uint8_t>(rng());
            ASSERT_EQ(draw_scanline(0), 1);
            const std::vector<uint8_t> unshifted = row_vec(0);
            std::memset(renderer.frame_pixels, MARK, sizeof renderer.frame_pixels);
            forget_drawn_lines();
            crtc.reg[3] = static_cast<uint8_t>(c.r3);
            ASSERT_EQ(draw_scanline(0), 1);
            for (int x = 0; x < c.shift; ++x) ASSERT_EQ(row(0)[x], MARK) << "column " << x;
            for (int x = c.shift; x < FRAME_WIDTH; ++x)
                ASSERT_EQ(row(0)[x], unshifted[x - c.shift]) << "column " << x;
            for (int x = 0; x < FRAME_WIDTH; ++x) ASSERT_EQ(row(1)[x], MARK) << "column " << x;
        }
}

TEST_F(RendererTest, FullWidthLineFits128KAndIsCutOn48K) {
    // 64 bytes: 512 Lynx pixels. On the 128K exactly the row; on the 48K the
    // first 32 bytes fill it and the rest is cut off.
    for (int hw : {0, 2}) {
        SCOPED_TRACE("hw_type " + std::to_string(hw));
        SetUp();
        set_hw(hw);
        set_geometry(64, 32, 7);
        for (unsigned i = 0; i < 64; ++i) put_planes(hw, i, i < 32 ? 0xFF : 0, i < 32 ? 0 : 0xFF, 0);
        ASSERT_EQ(draw_scanline(0), 1);
        for (int x = 0; x < FRAME_WIDTH; ++x) {
            uint8_t want = hw == 2 ? (x < 256 ? 1 : 2) : 1;
            ASSERT_EQ(row(0)[x], want) << "column " << x;
        }
        for (int x = 0; x < FRAME_WIDTH; ++x) ASSERT_EQ(row(1)[x], MARK) << "column " << x;
    }
}

TEST_F(RendererTest, PixelsAreDoubledOn48KAnd96KOnly) {
    for (int hw : {0, 1, 2}) {
        SCOPED_TRACE("hw_type " + std::to_string(hw));
        SetUp();
        set_hw(hw);
        set_geometry(2, 32, 7);
        put_planes(hw, 0, 0x80, 0x01, 0); // leftmost pixel blue, rightmost red
        put_planes(hw, 1, 0, 0, 0x80);    // first pixel of the second byte green
        ASSERT_EQ(draw_scanline(0), 1);
        const int w = pixel_width(hw);
        for (int x = 0; x < 16 * w; ++x) {
            int p = x / w;
            uint8_t want = p == 0 ? 1 : p == 7 ? 2 : p == 8 ? 4 : 0;
            EXPECT_EQ(row(0)[x], want) << "column " << x;
        }
        for (int x = 16 * w; x < FRAME_WIDTH; ++x) ASSERT_EQ(row(0)[x], MARK) << "column " << x;
    }
}

// ---------------------------------------------------------------------------
// Start address and the walk through video memory

TEST_F(RendererTest, StartAddressIsFoldedIntoThePlane) {
    // R12 = 0x08, R13 = 0: (0x0800 x 4) is 0x2000, offset 0 of an 8 KiB
    // plane on the 48K and 96K, 0x2000 on the 128K.
    struct Case {
        int hw;
        unsigned plane_offset;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 0x2000}};
    for (const Case &c : cases) {
        SCOPED_TRACE("hw_type " + std::to_string(c.hw));
        SetUp();
        set_hw(c.hw);
        set_geometry(2, 32, 7);
        crtc.reg[12] = 0x08;
        crtc.reg[13] = 0x00;
        put_planes(c.hw, c.plane_offset, 0xFF, 0, 0);
        // Decoys where the start would be read unfolded or unmultiplied.
        if (c.hw == 2) put_planes(c.hw, 0, 0, 0xFF, 0);
        put_planes(c.hw, 0x0800, 0, 0, 0xFF);
        ASSERT_EQ(draw_scanline(0), 1);
        for (int x = 0; x < 8 * pixel_width(c.hw); ++x) EXPECT_EQ(row(0)[x], 1) << "column " << x;
    }
}

TEST_F(RendererTest, LinesFollowEachOtherAndWrapInThePlane) {
    // Line L starts at start + L x R1; the offset wraps at the plane size.
    struct Case {
        int hw, r1;
        uint8_t r12, r13;
        int line;
        unsigned plane_offset;
    };
    const Case cases[] = {
        {0, 32, 0x00, 0x00, 5, 160},
        {0, 32, 0x07, 0xF8, 1, 0x1FE0 + 32 - 0x2000}, // start 0x1FE0 wraps after one line
        {1, 40, 0x01, 0x00, 3, 0x400 + 120},
        {2, 64, 0x00, 0x10, 2, 0x40 + 128},
        {2, 64, 0x0F, 0xFF, 1, (0x3FFC + 64) % 0x4000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("hw_type " + std::to_string(c.hw) + ", line " + std::to_string(c.line));
        SetUp();
        set_hw(c.hw);
        set_geometry(c.r1, 32, 7);
        crtc.reg[12] = c.r12;
        crtc.reg[13] = c.r13;
        put_planes(c.hw, c.plane_offset, 0, 0, 0xFF);
        ASSERT_EQ(draw_scanline(c.line), 1);
        const int w = pixel_width(c.hw);
        for (int x = 0; x < 8 * w; ++x) EXPECT_EQ(row(c.line)[x], 4) << "column " << x;
        for (int x = 8 * w; x < 16 * w; ++x) EXPECT_EQ(row(c.line)[x], 0) << "column " << x;
    }
}

// The per-byte fast path must give exactly what the pixel fetch gives pixel
// by pixel: every plane offset, every display flag combination, both
// layouts, shifted and unshifted, on every hardware type.
TEST_F(RendererTest, WholeFramesMatchPixelByPixelFetch) {
    struct Start {
        uint8_t r12, r13;
    };
    const Start starts[] = {{0x00, 0x00}, {0x07, 0xF9}, {0x0F, 0xFF}, {0x3A, 0x5C}};
    for (int hw : {0, 1, 2, 3}) {
        for (int flags = 0; flags < 8; ++flags) {
            if (hw >= 2 && flags != 0 && flags != 7) continue; // flags unused there
            for (const Start &s : starts) {
                const int stretch = (flags + s.r13) & 1;
                SCOPED_TRACE("hw_type " + std::to_string(hw) + ", flags " + std::to_string(flags) +
                             ", start " + std::to_string(s.r12 * 256 + s.r13) + ", StretchEnable " +
                             std::to_string(stretch));
                SetUp();
                set_hw(hw);
                latches.show_bank2 = flags & 1;
                latches.show_bank3 = (flags >> 1) & 1;
                latches.show_alt_green = (flags >> 2) & 1;
                StretchEnable = stretch;
                std::mt19937 rng(hw * 100 + flags * 10 + s.r13);
                for (int i = 0; i < 0x10000; ++i) {
                    memory.bank2[i] = static_cast<uint8_t>(rng());
                    memory.bank3[i] = static_cast<uint8_t>(rng());
                }
                // 48K/96K: 32 bytes x 256 lines covers the 8 KiB plane;
                // 128K: 64 x 256 covers 16 KiB.
                const int bytes = hw == 2 ? 64 : 32;
                set_geometry(bytes, 32, 7);
                crtc.reg[3] = s.r13 & 1 ? 63 : 0;
                crtc.reg[12] = s.r12;
                crtc.reg[13] = s.r13;
                const int shift = s.r13 & 1 ? 2 : 0;
                const unsigned start = (s.r12 * 256u + s.r13) * 4 & (hw == 2 ? 0x3FFF : 0x1FFF);
                for (int line = 0; line < 256; ++line) {
                    const int r = stretch ? line : 2 * line;
                    const std::vector<uint8_t> before = row_vec(r);
                    ASSERT_EQ(draw_scanline(line), 1);
                    const unsigned off = line * bytes + start;
                    ASSERT_EQ(row_vec(r), expected_row(before.data(), off, bytes, shift, hw, getpixel))
                        << "line " << line;
                    ASSERT_EQ(row_vec(r),
                              expected_row(before.data(), off, bytes, shift, hw,
                                           [hw](uint16_t o, int b) { return plane_colour(hw, o, b); }))
                        << "line " << line;
                    if (!stretch) {
                        ASSERT_EQ(row_vec(r + 1), row_vec(r)) << "line " << line;
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The real ROM's pictures

// The frame that drawing a whole frame (draw_scanline from line 0 until it
// ends the frame) must leave over `before`, worked out pixel by pixel
// through getpixel from the 6845 registers and the latch as they stand:
// lines shifted by R3 and cut at column 511, the lines from the frame's end
// to 254 black over a line's width, nothing drawn under CPU access, and in
// the unscaled layout each line's second row a copy of its first.
std::vector<uint8_t> reference_frame(const std::vector<uint8_t> &before, int hw) {
    std::vector<uint8_t> f = before;
    const int bytes = std::clamp<int>(crtc.reg[1], 2, 64);
    int lines = crtc.reg[6] * (crtc.reg[9] + 1);
    lines = lines < 32 ? 32 : lines > 256 ? 250 : lines;
    const int shift = crtc.reg[3] > 55 ? (crtc.reg[3] - 55) / 4 : 0;
    const unsigned start = (crtc.reg[12] * 256u + crtc.reg[13]) * 4 & (hw == 2 ? 0x3FFF : 0x1FFF);
    const bool cpu_access = (latches.video_latch & 0x22) == 0x20;
    const int width = std::min(bytes * 8 * pixel_width(hw), FRAME_WIDTH);
    for (int line = 0; line < 255; ++line) {
        uint8_t *r = f.data() + (StretchEnable ? line : 2 * line) * FRAME_WIDTH;
        if (line < lines) {
            if (cpu_access) continue;
            const std::vector<uint8_t> drawn =
                expected_row(r, line * bytes + start, bytes, shift, hw, getpixel);
            std::copy(drawn.begin(), drawn.end(), r);
        } else if (!cpu_access) {
            std::fill(r, r + width, 0);
        } else {
            continue;
        }
        if (!StretchEnable) std::copy(r, r + FRAME_WIDTH, r + FRAME_WIDTH);
    }
    return f;
}

class RendererOnRomTest : public Lynx48Test {};

// The 48K's real ROM draws text, lines and dots in every colour while a
// BASIC program runs; after each of 300 frames, with the machine stopped,
// the whole frame drawn again must be the reference frame. Every 25th
// frame also goes through every display flag in both layouts, a line
// shifted and cut at the row's end, a start address that wraps in the
// plane, CPU access, and the same planes in the 128K's layout (one line of
// 64 bytes, one host pixel per Lynx pixel).
TEST_F(RendererOnRomTest, RealPicturesMatchTheReferenceFrame) {
    type("10 CLS\r20 FOR I=0 TO 7\r30 INK I\r40 MOVE I*10,I*5\r50 DRAW 240-I*10,200-I*5\r"
         "60 PRINT \"COLOUR \";I\r70 NEXT I\r80 FOR J=1 TO 30\r90 INK J MOD 8\r"
         "100 DOT J*8,J*7\r110 NEXT J\r120 GOTO 10\rRUN\r");
    struct Variant {
        const char *what;
        int r1, r3, r12, r13; // -1: as the ROM set it
        uint8_t latch_or;
    };
    const Variant variants[] = {
        {"as the ROM set it", -1, -1, -1, -1, 0},
        {"64 bytes a line, cut at column 511", 64, -1, -1, -1, 0},
        {"shifted by 11 and cut", 40, 100, -1, -1, 0},
        {"shifted by 50, 64 bytes", 64, 255, -1, -1, 0},
        {"start address wrapping in the plane", -1, -1, 0x07, 0xF9, 0},
        {"CPU access", -1, -1, -1, -1, 0x20},
    };
    std::mt19937 rng(48);
    std::vector<uint8_t> before(sizeof renderer.frame_pixels);
    uint8_t saved_crtc[sizeof crtc.reg];
    std::vector<uint8_t> saved_bank2(memory.bank2, memory.bank2 + sizeof memory.bank2);
    // Draws the frame over random colours and compares it with the reference.
    auto check = [&](int hw, const std::string &what) {
        for (auto &p : before) p = static_cast<uint8_t>(rng() % 8);
        std::copy(before.begin(), before.end(), renderer.frame_pixels);
        forget_drawn_lines();
        const std::vector<uint8_t> want = reference_frame(before, hw);
        for (int line = 0; draw_scanline(line); ++line) ASSERT_LT(line, 300) << what;
        ASSERT_EQ(0, std::memcmp(renderer.frame_pixels, want.data(), want.size())) << what;
    };
    // The frame as the machine left it, drawn again as the next frame
    // would draw it: the lines whose bytes changed after they were drawn
    // are drawn again, the others are left as they stand, and the whole
    // must be the reference frame of the planes as they are now.
    auto check_kept = [&](const std::string &what) {
        std::copy(renderer.frame_pixels, renderer.frame_pixels + sizeof renderer.frame_pixels, before.begin());
        const std::vector<uint8_t> want = reference_frame(before, 0);
        for (int line = 0; draw_scanline(line); ++line) ASSERT_LT(line, 300) << what;
        ASSERT_EQ(0, std::memcmp(renderer.frame_pixels, want.data(), want.size())) << what;
    };
    bool seen[8] = {};
    for (int frame = 0; frame < 300; ++frame) {
        run_frame();
        // The colours the machine drew (lines 0 to 247, the ROM's 248).
        for (int line = 0; line < 248; ++line)
            for (int x = 0; x < FRAME_WIDTH; ++x) seen[row(StretchEnable ? line : 2 * line)[x] & 7] = true;
        const int stretch = StretchEnable;
        const uint8_t latch = latches.video_latch, s2 = latches.show_bank2,
                      s3 = latches.show_bank3, alt = latches.show_alt_green;
        std::memcpy(saved_crtc, crtc.reg, sizeof crtc.reg);
        const std::string at = "frame " + std::to_string(frame);
        ASSERT_NO_FATAL_FAILURE(check_kept(at + ", as the machine left it"));
        ASSERT_NO_FATAL_FAILURE(check(0, at));
        if (frame % 25 != 0) continue;
        for (const Variant &v : variants)
            for (int flags = 0; flags < 8; ++flags)
                for (int layout : {1, 0}) {
                    if (v.r1 >= 0) crtc.reg[1] = static_cast<uint8_t>(v.r1);
                    if (v.r3 >= 0) crtc.reg[3] = static_cast<uint8_t>(v.r3);
                    if (v.r12 >= 0) crtc.reg[12] = static_cast<uint8_t>(v.r12);
                    if (v.r13 >= 0) crtc.reg[13] = static_cast<uint8_t>(v.r13);
                    latches.video_latch = latch | v.latch_or;
                    latches.show_bank2 = flags & 1;
                    latches.show_bank3 = flags >> 1 & 1;
                    latches.show_alt_green = flags >> 2 & 1;
                    StretchEnable = layout;
                    ASSERT_NO_FATAL_FAILURE(check(0, at + ", " + v.what + ", flags " +
                                                         std::to_string(flags) + ", layout " +
                                                         std::to_string(layout)));
                    std::memcpy(crtc.reg, saved_crtc, sizeof crtc.reg);
                }
        // The 128K: its red, blue and green planes of 16 KiB from the 48K's
        // (blue bank2 0xA000, red bank2 0xC000, green bank3 0xC000), the
        // second half of each inverted.
        std::copy(memory.bank2, memory.bank2 + sizeof memory.bank2, saved_bank2.begin());
        for (unsigned o = 0; o < 0x4000; ++o) {
            const uint8_t flip = o < 0x2000 ? 0x00 : 0xFF;
            memory.bank2[0x4000 + o] = saved_bank2[0xA000 + (o & 0x1FFF)] ^ flip;
            memory.bank2[o] = saved_bank2[0xC000 + (o & 0x1FFF)] ^ flip;
            memory.bank2[0x8000 + o] = memory.bank3[0xC000 + (o & 0x1FFF)] ^ flip;
        }
        hw_type = 2;
        for (int layout : {1, 0})
            for (int r1 : {64, 40}) {
                crtc.reg[1] = static_cast<uint8_t>(r1);
                crtc.reg[12] = 0x0F; // start 0x3E00: the lines wrap in the plane
                crtc.reg[13] = 0x80;
                latches.video_latch = latch;
                StretchEnable = layout;
                ASSERT_NO_FATAL_FAILURE(check(2, at + ", 128K layout, R1 " + std::to_string(r1) +
                                                     ", layout " + std::to_string(layout)));
                std::memcpy(crtc.reg, saved_crtc, sizeof crtc.reg);
            }
        hw_type = 0;
        std::copy(saved_bank2.begin(), saved_bank2.end(), memory.bank2);
        StretchEnable = stretch;
        latches.video_latch = latch;
        latches.show_bank2 = s2;
        latches.show_bank3 = s3;
        latches.show_alt_green = alt;
    }
    // The program drew in every colour.
    for (int c = 0; c < 8; ++c) EXPECT_TRUE(seen[c]) << "colour " << c;
}

// A line drawn again from the bytes and layout it was last drawn from is
// left as it stands in the frame (here: the marks written over its row
// stay); any change to what it is drawn from draws it again, as a line
// drawn afresh.
TEST_F(RendererTest, LineIsDrawnAgainOnlyWhenWhatItShowsChanges) {
    constexpr int LINE = 40; // plane offsets 1280 to 1311 at 32 bytes a line
    struct Case {
        const char *what;
        std::function<void()> change;
        bool drawn_again;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"a byte of the line in the red plane", [] { memory.bank2[0xC000 + 1280 + 5] ^= 0x10; }, true},
        {"a byte of the line in the green plane", [] { memory.bank3[0xC000 + 1311] ^= 0x01; }, true},
        {"a byte of the next line", [] { memory.bank2[0xA000 + 1312] ^= 0x10; }, false},
        {"a plane hidden", [] { latches.show_bank3 = 0; }, true},
        {"the other green shown", [] { latches.show_alt_green = 1; }, true},
        {"the shift (R3)", [] { crtc.reg[3] = 100; }, true},
        {"the bytes a line (R1)", [] { crtc.reg[1] = 30; }, true},
        {"the start address (R13)", [] { crtc.reg[13] = 8; }, true},
        {"the displayed lines only", [] { crtc.reg[6] = 9; }, false},
        {"the layout", [] { StretchEnable = 0; }, true},
        {"the machine (128K)", [] { set_hw(2); }, true},
        {"everything forgotten", [] { forget_drawn_lines(); }, true},
        // Unscaled, line 20 takes the rows of scaled lines 40 and 41.
        {"its row drawn over in the other layout", [] {
             StretchEnable = 0;
             ASSERT_EQ(draw_scanline(LINE / 2), 1);
             StretchEnable = 1;
         }, true},
        // A frame of 32 lines ends, blanking the lines from 32 on; the
        // next frame has 64 again.
        {"the line blanked by a frame end", [] {
             set_geometry(32, 4, 7);
             ASSERT_EQ(draw_scanline(32), 0);
             set_geometry(32, 8, 7);
         }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        set_geometry(32, 8, 7); // 64 lines of 32 bytes
        std::mt19937 rng(5);
        for (int i = 0; i < 0x10000; ++i) {
            memory.bank2[i] = static_cast<uint8_t>(rng());
            memory.bank3[i] = static_cast<uint8_t>(rng());
        }
        ASSERT_EQ(draw_scanline(LINE), 1);
        std::memset(renderer.frame_pixels + LINE * FRAME_WIDTH, MARK, FRAME_WIDTH);
        c.change();
        ASSERT_EQ(draw_scanline(LINE), 1);
        const int r = StretchEnable ? LINE : 2 * LINE;
        const std::vector<uint8_t> left = row_vec(r);
        if (!c.drawn_again) {
            EXPECT_EQ(left, std::vector<uint8_t>(FRAME_WIDTH, MARK));
            continue;
        }
        forget_drawn_lines();
        ASSERT_EQ(draw_scanline(LINE), 1);
        EXPECT_NE(left, std::vector<uint8_t>(FRAME_WIDTH, MARK));
        EXPECT_EQ(left, row_vec(r));
    }
}

// ---------------------------------------------------------------------------
// Frame height and the frame end

TEST_F(RendererTest, DisplayedLinesClampTo32And250) {
    struct Case {
        int r6, r9, lines;
    };
    const Case cases[] = {
        {0, 0, 32},    {0, 7, 32},     {3, 7, 32},    {31, 0, 32},  {33, 0, 33},
        {31, 7, 248},  {32, 7, 256},   {128, 1, 256}, {30, 9, 250}, {100, 2, 250},
        {37, 6, 250},  {255, 255, 250}, {129, 1, 250},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("R6 " + std::to_string(c.r6) + ", R9 " + std::to_string(c.r9));
        SetUp();
        set_geometry(32, c.r6, c.r9);
        EXPECT_EQ(run_frame_lines(), c.lines);
        EXPECT_EQ(test_host::frames_presented, 1);
        EXPECT_EQ(test_host::rows_updated, 0);
    }
}

TEST_F(RendererTest, FrameEndBlanksTheRestOfTheLinesUpTo254) {
    // Lines from the ending line to 254 become black over the line's width,
    // from column 0, unshifted; columns beyond it and line 255 stay.
    struct Case {
        int hw, r1, r3, r6, r9;
        int end_line;
    };
    const Case cases[] = {
        {0, 32, 0, 31, 7, 248},  // 48K, full width
        {0, 20, 63, 31, 7, 248}, // narrower and shifted: blanking is not shifted
        {1, 64, 0, 30, 9, 250},  // cut at column 511
        {2, 40, 0, 32, 6, 224},
        {2, 1, 0, 0, 0, 32},     // two bytes, 32 lines
        {0, 32, 0, 32, 7, 256},  // nothing left to blank
    };
    for (int stretch : {1, 0})
        for (const Case &c : cases) {
            SCOPED_TRACE("hw_type " + std::to_string(c.hw) + ", end " + std::to_string(c.end_line) +
                         ", StretchEnable " + std::to_string(stretch));
            SetUp();
            set_hw(c.hw);
            StretchEnable = stretch;
            crtc.reg[3] = static_cast<uint8_t>(c.r3);
            set_geometry(c.r1, c.r6, c.r9);
            // Even rows 3, odd rows 5: the blank must copy whole even rows.
            for (int r = 0; r < FRAME_HEIGHT; ++r)
                std::memset(renderer.frame_pixels + r * FRAME_WIDTH, r % 2 ? 5 : 3, FRAME_WIDTH);
            ASSERT_EQ(draw_scanline(c.end_line), 0);
            const int width = std::min(std::max(c.r1, 2) * 8 * pixel_width(c.hw), FRAME_WIDTH);
            const int blanked = c.end_line <= 254 ? 255 - c.end_line : 0;
            for (int line = 0; line < 256; ++line) {
                bool blank = line >= c.end_line && line <= 254;
                if (stretch) {
                    for (int x = 0; x < FRAME_WIDTH; ++x)
                        ASSERT_EQ(row(line)[x], blank && x < width ? 0 : line % 2 ? 5 : 3)
                            << "line " << line << " column " << x;
                } else {
                    for (int half = 0; half < 2; ++half)
                        for (int x = 0; x < FRAME_WIDTH; ++x)
                            ASSERT_EQ(row(2 * line + half)[x], blank ? (x < width ? 0 : 3) : half ? 5 : 3)
                                << "row " << 2 * line + half << " column " << x;
                }
            }
            // The unscaled rows beyond the frame image are never touched in
            // the scaled layout.
            if (stretch) {
                for (int r = 256; r < FRAME_HEIGHT; ++r) ASSERT_EQ(row(r)[0], r % 2 ? 5 : 3);
            }
            EXPECT_EQ(test_host::frames_presented, stretch ? 1 : 0);
            EXPECT_EQ(test_host::rows_updated, stretch ? 0 : 2 * blanked);
        }
}

TEST_F(RendererTest, UnscaledLayoutDoublesEachLineAndUpdatesItsRows) {
    set_geometry(32, 32, 7);
    std::mt19937 rng(7);
    for (int i = 0; i < 0x10000; ++i) {
        memory.bank2[i] = static_cast<uint8_t>(rng());
        memory.bank3[i] = static_cast<uint8_t>(rng());
    }
    ASSERT_EQ(run_frame_lines(), 256);
    std::vector<uint8_t> scaled(renderer.frame_pixels, renderer.frame_pixels + 256 * FRAME_WIDTH);
    EXPECT_EQ(test_host::rows_updated, 0);

    std::memset(renderer.frame_pixels, MARK, sizeof renderer.frame_pixels);
    test_host::reset();
    StretchEnable = 0;
    for (int line = 0; line < 256; ++line) {
        ASSERT_EQ(draw_scanline(line), 1);
        EXPECT_EQ(test_host::rows_updated, 2 * (line + 1));
        for (int half = 0; half < 2; ++half)
            ASSERT_EQ(0, std::memcmp(row(2 * line + half), &scaled[line * FRAME_WIDTH], FRAME_WIDTH))
                << "line " << line << " row " << 2 * line + half;
    }
    ASSERT_EQ(draw_scanline(256), 0);
    EXPECT_EQ(test_host::frames_presented, 0);
    EXPECT_EQ(test_host::rows_updated, 512);
}

TEST_F(RendererTest, RegistersWrittenMidFrameTakeEffectAtTheNextLine) {
    set_geometry(32, 32, 7);
    fill_planes(0, 0xFF, 0, 0);
    ASSERT_EQ(draw_scanline(0), 1);
    crtc.reg[1] = 2;
    ASSERT_EQ(draw_scanline(1), 1);
    EXPECT_EQ(row(0)[511], 1);
    EXPECT_EQ(row(1)[31], 1);
    EXPECT_EQ(row(1)[32], MARK);
    crtc.reg[6] = 1; // 32 lines now: the next call past them ends the frame
    ASSERT_EQ(draw_scanline(40), 0);
}

// ---------------------------------------------------------------------------
// CPU access

TEST_F(RendererTest, CpuAccessLeavesLinesUndrawn) {
    struct Case {
        uint8_t latch;
        bool drawn;
    };
    const Case cases[] = {{0x00, true}, {0x02, true}, {0x20, false}, {0x22, true},
                          {0x60, false}, {0xFD, false}, {0xFF, true}};
    for (int hw : {0, 2})
        for (int stretch : {1, 0})
            for (const Case &c : cases) {
                SCOPED_TRACE("hw_type " + std::to_string(hw) + ", latch " + std::to_string(c.latch) +
                             ", StretchEnable " + std::to_string(stretch));
                SetUp();
                set_hw(hw);
                latches.video_latch = c.latch;
                StretchEnable = stretch;
                set_geometry(32, 32, 7);
                fill_planes(hw, 0xFF, 0xFF, 0xFF);
                ASSERT_EQ(draw_scanline(10), 1);
                const int r = stretch ? 10 : 20;
                EXPECT_EQ(row(r)[0], c.drawn ? 7 : MARK);
                EXPECT_EQ(test_host::rows_updated, !c.drawn || stretch ? 0 : 2);
            }
}

TEST_F(RendererTest, CpuAccessStillEndsTheFrameWithoutBlanking) {
    for (int stretch : {1, 0}) {
        SCOPED_TRACE("StretchEnable " + std::to_string(stretch));
        SetUp();
        StretchEnable = stretch;
        latches.video_latch = 0x20;
        set_geometry(32, 31, 7); // 248 lines
        fill_planes(0, 0xFF, 0, 0);
        EXPECT_EQ(run_frame_lines(), 248);
        for (int r = 0; r < FRAME_HEIGHT; ++r)
            for (int x = 0; x < FRAME_WIDTH; ++x) ASSERT_EQ(row(r)[x], MARK) << "row " << r;
        EXPECT_EQ(test_host::frames_presented, stretch ? 1 : 0);
        EXPECT_EQ(test_host::rows_updated, 0);
    }
}

// ---------------------------------------------------------------------------
// The 6845 status text

TEST_F(RendererTest, Query6845ShowsEveryRegister) {
    const uint8_t regs[18] = {0x3F, 0x20, 0x2A, 0x3C, 0x26, 0x00, 0x20, 0x22, 0x00,
                              0x07, 0x6A, 0x0B, 0x08, 0x01, 0xAB, 0xCD, 0x00, 0x0F};
    std::memcpy(crtc.reg, regs, sizeof regs);
    char line3[256], line4[256];
    std::memset(line3, 'x', sizeof line3);
    std::memset(line4, 'x', sizeof line4);
    query_6845(line3, line4);
    EXPECT_STREQ(line3, "H TOT: 3f H DISP: 20 HS Pos: 2a HS Wid: 3c V TOT: 26 VT Adj: 00 V Disp: "
                        "20 VS Pos: 22");
    EXPECT_STREQ(line4, "IntSkew: 00 MRastAddr: 07 CRS Start: 6a CRS End: 0b START: 0801 CRS "
                        "Addr: abcd LP: 000f");
}

TEST_F(RendererTest, PaletteHasTheEightLynxColours) {
    const uint8_t rgb[8][3] = {{0, 0, 0},     {0, 0, 255},   {255, 0, 0},   {255, 0, 255},
                               {0, 255, 0},   {0, 255, 255}, {255, 255, 0}, {255, 255, 255}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(LynxPalette[i].r, rgb[i][0]) << i;
        EXPECT_EQ(LynxPalette[i].g, rgb[i][1]) << i;
        EXPECT_EQ(LynxPalette[i].b, rgb[i][2]) << i;
        EXPECT_EQ(LynxPalette[i].unused, 0) << i;
    }
}

// ---------------------------------------------------------------------------
// PNG screenshots

std::vector<std::string> dir_entries(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PngWriterTest, WritesPalettePictureThatReadsBack) {
    TempWorkDir work;
    test_host::reset();
    struct Size {
        int w, h;
    };
    for (Size s : {Size{512, 256}, Size{512, 512}, Size{3, 1}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        std::vector<uint8_t> pixels(static_cast<size_t>(s.w) * s.h);
        std::mt19937 rng(s.w + s.h);
        for (auto &p : pixels) p = static_cast<uint8_t>(rng() % 8);
        const std::string path = (work.path() / "shot.png").string();
        ASSERT_EQ(write_png(path.c_str(), pixels.data(), s.w, s.h), 1);
        EXPECT_TRUE(test_host::errors.empty());
        png_picture pic;
        ASSERT_TRUE(read_png(path, pic));
        EXPECT_EQ(pic.width, s.w);
        EXPECT_EQ(pic.height, s.h);
        EXPECT_EQ(pic.bit_depth, 8);
        EXPECT_EQ(pic.colour_type, PNG_COLOR_TYPE_PALETTE);
        ASSERT_EQ(pic.palette.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(pic.palette[i].red, LynxPalette[i].r) << i;
            EXPECT_EQ(pic.palette[i].green, LynxPalette[i].g) << i;
            EXPECT_EQ(pic.palette[i].blue, LynxPalette[i].b) << i;
        }
        EXPECT_EQ(pic.pixels, pixels);
        // Only the picture is left: no temporary file beside it.
        EXPECT_EQ(dir_entries(work.path()), std::vector<std::string>{"shot.png"});
    }
}

TEST(PngWriterTest, ScreenshotOfTheFrameImage) {
    TempWorkDir work;
    test_host::reset();
    for (int i = 0; i < FRAME_WIDTH * 256; ++i) renderer.frame_pixels[i] = static_cast<uint8_t>((i / 7) % 8);
    ASSERT_EQ(write_png("frame.png", renderer.frame_pixels, FRAME_WIDTH, 256), 1);
    png_picture pic;
    ASSERT_TRUE(read_png("frame.png", pic));
    EXPECT_EQ(pic.pixels, std::vector<uint8_t>(renderer.frame_pixels, renderer.frame_pixels + FRAME_WIDTH * 256));
    // The file can be read by others like any file the program writes.
    auto perms = fs::status("frame.png").permissions();
    EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none);
    EXPECT_NE(perms & fs::perms::others_read, fs::perms::none);
}

TEST(PngWriterTest, ReplacesAnExistingFile) {
    TempWorkDir work;
    test_host::reset();
    write_file("shot.png", {'o', 'l', 'd'});
    const uint8_t pixels[4] = {1, 2, 3, 4};
    ASSERT_EQ(write_png("shot.png", pixels, 2, 2), 1);
    png_picture pic;
    ASSERT_TRUE(read_png("shot.png", pic));
    EXPECT_EQ(pic.pixels, std::vector<uint8_t>(pixels, pixels + 4));
}

TEST(PngWriterTest, UnwritablePathReportsAndLeavesNoFile) {
    TempWorkDir work;
    fs::create_directory("adir");
    const uint8_t pixels[4] = {1, 2, 3, 4};
    struct Case {
        const char *what;
        std::string path;
    };
    const Case cases[] = {
        {"missing folder", (work.path() / "nosuchdir" / "shot.png").string()},
        {"path is a folder", (work.path() / "adir").string()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test_host::reset();
        EXPECT_EQ(write_png(c.path.c_str(), pixels, 2, 2), 0);
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_NE(test_host::errors[0].find(c.path), std::string::npos) << test_host::errors[0];
        EXPECT_EQ(test_host::errors[0].rfind(":( Couldn't write the PNG file ", 0), 0u)
            << test_host::errors[0];
        EXPECT_EQ(dir_entries(work.path()), std::vector<std::string>{"adir"});
        EXPECT_TRUE(dir_entries(work.path() / "adir").empty());
    }
}

TEST(PngWriterTest, EmptyPictureIsRefusedAndKeepsTheOldFile) {
    TempWorkDir work;
    write_file("shot.png", {'o', 'l', 'd'});
    const uint8_t pixels[1] = {0};
    struct Case {
        const uint8_t *pixels;
        int w, h;
    };
    for (Case c : {Case{pixels, 0, 1}, Case{pixels, 1, 0}, Case{pixels, -5, 3}, Case{nullptr, 1, 1}}) {
        test_host::reset();
        EXPECT_EQ(write_png("shot.png", c.pixels, c.w, c.h), 0);
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_NE(test_host::errors[0].find("shot.png"), std::string::npos);
        EXPECT_EQ(read_file("shot.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(dir_entries(work.path()), std::vector<std::string>{"shot.png"});
    }
}

} // namespace
