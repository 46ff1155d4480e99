// The Z80 processor of the emulated Lynx.
//
// One global processor, driven from the emulation thread only. Memory is
// mapped in 256-byte pages with three independent maps: opcode and operand
// fetches (every byte read through PC), data reads, and data writes. A page
// of the write map can instead call a handler for every write. IN and OUT
// go to one handler each.
//
// Timing is counted in T-states as the Zilog Z80 CPU User Manual gives them.
#pragma once

#include <cstdint>

typedef uint8_t (*z80_in_handler)(uint16_t port);
typedef void (*z80_out_handler)(uint16_t port, uint8_t value);
typedef void (*z80_write_handler)(uint16_t address, uint8_t value);

// Register numbers for z80_get_reg / z80_set_reg. Pairs are 16-bit with the
// first-named register in the high byte (IR: I high, all 8 bits of R low).
enum z80_register {
    Z80_REG_AF = 0,
    Z80_REG_BC = 1,
    Z80_REG_DE = 2,
    Z80_REG_HL = 3,
    Z80_REG_IX = 4,
    Z80_REG_IY = 5,
    Z80_REG_PC = 6,
    Z80_REG_SP = 7,
    Z80_REG_AF2 = 8,
    Z80_REG_BC2 = 9,
    Z80_REG_DE2 = 10,
    Z80_REG_HL2 = 11,
    Z80_REG_IFF1 = 12,
    Z80_REG_IFF2 = 13,
    Z80_REG_IR = 14,
    Z80_REG_IM = 15,
    Z80_REG_IRQVector = 16,
    Z80_REG_IRQLine = 17,
};

// The only z80_add_write method: writes in the range call the handler.
enum { Z80_MAP_HANDLED = 1 };

// Forget the whole map: reads, fetches and IN give 0xFF, writes and OUT do
// nothing.
void z80_init_memmap();
// Close a map set-up (kept for the callers' set-up sequence; the map is live
// as soon as each call returns).
void z80_end_memmap();

// Make every address A in start..end (page-aligned start, end the last byte
// of a page) use mem[A - start] for fetches, data reads or data writes.
// z80_map_write also removes any write handler on those pages.
void z80_map_fetch(uint16_t start, uint16_t end, uint8_t *mem);
void z80_map_read(uint16_t start, uint16_t end, uint8_t *mem);
void z80_map_write(uint16_t start, uint16_t end, uint8_t *mem);

// Writes in start..end call handler(address, value) instead of storing.
// method must be Z80_MAP_HANDLED.
void z80_add_write(uint16_t start, uint16_t end, int method, z80_write_handler handler);

// IN r,(C), block input: port = BC. IN A,(n): port = A * 256 + n.
void z80_set_in(z80_in_handler handler);
// OUT (C),r, block output: port = BC. OUT (n),A: port = A * 256 + n.
void z80_set_out(z80_out_handler handler);

// All registers 0 except IX = IY = 0xFFFF and F = 0x40 (so AF = 0x0040);
// interrupts off, mode 0, IRQ line low, not halted. The map is untouched.
void z80_reset();

// Run whole instructions, at least one, until `cycles` T-states have passed
// (or z80_stop_emulating is called). Returns the T-states run, including
// those of an interrupt taken by z80_raise_IRQ since the previous call.
int z80_emulate(int cycles);

// From a handler: the running z80_emulate returns after the current
// instruction, counting only what ran.
void z80_stop_emulating();

// From a handler: T-states of the current z80_emulate call used before the
// current instruction began.
int z80_get_cycles_elapsed();

// The T-states run since the program started, over every z80_emulate call
// (and the interrupts taken between calls): from a handler, up to the
// current instruction. Never reset; devices that follow machine time (the
// cassette) measure with it.
uint64_t z80_get_total_cycles();

// Raise the interrupt line with bus byte `vector`. With interrupts enabled
// (and not in the instruction after EI) the interrupt is taken at once:
// HALT left, PC pushed, IFF1 and IFF2 cleared; mode 0 runs RST (vector -
// 0xC7), mode 1 goes to 0x0038, mode 2 to the word at I * 256 + vector.
// Otherwise the line stays raised and is taken before the first instruction
// that may take it.
void z80_raise_IRQ(uint8_t vector);
// Lower the line; an interrupt not yet taken is dropped.
void z80_lower_IRQ();

uint16_t z80_get_reg(z80_register reg);
void z80_set_reg(z80_register reg, uint16_t value);

// Beyond the register numbers: the internal MEMPTR (WZ) register and the
// HALT state, for test harnesses and debugging views.
uint16_t z80_get_memptr();
void z80_set_memptr(uint16_t value);
int z80_get_halted();
void z80_set_halted(int halted);

