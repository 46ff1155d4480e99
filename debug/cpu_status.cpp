// The CPU status texts of the status window: the register line, the stack
// line, the listing around the program counter, and all of them with the
// 6845's and the sound ring's lines as one text. They only read: the
// registers through z80_get_reg, memory straight out of the banks, never
// through the CPU's memory map.
#include "debug/cpu_status.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/z80/disassembler.h"
#include "core/z80/z80.h"
#include "debug/symbols.h"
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
        n += std::sprintf(lbl + n, "%02X%02X ", memory.bank1[(a + 1) & 0xFFFF], memory.bank1[a & 0xFFFF]);
    }
}

namespace {

// An instruction's text with each 4-digit address operand ("$0c7a") that
// has a name written as that name.
void name_operands(std::string *text) {
    for (size_t at = text->find('$'); at != std::string::npos; at = text->find('$', at + 1)) {
        if (at + 5 > text->size()) break;
        const std::string digits = text->substr(at + 1, 4);
        if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) continue;
        if (at + 5 < text->size() && std::isxdigit(uint8_t((*text)[at + 5]))) continue;
        const std::string name = symbol_name(uint16_t(std::stoul(digits, nullptr, 16)));
        if (name.empty()) continue;
        text->replace(at, 5, name);
        at += name.size() - 1;
    }
}

} // namespace

int disassemble(char *destin, unsigned int jogval, int bank) {
    destin[0] = 0;
    const uint8_t *mem = bank_ptr(bank);
    if (!mem) return 0;

    // 64 lines of "->FFFF\t" and the instruction, each after its label line
    // ("NAME:") when the address has a name.
    const bool named = symbol_count() > 0;
    std::string work;
    size_t line_start[64];
    int marked = -1;
    const unsigned pc = z80_get_reg(Z80_REG_PC);
    unsigned a = (pc - 32 + jogval) & 0xFFFF;
    for (int line = 0; line < 64; ++line) {
        line_start[line] = work.size();
        if (named) {
            const std::string name = symbol_name(uint16_t(a));
            if (!name.empty()) work += name + ":\n";
        }
        if (a == pc) {
            marked = line;
            work += "->";
        }
        char text[40];
        std::snprintf(text, sizeof text, "%4X\t", a);
        work += text;
        // The instruction's bytes, wrapping past 0xFFFF to offset 0.
        unsigned char bytes[4];
        for (unsigned i = 0; i < 4; ++i) bytes[i] = mem[(a + i) & 0xFFFF];
        const int length = Z80_Dasm(bytes, text, a);
        std::string instruction = text;
        if (named) name_operands(&instruction);
        work += instruction + "\n";
        a = (a + unsigned(length)) & 0xFFFF;
    }

    // Only when decoding from 32 bytes before the PC met the PC, with at
    // least five lines above it: four of them are shown. Names can make
    // the text longer than destin: it ends at the last whole line that fits.
    if (marked < 5) return 0;
    std::string shown = work.substr(line_start[marked - 4]);
    if (shown.size() >= LISTING_TEXT_SIZE) {
        shown.resize(LISTING_TEXT_SIZE - 1);
        shown.resize(shown.rfind('\n') + 1);
    }
    std::memcpy(destin, shown.c_str(), shown.size() + 1);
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
