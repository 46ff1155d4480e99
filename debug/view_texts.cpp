// The memory scanner's and the system variables window's texts.
#include "debug/view_texts.h"

#include <cstdio>

#include "machine/machine.h"
#include "memory/banks.h"

void memscan_texts(int bank, unsigned start, std::string *hex, std::string *chars) {
    char bytes[256] = {};
    get_memscan(bank, int(start & 0xFFFF), bytes);
    hex->clear();
    chars->clear();
    char field[12];
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (i % 8 == 0) {
            *hex += '\n';
            *chars += '\n';
            std::snprintf(field, sizeof field, "%04X - ", (start + i) & 0xFFFF);
            *hex += field;
        }
        std::snprintf(field, sizeof field, "%02X ", b);
        *hex += field;
        *chars += b >= 0x20 && b <= 0x7F ? char(b) : '.';
    }
}

namespace {

struct sysvar {
    const char *name;
    unsigned address;
    bool word; // false: one byte
};

// In the order the window shows them.
const sysvar first_column[] = {
    {"STACK", 0x61EE, true},   {"TOV", 0x621F, true},     {"EOB", 0x61FC, true},
    {"CURRLP", 0x61F6, true},  {"CONTLP", 0x6209, true},  {"SOB", 0x61FA, true},
    {"DATAP", 0x61F8, true},   {"STBL", 0x6213, true},    {"ATBL", 0x6211, true},
    {"RSP", 0x620D, true},     {"RSTACK", 0x620B, true},  {"POLBUF", 0x61FE, true},
    {"VTBL", 0x620F, true},    {"PRINTD", 0x6200, true},  {"LPRINTD", 0x6202, true},
    {"KEYB", 0x6204, true},    {"OTYPE", 0x6206, false},  {"LASTDSP", 0x6207, false},
    {"VTYPE", 0x6208, false},  {"FTBL", 0x6215, true},    {"IEXT", 0x6222, true},
    {"EEXT", 0x6225, true},    {"INPLSUB", 0x6227, true}, {"EXECSUB", 0x622B, true},
    {"ZFLAG", 0x6220, false},  {"AUTOFL", 0x622E, false}, {"CRST", 0x622F, true},
    {"LASTK", 0x6235, false},  {"STATUS", 0x6236, false}, {"KDEL", 0x6233, true},
    {"KREP", 0x6237, true},    {"TTBL", 0x6217, true},
};

const sysvar second_column[] = {
    {"XTTBL", 0x6219, true},  {"XITBL", 0x621B, true},   {"XETBL", 0x621D, true},
    {"PROTST", 0x626B, false}, {"OUTB", 0x626D, true},   {"CHRTBL", 0x626F, true},
    {"CPHTBL", 0x6271, true}, {"BPERL", 0x6273, true},   {"MASK", 0x6275, false},
    {"BLUBANK", 0x628E, true}, {"REDBANK", 0x6290, true}, {"GRNBANK", 0x6292, true},
    {"DBASLM", 0x6282, true}, {"VIDEO", 0x6288, true},   {"EDST", 0x62F1, true},
};

// The 128K's own variables, below the heading of the second column.
const sysvar lynx128_vars[] = {
    {"61BA Byte", 0x61BA, true}, {"MOOST", 0x61E1, false}, {"BSTO", 0x6952, false},
    {"DDT", 0x6953, true},       {"CHRSET", 0x6957, false}, {"AUXCHR", 0x6958, true},
    {"FNTRAM", 0x695B, true},    {"TRPRAM", 0x695E, true},  {"WRPRAM", 0x6964, true},
    {"AGREEN", 0x61DF, true},
};

template <size_t N> void append_vars(std::string *out, const sysvar (&vars)[N]) {
    char line[40];
    for (const sysvar &v : vars) {
        unsigned value = bank1[v.address];
        if (v.word) value |= unsigned(bank1[(v.address + 1) & 0xFFFF]) << 8;
        std::snprintf(line, sizeof line, " %s\t%4X\n", v.name, value);
        *out += line;
    }
}

} // namespace

void sysvar_texts(std::string *first, std::string *second) {
    first->clear();
    second->clear();
    append_vars(first, first_column);
    char line[40];
    std::snprintf(line, sizeof line, " EmuSpeed\t%d\n", emu_speed);
    *first += line;
    std::snprintf(line, sizeof line, " IPeriod\t%d\n", int(emu_cycles));
    *first += line;
    append_vars(second, second_column);
    *second += " \n Lynx 128 VARS\n ----------------\n";
    append_vars(second, lynx128_vars);
}
