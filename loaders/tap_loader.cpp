// The TAP loader. It reads and checks the whole file before it touches the
// machine, then types MLOAD "" and waits for the ROM to reach one of TAP
// mode's self-jumps, then delivers the file's first record there and puts
// the file in the tape (tape/tap_tape.h), its second record next.
#include "loaders/tap_loader.h"

#include <string>
#include <utility>

#include "core/host.h"
#include "core/z80/z80.h"
#include "machine/typing.h"
#include "memory/banks.h"
#include "tape/tap.h"
#include "tape/tap_tape.h"

namespace {

uint16_t word_at(const uint8_t *mem, uint16_t addr) {
    return uint16_t(mem[addr] | mem[uint16_t(addr + 1)] << 8);
}

} // namespace

int load_lynx_tap(const char *path, char *info) {
    // Only a regular file: a named pipe would wait for ever.
    tap_tape tape;
    std::string why;
    if (!read_tap_tape(path, word_at(bank1, SOB_ADDR), &tape, &why)) {
        gui_error(why.c_str());
        return 0;
    }

    // The ROM's own load command, typed as the machine reads its keyboard,
    // runs into a self-jump on the patched load path and waits there (a
    // LOAD already waiting takes the record as it is).
    char bad = 0;
    if (!type_text("mload\"\"\r", &bad)) {
        gui_error(":( The ROM's keyboard tables have no keys for MLOAD \"\": TAP file not loaded");
        return 0;
    }
    tap_wait wait;
    for (int slice = 0; slice < 500 && !find_tap_wait(&wait); ++slice) run_key_slices(1);
    if (!find_tap_wait(&wait)) {
        gui_error(":( The Lynx did not start its tape load (it was not at its BASIC prompt): "
                  "TAP file not loaded");
        return 0;
    }
    if (!deliver_tap_record(tape, 0, wait, info, &why)) {
        gui_error((std::string(":( Can't load TAP file ") + path + ": " + why).c_str());
        return 0;
    }
    insert_tap_tape(std::move(tape), 1);
    return 1;
}
