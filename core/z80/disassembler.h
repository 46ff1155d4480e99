// The Z80 disassembler and the CPU status texts of the status window: one
// instruction's bytes as text, the register line, the stack line and the
// listing around the program counter. They only read: the registers
// through z80_get_reg, memory straight out of the banks.
#pragma once

#include <cstddef>
#include <string>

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

// Sizes of the status window's text buffers.
constexpr size_t STATUS_LINE_SIZE = 300;
constexpr size_t LISTING_TEXT_SIZE = 2000;

// The register line and the stack line (buffers of STATUS_LINE_SIZE).
void get_statusregs(char *lbl);
void get_statusstack(char *lbl);

// The listing around the program counter into destin (LISTING_TEXT_SIZE
// bytes), decoded from bank `bank` (0 to 4); returns 1, or 0 with an empty
// destin when there is no listing.
int disassemble(char *destin, unsigned int jogval, int bank);

// Everything the status window shows as text, made in one place so that the
// status window and the headless runner never differ: the register line,
// the stack line, the two 6845 lines, the two sound lines and the listing of
// bank `bank` (an empty text when there is none).
struct cpu_status_texts {
    char regs[STATUS_LINE_SIZE];
    char stack[STATUS_LINE_SIZE];
    char crtc1[STATUS_LINE_SIZE];
    char crtc2[STATUS_LINE_SIZE];
    char sound1[STATUS_LINE_SIZE];
    char sound2[STATUS_LINE_SIZE];
    char listing[LISTING_TEXT_SIZE];
};
void get_cpu_status_texts(cpu_status_texts *t, int bank);

// The same as one text: the six lines, each ending in a newline, then the
// listing as it is (its lines end in newlines).
std::string status_text(int bank);