// ---- Debugging hooks. Each costs the processor nothing while it is off:
// z80_emulate runs a copy of the interpreter built with the hooks only
// while one is on.

// What a data access was. Instruction fetches (opcodes, operands,
// displacements) are not reported.
enum z80_access { Z80_ACCESS_READ, Z80_ACCESS_WRITE, Z80_ACCESS_IN, Z80_ACCESS_OUT };
// Called after every data read from memory, before every write to memory,
// and after every IN and before every OUT (address: the port), with the
// byte read or written. It may call z80_stop_emulating.
typedef void (*z80_access_hook)(z80_access kind, uint16_t address, uint8_t value);
// nullptr: none.
void z80_set_access_hook(z80_access_hook hook);
z80_access_hook z80_get_access_hook();
// From the access hook: the address of the instruction making the access
// (for the pushes of an interrupt being taken, where it was taken).
uint16_t z80_instruction_pc();

// The host byte a data read or a fetch of `address` reaches, or the byte a write
// stores into; nullptr for a write that goes to a write handler.
const uint8_t *z80_read_pointer(uint16_t address);
const uint8_t *z80_fetch_pointer(uint16_t address);
const uint8_t *z80_write_pointer(uint16_t address);

// The instruction trace: while it is on, before each instruction (and
// before each interrupt is taken: an entry whose bytes are the RST or the
// call the interrupt makes is not recorded; the next entry's PC is the
// vector) the PC, the four bytes the fetch map gives from the PC and the
// main registers are kept in a ring of the last Z80_TRACE_SIZE
// instructions. A HALT waiting records one entry per 4 T-states.
struct z80_trace_entry {
    uint16_t af, bc, de, hl, ix, iy, sp, pc;
    uint8_t bytes[4];
};
constexpr unsigned Z80_TRACE_SIZE = 1024;
// Turning it on empties the ring.
void z80_set_trace(bool on);
bool z80_trace_is_on();
// The last `max` entries or fewer (all there are), oldest first, into out;
// returns how many.
unsigned z80_get_trace(z80_trace_entry *out, unsigned max);

// The processor's whole state, to be put back later exactly: the registers,
// the interrupt state, the T-states count (z80_get_total_cycles and an
// interrupt's T-states not yet counted) and the fetch, read and write maps
// with their write handlers. Not the IN and OUT handlers, the access hook
// or the trace. Taken and put back between z80_emulate calls.
struct z80_state {
    alignas(8) unsigned char bytes[8256];
};
void z80_save_state(z80_state *state);
void z80_restore_state(const z80_state *state);
// The registers and interrupt state a saved state holds, as plain numbers
// (everything but the maps, which hold host addresses and follow from the
// memory model): for writing a state out field by field and reading it
// back. r7 is bit 7 of R as LD R,A set it, r the count of M1 cycles (its
// low 7 bits the rest of R); ei_delay 1 in the instruction after EI or a
// lone prefix; q and q_prev the flags the current and the previous
// instruction set; pending_irq the T-states of an interrupt taken between
// two z80_emulate calls; total_before the T-states of every call so far.
struct z80_registers {
    uint16_t af, bc, de, hl, ix, iy, sp, pc, wz, af2, bc2, de2, hl2;
    uint8_t i, r, r7, iff1, iff2, im, halted, ei_delay, q, q_prev, irq_line, irq_vector;
    int32_t pending_irq;
    uint64_t total_before;
};
void z80_state_registers(const z80_state *state, z80_registers *regs);
// The registers of a saved state replaced, its maps kept.
void z80_state_set_registers(z80_state *state, const z80_registers &regs);
// The maps of a saved state, page by page: the host address that the
// page's first address reaches for fetches, data reads and data writes
// (nullptr for an unmapped page), and the page's write handler (nullptr
// for none). For writing the maps out in terms of the memory they reach.
struct z80_maps {
    uint8_t *fetch[256], *read[256], *write[256];
    z80_write_handler handler[256];
};
void z80_state_maps(const z80_state *state, z80_maps *maps);
// The maps of a saved state replaced, its registers kept.
void z80_state_set_maps(z80_state *state, const z80_maps &maps);
// Whether two saved states are the same processor.
bool z80_same_state(const z80_state *a, const z80_state *b);
// How many changes have been made to the registers from outside the
// interpreter so far (z80_reset, z80_set_reg, z80_set_memptr,
// z80_set_halted, z80_restore_state): whoever runs a stretch of
// instructions again knows by it whether the stretch was the processor's
// own work alone.
uint32_t z80_outside_changes();
