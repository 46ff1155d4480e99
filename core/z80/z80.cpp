// The Z80 processor: an interpreter over 256-byte pages with separate fetch,
// read and write maps, exact to the T-state at instruction granularity and
// with the undocumented flags (bits 3 and 5, MEMPTR as it leaks into BIT n,(HL),
// the flags of a repeating block instruction as real parts set them).
#include "core/z80/z80.h"

#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the register pairs below rely on a little-endian host");

namespace {

constexpr uint8_t CF = 0x01, NF = 0x02, PF = 0x04, XF = 0x08, HF = 0x10, YF = 0x20,
                  ZF = 0x40, SF = 0x80;

union Pair {
    uint16_t w;
    struct {
        uint8_t l, h;
    } b;
};

struct Cpu {
    Pair af, bc, de, hl, ix, iy, sp, pc, wz;
    uint16_t af2, bc2, de2, hl2;
    uint8_t i;
    uint8_t r;   // counts every M1; only bits 0-6 are the R register's
    uint8_t r7;  // bit 7 of R, set only by LD R,A
    uint8_t iff1, iff2, im;
    uint8_t halted;
    uint8_t ei_delay;  // no interrupt before the next instruction (after EI or a lone prefix)
    // Q: the flags as the current instruction set them, 0 if it set none;
    // SCF and CCF take bits 3 and 5 from (Q of the previous instruction ^ F) | A.
    uint8_t q, q_prev;
    uint8_t irq_line, irq_vector;
};

Cpu cpu;

// Each page entry points at the host byte that the page's first address reaches.
uint8_t *fetch_map[256];
uint8_t *read_map[256];
uint8_t *write_map[256];
z80_write_handler write_handler[256];
uint8_t unmapped_read[256];   // always 0xFF
uint8_t unmapped_write[256];  // writes to unmapped pages land here and are never read

uint8_t in_unmapped(uint16_t) { return 0xFF; }
void out_unmapped(uint16_t, uint8_t) {}

z80_in_handler in_handler = in_unmapped;
z80_out_handler out_handler = out_unmapped;

int tstates;       // T-states of the running z80_emulate call before the current instruction
int budget;        // the call ends once tstates reaches this
int pending_irq;   // T-states of an interrupt taken outside z80_emulate
bool in_emulate;

uint8_t sz53[256];   // S, Z and bits 5 and 3 of a result
uint8_t sz53p[256];  // the same with parity

struct Tables {
    Tables() {
        for (int v = 0; v < 256; v++) {
            uint8_t f = (v & (SF | YF | XF)) | (v == 0 ? ZF : 0);
            sz53[v] = f;
            int bits = __builtin_popcount(v);
            sz53p[v] = f | ((bits & 1) ? 0 : PF);
        }
        memset(unmapped_read, 0xFF, sizeof unmapped_read);
        for (int p = 0; p < 256; p++) {
            fetch_map[p] = read_map[p] = unmapped_read;
            write_map[p] = unmapped_write;
            write_handler[p] = nullptr;
        }
    }
} tables;

// Register shorthands.
#define A cpu.af.b.h
#define F cpu.af.b.l
#define B cpu.bc.b.h
#define C cpu.bc.b.l
#define D cpu.de.b.h
#define E cpu.de.b.l
#define H cpu.hl.b.h
#define L cpu.hl.b.l
#define AF cpu.af.w
#define BC cpu.bc.w
#define DE cpu.de.w
#define HL cpu.hl.w
#define SP cpu.sp.w
#define PC cpu.pc.w
#define WZ cpu.wz.w

#define INLINE inline __attribute__((always_inline))

INLINE uint8_t rd(uint16_t a) { return read_map[a >> 8][a & 0xFF]; }

INLINE void wr(uint16_t a, uint8_t v) {
    if (z80_write_handler h = write_handler[a >> 8])
        h(a, v);
    else
        write_map[a >> 8][a & 0xFF] = v;
}

INLINE uint16_t rd16(uint16_t a) { return rd(a) | (rd(uint16_t(a + 1)) << 8); }

INLINE void wr16(uint16_t a, uint16_t v) {
    wr(a, uint8_t(v));
    wr(uint16_t(a + 1), uint8_t(v >> 8));
}

// Bytes read through PC (opcodes, operands, displacements) use the fetch map.
INLINE uint8_t fetch8() {
    uint16_t a = PC++;
    return fetch_map[a >> 8][a & 0xFF];
}

INLINE uint16_t fetch16() {
    uint8_t lo = fetch8();
    return lo | (fetch8() << 8);
}

INLINE uint8_t fetch_opcode() {
    cpu.r++;
    return fetch8();
}

INLINE void push(uint16_t v) {
    SP -= 2;
    wr(uint16_t(SP + 1), uint8_t(v >> 8));
    wr(SP, uint8_t(v));
}

INLINE uint16_t pop() {
    uint16_t v = rd16(SP);
    SP += 2;
    return v;
}

// ---- 8-bit arithmetic ----

INLINE void add8(uint8_t v) {
    unsigned r = A + v;
    F = cpu.q = sz53[r & 0xFF] | ((r >> 8) & CF) | ((A ^ v ^ r) & HF) |
        (((A ^ ~v) & (A ^ r) & 0x80) >> 5);
    A = uint8_t(r);
}

INLINE void adc8(uint8_t v) {
    unsigned r = A + v + (F & CF);
    F = cpu.q = sz53[r & 0xFF] | ((r >> 8) & CF) | ((A ^ v ^ r) & HF) |
        (((A ^ ~v) & (A ^ r) & 0x80) >> 5);
    A = uint8_t(r);
}

INLINE void sub8(uint8_t v) {
    unsigned r = A - v;
    F = cpu.q = sz53[r & 0xFF] | NF | ((r >> 8) & CF) | ((A ^ v ^ r) & HF) |
        (((A ^ v) & (A ^ r) & 0x80) >> 5);
    A = uint8_t(r);
}

INLINE void sbc8(uint8_t v) {
    unsigned r = A - v - (F & CF);
    F = cpu.q = sz53[r & 0xFF] | NF | ((r >> 8) & CF) | ((A ^ v ^ r) & HF) |
        (((A ^ v) & (A ^ r) & 0x80) >> 5);
    A = uint8_t(r);
}

// CP takes bits 3 and 5 from the operand, not the result.
INLINE void cp8(uint8_t v) {
    unsigned r = A - v;
    F = cpu.q = (sz53[r & 0xFF] & (SF | ZF)) | (v & (XF | YF)) | NF | ((r >> 8) & CF) |
        ((A ^ v ^ r) & HF) | (((A ^ v) & (A ^ r) & 0x80) >> 5);
}

INLINE void and8(uint8_t v) {
    A &= v;
    F = cpu.q = sz53p[A] | HF;
}

INLINE void xor8(uint8_t v) {
    A ^= v;
    F = cpu.q = sz53p[A];
}

INLINE void or8(uint8_t v) {
    A |= v;
    F = cpu.q = sz53p[A];
}

INLINE uint8_t inc8(uint8_t v) {
    uint8_t r = v + 1;
    F = cpu.q = (F & CF) | sz53[r] | ((r & 0x0F) ? 0 : HF) | (r == 0x80 ? PF : 0);
    return r;
}

INLINE uint8_t dec8(uint8_t v) {
    uint8_t r = v - 1;
    F = cpu.q = (F & CF) | NF | sz53[r] | ((r & 0x0F) == 0x0F ? HF : 0) | (r == 0x7F ? PF : 0);
    return r;
}

// ---- 16-bit arithmetic ----

INLINE uint16_t add16(uint16_t a, uint16_t b) {
    unsigned r = a + b;
    WZ = a + 1;
    F = cpu.q = (F & (SF | ZF | PF)) | ((r >> 16) & CF) | ((r >> 8) & (XF | YF)) |
        (((a ^ b ^ r) >> 8) & HF);
    return uint16_t(r);
}

INLINE void adc16(uint16_t v) {
    unsigned r = HL + v + (F & CF);
    WZ = HL + 1;
    F = cpu.q = ((r >> 16) & CF) | ((r >> 8) & (SF | XF | YF)) | ((r & 0xFFFF) ? 0 : ZF) |
        (((HL ^ v ^ r) >> 8) & HF) | (((HL ^ ~v) & (HL ^ r) & 0x8000) >> 13);
    HL = uint16_t(r);
}

INLINE void sbc16(uint16_t v) {
    unsigned r = HL - v - (F & CF);
    WZ = HL + 1;
    F = cpu.q = NF | ((r >> 16) & CF) | ((r >> 8) & (SF | XF | YF)) | ((r & 0xFFFF) ? 0 : ZF) |
        (((HL ^ v ^ r) >> 8) & HF) | (((HL ^ v) & (HL ^ r) & 0x8000) >> 13);
    HL = uint16_t(r);
}

// ---- rotates, shifts and bit tests of the CB group ----

INLINE uint8_t rot(int kind, uint8_t v) {
    uint8_t r, c;
    switch (kind) {
    case 0: r = uint8_t((v << 1) | (v >> 7)); c = v >> 7; break;        // RLC
    case 1: r = uint8_t((v >> 1) | (v << 7)); c = v & 1; break;         // RRC
    case 2: r = uint8_t((v << 1) | (F & CF)); c = v >> 7; break;        // RL
    case 3: r = uint8_t((v >> 1) | (F << 7)); c = v & 1; break;         // RR
    case 4: r = uint8_t(v << 1); c = v >> 7; break;                     // SLA
    case 5: r = uint8_t((v >> 1) | (v & 0x80)); c = v & 1; break;       // SRA
    case 6: r = uint8_t((v << 1) | 1); c = v >> 7; break;               // SLL
    default: r = v >> 1; c = v & 1; break;                              // SRL
    }
    F = cpu.q = sz53p[r] | c;
    return r;
}

// BIT n: bits 3 and 5 come from `xy` (the operand for registers, the high
// byte of MEMPTR or of the indexed address for memory operands).
INLINE void bit(int n, uint8_t v, uint8_t xy) {
    uint8_t f = (F & CF) | HF | (xy & (XF | YF));
    if (!(v & (1 << n))) f |= ZF | PF;
    if (n == 7 && (v & 0x80)) f |= SF;
    F = cpu.q = f;
}

uint8_t *const reg8[8] = {&B, &C, &D, &E, &H, &L, nullptr, &A};

// ---- interrupts ----

int accept_irq() {
    if (cpu.halted) {
        cpu.halted = 0;
        PC++;
    }
    cpu.iff1 = cpu.iff2 = 0;
    cpu.r++;
    push(PC);
    int cost;
    switch (cpu.im) {
    case 2:
        PC = rd16(uint16_t((cpu.i << 8) | cpu.irq_vector));
        cost = 19;
        break;
    case 1:
        PC = 0x0038;
        cost = 13;
        break;
    default:
        // Mode 0 executes the byte on the bus; the Lynx puts an RST there.
        PC = cpu.irq_vector & 0x38;
        cost = 13;
        break;
    }
    WZ = PC;
    return cost;
}

// ---- instruction groups ----

int execute_main_outlined(uint8_t op);

int execute_cb() {
    uint8_t op = fetch_opcode();
    int r = op & 7;
    int n = (op >> 3) & 7;
    uint8_t v = r == 6 ? rd(HL) : *reg8[r];
    switch (op >> 6) {
    case 0: v = rot(n, v); break;
    case 1:
        bit(n, v, r == 6 ? cpu.wz.b.h : v);
        return r == 6 ? 12 : 8;
    case 2: v &= uint8_t(~(1 << n)); break;
    default: v |= uint8_t(1 << n); break;
    }
    if (r == 6) {
        wr(HL, v);
        return 15;
    }
    *reg8[r] = v;
    return 8;
}

// DD CB d op / FD CB d op: the operation on (IX+d); all but BIT also copy the
// result into the register that the low three bits name (none for 6).
int execute_index_cb(uint16_t addr) {
    uint8_t op = fetch8();
    int r = op & 7;
    int n = (op >> 3) & 7;
    uint8_t v = rd(addr);
    switch (op >> 6) {
    case 0: v = rot(n, v); break;
    case 1:
        bit(n, v, uint8_t(addr >> 8));
        return 20;
    case 2: v &= uint8_t(~(1 << n)); break;
    default: v |= uint8_t(1 << n); break;
    }
    wr(addr, v);
    if (r != 6) *reg8[r] = v;
    return 23;
}

// Block transfers, compares and I/O.
INLINE void ldi_ldd(int dir) {
    uint8_t v = rd(HL);
    wr(DE, v);
    HL += dir;
    DE += dir;
    BC--;
    uint8_t n = v + A;
    F = cpu.q = (F & (SF | ZF | CF)) | (BC ? PF : 0) | (n & XF) | ((n << 4) & YF);
}

INLINE void cpi_cpd(int dir) {
    uint8_t v = rd(HL);
    uint8_t r = A - v;
    uint8_t h = (A ^ v ^ r) & HF;
    HL += dir;
    BC--;
    WZ += dir;
    uint8_t n = r - (h ? 1 : 0);
    F = cpu.q = (F & CF) | NF | h | (BC ? PF : 0) | (r ? 0 : ZF) | (r & SF) | (n & XF) |
        ((n << 4) & YF);
}

INLINE void block_io_flags(uint8_t v, unsigned k) {
    F = cpu.q = (v & 0x80 ? NF : 0) | (k > 255 ? HF | CF : 0) | (sz53p[(k & 7) ^ B] & PF) | sz53[B];
}

// Both return the byte they moved, which the repeating forms need.
INLINE uint8_t ini_ind(int dir) {
    uint8_t v = in_handler(BC);
    WZ = BC + dir;
    B--;
    wr(HL, v);
    HL += dir;
    block_io_flags(v, v + uint8_t(C + dir));
    return v;
}

INLINE uint8_t outi_outd(int dir) {
    uint8_t v = rd(HL);
    B--;
    WZ = BC + dir;
    out_handler(BC, v);
    HL += dir;
    block_io_flags(v, v + L);
    return v;
}

// A block instruction that repeats goes back to its own ED byte, and in the
// cycles that do so the real part puts the high byte of that address into
// flag bits 3 and 5 (instead of what the single step left there) and MEMPTR
// becomes the address of the second opcode byte. 5 more T-states.
INLINE int block_repeat() {
    PC -= 2;
    WZ = PC + 1;
    F = cpu.q = (F & ~(XF | YF)) | (cpu.pc.b.h & (XF | YF));
    return 21;
}

// INIR, INDR, OTIR and OTDR also change H and P/V when they repeat. In the
// extra cycles the part passes B (already counted down) through the ALU
// once more: with C set by the step, as B - 1 when the byte moved (v) has
// bit 7 set and as B + 1 otherwise, H becoming that operation's half borrow
// or half carry; with C clear, as B unchanged, H staying clear. P/V is then
// flipped when the low three bits of that result have odd parity.
INLINE int block_io_repeat(uint8_t v) {
    int t = block_repeat();
    uint8_t b = B;
    if (F & CF) {
        if (v & 0x80) {
            F = (F & ~HF) | ((b & 0x0F) == 0x00 ? HF : 0);
            b--;
        } else {
            F = (F & ~HF) | ((b & 0x0F) == 0x0F ? HF : 0);
            b++;
        }
    }
    F = cpu.q = F ^ (PF ^ (sz53p[b & 7] & PF));
    return t;
}

int execute_ed() {
    uint8_t op = fetch_opcode();
    switch (op) {
    // IN r,(C)
    case 0x40: case 0x48: case 0x50: case 0x58: case 0x60: case 0x68: case 0x70: case 0x78: {
        uint8_t v = in_handler(BC);
        WZ = BC + 1;
        F = cpu.q = (F & CF) | sz53p[v];
        if (op != 0x70) *reg8[(op >> 3) & 7] = v;
        return 12;
    }
    // OUT (C),r; ED 71 puts 0 on the bus
    case 0x41: case 0x49: case 0x51: case 0x59: case 0x61: case 0x69: case 0x71: case 0x79:
        out_handler(BC, op == 0x71 ? 0 : *reg8[(op >> 3) & 7]);
        WZ = BC + 1;
        return 12;
    case 0x42: sbc16(BC); return 15;
    case 0x52: sbc16(DE); return 15;
    case 0x62: sbc16(HL); return 15;
    case 0x72: sbc16(SP); return 15;
    case 0x4A: adc16(BC); return 15;
    case 0x5A: adc16(DE); return 15;
    case 0x6A: adc16(HL); return 15;
    case 0x7A: adc16(SP); return 15;
    case 0x43: case 0x53: case 0x63: case 0x73: {
        uint16_t a = fetch16();
        uint16_t v = op == 0x43 ? BC : op == 0x53 ? DE : op == 0x63 ? HL : SP;
        wr16(a, v);
        WZ = a + 1;
        return 20;
    }
    case 0x4B: case 0x5B: case 0x6B: case 0x7B: {
        uint16_t a = fetch16();
        uint16_t v = rd16(a);
        WZ = a + 1;
        if (op == 0x4B) BC = v;
        else if (op == 0x5B) DE = v;
        else if (op == 0x6B) HL = v;
        else SP = v;
        return 20;
    }
    case 0x44: case 0x4C: case 0x54: case 0x5C: case 0x64: case 0x6C: case 0x74: case 0x7C: {
        uint8_t v = A;
        A = 0;
        sub8(v);
        return 8;
    }
    // RETN and RETI both restore IFF1 from IFF2.
    case 0x45: case 0x4D: case 0x55: case 0x5D: case 0x65: case 0x6D: case 0x75: case 0x7D:
        cpu.iff1 = cpu.iff2;
        PC = WZ = pop();
        return 14;
    case 0x46: case 0x4E: case 0x66: case 0x6E: cpu.im = 0; return 8;
    case 0x56: case 0x76: cpu.im = 1; return 8;
    case 0x5E: case 0x7E: cpu.im = 2; return 8;
    case 0x47: cpu.i = A; return 9;
    case 0x4F:
        cpu.r = A;
        cpu.r7 = A & 0x80;
        return 9;
    case 0x57:
        A = cpu.i;
        F = cpu.q = (F & CF) | sz53[A] | (cpu.iff2 ? PF : 0);
        return 9;
    case 0x5F:
        A = (cpu.r & 0x7F) | cpu.r7;
        F = cpu.q = (F & CF) | sz53[A] | (cpu.iff2 ? PF : 0);
        return 9;
    case 0x67: {  // RRD
        uint8_t v = rd(HL);
        wr(HL, uint8_t((A << 4) | (v >> 4)));
        A = (A & 0xF0) | (v & 0x0F);
        F = cpu.q = (F & CF) | sz53p[A];
        WZ = HL + 1;
        return 18;
    }
    case 0x6F: {  // RLD
        uint8_t v = rd(HL);
        wr(HL, uint8_t((v << 4) | (A & 0x0F)));
        A = (A & 0xF0) | (v >> 4);
        F = cpu.q = (F & CF) | sz53p[A];
        WZ = HL + 1;
        return 18;
    }
    case 0xA0: ldi_ldd(1); return 16;
    case 0xA8: ldi_ldd(-1); return 16;
    case 0xB0:
    case 0xB8:
        ldi_ldd(op == 0xB0 ? 1 : -1);
        return BC ? block_repeat() : 16;
    case 0xA1: cpi_cpd(1); return 16;
    case 0xA9: cpi_cpd(-1); return 16;
    case 0xB1:
    case 0xB9:
        cpi_cpd(op == 0xB1 ? 1 : -1);
        return BC && !(F & ZF) ? block_repeat() : 16;
    case 0xA2: ini_ind(1); return 16;
    case 0xAA: ini_ind(-1); return 16;
    case 0xB2:
    case 0xBA: {
        uint8_t v = ini_ind(op == 0xB2 ? 1 : -1);
        return B ? block_io_repeat(v) : 16;
    }
    case 0xA3: outi_outd(1); return 16;
    case 0xAB: outi_outd(-1); return 16;
    case 0xB3:
    case 0xBB: {
        uint8_t v = outi_outd(op == 0xB3 ? 1 : -1);
        return B ? block_io_repeat(v) : 16;
    }
    default:
        return 8;  // the undefined ED opcodes act as two NOPs
    }
}

// The DD and FD prefixed instructions, with xy the index register. Returns
// the T-states including the prefix.
int execute_index(Pair &xy) {
    uint8_t op = fetch_opcode();
#define XH xy.b.h
#define XL xy.b.l
#define IDX() (WZ = uint16_t(xy.w + int8_t(fetch8())))
    switch (op) {
    case 0x09: xy.w = add16(xy.w, BC); return 15;
    case 0x19: xy.w = add16(xy.w, DE); return 15;
    case 0x29: xy.w = add16(xy.w, xy.w); return 15;
    case 0x39: xy.w = add16(xy.w, SP); return 15;
    case 0x21: xy.w = fetch16(); return 14;
    case 0x22: {
        uint16_t a = fetch16();
        wr16(a, xy.w);
        WZ = a + 1;
        return 20;
    }
    case 0x2A: {
        uint16_t a = fetch16();
        xy.w = rd16(a);
        WZ = a + 1;
        return 20;
    }
    case 0x23: xy.w++; return 10;
    case 0x2B: xy.w--; return 10;
    case 0x24: XH = inc8(XH); return 8;
    case 0x25: XH = dec8(XH); return 8;
    case 0x26: XH = fetch8(); return 11;
    case 0x2C: XL = inc8(XL); return 8;
    case 0x2D: XL = dec8(XL); return 8;
    case 0x2E: XL = fetch8(); return 11;
    case 0x34: {
        uint16_t a = IDX();
        wr(a, inc8(rd(a)));
        return 23;
    }
    case 0x35: {
        uint16_t a = IDX();
        wr(a, dec8(rd(a)));
        return 23;
    }
    case 0x36: {
        uint16_t a = IDX();
        wr(a, fetch8());
        return 19;
    }

#define IX_LD_ROW(base, DST, REAL)                 \
    case base + 0: DST = B; return 8;              \
    case base + 1: DST = C; return 8;              \
    case base + 2: DST = D; return 8;              \
    case base + 3: DST = E; return 8;              \
    case base + 4: DST = XH; return 8;             \
    case base + 5: DST = XL; return 8;             \
    case base + 6: REAL = rd(IDX()); return 19;    \
    case base + 7: DST = A; return 8;
        IX_LD_ROW(0x40, B, B)
        IX_LD_ROW(0x48, C, C)
        IX_LD_ROW(0x50, D, D)
        IX_LD_ROW(0x58, E, E)
        IX_LD_ROW(0x60, XH, H)
        IX_LD_ROW(0x68, XL, L)
        IX_LD_ROW(0x78, A, A)
#undef IX_LD_ROW
    case 0x70: wr(IDX(), B); return 19;
    case 0x71: wr(IDX(), C); return 19;
    case 0x72: wr(IDX(), D); return 19;
    case 0x73: wr(IDX(), E); return 19;
    case 0x74: wr(IDX(), H); return 19;
    case 0x75: wr(IDX(), L); return 19;
    case 0x77: wr(IDX(), A); return 19;

#define IX_ALU_ROW(base, FN)                   \
    case base + 0: FN(B); return 8;            \
    case base + 1: FN(C); return 8;            \
    case base + 2: FN(D); return 8;            \
    case base + 3: FN(E); return 8;            \
    case base + 4: FN(XH); return 8;           \
    case base + 5: FN(XL); return 8;           \
    case base + 6: FN(rd(IDX())); return 19;   \
    case base + 7: FN(A); return 8;
        IX_ALU_ROW(0x80, add8)
        IX_ALU_ROW(0x88, adc8)
        IX_ALU_ROW(0x90, sub8)
        IX_ALU_ROW(0x98, sbc8)
        IX_ALU_ROW(0xA0, and8)
        IX_ALU_ROW(0xA8, xor8)
        IX_ALU_ROW(0xB0, or8)
        IX_ALU_ROW(0xB8, cp8)
#undef IX_ALU_ROW

    case 0xCB: return execute_index_cb(IDX());
    case 0xE1: xy.w = pop(); return 14;
    case 0xE5: push(xy.w); return 15;
    case 0xE3: {
        uint16_t v = rd16(SP);
        wr16(SP, xy.w);
        xy.w = WZ = v;
        return 23;
    }
    case 0xE9: PC = xy.w; return 8;
    case 0xF9: SP = xy.w; return 10;
    case 0xDD:
    case 0xFD:
        // A prefix followed by another prefix acts as a NOP; the next prefix
        // starts an instruction of its own, and no interrupt comes between.
        PC--;
        cpu.r--;
        cpu.ei_delay = 1;
        return 4;
    case 0xED: return 4 + execute_ed();
    default: return 4 + execute_main_outlined(op);  // the prefix changes nothing
    }
#undef XH
#undef XL
#undef IDX
}

INLINE int jr(bool cond) {
    int8_t e = int8_t(fetch8());
    if (!cond) return 7;
    PC += e;
    WZ = PC;
    return 12;
}

INLINE int jp(bool cond) {
    WZ = fetch16();
    if (cond) PC = WZ;
    return 10;
}

INLINE int call(bool cond) {
    WZ = fetch16();
    if (!cond) return 10;
    push(PC);
    PC = WZ;
    return 17;
}

INLINE int ret(bool cond) {
    if (!cond) return 5;
    PC = WZ = pop();
    return 11;
}

INLINE int rst(uint16_t a) {
    push(PC);
    PC = WZ = a;
    return 11;
}

// One instruction whose first opcode byte has been fetched. Inlined into the
// z80_emulate loop: the call would cost a third of the time of a simple
// instruction.
INLINE int execute_main(uint8_t op) {
    switch (op) {
    case 0x00: return 4;
    case 0x01: BC = fetch16(); return 10;
    case 0x11: DE = fetch16(); return 10;
    case 0x21: HL = fetch16(); return 10;
    case 0x31: SP = fetch16(); return 10;
    case 0x02:
        wr(BC, A);
        WZ = uint16_t(((BC + 1) & 0xFF) | (A << 8));
        return 7;
    case 0x12:
        wr(DE, A);
        WZ = uint16_t(((DE + 1) & 0xFF) | (A << 8));
        return 7;
    case 0x0A:
        A = rd(BC);
        WZ = BC + 1;
        return 7;
    case 0x1A:
        A = rd(DE);
        WZ = DE + 1;
        return 7;
    case 0x22: {
        uint16_t a = fetch16();
        wr16(a, HL);
        WZ = a + 1;
        return 16;
    }
    case 0x2A: {
        uint16_t a = fetch16();
        HL = rd16(a);
        WZ = a + 1;
        return 16;
    }
    case 0x32: {
        uint16_t a = fetch16();
        wr(a, A);
        WZ = uint16_t(((a + 1) & 0xFF) | (A << 8));
        return 13;
    }
    case 0x3A: {
        uint16_t a = fetch16();
        A = rd(a);
        WZ = a + 1;
        return 13;
    }
    case 0x03: BC++; return 6;
    case 0x13: DE++; return 6;
    case 0x23: HL++; return 6;
    case 0x33: SP++; return 6;
    case 0x0B: BC--; return 6;
    case 0x1B: DE--; return 6;
    case 0x2B: HL--; return 6;
    case 0x3B: SP--; return 6;
    case 0x04: B = inc8(B); return 4;
    case 0x0C: C = inc8(C); return 4;
    case 0x14: D = inc8(D); return 4;
    case 0x1C: E = inc8(E); return 4;
    case 0x24: H = inc8(H); return 4;
    case 0x2C: L = inc8(L); return 4;
    case 0x3C: A = inc8(A); return 4;
    case 0x34: wr(HL, inc8(rd(HL))); return 11;
    case 0x05: B = dec8(B); return 4;
    case 0x0D: C = dec8(C); return 4;
    case 0x15: D = dec8(D); return 4;
    case 0x1D: E = dec8(E); return 4;
    case 0x25: H = dec8(H); return 4;
    case 0x2D: L = dec8(L); return 4;
    case 0x3D: A = dec8(A); return 4;
    case 0x35: wr(HL, dec8(rd(HL))); return 11;
    case 0x06: B = fetch8(); return 7;
    case 0x0E: C = fetch8(); return 7;
    case 0x16: D = fetch8(); return 7;
    case 0x1E: E = fetch8(); return 7;
    case 0x26: H = fetch8(); return 7;
    case 0x2E: L = fetch8(); return 7;
    case 0x3E: A = fetch8(); return 7;
    case 0x36: wr(HL, fetch8()); return 10;
    case 0x07:
        A = uint8_t((A << 1) | (A >> 7));
        F = cpu.q = (F & (SF | ZF | PF)) | (A & (XF | YF | CF));
        return 4;
    case 0x0F:
        A = uint8_t((A >> 1) | (A << 7));
        F = cpu.q = (F & (SF | ZF | PF)) | (A & (XF | YF)) | (A >> 7);
        return 4;
    case 0x17: {
        uint8_t c = A >> 7;
        A = uint8_t((A << 1) | (F & CF));
        F = cpu.q = (F & (SF | ZF | PF)) | (A & (XF | YF)) | c;
        return 4;
    }
    case 0x1F: {
        uint8_t c = A & 1;
        A = uint8_t((A >> 1) | (F << 7));
        F = cpu.q = (F & (SF | ZF | PF)) | (A & (XF | YF)) | c;
        return 4;
    }
    case 0x08: {
        uint16_t t = AF;
        AF = cpu.af2;
        cpu.af2 = t;
        return 4;
    }
    case 0xD9: {
        uint16_t t = BC;
        BC = cpu.bc2;
        cpu.bc2 = t;
        t = DE;
        DE = cpu.de2;
        cpu.de2 = t;
        t = HL;
        HL = cpu.hl2;
        cpu.hl2 = t;
        return 4;
    }
    case 0xEB: {
        uint16_t t = DE;
        DE = HL;
        HL = t;
        return 4;
    }
    case 0x09: HL = add16(HL, BC); return 11;
    case 0x19: HL = add16(HL, DE); return 11;
    case 0x29: HL = add16(HL, HL); return 11;
    case 0x39: HL = add16(HL, SP); return 11;
    case 0x10: {
        B--;
        return jr(B != 0) + 1;
    }
    case 0x18: return jr(true);
    case 0x20: return jr(!(F & ZF));
    case 0x28: return jr(F & ZF);
    case 0x30: return jr(!(F & CF));
    case 0x38: return jr(F & CF);
    case 0x27: {  // DAA
        uint8_t add = 0, carry = F & CF;
        if ((F & HF) || (A & 0x0F) > 9) add = 6;
        if (carry || A > 0x99) add |= 0x60;
        if (A > 0x99) carry = CF;
        if (F & NF)
            sub8(add);
        else
            add8(add);
        F = cpu.q = (F & ~(CF | PF)) | carry | (sz53p[A] & PF);
        return 4;
    }
    case 0x2F:
        A ^= 0xFF;
        F = cpu.q = (F & (SF | ZF | PF | CF)) | HF | NF | (A & (XF | YF));
        return 4;
    case 0x37:
        F = cpu.q = (F & (SF | ZF | PF)) | CF | (((cpu.q_prev ^ F) | A) & (XF | YF));
        return 4;
    case 0x3F:
        F = cpu.q = ((F & (SF | ZF | PF | CF)) | ((F & CF) << 4) | (((cpu.q_prev ^ F) | A) & (XF | YF))) ^ CF;
        return 4;

#define LD_ROW(base, DST)                        \
    case base + 0: DST = B; return 4;            \
    case base + 1: DST = C; return 4;            \
    case base + 2: DST = D; return 4;            \
    case base + 3: DST = E; return 4;            \
    case base + 4: DST = H; return 4;            \
    case base + 5: DST = L; return 4;            \
    case base + 6: DST = rd(HL); return 7;       \
    case base + 7: DST = A; return 4;
        LD_ROW(0x40, B)
        LD_ROW(0x48, C)
        LD_ROW(0x50, D)
        LD_ROW(0x58, E)
        LD_ROW(0x60, H)
        LD_ROW(0x68, L)
        LD_ROW(0x78, A)
#undef LD_ROW
    case 0x70: wr(HL, B); return 7;
    case 0x71: wr(HL, C); return 7;
    case 0x72: wr(HL, D); return 7;
    case 0x73: wr(HL, E); return 7;
    case 0x74: wr(HL, H); return 7;
    case 0x75: wr(HL, L); return 7;
    case 0x77: wr(HL, A); return 7;
    case 0x76: {
        // HALT: PC stays on the opcode and the CPU repeats it, 4 T-states and
        // one R increment each, until an interrupt. Fill the rest of the slice
        // at once; z80_emulate(1) still runs exactly one.
        PC--;
        cpu.halted = 1;
        int left = budget - tstates;
        if ((cpu.irq_line && cpu.iff1) || left <= 4) return 4;
        int n = (left + 3) / 4;
        cpu.r += uint8_t(n - 1);
        return 4 * n;
    }

#define ALU_ROW(base, FN)                       \
    case base + 0: FN(B); return 4;             \
    case base + 1: FN(C); return 4;             \
    case base + 2: FN(D); return 4;             \
    case base + 3: FN(E); return 4;             \
    case base + 4: FN(H); return 4;             \
    case base + 5: FN(L); return 4;             \
    case base + 6: FN(rd(HL)); return 7;        \
    case base + 7: FN(A); return 4;
        ALU_ROW(0x80, add8)
        ALU_ROW(0x88, adc8)
        ALU_ROW(0x90, sub8)
        ALU_ROW(0x98, sbc8)
        ALU_ROW(0xA0, and8)
        ALU_ROW(0xA8, xor8)
        ALU_ROW(0xB0, or8)
        ALU_ROW(0xB8, cp8)
#undef ALU_ROW
    case 0xC6: add8(fetch8()); return 7;
    case 0xCE: adc8(fetch8()); return 7;
    case 0xD6: sub8(fetch8()); return 7;
    case 0xDE: sbc8(fetch8()); return 7;
    case 0xE6: and8(fetch8()); return 7;
    case 0xEE: xor8(fetch8()); return 7;
    case 0xF6: or8(fetch8()); return 7;
    case 0xFE: cp8(fetch8()); return 7;

    case 0xC0: return ret(!(F & ZF));
    case 0xC8: return ret(F & ZF);
    case 0xD0: return ret(!(F & CF));
    case 0xD8: return ret(F & CF);
    case 0xE0: return ret(!(F & PF));
    case 0xE8: return ret(F & PF);
    case 0xF0: return ret(!(F & SF));
    case 0xF8: return ret(F & SF);
    case 0xC9: PC = WZ = pop(); return 10;
    case 0xC2: return jp(!(F & ZF));
    case 0xCA: return jp(F & ZF);
    case 0xD2: return jp(!(F & CF));
    case 0xDA: return jp(F & CF);
    case 0xE2: return jp(!(F & PF));
    case 0xEA: return jp(F & PF);
    case 0xF2: return jp(!(F & SF));
    case 0xFA: return jp(F & SF);
    case 0xC3: return jp(true);
    case 0xC4: return call(!(F & ZF));
    case 0xCC: return call(F & ZF);
    case 0xD4: return call(!(F & CF));
    case 0xDC: return call(F & CF);
    case 0xE4: return call(!(F & PF));
    case 0xEC: return call(F & PF);
    case 0xF4: return call(!(F & SF));
    case 0xFC: return call(F & SF);
    case 0xCD: return call(true);
    case 0xC7: return rst(0x00);
    case 0xCF: return rst(0x08);
    case 0xD7: return rst(0x10);
    case 0xDF: return rst(0x18);
    case 0xE7: return rst(0x20);
    case 0xEF: return rst(0x28);
    case 0xF7: return rst(0x30);
    case 0xFF: return rst(0x38);
    case 0xC1: BC = pop(); return 10;
    case 0xD1: DE = pop(); return 10;
    case 0xE1: HL = pop(); return 10;
    case 0xF1: AF = pop(); return 10;
    case 0xC5: push(BC); return 11;
    case 0xD5: push(DE); return 11;
    case 0xE5: push(HL); return 11;
    case 0xF5: push(AF); return 11;
    case 0xE3: {
        uint16_t v = rd16(SP);
        wr16(SP, HL);
        HL = WZ = v;
        return 19;
    }
    case 0xE9: PC = HL; return 4;
    case 0xF9: SP = HL; return 6;
    case 0xD3: {
        uint8_t n = fetch8();
        out_handler(uint16_t((A << 8) | n), A);
        WZ = uint16_t((A << 8) | uint8_t(n + 1));
        return 11;
    }
    case 0xDB: {
        uint16_t port = uint16_t((A << 8) | fetch8());
        A = in_handler(port);
        WZ = port + 1;
        return 11;
    }
    case 0xF3: cpu.iff1 = cpu.iff2 = 0; return 4;
    case 0xFB:
        cpu.iff1 = cpu.iff2 = 1;
        cpu.ei_delay = 1;
        return 4;
    case 0xCB: return execute_cb();
    case 0xED: return execute_ed();
    case 0xDD: return execute_index(cpu.ix);
    default: return execute_index(cpu.iy);  // 0xFD
    }
}

// For DD and FD in front of an instruction that does not use HL.
__attribute__((noinline)) int execute_main_outlined(uint8_t op) { return execute_main(op); }

void map_pages(uint8_t **map, uint16_t start, uint16_t end, uint8_t *mem) {
    for (unsigned p = start >> 8; p <= unsigned(end >> 8); p++)
        map[p] = mem + (p * 256 - start);
}

}  // namespace

