// The CPU status texts of the status window: the register line, the stack
// line, the listing around the program counter (decoded by
// core/z80/disassembler.h), and everything the window shows as one text.
#pragma once

#include <cstddef>
#include <string>

// Sizes of the status window's text buffers.
constexpr size_t STATUS_LINE_SIZE = 300;
constexpr size_t LISTING_TEXT_SIZE = 2000;

// The register line and the stack line (buffers of STATUS_LINE_SIZE).
void get_statusregs(char *lbl);
void get_statusstack(char *lbl);

// The listing around the program counter into destin (LISTING_TEXT_SIZE
// bytes), decoded from bank `bank` (0 to 4); returns 1, or 0 with an empty
// destin when there is no listing. Each line is "%4X\t" and the
// instruction, the PC's line after "->". With symbols loaded
// (debug/symbols.h) an address that has a name gets a line "NAME:" before
// its own, and address operands that have one are written as the name.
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
