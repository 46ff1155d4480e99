// RUDURAR desktop program, for now only a stand-in: the Z80 processor is
// built and linked, the rest of the Lynx (memory banks, video, keyboard,
// sound, tape, disk) and the window come later.
#include <cstdio>

#include "core/z80.h"

#ifndef RUDURAR_VERSION
#define RUDURAR_VERSION "1.32"
#endif

int main() {
    z80_init_memmap();
    z80_reset();
    std::printf("RUDURAR %s: the Z80 processor is built; the Lynx machine itself "
                "is not there yet.\n",
                RUDURAR_VERSION);
    return 0;
}
