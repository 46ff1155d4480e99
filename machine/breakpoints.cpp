// The debugger's breakpoint table: PC breakpoints checked by the machine
// loop, watchpoints and port breakpoints checked by the processor's access
// hook, installed only while one of them is enabled.
#include "machine/breakpoints.h"

#include <algorithm>
#include <cstdio>

#include "core/z80/z80.h"
#include "memory/banks.h"
#include "memory/models.h"

// Derived from the table, as is the processor's access hook: adding, enabling, removing, clearing
// and pausing all end in rearm(), which works both out again, so new code that changes `enabled`
// or the table's contents must call it too. Hits are then counted on two paths,
// check_pc_breakpoints between instructions and on_access during one. Both record a stop in the
// stopped_ values, from which breakpoint_stop_text makes its sentence.
bool breakpoints_armed = false;

namespace {
std::vector<breakpoint_info> table;
int next_id = 1;
bool paused = false;

// The last stop: its breakpoint and what it saw.
int stopped_id = 0;
// The access that was made, not the kind of the breakpoint: a BREAK_ACCESS watchpoint is recorded
// as BREAK_READ or BREAK_WRITE, which the stop text relies on.
breakpoint_kind stopped_kind = BREAK_PC;
uint16_t stopped_pc = 0;      // the PC at the stop, or of the instruction that hit
uint16_t stopped_address = 0; // the byte or port accessed
uint8_t stopped_value = 0;
uint8_t stopped_banks = 0;
// A copy, so that the stop text keeps the count of that moment even when the breakpoint has since
// counted on or been removed.
long stopped_hits = 0;
// A stop by an access, not yet taken by the machine loop.
int access_stop = 0;

bool is_memory(breakpoint_kind k) { return k == BREAK_READ || k == BREAK_WRITE || k == BREAK_ACCESS; }
bool is_port(breakpoint_kind k) { return k == BREAK_IN || k == BREAK_OUT; }

// The pointer goes into the vector, so it must not be kept across an add or a remove.
breakpoint_info *find(int id) {
    for (breakpoint_info &b : table)
        if (b.id == id) return &b;
    return nullptr;
}

void on_access(z80_access kind, uint16_t address, uint8_t value);

void rearm() {
    breakpoints_armed = false;
    bool accesses = false;
    for (const breakpoint_info &b : table) {
        if (!b.enabled) continue;
        if (b.kind == BREAK_PC)
            breakpoints_armed = true;
        else
            accesses = true;
    }
    // Pausing takes away only the hook; breakpoints_armed stays as the table has it.
    z80_set_access_hook(accesses && !paused ? on_access : nullptr);
}

bool matches(const breakpoint_info &b, z80_access kind, uint16_t address) {
    switch (b.kind) {
    case BREAK_READ:
    case BREAK_WRITE:
    case BREAK_ACCESS: {
        const bool write = kind == Z80_ACCESS_WRITE;
        // IN and OUT arrive through the same hook, and a port number must not be taken for a
        // memory address.
        if (kind != Z80_ACCESS_READ && !write) return false;
        if (b.kind == BREAK_READ && write) return false;
        if (b.kind == BREAK_WRITE && !write) return false;
        // Compared in 32 bits because the end can be 0x10000: a byte watched at &FFFF would
        // otherwise have an end of 0. With &6233 and length 2, &6233 and &6234 match and &6235
        // does not.
        if (uint32_t(address) < b.address || uint32_t(address) >= b.address + b.length)
            return false;
        // Bit n of the mask stands for bank n: a write reaching banks 1 and 2 gives 6, and 6 >> 2
        // & 1 hits a watchpoint on bank 2. ANY_BANK is tested first, since a shift by -1 is
        // undefined.
        return b.bank == ANY_BANK || (banks_reached(address, write) >> b.bank) & 1;
    }
    case BREAK_IN:
    case BREAK_OUT:
        if (kind != (b.kind == BREAK_IN ? Z80_ACCESS_IN : Z80_ACCESS_OUT)) return false;
        return b.low_byte ? (address & 0xFF) == (b.address & 0xFF) : address == b.address;
    default: return false;
    }
}

void on_access(z80_access kind, uint16_t address, uint8_t value) {
    for (breakpoint_info &b : table) {
        if (!b.enabled || b.kind == BREAK_PC || !matches(b, kind, address)) continue;
        ++b.hits;
        // The first stop stands until take_access_stop clears it; later matches still count their
        // hits but don't overwrite the record. With a stop count of 3, hits 1 and 2 pass and hit 3
        // and those after it stop.
        if (access_stop || b.hits < b.stop_count) continue;
        access_stop = stopped_id = b.id;
        stopped_kind = kind == Z80_ACCESS_READ    ? BREAK_READ
                       : kind == Z80_ACCESS_WRITE ? BREAK_WRITE
                       : kind == Z80_ACCESS_IN    ? BREAK_IN
                                                  : BREAK_OUT;
        stopped_pc = z80_instruction_pc();
        stopped_address = address;
        stopped_value = value;
        stopped_banks = is_memory(b.kind) ? banks_reached(address, kind == Z80_ACCESS_WRITE) : 0;
        stopped_hits = b.hits;
        // The instruction finishes; the run stops after it.
        z80_stop_emulating();
    }
}

// Sets the number, state and counts itself, whatever the caller's initialiser holds. Numbers start
// at 1, which leaves 0 to mean that nothing was added.
int add(breakpoint_info b) {
    b.id = next_id++;
    b.enabled = true;
    b.hits = 0;
    b.stop_count = 1;
    table.push_back(b);
    rearm();
    return b.id;
}

std::string hex4(uint16_t v) {
    char t[8];
    std::snprintf(t, sizeof t, "&%04X", unsigned(v));
    return t;
}

const char *access_name(breakpoint_kind k) {
    switch (k) {
    case BREAK_READ: return "Read";
    case BREAK_WRITE: return "Write";
    case BREAK_ACCESS: return "Read/write";
    case BREAK_IN: return "IN";
    case BREAK_OUT: return "OUT";
    default: return "PC";
    }
}
} // namespace

