// The debugger's breakpoints: a table of PC breakpoints that the machine
// loop checks at every instruction boundary while one of them is enabled.
//
// Each breakpoint has a number (from 1, never reused while the table lives),
// can be enabled, disabled and removed, and counts its hits: every time the
// PC reaches its address at an instruction boundary while it is enabled.
// Its stop count says from which hit on it stops the machine (1, the
// default: every hit stops it; 3: the first two hits only count).
//
// A stop leaves the machine before the instruction at the address; the
// scanline pass returns (machine/machine.h), and the next one goes on with
// that instruction, so every frame keeps its exact T-states.
#pragma once

#include <cstdint>
#include <string>

// Whether any breakpoint is enabled: the machine loop runs its slices one
// instruction at a time only then.
extern bool breakpoints_armed;

// A new enabled PC breakpoint at `pc`; returns its number.
int add_pc_breakpoint(uint16_t pc);
// Each returns false, changing nothing, for a number not in the table.
bool enable_breakpoint(int id, bool enabled);
bool remove_breakpoint(int id);
bool set_breakpoint_stop_count(int id, long count);
// The hits counted so far; -1 for a number not in the table.
long breakpoint_hits(int id);
// The table emptied, the numbering from 1 again, no stop recorded.
void clear_breakpoints();

// At an instruction boundary with the PC at `pc`: every enabled breakpoint
// at `pc` counts a hit. Returns the number of the first of them whose stop
// count is reached (recorded as the stop, with `pc`), else 0.
int check_pc_breakpoints(uint16_t pc);

// The breakpoint of the last stop (0: none since the table was cleared),
// and what happened, e.g. "Breakpoint 2: PC reached &0C7A (hit 1)".
int breakpoint_stopped();
std::string breakpoint_stop_text();
