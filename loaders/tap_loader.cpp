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

// A load refused: the alert, and the same in Tape Info.
int refuse(const std::string &text) {
    gui_error(text.c_str());
    note_tap_event(text);
    return 0;
}

} // namespace

int load_lynx_tap(const char *path, char *info) {
    // A machine just started has not yet set where its BASIC programs
    // start (a file given on the command line is loaded at once): it runs
    // on to its prompt first.
    wait_for_prompt();
    // Only a regular file: a named pipe would wait for ever.
    tap_tape tape;
    std::string why;
    if (!read_tap_tape(path, word_at(memory.bank1, SOB_ADDR), &tape, &why)) return refuse(why);

    // The ROM's own load command, typed as the machine reads its keyboard,
    // runs into a self-jump on the patched load path and waits there (a
    // LOAD already waiting takes the record as it is).
    char bad = 0;
    if (!type_text("mload\"\"\r", &bad))
        return refuse(":( The ROM's keyboard tables have no keys for MLOAD \"\": TAP file not "
                      "loaded");
    tap_wait wait;
    for (int slice = 0; slice < 500 && !find_tap_wait(&wait); ++slice) run_key_slices(1);
    if (!find_tap_wait(&wait))
        return refuse(":( The Lynx did not start its tape load (it was not at its BASIC "
                      "prompt): TAP file not loaded");
    if (!deliver_tap_record(tape, 0, wait, info, &why))
        return refuse(std::string(":( Can't load TAP file ") + path + ": " + why);
    insert_tap_tape(std::move(tape), 1);
    return 1;
}