void z80_init_memmap() {
    for (int p = 0; p < 256; p++) {
        fetch_map[p] = read_map[p] = unmapped_read;
        write_map[p] = unmapped_write;
        write_handler[p] = nullptr;
    }
    in_handler = in_unmapped;
    out_handler = out_unmapped;
}

void z80_end_memmap() {}

void z80_map_fetch(uint16_t start, uint16_t end, uint8_t *mem) { map_pages(fetch_map, start, end, mem); }

void z80_map_read(uint16_t start, uint16_t end, uint8_t *mem) { map_pages(read_map, start, end, mem); }

void z80_map_write(uint16_t start, uint16_t end, uint8_t *mem) {
    map_pages(write_map, start, end, mem);
    for (unsigned p = start >> 8; p <= unsigned(end >> 8); p++) write_handler[p] = nullptr;
}

void z80_add_write(uint16_t start, uint16_t end, int method, z80_write_handler handler) {
    if (method != Z80_MAP_HANDLED) return;
    for (unsigned p = start >> 8; p <= unsigned(end >> 8); p++) write_handler[p] = handler;
}

void z80_set_in(z80_in_handler handler) { in_handler = handler ? handler : in_unmapped; }

void z80_set_out(z80_out_handler handler) { out_handler = handler ? handler : out_unmapped; }