int add_pc_breakpoint(uint16_t pc) {
    return add({0, BREAK_PC, pc, 1, ANY_BANK, false, true, 0, 1});
}

int add_watchpoint(uint16_t address, uint32_t length, breakpoint_kind kind, int bank) {
    if (!is_memory(kind) || length == 0 || address + length > 0x10000) return 0;
    // This range keeps the shift in matches() valid and agrees with the banks 0 to 4 that the stop
    // text lists.
    if (bank != ANY_BANK && (bank < 0 || bank > 4)) return 0;
    return add({0, kind, address, length, bank, false, true, 0, 1});
}

int add_port_breakpoint(uint16_t port, bool low_byte, breakpoint_kind kind) {
    if (!is_port(kind)) return 0;
    return add({0, kind, port, 1, ANY_BANK, low_byte, true, 0, 1});
}

// Hits and stop count survive being disabled: with a stop count of 3 and two hits counted, the
// first hit after enabling again stops.
bool enable_breakpoint(int id, bool enabled) {
    breakpoint_info *b = find(id);
    if (!b) return false;
    b->enabled = enabled;
    rearm();
    return true;
}

bool remove_breakpoint(int id) {
    const auto it = std::find_if(table.begin(), table.end(),
                                 [id](const breakpoint_info &b) { return b.id == id; });
    if (it == table.end()) return false;
    table.erase(it);
    rearm();
    return true;
}

// The hits counted so far stay, so a count set at or below them makes the next hit stop. No
// rearm() is needed, as `enabled` does not change.
bool set_breakpoint_stop_count(int id, long count) {
    breakpoint_info *b = find(id);
    if (!b || count < 1) return false;
    b->stop_count = count;
    return true;
}

