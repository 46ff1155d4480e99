// LSF snapshots and Level 9 games: reading, checking and storing them, and
// writing snapshots. Each file is read whole into a static buffer and
// decoded into static staging (the snapshot's state, the three Level 9
// blocks); only a file that passes every check reaches the machine.
#include "loaders/lsf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/host.h"
#include "core/safe_file.h"
#include "core/z80/z80.h"
#include "machine/ports.h"
#include "memory/banks.h"
#include "video/crtc.h"

namespace {

// The reason of the last failed check, for the alert.
char why[160];

// The text returned lives in the one static buffer, so the next failed check overwrites it. A
// caller has to use it, as the loaders do when they build their alert, before it checks anything
// else. snprintf cuts a longer message at 159 characters.
template <typename... Args>
const char *reason(const char *format, Args... args) {
    std::snprintf(why, sizeof why, format, args...);
    return why;
}

// The register bytes of the header: 0 to 11 as pairs, high byte first, then
// IFF1, IFF2, IR (a pair), IM, the vector and the line.
constexpr int HEADER_PAIRS = 12;
// The offsets follow on from the 12 pairs, which fill bytes 0 to 23. IR takes bytes 26 and 27, so
// IM is at 28, and the 18 CRTC registers from 33 on end exactly at LSF_HEADER_SIZE (33 + 18 = 51).
constexpr size_t AT_IFF1 = 24, AT_IFF2 = 25, AT_IR = 26, AT_IM = 28, AT_VECTOR = 29,
                 AT_LINE = 30, AT_VIDEO_LATCH = 31, AT_BANK_LATCH = 32, AT_CRTC = 33;

// Index 0 is bank1, which is why the messages of lsf_decode print b + 1.
uint8_t *const ram_banks[LSF_BANKS] = {memory.bank1, memory.bank2, memory.bank3};

// One buffer for a snapshot's state, on its way in or out, and one for its
// file's bytes.
lsf_state staging;
// Loading and saving share this buffer and the staging state, so the two must not overlap. It has
// room for the worst case of 589877 bytes, where each RAM byte takes a three-byte record.
uint8_t file_bytes[LSF_MAX_SIZE];

void take_machine_state(lsf_state *s) {
    for (int r = 0; r < LSF_REGISTERS; ++r) s->regs[r] = z80_get_reg(z80_register(r));
    s->video_latch = latches.video_latch;
    s->bank_latch = latches.bank_latch;
    std::memcpy(s->crtc, crtc.reg, sizeof s->crtc);
    for (int b = 0; b < LSF_BANKS; ++b) std::memcpy(s->ram[b], ram_banks[b], LSF_BANK_SIZE);
}

void set_machine_state(const lsf_state &s) {
    // The loop index is used as the z80_register number, so regs has to stay in that enumeration's
    // order, here and in take_machine_state.
    for (int r = 0; r < LSF_REGISTERS; ++r) z80_set_reg(z80_register(r), s.regs[r]);
    // A CPU halted now would otherwise stay halted at the snapshot's PC; a
    // snapshot taken on a HALT has its PC on the opcode and halts again.
    z80_set_halted(0);
    latches.video_latch = s.video_latch;
    latches.bank_latch = s.bank_latch;
    // Called only once both latch bytes are in place, so that it never sees one new latch beside
    // one old one.
    update_vid_bank_latches();
    std::memcpy(crtc.reg, s.crtc, sizeof crtc.reg);
    ++memory_host_writes;
    for (int b = 0; b < LSF_BANKS; ++b) std::memcpy(ram_banks[b], s.ram[b], LSF_BANK_SIZE);
}

} // namespace

// ------------------------------------------------------------ LSF snapshots

