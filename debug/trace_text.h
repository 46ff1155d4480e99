// The instruction trace as text: one line per instruction, as the status
// window shows it and the runner's --trace writes it.
#pragma once

#include <string>

// The last `count` instructions of the processor's trace (core/z80/z80.h),
// oldest first, one line each ending in a newline: the address, the
// instruction's bytes, the instruction as the disassembler writes it, then
// AF BC DE HL IX IY SP before it, e.g.
// "0C7A  CD 12 34     CALL &3412         AF=0044 BC=... SP=FFFE".
// Empty when the trace holds nothing.
std::string trace_text(unsigned count);
