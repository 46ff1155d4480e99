// The Z80 disassembler and the CPU status texts of the status window: one
// instruction's bytes as text, the register line, the stack line and the
// listing around the program counter. They only read: the registers
// through z80_get_reg, memory straight out of the banks.
#pragma once

// The text of the instruction whose first byte is buffer[0] (at address
// PC, for relative targets) into dest; returns its length in bytes.
int Z80_Dasm(unsigned char *buffer, char *dest, unsigned int PC);

// Sign character and magnitude of a displacement byte.
char Sign(unsigned char a);
int Abs(unsigned char a);

// The register line and the stack line (buffers of 300 bytes).
void get_statusregs(char *lbl);
void get_statusstack(char *lbl);

// The listing around the program counter into destin (2000 bytes); returns
// 1, or 0 when there is no listing.
int disassemble(char *destin, unsigned int jogval, int bank);
