// Typing text into the running machine: each key pressed in the keyboard
// matrix while the CPU runs, then released while it runs on, with the key
// positions and SHIFT states of the ROM's own keyboard tables
// (keyboard/rom_keys.h); Escape, which has no character in those tables,
// as its key. The machine runs in slices outside the frame structure
// meanwhile (no lines drawn, no frame interrupt), so a TAP load waiting
// for its record sees an Escape held between the slices (tape/tap_tape.h).
#include "machine/typing.h"

#include <cctype>

#include "core/z80/z80.h"
#include "keyboard/keyboard.h"
#include "keyboard/rom_keys.h"
#include "machine/machine.h"
#include "tape/tap_tape.h"

void run_key_slices(int n) {
    for (int i = 0; i < n; ++i) {
        z80_emulate(int(emu_cycles));
        escape_tap_load_wait();
    }
}

void pump_key(char k) {
    const char c = char(std::tolower(static_cast<unsigned char>(k)));
    // '"' is SHIFT with 2.
    const char key_char = c == '"' ? '2' : c;
    if (c == '"') press_key(shift_key_pos);
    for (int i = 0; i < lynx_key_count; ++i)
        if (lynx_keys[i].ch && lynx_keys[i].ch == key_char) press_key(lynx_keys[i].pos);
    run_key_slices(40);
    release_keys();
    run_key_slices(40);
}

void pump_string(const char *s) {
    for (; *s; ++s) pump_key(*s);
    run_key_slices(100);
}

namespace {

// Whether the machine read its keyboard during the last slice after the
// previous key.
bool scanning = false;

// A ROM waiting at a TAP load reads no keys, and only Escape reaches it:
// nothing to wait for.
bool at_load_wait() {
    tap_wait w;
    return find_tap_wait(&w);
}

// The key of a character: Escape's own, or what the ROM's tables say.
int key_for(char c, typed_key *k) {
    if (c == TYPED_ESCAPE) {
        *k = {escape_key_pos, false};
        return 1;
    }
    return rom_key_for(c, k);
}

// A machine just started (or reset) loses the keys pressed before its ROM
// reaches its prompt: run on until it reads the keyboard at the prompt's
// pace, for at most some 50 frames of Lynx time (a ROM that never does, a
// program polling the keyboard seldom, is typed into after that).
void wait_for_prompt() {
    if (keyboard_at_prompt || at_load_wait()) return;
    for (int slice = 0; slice < 400; ++slice) {
        const uint32_t before = keyboard_reads;
        run_key_slices(1);
        if (uint64_t(keyboard_reads - before) * KEYBOARD_PROMPT_CYCLES >= uint64_t(emu_cycles))
            return;
    }
}

// A key pressed while the machine does not read its keyboard (an error
// beep, a command still running) would never be seen: run on until it
// reads it again, for at most about ten seconds of Lynx time.
void wait_for_keyboard_scan() {
    for (int slice = 0; !scanning && slice < 3000 && !at_load_wait(); ++slice) {
        const uint32_t before = keyboard_reads;
        run_key_slices(1);
        scanning = keyboard_reads != before;
    }
}

} // namespace

int type_text(const std::string &text, char *bad) {
    // The tables of the ROM now in bank0 (the machine may have changed).
    find_rom_key_tables();
    // Look every character up first, so a text that cannot be typed whole
    // types nothing.
    for (char c : text) {
        typed_key k;
        if (!key_for(c, &k)) {
            *bad = c;
            return 0;
        }
    }
    wait_for_prompt();
    scanning = false; // the machine may be busy: the first key waits too
    for (char c : text) {
        typed_key k;
        key_for(c, &k);
        wait_for_keyboard_scan();
        if (k.shift) press_key(shift_key_pos);
        press_key(k.pos);
        run_key_slices(40);
        release_keys();
        run_key_slices(39);
        // The last slice of the pause tells whether the machine is reading
        // its keyboard at all.
        const uint32_t before = keyboard_reads;
        run_key_slices(1);
        scanning = keyboard_reads != before;
    }
    run_key_slices(100);
    return 1;
}
