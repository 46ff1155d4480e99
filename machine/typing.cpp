// Typing text into the running machine: the keys of its characters queued
// (keyboard/key_queue.h) with the key positions and SHIFT states of the
// ROM's own keyboard tables (keyboard/rom_keys.h), Escape, which has no
// character in those tables, as its key. The machine runs in slices of its
// own time outside the frame structure (no lines drawn, no frame
// interrupt) until every key has been pressed, read long enough and
// released: each change is applied as the ROM reads its keyboard, so the
// text comes out once at every speed. A TAP load waiting for its record
// reads no keys: its waiting counts as reading, and an Escape typed takes
// it back to BASIC between the slices (tape/tap_tape.h).
#include "machine/typing.h"

#include <cctype>
#include <cstring>

#include "core/host.h"
#include "core/z80/z80.h"
#include "keyboard/key_queue.h"
#include "keyboard/keyboard.h"
#include "keyboard/rom_keys.h"
#include "machine/breakpoints.h"
#include "machine/instruction_trace.h"
#include "machine/machine.h"
#include "memory/models.h"
#include "tape/tap_tape.h"

namespace {

// The machine's time of one typing slice: short, so that a key is held
// hardly longer than it must be.
constexpr int TYPING_SLICE_CYCLES = 2000;

// The end-of-frame budget at 100 %: the unit of run_key_slices, the same
// machine time at every speed.
long frame_slice() {
    const long c = current_model().frame_cycles;
    return c > 0 ? c : machine_run.emu_cycles;
}

// A ROM waiting at a TAP load reads no keys, and only Escape reaches it.
bool at_load_wait() {
    tap_wait w;
    return find_tap_wait(&w);
}

// `cycles` T-states of the machine; a wait at a TAP load counts as reading
// the keyboard, and an Escape held ends it.
void run_slice(long cycles) {
    // Typing runs past breakpoints: it stops only when the keys are in.
    pause_breakpoints(true);
    if (trace_recording) poll_instruction_trace();
    z80_emulate(int(cycles));
    pause_breakpoints(false);
    if (at_load_wait()) keyboard_waited(uint64_t(cycles));
    escape_tap_load_wait();
}

// Run until the queued keys have all reached the machine; at most some ten
// seconds of its time without one of them going in (a program that reads
// no keys: what is left is typed later, as the frames run). False when it
// gave up so.
bool run_until_typed() {
    const long give_up = 10L * 4000000 / TYPING_SLICE_CYCLES;
    int left = key_queue_length();
    for (long idle = 0; !key_queue_settled() && !stop_requested; ++idle) {
        if (idle >= give_up) return false;
        run_slice(TYPING_SLICE_CYCLES);
        if (key_queue_length() != left) {
            left = key_queue_length();
            idle = 0;
        }
    }
    return true;
}

// The characters of a text that were never queued, said as a failure: the
// machine read no key for the time run_until_typed waits with the queue
// full.
void say_not_typed(const std::string &text, size_t from) {
    std::string shown;
    for (size_t i = from; i < text.size() && shown.size() < 20; ++i)
        shown += text[i] == '\r' || text[i] == '\n' ? std::string("\\r")
                 : text[i] == TYPED_ESCAPE           ? std::string("\\e")
                                                     : std::string(1, text[i]);
    const std::string message =
        ":( Typing given up: the Lynx read no key for 10 seconds of its time and the key "
        "queue is full, so the last " + std::to_string(text.size() - from) + " of " +
        std::to_string(text.size()) + " characters were not typed (from \"" + shown +
        (text.size() - from > 20 ? "...\")" : "\")");
    gui_error(message.c_str());
}

// The key of a character: Escape's own, or what the ROM's tables say.
int key_for(char c, typed_key *k) {
    if (c == TYPED_ESCAPE) {
        *k = {escape_key_pos, false};
        return 1;
    }
    return rom_key_for(c, k);
}

} // namespace

bool lynx_keyboard_types(char c) {
    if (c == '\r' || c == '\n' || c == TYPED_ESCAPE) return true;
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F && !std::strchr("\\{|}~", c);
}

// A machine just started (or reset) loses the keys pressed before its ROM
// reaches its prompt: run on until it reads the keyboard at the prompt's
// pace, for at most some 50 frames of Lynx time (a ROM that never does, a
// program polling the keyboard seldom, is typed into after that).
void wait_for_prompt() {
    if (machine_run.keyboard_at_prompt || at_load_wait()) return;
    const long slice = frame_slice();
    for (int n = 0; n < 400 && !stop_requested; ++n) {
        const uint32_t before = keyboard.reads;
        run_slice(slice);
        if (uint64_t(keyboard.reads - before) * KEYBOARD_PROMPT_CYCLES >= uint64_t(slice)) return;
    }
}

void run_key_slices(int n) {
    for (int i = 0; i < n; ++i) run_slice(frame_slice());
}

void pump_key(char k) {
    const char c = char(std::tolower(static_cast<unsigned char>(k)));
    // '"' is SHIFT with 2.
    const char key_char = c == '"' ? '2' : c;
    for (int i = 0; i < lynx_key_count; ++i)
        if (lynx_keys[i].ch && lynx_keys[i].ch == key_char) {
            if (!queue_key_tap(lynx_keys[i].pos, c == '"'))
                host_message("A typed key was dropped: the key queue is full (the Lynx has not "
                             "read its keyboard)");
            run_until_typed();
            return;
        }
}

void pump_string(const char *s) {
    for (; *s; ++s) pump_key(*s);
    run_key_slices(100);
}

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
    for (size_t i = 0; i < text.size(); ++i) {
        typed_key k;
        key_for(text[i], &k);
        // A text longer than the queue goes in as the queue empties (the
        // rest is dropped when the program is asked to end, and when the
        // machine reads no keys: said).
        while (!queue_key_tap(k.pos, k.shift)) {
            if (stop_requested) return 1;
            if (!run_until_typed()) {
                say_not_typed(text, i);
                return 1;
            }
        }
    }
    run_until_typed();
    return 1;
}
