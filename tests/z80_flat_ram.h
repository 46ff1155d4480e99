// A Z80 over one flat 64 KiB of RAM: the set-up that the CPU test harnesses
// share.
#pragma once

#include <cstdint>

#include "core/z80.h"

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
