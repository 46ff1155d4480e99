// A Z80 over one flat 64 KiB of RAM: the set-up that the CPU test harnesses
// share, and the report of what a case left different.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/z80/z80.h"

// Puts `ram` (65,536 bytes) behind the fetch, read and write maps and
// installs the I/O handlers; the processor itself is not reset.
inline void map_flat_ram(uint8_t *ram, z80_in_handler in, z80_out_handler out) {
    z80_init_memmap();
    z80_map_fetch(0x0000, 0xFFFF, ram);
    z80_map_read(0x0000, 0xFFFF, ram);
    z80_map_write(0x0000, 0xFFFF, ram);
    z80_end_memmap();
    z80_set_in(in);
    z80_set_out(out);
}

// `v` in hexadecimal with at least `digits` digits, as 0x1F.
inline std::string z80_hex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

// A register (or the T-state count) after a case: what the core gave, what
// the case wants, and its width in hexadecimal digits (0: shown in decimal).
struct z80_field {
    const char *name;
    unsigned got, want;
    int digits;
};

// A line "  NAME: got X, want Y" for each field that differs.
inline std::string z80_field_differences(const std::vector<z80_field> &fields) {
    std::ostringstream bad;
    for (const z80_field &f : fields) {
        if (f.got == f.want) continue;
        if (f.digits == 0)
            bad << "  " << f.name << ": got " << f.got << ", want " << f.want << "\n";
        else
            bad << "  " << f.name << ": got " << z80_hex(f.got, f.digits) << ", want "
                << z80_hex(f.want, f.digits) << "\n";
    }
    return bad.str();
}
