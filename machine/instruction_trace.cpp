// The instruction trace, rebuilt by running the processor again from a
// checkpoint with what reached it from outside.
#include "machine/instruction_trace.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "disk/disk_controller.h"
#include "machine/machine.h"
#include "machine/machine_state.h"
#include "machine/ports.h"
#include "memory/banks.h"
#include "memory/models.h"

bool trace_recording = false;

namespace {

// Z80_TRACE_SIZE instructions take at most this many T-states (23 is the
// longest instruction; an interrupt taken adds no entry of its own).
constexpr uint64_t TRACE_SPAN_CYCLES = uint64_t(Z80_TRACE_SIZE) * 23;
static_assert(TRACE_CHECKPOINT_CYCLES >= TRACE_SPAN_CYCLES,
              "a rebuild from the older checkpoint fills the trace");

// A checkpoint is the whole machine state (machine/machine_state.h); a
// rebuild runs only the processor and the latches from it, and compares
// what they can change.
using machine_image = machine_state;

void take_image(machine_image &m) { take_machine_state(m); }
void put_image(const machine_image &m) { put_machine_state(m); }

// The line blank request is left out: the machine clears it at every
// scanline pass, and it only decides where a slice ends, never what an
// instruction does. Banks 0 and 4 are not compared: only the emulator
// itself writes them (memory_host_writes), which ends a stretch.
bool same_image(const machine_image &a, const machine_image &b) {
    return z80_same_state(&a.cpu, &b.cpu) &&
           std::memcmp(a.memory.bank1, b.memory.bank1, sizeof a.memory.bank1) == 0 &&
           std::memcmp(a.memory.bank2, b.memory.bank2, sizeof a.memory.bank2) == 0 &&
           std::memcmp(a.memory.bank3, b.memory.bank3, sizeof a.memory.bank3) == 0 &&
           a.latches.bank_latch == b.latches.bank_latch &&
           a.latches.video_latch == b.latches.video_latch && a.fdc.options == b.fdc.options;
}

// Where the logs stood when a checkpoint was taken.
struct log_marks {
    size_t ins = 0, irqs = 0, traps = 0;
};

struct checkpoint {
    machine_image image;
    uint64_t cycles = 0; // z80_get_total_cycles then
    log_marks marks;
    // The first of its stretch: what the trace held before it leads up to
    // it. A later checkpoint's rebuild fills the trace on its own.
    bool chain_start = false;
};

// The older checkpoint (kept while the newer is too recent to fill the
// trace) and the newer; the logs begin at the older one.
std::unique_ptr<checkpoint> older, newer;
// The machine put aside during a rebuild, and the rebuild's end.
std::unique_ptr<machine_image> aside, rebuilt;

std::vector<uint8_t> in_log;    // the byte of every IN
std::vector<uint64_t> irq_log;  // the T-states count at each frame interrupt
std::vector<uint16_t> trap_log; // the PC after each save trap

// The trace as rebuilt so far: entry ring_total % Z80_TRACE_SIZE is the
// next to be written.
z80_trace_entry ring[Z80_TRACE_SIZE];
uint64_t ring_total = 0;

uint32_t seen_z80_changes = 0;
uint32_t seen_memory_writes = 0;
unsigned faults = 0;

// The rebuild's reading positions in the logs, and whether it has left the
// path the machine took.
const uint8_t *in_next, *in_end;
const uint16_t *trap_next, *trap_end;
const lynx_model *replay_model = nullptr;
bool diverged = false;

uint8_t replay_in(uint16_t) {
    if (in_next == in_end) {
        diverged = true;
        return 0xFF;
    }
    return *in_next++;
}

void replay_out(uint16_t port, uint8_t value) {
    if (replay_model->latch_outp) replay_model->latch_outp(port, value);
    if ((port & 0xFF) == 0x58) fdc.options = value;
    if ((port & 0xFF) == 0x93) {
        if (trap_next == trap_end) {
            diverged = true;
            return;
        }
        z80_set_reg(Z80_REG_PC, *trap_next++);
    }
}

void ring_add(const z80_trace_entry *entries, unsigned n) {
    for (unsigned i = 0; i < n; ++i) ring[(ring_total++) & (Z80_TRACE_SIZE - 1)] = entries[i];
}

bool outside_changes_seen() {
    return z80_outside_changes() != seen_z80_changes || memory_host_writes != seen_memory_writes;
}

// Run the processor again from the checkpoint that fills the trace up to
// the instruction the machine stands at, and put what it recorded into the
// ring. With `verify`, its end must be the machine itself (no change from
// outside came in between).
void rebuild(bool verify) {
    const uint64_t now = z80_get_total_cycles();
    checkpoint *from = newer.get();
    if (!from) return;
    if (older && now - from->cycles < TRACE_SPAN_CYCLES) from = older.get();
    if (now == from->cycles) return;

    if (!aside) aside = std::make_unique<machine_image>();
    take_image(*aside);
    const z80_access_hook hook = z80_get_access_hook();
    z80_set_access_hook(nullptr);
    put_image(from->image);
    replay_model = &model_of(from->image.hw_type);
    in_next = in_log.data() + from->marks.ins;
    in_end = in_log.data() + in_log.size();
    trap_next = trap_log.data() + from->marks.traps;
    trap_end = trap_log.data() + trap_log.size();
    diverged = false;
    z80_set_in(replay_in);
    z80_set_out(replay_out);
    z80_set_trace(true);

    for (size_t irq = from->marks.irqs;; ++irq) {
        const uint64_t target = irq < irq_log.size() ? irq_log[irq] : now;
        uint64_t at = z80_get_total_cycles();
        while (!diverged && at < target) {
            z80_emulate(int(std::min<uint64_t>(target - at, 1u << 30)));
            at = z80_get_total_cycles();
        }
        if (diverged || at != target) {
            diverged = true;
            break;
        }
        if (irq == irq_log.size()) break;
        z80_raise_IRQ(FRAME_IRQ_VECTOR);
        z80_lower_IRQ();
    }

    z80_set_trace(false);
    std::vector<z80_trace_entry> entries(Z80_TRACE_SIZE);
    entries.resize(z80_get_trace(entries.data(), Z80_TRACE_SIZE));
    bool good = !diverged && in_next == in_end && trap_next == trap_end;
    if (good && verify) {
        if (!rebuilt) rebuilt = std::make_unique<machine_image>();
        take_image(*rebuilt);
        good = same_image(*rebuilt, *aside);
    }
    put_image(*aside);
    z80_set_in(inp);
    z80_set_out(outp);
    z80_set_access_hook(hook);

    if (!good) {
        ++faults;
        ring_total = 0;
        return;
    }
    if (!from->chain_start) ring_total = 0;
    ring_add(entries.data(), unsigned(entries.size()));
}

void take_checkpoint(checkpoint &c, bool chain_start) {
    take_image(c.image);
    c.cycles = z80_get_total_cycles();
    c.marks = {in_log.size(), irq_log.size(), trap_log.size()};
    c.chain_start = chain_start;
}

// A new stretch from the machine as it stands.
void start_chain() {
    older.reset();
    in_log.clear();
    irq_log.clear();
    trap_log.clear();
    if (!newer) newer = std::make_unique<checkpoint>();
    take_checkpoint(*newer, true);
    seen_z80_changes = z80_outside_changes();
    seen_memory_writes = memory_host_writes;
}

// The newer checkpoint becomes the older, the logs before it are dropped,
// and a new one is taken.
void next_checkpoint() {
    std::swap(older, newer);
    const log_marks m = older->marks;
    in_log.erase(in_log.begin(), in_log.begin() + std::ptrdiff_t(m.ins));
    irq_log.erase(irq_log.begin(), irq_log.begin() + std::ptrdiff_t(m.irqs));
    trap_log.erase(trap_log.begin(), trap_log.begin() + std::ptrdiff_t(m.traps));
    older->marks = {};
    if (!newer) newer = std::make_unique<checkpoint>();
    take_checkpoint(*newer, false);
}

// Everything the machine ran up to now into the ring, and a new stretch.
void bring_up_to_date() {
    const bool changed = outside_changes_seen();
    if (!changed && newer->chain_start && z80_get_total_cycles() == newer->cycles) return;
    rebuild(!changed);
    start_chain();
}

} // namespace

