// The Z80 processor: an interpreter over 256-byte pages with separate fetch,
// read and write maps, exact to the T-state at instruction granularity and
// with the undocumented flags (bits 3 and 5, MEMPTR as it leaks into BIT n,(HL),
// the flags of a repeating block instruction as real parts set them).
// The interpreter itself is core/z80/z80_interpreter.inc, built here three
// times: plain, with the instruction trace, and with the access hook of the
// debugger's watchpoints; z80_emulate runs the plain one unless a hook is on.
#include "core/z80/z80.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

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
// Compared whole by z80_same_state: no padding bytes.
static_assert(std::has_unique_object_representations_v<Cpu>, "Cpu has no padding");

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

z80_access_hook access_hook = nullptr;
uint16_t instruction_start = 0; // the hooked interpreter's current instruction

// The trace ring: entry trace_total % Z80_TRACE_SIZE is the next to be
// written, trace_total the entries recorded since the trace was turned on.
static_assert((Z80_TRACE_SIZE & (Z80_TRACE_SIZE - 1)) == 0, "the ring's index is masked");
static_assert(offsetof(Cpu, sp) == offsetof(Cpu, af) + 12 &&
                  offsetof(z80_trace_entry, sp) == offsetof(z80_trace_entry, af) + 12,
              "the trace copies AF to SP in one move");
bool trace_on = false;
z80_trace_entry trace_ring[Z80_TRACE_SIZE];
uint64_t trace_total = 0;

// The instruction at `pc`, before it runs, into the ring at `next`, which
// then moves on (round to the start after the last entry, counting the
// rounds in `rounds`): the registers AF to SP in one move, the PC, and the
// four bytes from the fetch map in one more move unless they cross into the
// next page.
INLINE void record_trace(z80_trace_entry *&next, uint64_t &rounds, uint16_t pc) {
    z80_trace_entry &e = *next;
    if (__builtin_expect(++next == trace_ring + Z80_TRACE_SIZE, 0)) {
        next = trace_ring;
        ++rounds;
    }
    std::memcpy(&e.af, &cpu.af, 14);
    e.pc = pc;
    const uint8_t *page = fetch_map[pc >> 8];
    const unsigned o = pc & 0xFF;
    if (__builtin_expect(o <= 252, 1)) {
        std::memcpy(e.bytes, page + o, 4);
    } else {
        for (unsigned i = 0; i < 4; i++) {
            const uint16_t a = uint16_t(pc + i);
            e.bytes[i] = fetch_map[a >> 8][a & 0xFF];
        }
    }
}

// The registers that change with every instruction, as the interpreter's
// routines reach them. LocalRegs is the loop's own copy, which the compiler
// keeps in host registers: flush() writes it back before anything outside
// the loop may read the state, reload() takes it again after an outlined
// instruction group. GlobalRegs is the state itself.
struct LocalRegs {
    uint16_t pc_ = cpu.pc.w;
    int ts_ = tstates;
    uint8_t r_ = cpu.r, q_ = cpu.q, q_prev_ = cpu.q_prev;

    INLINE uint16_t &pc() { return pc_; }
    INLINE int &ts() { return ts_; }
    INLINE uint8_t &r() { return r_; }
    INLINE uint8_t &q() { return q_; }
    INLINE uint8_t &q_prev() { return q_prev_; }
    INLINE void flush() const {
        cpu.pc.w = pc_;
        tstates = ts_;
        cpu.r = r_;
        cpu.q = q_;
        cpu.q_prev = q_prev_;
    }
    INLINE void reload() {
        pc_ = cpu.pc.w;
        r_ = cpu.r;
        q_ = cpu.q;
    }
};

struct GlobalRegs {
    INLINE uint16_t &pc() { return cpu.pc.w; }
    INLINE int &ts() { return tstates; }
    INLINE uint8_t &r() { return cpu.r; }
    INLINE uint8_t &q() { return cpu.q; }
    INLINE uint8_t &q_prev() { return cpu.q_prev; }
    INLINE void flush() const {}
    INLINE void reload() {}
};

