// The instruction trace as text.
#include "debug/trace_text.h"

#include <cstdio>
#include <vector>

#include "core/z80/disassembler.h"
#include "core/z80/z80.h"
#include "machine/instruction_trace.h"

std::string trace_text(unsigned count, trace_layout layout) {
    // The longest: four bytes ("DD 36 05 12"), an indexed store with an
    // immediate byte ("ld     (ix+$05),$12").
    const char *format = layout == TRACE_TABS
                             ? "%04X\t%s\t%s\t"
                             : "%04X  %-11s  %-20s  ";
    // The cap keeps a huge count from allocating more than the trace can hold; the resize below
    // then cuts the vector to the number of entries get_instruction_trace reports.
    std::vector<z80_trace_entry> entries(count < Z80_TRACE_SIZE ? count : Z80_TRACE_SIZE);
    entries.resize(get_instruction_trace(entries.data(), unsigned(entries.size())));
    std::string text;
    for (const z80_trace_entry &e : entries) {
        unsigned char bytes[4] = {e.bytes[0], e.bytes[1], e.bytes[2], e.bytes[3]};
        char instruction[32];
        const int length = Z80_Dasm(bytes, instruction, e.pc);
        std::string hex;
        // The disassembler's length decides how many of the four recorded bytes are shown; the
        // second test keeps i inside the array.
        for (int i = 0; i < length && i < 4; i++) {
            // Just large enough for a space, two hexadecimal digits and the terminating zero.
            char b[4];
            std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", bytes[i]);
            hex += b;
        }
        char line[160];
        const int n = std::snprintf(line, sizeof line, format, unsigned(e.pc), hex.c_str(),
                                    instruction);
        // Appends at offset n, the length of the first part. In columns that is 4+2+11+2+20+2 =
        // 41, so the registers line up unless an instruction is longer than 20 characters.
        std::snprintf(line + n, sizeof line - size_t(n),
                      "AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X SP=%04X\n",
                      unsigned(e.af), unsigned(e.bc), unsigned(e.de), unsigned(e.hl),
                      unsigned(e.ix), unsigned(e.iy), unsigned(e.sp));
        text += line;
    }
    return text;
}
