// The instruction trace as text: one line per instruction, as the status
// window shows it and the runner's --trace writes it.
#pragma once

#include <string>

// How the fields of a line are set apart: by tabs (the runner's --trace
// file, for tools), or padded into columns (the status window, whose
// font's tab stops would leave the longer byte strings and instructions
// out of line).
enum trace_layout { TRACE_TABS, TRACE_COLUMNS };

// The last `count` instructions of the machine's trace
// (machine/instruction_trace.h), oldest first, one line each ending in a
// newline: the address, the instruction's bytes, the instruction as the
// disassembler writes it, then AF BC DE HL IX IY SP before it, e.g.
// "0C7A\tCD 12 34\tcall   $3412\tAF=0044 BC=... SP=FFFE".
// Empty when the trace holds nothing.
std::string trace_text(unsigned count, trace_layout layout = TRACE_TABS);