void set_instruction_trace(bool on) {
    if (on == trace_recording) return;
    if (on) {
        ring_total = 0;
        trace_recording = true;
        start_chain();
        return;
    }
    bring_up_to_date();
    trace_recording = false;
    older.reset();
    newer.reset();
    aside.reset();
    rebuilt.reset();
    std::vector<uint8_t>().swap(in_log);
    std::vector<uint64_t>().swap(irq_log);
    std::vector<uint16_t>().swap(trap_log);
}

bool instruction_trace_on() { return trace_recording; }

unsigned get_instruction_trace(z80_trace_entry *out, unsigned max) {
    if (trace_recording) bring_up_to_date();
    const uint64_t held = std::min<uint64_t>(ring_total, Z80_TRACE_SIZE);
    const unsigned n = unsigned(std::min<uint64_t>(max, held));
    for (unsigned i = 0; i < n; i++) out[i] = ring[(ring_total - n + i) & (Z80_TRACE_SIZE - 1)];
    return n;
}

void poll_instruction_trace() {
    if (outside_changes_seen()) {
        rebuild(false);
        start_chain();
    } else if (z80_get_total_cycles() - newer->cycles >= TRACE_CHECKPOINT_CYCLES) {
        next_checkpoint();
    }
}

void trace_in(uint8_t value) { in_log.push_back(value); }

void trace_save_trap(uint16_t pc) { trap_log.push_back(pc); }

void trace_frame_interrupt() { irq_log.push_back(z80_get_total_cycles()); }

unsigned instruction_trace_faults() { return faults; }