long breakpoint_hits(int id) {
    const breakpoint_info *b = find(id);
    return b ? b->hits : -1;
}

void clear_breakpoints() {
    table.clear();
    next_id = 1;
    stopped_id = 0;
    // A stop not yet taken would otherwise hand the machine loop the number of a breakpoint that
    // is gone.
    access_stop = 0;
    rearm();
}

std::vector<breakpoint_info> breakpoint_list() { return table; }

std::string breakpoint_description(const breakpoint_info &b) {
    std::string d = access_name(b.kind);
    if (b.kind == BREAK_PC) return d + " " + hex4(b.address);
    if (is_port(b.kind)) {
        if (!b.low_byte) return d + " port " + hex4(b.address);
        char t[16];
        std::snprintf(t, sizeof t, " port &xx%02X", unsigned(b.address & 0xFF));
        return d + t;
    }
    d += " " + hex4(b.address);
    // The last address is inclusive: &6233 with length 2 gives "&6233-&6234".
    if (b.length > 1) d += "-" + hex4(uint16_t(b.address + b.length - 1));
    if (b.bank != ANY_BANK) d += " bank " + std::to_string(b.bank);
    return d;
}

int check_pc_breakpoints(uint16_t pc) {
    int stop = 0;
    for (breakpoint_info &b : table) {
        if (!b.enabled || b.kind != BREAK_PC || b.address != pc) continue;
        ++b.hits;
        // The first in table order wins; the loop goes on so that the others at this PC count
        // their hits too.
        if (!stop && b.hits >= b.stop_count) {
            stop = b.id;
            stopped_hits = b.hits;
        }
    }
    // Without a stop the record of the last one is left as it was.
    if (stop) {
        stopped_id = stop;
        stopped_kind = BREAK_PC;
        stopped_pc = pc;
    }
    return stop;
}

void pause_breakpoints(bool pause) {
    paused = pause;
    rearm();
}

int take_access_stop() {
    const int id = access_stop;
    // Cleared so that one stop is reported once and on_access can record the next.
    access_stop = 0;
    return id;
}

int breakpoint_stopped() { return stopped_id; }

std::string breakpoint_stop_text() {
    if (!stopped_id) return "";
    char text[160];
    switch (stopped_kind) {
    case BREAK_PC:
        std::snprintf(text, sizeof text, "Breakpoint %d: PC reached &%04X (hit %ld)", stopped_id,
                      unsigned(stopped_pc), stopped_hits);
        break;
    case BREAK_IN:
    case BREAK_OUT:
        std::snprintf(text, sizeof text,
                      "Breakpoint %d: %s of &%02X %s port &%04X by the instruction at &%04X "
                      "(hit %ld)",
                      stopped_id, access_name(stopped_kind), unsigned(stopped_value),
                      stopped_kind == BREAK_IN ? "from" : "to", unsigned(stopped_address),
                      unsigned(stopped_pc), stopped_hits);
        break;
    default: {
        std::string banks;
        // A mask of 6 becomes "1, 2"; the comma is what later turns "bank" into "banks".
        for (int n = 0; n <= 4; n++)
            if ((stopped_banks >> n) & 1) banks += (banks.empty() ? "" : ", ") + std::to_string(n);
        std::snprintf(text, sizeof text,
                      "Breakpoint %d: %s of &%02X %s &%04X (bank%s %s) by the instruction at "
                      "&%04X (hit %ld)",
                      stopped_id, stopped_kind == BREAK_READ ? "read" : "write",
                      unsigned(stopped_value), stopped_kind == BREAK_READ ? "from" : "to",
                      unsigned(stopped_address), banks.find(',') == std::string::npos ? "" : "s",
                      banks.empty() ? "none" : banks.c_str(), unsigned(stopped_pc), stopped_hits);
        break;
    }
    }
    return text;
}