const char *lsf_decode(const uint8_t *d, size_t size, lsf_state *out) {
    // Every fixed offset used below is under 51, so this single test covers all the header reads.
    if (size < LSF_HEADER_SIZE)
        return reason("it has %zu bytes, fewer than the %zu of the header", size,
                      LSF_HEADER_SIZE);
    // High byte first: the bytes 0x12 0x34 give 0x1234.
    for (int r = 0; r < HEADER_PAIRS; ++r) out->regs[r] = uint16_t(d[2 * r] << 8 | d[2 * r + 1]);
    out->regs[Z80_REG_IFF1] = d[AT_IFF1];
    out->regs[Z80_REG_IFF2] = d[AT_IFF2];
    out->regs[Z80_REG_IR] = uint16_t(d[AT_IR] << 8 | d[AT_IR + 1]);
    out->regs[Z80_REG_IM] = d[AT_IM];
    out->regs[Z80_REG_IRQVector] = d[AT_VECTOR];
    out->regs[Z80_REG_IRQLine] = d[AT_LINE];
    // The header bytes that have a limited range. They are unsigned, so an upper bound is enough:
    // an interrupt mode of 3 is refused, 2 is accepted. The vector and the two latches may hold
    // any byte value and are not listed.
    static const struct {
        size_t at;
        const char *name;
        int last;
    } flags[] = {{AT_IFF1, "IFF1", 1}, {AT_IFF2, "IFF2", 1}, {AT_IM, "interrupt mode", 2},
                 {AT_LINE, "interrupt line", 1}};
    for (const auto &f : flags)
        if (d[f.at] > f.last)
            return reason("its %s is %d, not 0 to %d", f.name, d[f.at], f.last);
    out->video_latch = d[AT_VIDEO_LATCH];
    out->bank_latch = d[AT_BANK_LATCH];
    std::memcpy(out->crtc, d + AT_CRTC, sizeof out->crtc);

    size_t pos = LSF_HEADER_SIZE;
    for (int b = 0; b < LSF_BANKS; ++b) {
        uint8_t *ram = out->ram[b];
        size_t off = 0;
        // Each pass stores at least one byte or returns, so the loop ends. The offset starts at 0
        // again for each bank while pos runs on through the file.
        while (off < LSF_BANK_SIZE) {
            if (pos >= size)
                return reason("it ends at byte %zu, inside bank %d (at 0x%04zX)", pos, b + 1, off);
            if (d[pos] != LSF_ESCAPE) {
                ram[off++] = d[pos++];
                continue;
            }
            // An end marker needs two bytes and a run needs three. The order of the tests matters:
            // d[pos + 1] is looked at only once it is known to exist. A file ending in 0xED 0x05
            // stops here, while one ending in 0xED 0x00 goes on to the marker test below.
            if (pos + 1 >= size || (d[pos + 1] != 0 && pos + 2 >= size))
                return reason("it ends at byte %zu, inside a run record", size);
            const int n = d[pos + 1];
            if (n == 0)
                return reason("its end marker at byte %zu comes before bank %d is complete "
                              "(at 0x%04zX)",
                              pos, b + 1, off);
            if (n > LSF_MAX_RUN)
                return reason("the run at byte %zu is %d bytes long, more than %d", pos, n,
                              LSF_MAX_RUN);
            // A run may not carry over into the next bank: at offset 65530 a run of 6 just fits
            // and one of 7 is refused. The memset below relies on this.
            if (off + size_t(n) > LSF_BANK_SIZE)
                return reason("the run of %d bytes at byte %zu reaches past the end of bank %d",
                              n, pos, b + 1);
            std::memset(ram + off, d[pos + 2], size_t(n));
            off += size_t(n);
            pos += 3;
        }
    }
    // With all banks full, pos is at the first byte not yet used, and the marker has to be right
    // there.
    if (pos + 1 >= size || d[pos] != LSF_ESCAPE || d[pos + 1] != 0)
        return reason("the end marker 0xED 0x00 is not at byte %zu, after bank 3", pos);
    return nullptr;
}