void z80_reset() {
    memset(&cpu, 0, sizeof cpu);
    AF = 0x0040;
    cpu.ix.w = cpu.iy.w = 0xFFFF;
    pending_irq = 0;
}

// T-states of every z80_emulate call before the one running (or the last).
static uint64_t total_before = 0;

// The T-states since power-on up to the current instruction.
static uint64_t total_cycles() { return in_emulate ? total_before + uint64_t(tstates) : total_before; }

int z80_emulate(int cycles) {
    tstates = pending_irq;
    pending_irq = 0;
    budget = cycles;
    in_emulate = true;
    do {
        if (cpu.irq_line && cpu.iff1 && !cpu.ei_delay) tstates += accept_irq();
        cpu.ei_delay = 0;
        cpu.q_prev = cpu.q;
        cpu.q = 0;
        tstates += execute_main(fetch_opcode());
    } while (tstates < budget);
    in_emulate = false;
    total_before += uint64_t(tstates);
    return tstates;
}

uint64_t z80_get_total_cycles() { return total_cycles(); }

void z80_stop_emulating() { budget = 0; }

int z80_get_cycles_elapsed() { return tstates; }

void z80_raise_IRQ(uint8_t vector) {
    cpu.irq_line = 1;
    cpu.irq_vector = vector;
    // Inside z80_emulate (a handler raising the line) the loop takes it
    // before the next instruction.
    if (!in_emulate && cpu.iff1 && !cpu.ei_delay) pending_irq += accept_irq();
}

