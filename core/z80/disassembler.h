// The Z80 disassembler: one instruction's bytes as a line of text. The
// status window's texts built on it are in debug/cpu_status.h.
#pragma once

// The five template tables, indexed by an opcode byte: unprefixed, after CB,
// after ED, after DD or FD, and the fourth byte of DD CB d op / FD CB d op.
extern const char *const mnemonic_main[256];
extern const char *const mnemonic_cb[256];
extern const char *const mnemonic_ed[256];
extern const char *const mnemonic_xx[256];
extern const char *const mnemonic_xx_cb[256];

// The text of the instruction whose first byte is buffer[0] (at address
// PC, for relative targets) into dest; returns its length in bytes. Reads
// up to four bytes of buffer; dest needs 24 bytes.
int Z80_Dasm(unsigned char *buffer, char *dest, unsigned int PC);

// Sign character and magnitude of a displacement byte.
char Sign(unsigned char a);
int Abs(unsigned char a);