// Greedy: each step takes the longest run from i, up to LSF_MAX_RUN. 300 zero bytes become two
// records, 0xED 0xF0 0x00 and 0xED 0x3C 0x00 (240 + 60). Runs stop at the end of the bank, as
// lsf_decode demands.
size_t lsf_compress_bank(const uint8_t *bank, uint8_t *out) {
    size_t w = 0, i = 0;
    while (i < LSF_BANK_SIZE) {
        const uint8_t v = bank[i];
        size_t n = 1;
        while (n < size_t(LSF_MAX_RUN) && i + n < LSF_BANK_SIZE && bank[i + n] == v) ++n;
        // A record costs three bytes, so it only saves space from a run of 4 on. The escape value
        // itself must be a record even when single (0xED 0x01 0xED), since a bare 0xED would be
        // decoded as the start of one.
        if (n >= 4 || v == LSF_ESCAPE) {
            out[w++] = LSF_ESCAPE;
            out[w++] = uint8_t(n);
            out[w++] = v;
            i += n;
        } else {
            // Only one byte is written even if the run was 2 or 3 long; the rest is measured again
            // on the next passes and comes out as plain bytes too.
            out[w++] = v;
            ++i;
        }
    }
    return w;
}

// The exact mirror of lsf_decode: a change of layout in one needs the same change in the other.
size_t lsf_encode(const lsf_state &s, uint8_t *out) {
    for (int r = 0; r < HEADER_PAIRS; ++r) {
        out[2 * r] = uint8_t(s.regs[r] >> 8);
        out[2 * r + 1] = uint8_t(s.regs[r]);
    }
    out[AT_IFF1] = uint8_t(s.regs[Z80_REG_IFF1]);
    out[AT_IFF2] = uint8_t(s.regs[Z80_REG_IFF2]);
    out[AT_IR] = uint8_t(s.regs[Z80_REG_IR] >> 8);
    out[AT_IR + 1] = uint8_t(s.regs[Z80_REG_IR]);
    out[AT_IM] = uint8_t(s.regs[Z80_REG_IM]);
    out[AT_VECTOR] = uint8_t(s.regs[Z80_REG_IRQVector]);
    out[AT_LINE] = uint8_t(s.regs[Z80_REG_IRQLine]);
    out[AT_VIDEO_LATCH] = s.video_latch;
    out[AT_BANK_LATCH] = s.bank_latch;
    std::memcpy(out + AT_CRTC, s.crtc, sizeof s.crtc);
    size_t w = LSF_HEADER_SIZE;
    // Each bank starts where the previous one ended; no bank sizes are stored, as the decoder
    // finds the borders by counting decoded bytes.
    for (int b = 0; b < LSF_BANKS; ++b) w += lsf_compress_bank(s.ram[b], out + w);
    out[w++] = LSF_ESCAPE;
    out[w++] = 0;
    return w;
}

int load_LSF(const char *path) {
    std::string error;
    size_t got = 0;
    const file_read_result read = read_regular_file(path, file_bytes, sizeof file_bytes, &got, &error);
    if (read != FILE_READ) {
        gui_error((std::string(read == FILE_NOT_OPENED ? ":( Couldn't open the LSF file "
                                                       : ":( Couldn't read the LSF file ") +
                   path + ": " + error)
                      .c_str());
        return 0;
    }
    if (const char *bad = lsf_decode(file_bytes, got, &staging)) {
        gui_error((std::string(":( ") + path + " is not a whole LSF snapshot: " + bad +
                   " - the machine is left as it was")
                      .c_str());
        return 0;
    }
    // Reached only after the whole file has decoded without error, which is what keeps a bad file
    // from changing the machine halfway.
    set_machine_state(staging);
    return 1;
}

int save_LSF(const char *path) {
    take_machine_state(&staging);
    const size_t size = lsf_encode(staging, file_bytes);
    std::string error;
    switch (safe_write_bytes(path, file_bytes, size, &error)) {
    case SAFE_WRITTEN: return 1;
    case SAFE_NOT_CREATED:
        gui_error((std::string(":( Couldn't create the LSF file ") + path + ": " + error).c_str());
        return 0;
    case SAFE_NOT_WRITTEN: break;
    }
    gui_error((std::string(":( Couldn't write the LSF file ") + path + ": " + error +
               " - any old file is kept")
                  .c_str());
    return 0;
}

// ---------------------------------------------------------- Level 9 games