void z80_lower_IRQ() { cpu.irq_line = 0; }

uint16_t z80_get_reg(z80_register reg) {
    switch (reg) {
    case Z80_REG_AF: return AF;
    case Z80_REG_BC: return BC;
    case Z80_REG_DE: return DE;
    case Z80_REG_HL: return HL;
    case Z80_REG_IX: return cpu.ix.w;
    case Z80_REG_IY: return cpu.iy.w;
    case Z80_REG_PC: return PC;
    case Z80_REG_SP: return SP;
    case Z80_REG_AF2: return cpu.af2;
    case Z80_REG_BC2: return cpu.bc2;
    case Z80_REG_DE2: return cpu.de2;
    case Z80_REG_HL2: return cpu.hl2;
    case Z80_REG_IFF1: return cpu.iff1;
    case Z80_REG_IFF2: return cpu.iff2;
    case Z80_REG_IR: return uint16_t((cpu.i << 8) | (cpu.r & 0x7F) | cpu.r7);
    case Z80_REG_IM: return cpu.im;
    case Z80_REG_IRQVector: return cpu.irq_vector;
    case Z80_REG_IRQLine: return cpu.irq_line;
    }
    return 0;
}

void z80_set_reg(z80_register reg, uint16_t value) {
    switch (reg) {
    case Z80_REG_AF: AF = value; break;
    case Z80_REG_BC: BC = value; break;
    case Z80_REG_DE: DE = value; break;
    case Z80_REG_HL: HL = value; break;
    case Z80_REG_IX: cpu.ix.w = value; break;
    case Z80_REG_IY: cpu.iy.w = value; break;
    case Z80_REG_PC: PC = value; break;
    case Z80_REG_SP: SP = value; break;
    case Z80_REG_AF2: cpu.af2 = value; break;
    case Z80_REG_BC2: cpu.bc2 = value; break;
    case Z80_REG_DE2: cpu.de2 = value; break;
    case Z80_REG_HL2: cpu.hl2 = value; break;
    case Z80_REG_IFF1: cpu.iff1 = value ? 1 : 0; break;
    case Z80_REG_IFF2: cpu.iff2 = value ? 1 : 0; break;
    case Z80_REG_IR:
        cpu.i = uint8_t(value >> 8);
        cpu.r = uint8_t(value);
        cpu.r7 = value & 0x80;
        break;
    case Z80_REG_IM: cpu.im = value <= 2 ? uint8_t(value) : 0; break;
    case Z80_REG_IRQVector: cpu.irq_vector = uint8_t(value); break;
    case Z80_REG_IRQLine:
        // Only the line's state: a raised line is taken before the next
        // instruction that may take it, so restoring registers one by one
        // never starts an interrupt half-way.
        cpu.irq_line = value ? 1 : 0;
        break;
    }
}

uint16_t z80_get_memptr() { return WZ; }

void z80_set_memptr(uint16_t value) { WZ = value; }

int z80_get_halted() { return cpu.halted; }

void z80_set_halted(int halted) { cpu.halted = halted ? 1 : 0; }
