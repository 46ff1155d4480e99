// The memory scanner's and the system variables window's texts.
#include "debug/view_texts.h"

#include <cstdio>
#include <iterator>

#include "machine/machine.h"
#include "memory/banks.h"
#include "memory/models.h"

void memscan_texts(int bank, unsigned start, std::string *hex, std::string *chars) {
    // Zeroed first, so whatever get_memscan does not fill shows as 00 and ".".
    char bytes[256] = {};
    get_memscan(bank, int(start & 0xFFFF), bytes);
    hex->clear();
    chars->clear();
    char field[12];
    for (unsigned i = 0; i < 256; ++i) {
        // Through a signed char, a byte such as 0x80 would be widened to a negative int and print
        // as FFFFFF80.
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (i % 8 == 0) {
            *hex += '\n';
            *chars += '\n';
            // The mask wraps the printed address: from start 0xFFFC the first line is FFFC and the
            // second, 0x10004 unmasked, is 0004.
            std::snprintf(field, sizeof field, "%04X - ", (start + i) & 0xFFFF);
            *hex += field;
        }
        std::snprintf(field, sizeof field, "%02X ", b);
        *hex += field;
        *chars += b >= 0x20 && b <= 0x7F ? char(b) : '.';
    }
}

namespace {

// The variables every Lynx ROM keeps, in the order the window shows them.
const system_variable first_column[] = {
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

// As in the first column, the last field tells append_vars how much to read: true for a two-byte
// word, false for a single byte.
const system_variable second_column[] = {
    {"XTTBL", 0x6219, true},  {"XITBL", 0x621B, true},   {"XETBL", 0x621D, true},
    {"PROTST", 0x626B, false}, {"OUTB", 0x626D, true},   {"CHRTBL", 0x626F, true},
    {"CPHTBL", 0x6271, true}, {"BPERL", 0x6273, true},   {"MASK", 0x6275, false},
    {"BLUBANK", 0x628E, true}, {"REDBANK", 0x6290, true}, {"GRNBANK", 0x6292, true},
    {"DBASLM", 0x6282, true}, {"VIDEO", 0x6288, true},   {"EDST", 0x62F1, true},
};

// One line: the name padded to a fixed width, then the value right-aligned
// (the window shows them in a fixed-width font, so the columns line up).
void append_line(std::string *out, const char *name, const char *value) {
    char line[48];
    // Both widths are minimums: "1A" gets two spaces before it, while a value of five digits is
    // shown whole and makes its line longer.
    std::snprintf(line, sizeof line, " %-*s %4s\n", SYSVAR_NAME_WIDTH, name, value);
    *out += line;
}

void append_vars(std::string *out, const system_variable *vars, size_t count) {
    char value[8];
    for (size_t i = 0; i < count; ++i) {
        const system_variable &v = vars[i];
        unsigned word = memory.bank1[v.address];
        // The low byte comes first: 0x34 followed by 0x12 gives 0x1234. The mask keeps the second
        // byte inside the bank when the address is 0xFFFF.
        if (v.word) word |= unsigned(memory.bank1[(v.address + 1) & 0xFFFF]) << 8;
        std::snprintf(value, sizeof value, "%X", word);
        append_line(out, v.name, value);
    }
}

} // namespace

void sysvar_texts(std::string *first, std::string *second) {
    first->clear();
    second->clear();
    append_vars(first, first_column, std::size(first_column));
    // These two are emulator values, not read from bank1, and are in decimal, unlike the lines
    // above. The temporary string lives until the call returns, so its c_str() stays valid.
    append_line(first, "EmuSpeed", std::to_string(speed.emu_speed).c_str());
    append_line(first, "IPeriod", std::to_string(machine_run.emu_cycles).c_str());
    append_vars(second, second_column, std::size(second_column));
    // The running model's own variables, where its ROM has any.
    const lynx_model &m = current_model();
    // A null heading means the model has no variables of its own, and its list is then not looked
    // at.
    if (m.own_sysvars_heading) {
        *second += " \n ";
        *second += m.own_sysvars_heading;
        *second += "\n ----------------\n";
        append_vars(second, m.own_sysvars, m.own_sysvar_count);
    }
}

int parse_scan_address(const std::string &text, unsigned *address, std::string *why) {
    size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    std::string t = b == std::string::npos ? "" : text.substr(b, e - b + 1);
    // Kept before any mark is taken off, so the messages quote what was typed.
    const std::string shown = "\"" + t + "\"";
    // Only one mark is taken off, tested in this order. "#12." therefore fails at the dot, and
    // "0x12." is taken as decimal because of its dot and fails at the x.
    int base = 16;
    if (!t.empty() && t[0] == '#') {
        base = 10;
        t.erase(0, 1);
    } else if (!t.empty() && t.back() == '.') {
        base = 10;
        t.pop_back();
    } else if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        t.erase(0, 2);
    } else if (!t.empty() && (t[0] == '$' || t[0] == '&')) {
        t.erase(0, 1);
    }
    // Either nothing was typed, or only a mark such as "$" or "0x"; the untrimmed text tells the
    // two apart.
    if (t.empty()) {
        *why = text.find_first_not_of(" \t") == std::string::npos
                   ? "no address given"
                   : shown + " has no digits";
        return 0;
    }
    unsigned long value = 0;
    for (char c : t) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : 99;
        if (digit >= base) {
            *why = shown + " is not a " +
                   (base == 16 ? "hexadecimal" : "decimal") + " number";
            return 0;
        }
        value = value * unsigned(base) + unsigned(digit);
        // Typed bare, 26957 reaches 0x26957 at its last digit and is refused, but as decimal it
        // would fit, so the message suggests #26957. 70000 fits neither way and gets the plain
        // message. The length test comes before std::stoul, which would throw on a number too
        // large for it. Since the loop stops here, a wrong character further on is not reported.
        if (value > 0xFFFF) {
            // Digits alone read as hexadecimal; one who meant decimal is
            // told how to say so.
            const bool decimal_meant =
                base == 16 && t.size() <= 5 &&
                t.find_first_not_of("0123456789") == std::string::npos && std::stoul(t) <= 0xFFFF;
            *why = decimal_meant ? shown + " is above FFFF; in decimal write #" + t
                                 : shown + " is above the last address, FFFF (65535)";
            return 0;
        }
    }
    *address = unsigned(value);
    return 1;
}