namespace {

// Parts 3, 4, 5: where each goes (part 5 at its own load address in bank1)
// and what is said when its file cannot be opened.
const struct {
    int part;
    const char *ordinal;
    const char *missing;
} level9_parts[3] = {
    {3, "3rd", "Couldn't open 3rd Level9 File, remember to load the first two normally!"},
    {4, "4th", "Couldn't open 4th Level9 File"},
    {5, "5th", "Couldn't open 5th Level9 File"},
};

// One buffer per part, because each staged block keeps a pointer into its file's bytes until the
// final copy. A single shared buffer would leave the first two blocks pointing at the bytes of
// part 5.
uint8_t level9_files[3][LEVEL9_PART_MAX];
level9_block level9_staging[3];

} // namespace

const char *level9_check_part(int part, const uint8_t *d, size_t size, level9_block *out) {
    if (part < 3 || part > 5) return reason("there is no Level9 part %d", part);
    size_t pos = size > 0 && d[0] == 0xA5 ? 1 : 0; // the optional sync byte
    ++pos;                                         // the type byte, not used
    // The smallest block is 5 bytes, or 6 with the sync byte. An empty file also fails here (1 + 4
    // > 0), and passing guarantees that size - pos below cannot wrap.
    if (pos + 4 > size)
        return reason("it has %zu bytes, too few for its type, load address and length", size);
    // Low byte first, unlike the registers of an LSF snapshot.
    const uint16_t address = uint16_t(d[pos] | d[pos + 1] << 8);
    const uint16_t length = uint16_t(d[pos + 2] | d[pos + 3] << 8);
    pos += 4;
    if (size - pos < length)
        return reason("its block of %u bytes runs past the %zu bytes read", unsigned(length),
                      size);
    // Parts 3 and 4 go to fixed places in bank 2 and their own load address is ignored; only part
    // 5 uses the one in its file.
    out->bank = part == 5 ? 1 : 2;
    out->offset = part == 3 ? 0xC000 : part == 4 ? 0xA000 : address;
    out->length = length;
    out->data = d + pos;
    // Summed as size_t, since 16 bits would wrap: 0xF000 + 0x1000 is exactly 0x10000 and fits, one
    // byte more is refused.
    if (size_t(out->offset) + length > 0x10000)
        return reason("its block of %u bytes at 0x%04X runs past 0xFFFF", unsigned(length),
                      unsigned(out->offset));
    return nullptr;
}

std::string level9_base_name(const char *path) {
    const std::string p = path;
    const size_t name = p.rfind('/');
    const size_t dot = p.rfind('.');
    // A dot before the last slash belongs to a directory: "v1.2/game" is returned whole, while
    // "v1.2/game.tap" gives "v1.2/game", from which load_level9_tap makes "v1.2/game3.tap".
    if (dot == std::string::npos || (name != std::string::npos && dot < name)) return p;
    return p.substr(0, dot);
}

int load_level9_tap(const char *path) {
    const std::string base = level9_base_name(path);
    // This loop only reads and checks. Nothing is stored until all three parts have passed, so a
    // bad part 5 does not leave parts 3 and 4 in memory.
    for (int i = 0; i < 3; ++i) {
        const std::string name = base + std::to_string(level9_parts[i].part) + ".tap";
        std::string error;
        size_t got = 0;
        const file_read_result read =
            read_regular_file(name.c_str(), level9_files[i], LEVEL9_PART_MAX, &got, &error);
        if (read == FILE_NOT_OPENED) {
            gui_error(level9_parts[i].missing);
            return 0;
        }
        if (read != FILE_READ) {
            gui_error((std::string(":( Couldn't read the ") + level9_parts[i].ordinal +
                       " Level9 File " + name + ": " + error + " - nothing was loaded")
                          .c_str());
            return 0;
        }
        if (const char *bad = level9_check_part(level9_parts[i].part, level9_files[i], got,
                                                &level9_staging[i])) {
            gui_error((std::string(":( The ") + level9_parts[i].ordinal + " Level9 File " +
                       name + " is damaged: " + bad + " - nothing was loaded")
                          .c_str());
            return 0;
        }
    }
    ++memory_host_writes;
    for (const level9_block &b : level9_staging)
        std::memcpy(bank_ptr(b.bank) + b.offset, b.data, b.length);
    // PC is the only register changed.
    z80_set_reg(Z80_REG_PC, LEVEL9_START);
    return 1;
}