// The interpreter three times: as the machine runs it, with the trace, and
// with the access hook (and the trace when it is on).
#define OWN_GROUPS 1
namespace plain {
constexpr bool HOOKED = false, TRACED = false;
#include "core/z80/z80_interpreter.inc"
} // namespace plain
// The trace records in the loop only: the instruction groups run outside it
// are the plain copy's, which run them alike.
#undef OWN_GROUPS
#define OWN_GROUPS 0
namespace traced {
constexpr bool HOOKED = false, TRACED = true;
using plain::accept_irq, plain::execute_cb, plain::execute_index_cb, plain::execute_ed,
    plain::execute_main_outlined;
#include "core/z80/z80_interpreter.inc"
} // namespace traced
#undef OWN_GROUPS
#define OWN_GROUPS 1
namespace hooked {
constexpr bool HOOKED = true, TRACED = true;
#include "core/z80/z80_interpreter.inc"
} // namespace hooked
#undef OWN_GROUPS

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

// Changes to the registers from outside the interpreter.
static uint32_t outside_changes = 0;

void z80_reset() {
    ++outside_changes;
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
    if (access_hook)
        hooked::run();
    else if (trace_on)
        traced::run();
    else
        plain::run();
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
    if (!in_emulate && cpu.iff1 && !cpu.ei_delay) {
        instruction_start = PC;
        pending_irq += access_hook ? hooked::accept_irq() : plain::accept_irq();
    }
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
    ++outside_changes;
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

void z80_set_memptr(uint16_t value) {
    ++outside_changes;
    WZ = value;
}

int z80_get_halted() { return cpu.halted; }

void z80_set_halted(int halted) {
    ++outside_changes;
    cpu.halted = halted ? 1 : 0;
}

void z80_set_access_hook(z80_access_hook hook) { access_hook = hook; }

z80_access_hook z80_get_access_hook() { return access_hook; }

uint16_t z80_instruction_pc() { return instruction_start; }

const uint8_t *z80_read_pointer(uint16_t address) { return read_map[address >> 8] + (address & 0xFF); }

const uint8_t *z80_fetch_pointer(uint16_t address) { return fetch_map[address >> 8] + (address & 0xFF); }

const uint8_t *z80_write_pointer(uint16_t address) {
    if (write_handler[address >> 8]) return nullptr;
    return write_map[address >> 8] + (address & 0xFF);
}

void z80_set_trace(bool on) {
    if (on && !trace_on) trace_total = 0;
    trace_on = on;
}

bool z80_trace_is_on() { return trace_on; }

unsigned z80_get_trace(z80_trace_entry *out, unsigned max) {
    const uint64_t held = trace_total < Z80_TRACE_SIZE ? trace_total : Z80_TRACE_SIZE;
    const unsigned n = unsigned(max < held ? max : held);
    for (unsigned i = 0; i < n; i++)
        out[i] = trace_ring[(trace_total - n + i) & (Z80_TRACE_SIZE - 1)];
    return n;
}

namespace {
// What z80_state holds.
struct Image {
    Cpu cpu;
    int pending_irq;
    uint64_t total_before;
    uint8_t *fetch_map[256], *read_map[256], *write_map[256];
    z80_write_handler write_handler[256];
};
static_assert(sizeof(Image) <= sizeof(z80_state::bytes), "z80_state holds the image");

Image *image(z80_state *s) { return reinterpret_cast<Image *>(s->bytes); }
const Image *image(const z80_state *s) { return reinterpret_cast<const Image *>(s->bytes); }
} // namespace

void z80_save_state(z80_state *state) {
    Image &m = *image(state);
    m.cpu = cpu;
    m.pending_irq = pending_irq;
    m.total_before = total_before;
    memcpy(m.fetch_map, fetch_map, sizeof fetch_map);
    memcpy(m.read_map, read_map, sizeof read_map);
    memcpy(m.write_map, write_map, sizeof write_map);
    memcpy(m.write_handler, write_handler, sizeof write_handler);
}

void z80_restore_state(const z80_state *state) {
    ++outside_changes;
    const Image &m = *image(state);
    cpu = m.cpu;
    pending_irq = m.pending_irq;
    total_before = m.total_before;
    memcpy(fetch_map, m.fetch_map, sizeof fetch_map);
    memcpy(read_map, m.read_map, sizeof read_map);
    memcpy(write_map, m.write_map, sizeof write_map);
    memcpy(write_handler, m.write_handler, sizeof write_handler);
}

void z80_state_registers(const z80_state *state, z80_registers *regs) {
    const Image &m = *image(state);
    const Cpu &c = m.cpu;
    *regs = {c.af.w,  c.bc.w,  c.de.w, c.hl.w, c.ix.w,   c.iy.w,     c.sp.w,   c.pc.w,
             c.wz.w,  c.af2,   c.bc2,  c.de2,  c.hl2,    c.i,        c.r,      c.r7,
             c.iff1,  c.iff2,  c.im,   c.halted, c.ei_delay, c.q,    c.q_prev, c.irq_line,
             c.irq_vector, int32_t(m.pending_irq), m.total_before};
}

void z80_state_set_registers(z80_state *state, const z80_registers &regs) {
    Image &m = *image(state);
    Cpu &c = m.cpu;
    c.af.w = regs.af;
    c.bc.w = regs.bc;
    c.de.w = regs.de;
    c.hl.w = regs.hl;
    c.ix.w = regs.ix;
    c.iy.w = regs.iy;
    c.sp.w = regs.sp;
    c.pc.w = regs.pc;
    c.wz.w = regs.wz;
    c.af2 = regs.af2;
    c.bc2 = regs.bc2;
    c.de2 = regs.de2;
    c.hl2 = regs.hl2;
    c.i = regs.i;
    c.r = regs.r;
    c.r7 = regs.r7;
    c.iff1 = regs.iff1;
    c.iff2 = regs.iff2;
    c.im = regs.im;
    c.halted = regs.halted;
    c.ei_delay = regs.ei_delay;
    c.q = regs.q;
    c.q_prev = regs.q_prev;
    c.irq_line = regs.irq_line;
    c.irq_vector = regs.irq_vector;
    m.pending_irq = regs.pending_irq;
    m.total_before = regs.total_before;
}

void z80_state_maps(const z80_state *state, z80_maps *maps) {
    const Image &m = *image(state);
    for (int p = 0; p < 256; ++p) {
        maps->fetch[p] = m.fetch_map[p] == unmapped_read ? nullptr : m.fetch_map[p];
        maps->read[p] = m.read_map[p] == unmapped_read ? nullptr : m.read_map[p];
        maps->write[p] = m.write_map[p] == unmapped_write ? nullptr : m.write_map[p];
        maps->handler[p] = m.write_handler[p];
    }
}

void z80_state_set_maps(z80_state *state, const z80_maps &maps) {
    Image &m = *image(state);
    for (int p = 0; p < 256; ++p) {
        m.fetch_map[p] = maps.fetch[p] ? maps.fetch[p] : unmapped_read;
        m.read_map[p] = maps.read[p] ? maps.read[p] : unmapped_read;
        m.write_map[p] = maps.write[p] ? maps.write[p] : unmapped_write;
        m.write_handler[p] = maps.handler[p];
    }
}

bool z80_same_state(const z80_state *a, const z80_state *b) {
    const Image &x = *image(a), &y = *image(b);
    return memcmp(&x.cpu, &y.cpu, sizeof x.cpu) == 0 && x.pending_irq == y.pending_irq &&
           x.total_before == y.total_before &&
           memcmp(x.fetch_map, y.fetch_map, sizeof x.fetch_map) == 0 &&
           memcmp(x.read_map, y.read_map, sizeof x.read_map) == 0 &&
           memcmp(x.write_map, y.write_map, sizeof x.write_map) == 0 &&
           memcmp(x.write_handler, y.write_handler, sizeof x.write_handler) == 0;
}

uint32_t z80_outside_changes() { return outside_changes; }
