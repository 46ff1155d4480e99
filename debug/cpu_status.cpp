// The CPU status texts of the status window: the register line, the stack
// line, the listing around the program counter, and all of them with the
// 6845's and the sound ring's lines as one text. They only read: the
// registers through z80_get_reg, memory straight out of the banks, never
// through the CPU's memory map.
#include "debug/cpu_status.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/z80/disassembler.h"
#include "core/z80/z80.h"
#include "memory/banks.h"
#include "sound/sound_ring.h"
#include "video/crtc.h"

void get_statusregs(char *lbl) {
    std::sprintf(lbl, "PC:%04X IR: %02X AF:%04X HL:%04X DE:%04X BC:%04X SP:%04X IX:%04X IY:%04X",
                 z80_get_reg(Z80_REG_PC), z80_get_reg(Z80_REG_IR), z80_get_reg(Z80_REG_AF),
                 z80_get_reg(Z80_REG_HL), z80_get_reg(Z80_REG_DE), z80_get_reg(Z80_REG_BC),
                 z80_get_reg(Z80_REG_SP), z80_get_reg(Z80_REG_IX), z80_get_reg(Z80_REG_IY));
}

void get_statusstack(char *lbl) {
    // The words at SP, SP + 2, ... from main RAM, whatever the CPU's map
    // shows there; addresses wrap at 16 bits.
    const unsigned sp = z80_get_reg(Z80_REG_SP);
    int n = 0;
    lbl[n++] = ' ';
    for (unsigned i = 0; i < 10; ++i) {
        const unsigned a = sp + 2 * i;
        n += std::sprintf(lbl + n, "%02X%02X ", bank1[(a + 1) & 0xFFFF], bank1[a & 0xFFFF]);
    }
}

int disassemble(char *destin, unsigned int jogval, int bank) {
    destin[0] = 0;
    const uint8_t *mem = bank_ptr(bank);
    if (!mem) return 0;

    // 64 lines of at most "->FFFF\t" + 19 characters of instruction + "\n".
    char work[4000];
    int line_start[64];
    int len = 0, marked = -1;
    const unsigned pc = z80_get_reg(Z80_REG_PC);
    unsigned a = (pc - 32 + jogval) & 0xFFFF;
    for (int line = 0; line < 64; ++line) {
        line_start[line] = len;
        if (a == pc) {
            marked = line;
            work[len++] = '-';
            work[len++] = '>';
        }
        len += std::sprintf(work + len, "%4X\t", a);
        // The instruction's bytes, wrapping past 0xFFFF to offset 0.
        unsigned char bytes[4];
        for (unsigned i = 0; i < 4; ++i) bytes[i] = mem[(a + i) & 0xFFFF];
        const int length = Z80_Dasm(bytes, work + len, a);
        len += int(std::strlen(work + len));
        work[len++] = '\n';
        a = (a + unsigned(length)) & 0xFFFF;
    }
    work[len] = 0;

    // Only when decoding from 32 bytes before the PC met the PC, with at
    // least five lines above it: four of them are shown.
    if (marked < 5) return 0;
    std::strcpy(destin, work + line_start[marked - 4]);
    return 1;
}

void get_cpu_status_texts(cpu_status_texts *t, int bank) {
    static_assert(STATUS_LINE_SIZE >= SOUND_STATUS_TEXT_SIZE, "sound lines need their size");
    get_statusregs(t->regs);
    get_statusstack(t->stack);
    query_6845(t->crtc1, t->crtc2);
    get_sound_status(t->sound1, t->sound2);
    disassemble(t->listing, 0, bank);
}

std::string status_text(int bank) {
    static cpu_status_texts t; // 3.8 KB: not on the stack of every caller
    get_cpu_status_texts(&t, bank);
    std::string out;
    for (const char *line : {t.regs, t.stack, t.crtc1, t.crtc2, t.sound1, t.sound2}) {
        out += line;
        out += '\n';
    }
    out += t.listing;
    return out;
}
