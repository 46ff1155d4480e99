// The debugger's breakpoints: one table of PC breakpoints, memory
// watchpoints and port breakpoints.
//
// Each breakpoint has a number (from 1, never reused while the table lives),
// can be enabled, disabled and removed, and counts its hits while it is
// enabled. Its stop count says from which hit on it stops the machine (1,
// the default: every hit stops it; 3: the first two hits only count).
//
// - A PC breakpoint is hit when the PC reaches its address at an instruction
//   boundary; the machine stops before that instruction. While one is
//   enabled the machine loop runs its slices one instruction at a time.
// - A watchpoint is hit by a data read or write (instruction fetches are not
//   reads: a PC breakpoint is for those) of a byte in its address range, in
//   its bank or in any bank. The bank of a read is the bank its page maps;
//   a write of the 48K and 96K can land in several banks at once, and hits
//   a watchpoint on any of them.
// - A port breakpoint is hit by an IN or an OUT of its port, all 16 bits or
//   only the low byte (the Lynx decodes most ports by their low byte).
// Watchpoints and port breakpoints stop the machine after the instruction
// that hit them; they cost the CPU only while one is enabled (the
// processor's access hook, core/z80/z80.h, is installed only then).
//
// A stop leaves the machine in the middle of its scanline pass: the pass
// returns (machine/machine.h), and the next one goes on from there, so
// every frame keeps its exact T-states.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum breakpoint_kind {
    BREAK_PC,
    BREAK_READ,   // memory reads
    BREAK_WRITE,  // memory writes
    BREAK_ACCESS, // reads and writes
    BREAK_IN,     // IN from a port
    BREAK_OUT     // OUT to a port
};

// A bank of -1: a watchpoint on every bank.
constexpr int ANY_BANK = -1;

struct breakpoint_info {
    int id;
    breakpoint_kind kind;
    uint16_t address; // the PC, the first byte watched, or the port
    uint32_t length;  // bytes watched from address (1 to 65536; 1 for the others)
    int bank;         // watchpoints: 0 to 4, or ANY_BANK
    bool low_byte;    // port breakpoints: only the port's low byte compared
    bool enabled;
    long hits;
    long stop_count;
};

// Whether a PC breakpoint is enabled: the machine loop runs its slices one
// instruction at a time only then.
extern bool breakpoints_armed;

// A new enabled breakpoint; returns its number, or 0 (nothing added) for a
// kind that does not fit the call, a bank out of range or a length of 0 or
// one reaching past 0xFFFF.
int add_pc_breakpoint(uint16_t pc);
int add_watchpoint(uint16_t address, uint32_t length, breakpoint_kind kind, int bank);
int add_port_breakpoint(uint16_t port, bool low_byte, breakpoint_kind kind);
// Each returns false, changing nothing, for a number not in the table.
bool enable_breakpoint(int id, bool enabled);
bool remove_breakpoint(int id);
bool set_breakpoint_stop_count(int id, long count);
// The hits counted so far; -1 for a number not in the table.
long breakpoint_hits(int id);
// The table emptied, the numbering from 1 again, no stop recorded.
void clear_breakpoints();

// The table in the order the breakpoints were added.
std::vector<breakpoint_info> breakpoint_list();
// What a breakpoint watches, as the status window's list and the runner
// show it: "PC &09D6", "Write &6233-&6234", "Read/write &A000 bank 2",
// "OUT port &0086", "IN port &xx80" (low byte only).
std::string breakpoint_description(const breakpoint_info &b);

// At an instruction boundary with the PC at `pc`: every enabled PC
// breakpoint at `pc` counts a hit. Returns the number of the first of them
// whose stop count is reached (recorded as the stop, with `pc`), else 0.
int check_pc_breakpoints(uint16_t pc);

// A watchpoint or port breakpoint whose stop count was reached during the
// instruction that ran last (recorded as the stop): its number, else 0.
// Taking it clears it.
int take_access_stop();

// While paused (the runner's typing runs the CPU outside the frames), no
// watchpoint or port breakpoint counts a hit or stops the CPU.
void pause_breakpoints(bool paused);

// The breakpoint of the last stop (0: none since the table was cleared),
// and what happened, e.g. "Breakpoint 2: PC reached &0C7A (hit 1)",
// "Breakpoint 3: write of &41 to &6233 (bank 1) by the instruction at
// &0DB5 (hit 1)", "Breakpoint 4: OUT of &0C to port &0086 by the
// instruction at &0ABC (hit 1)".
int breakpoint_stopped();
std::string breakpoint_stop_text();
