// Reading the Lynx screen as text.
//
// The ROM draws text from its character table: one glyph of ten bytes per
// character code, six pixels wide (bits 5 to 0 of each byte, bit 5
// leftmost). The system variable CHRTBL holds the address of the glyph of
// code 0; the printable codes 0x20 to 0x7F are the ones matched. Each
// character cell of the picture (six Lynx pixels by ten lines) is matched
// against those glyphs, any ink on the most common colour; the cells'
// alignment is the one under which the most cells match a glyph that
// covers at least three lines and two columns (pieces of a picture, such as
// the start-up banner, can look like a dot, a dash or a bar, but hardly
// like a letter). The flashing cursor, a bar or block whose ten lines are
// all alike, reads as a blank, and so does a cell that matches no glyph and
// whose lines are each blank or a single run of ink: the cursor caught half
// drawn or half wiped, as the beam passed while the ROM was drawing it.
#include "video/screen_text.h"

#include <unordered_map>

#include "memory/banks.h"
#include "memory/models.h"
#include "video/renderer.h"

namespace {

constexpr uint16_t CHRTBL_ADDR = 0x626F;
constexpr int GLYPH_ROWS = 10;
constexpr int GLYPH_WIDTH = 6;
constexpr int FIRST_CHAR = 0x20;
constexpr int CHAR_COUNT = 96;
constexpr int LYNX_LINES = 256;

// A cell as 60 bits: row 0 in the top 6 bits, bit 5 of each row leftmost.
using cell_bits = uint64_t;

// The byte the CPU reads at address a of the ROM or of main RAM.
uint8_t machine_byte(uint16_t a) {
    const uint16_t rom_top = current_model().rom_top;
    return a < rom_top ? memory.bank0[a] : memory.bank1[a];
}

std::unordered_map<cell_bits, char> glyph_table() {
    const uint16_t table = uint16_t(memory.bank1[CHRTBL_ADDR] | memory.bank1[CHRTBL_ADDR + 1] << 8);
    std::unordered_map<cell_bits, char> glyphs;
    for (int c = 0; c < CHAR_COUNT; ++c) {
        cell_bits bits = 0;
        for (int r = 0; r < GLYPH_ROWS; ++r)
            bits = bits << GLYPH_WIDTH |
                   (machine_byte(uint16_t(table + (FIRST_CHAR + c) * GLYPH_ROWS + r)) & 0x3F);
        // The first character of two with one glyph wins (space before
        // the undrawn control glyphs).
        glyphs.emplace(bits, char(FIRST_CHAR + c));
    }
    return glyphs;
}

struct picture {
    int width = 0; // Lynx pixels per line
    uint8_t paper = 0;
    std::vector<uint8_t> on; // 1 where a pixel differs from the paper colour

    bool at(int x, int y) const { return on[size_t(y) * size_t(width) + size_t(x)]; }
};

picture lynx_picture() {
    picture p;
    const int step = current_model().pixel_step; // host pixels per Lynx pixel
    p.width = FRAME_WIDTH / step;
    std::vector<uint8_t> px(size_t(p.width) * LYNX_LINES);
    int count[8] = {};
    for (int y = 0; y < LYNX_LINES; ++y) {
        const uint8_t *row = renderer.frame_pixels + size_t(StretchEnable ? y : 2 * y) * FRAME_WIDTH;
        for (int x = 0; x < p.width; ++x) {
            const uint8_t c = row[x * step] & 7;
            px[size_t(y) * size_t(p.width) + size_t(x)] = c;
            ++count[c];
        }
    }
    for (int c = 1; c < 8; ++c)
        if (count[c] > count[p.paper]) p.paper = uint8_t(c);
    p.on.resize(px.size());
    for (size_t i = 0; i < px.size(); ++i) p.on[i] = px[i] != p.paper;
    return p;
}

// A cell whose ten lines are all alike and not blank: the cursor. No glyph
// looks like that (their bottom lines are blank).
bool is_cursor(cell_bits bits) {
    const cell_bits line = bits & 0x3F;
    if (!line) return false;
    for (int r = 1; r < GLYPH_ROWS; ++r)
        if (((bits >> (r * GLYPH_WIDTH)) & 0x3F) != line) return false;
    return true;
}

// A cell whose lines are each blank or a single run of ink: the cursor (a
// bar or block) as far as the ROM had drawn, wiped or moved it when the
// beam passed, its lines then of different widths or apart.
bool is_part_cursor(cell_bits bits) {
    for (int r = 0; r < GLYPH_ROWS; ++r) {
        cell_bits l = (bits >> (r * GLYPH_WIDTH)) & 0x3F;
        if (!l) continue;
        // One run of ink: shifted down to bit 0 it is 2^n - 1.
        while (!(l & 1)) l >>= 1;
        if (l & (l + 1)) return false;
    }
    return bits != 0;
}

// A glyph that covers at least three lines and two columns.
bool is_distinct(cell_bits bits) {
    int lines = 0;
    cell_bits columns = 0;
    for (int r = 0; r < GLYPH_ROWS; ++r) {
        const cell_bits line = (bits >> (r * GLYPH_WIDTH)) & 0x3F;
        lines += line != 0;
        columns |= line;
    }
    return lines >= 3 && __builtin_popcountll(columns) >= 2;
}

cell_bits cell_at(const picture &p, int x0, int y0) {
    cell_bits bits = 0;
    for (int r = 0; r < GLYPH_ROWS; ++r)
        for (int x = 0; x < GLYPH_WIDTH; ++x) bits = bits << 1 | (p.at(x0 + x, y0 + r) ? 1 : 0);
    return bits;
}

} // namespace

std::vector<std::string> screen_text() {
    const auto glyphs = glyph_table();
    const picture p = lynx_picture();

    int best_x = 0, best_y = 0, best = -1;
    for (int oy = 0; oy < GLYPH_ROWS; ++oy)
        for (int ox = 0; ox < GLYPH_WIDTH; ++ox) {
            int score = 0;
            for (int y = oy; y + GLYPH_ROWS <= LYNX_LINES; y += GLYPH_ROWS)
                for (int x = ox; x + GLYPH_WIDTH <= p.width; x += GLYPH_WIDTH) {
                    const cell_bits bits = cell_at(p, x, y);
                    if (bits && !is_cursor(bits) && glyphs.count(bits) && is_distinct(bits))
                        ++score;
                }
            if (score > best) best = score, best_x = ox, best_y = oy;
        }

    std::vector<std::string> lines;
    for (int y = best_y; y + GLYPH_ROWS <= LYNX_LINES; y += GLYPH_ROWS) {
        std::string line;
        for (int x = best_x; x + GLYPH_WIDTH <= p.width; x += GLYPH_WIDTH) {
            const cell_bits bits = cell_at(p, x, y);
            const auto it = glyphs.find(bits);
            line += bits == 0 || is_cursor(bits)  ? ' '
                    : it != glyphs.end()           ? it->second
                    : is_part_cursor(bits)         ? ' '
                                                   : '?';
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}
