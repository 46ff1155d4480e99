// The TAP tape and the ROM's LOAD served from it in TAP mode: reading a
// file as its records, where the ROM waits and for what name, delivering a
// record there, Escape at a wait, and the texts of Tape Info and the
// runner's --tape-list. Typing MLOAD "" for the panel's Load is
// loaders/tap_loader.cpp.
#include "tape/tap_tape.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "core/host.h"
#include "core/port_image.h"
#include "core/safe_file.h"
#include "core/z80/z80.h"
#include "keyboard/keyboard.h"
#include "memory/banks.h"

namespace fs = std::filesystem;

namespace {

tap_tape tape;        // the file in the tape; an empty path for none
size_t next = 0;      // its next record
// What happened last (Tape Info): the information text of the last record
// delivered, a SAVE written, or a load or save refused and why.
std::string last_event;

// A load wait the service has looked at: the same wait while the PC, SP
// and DE stay. What it waits for is said once; it is looked for again
// every RETRY_FRAMES frame ends.
constexpr int RETRY_FRAMES = 50;
struct wait_seen {
    bool active = false;
    uint16_t pc = 0, sp = 0, de = 0;
    int retry = 0;
    std::string text; // what it waits for in vain; "" when it does not
} seen;

uint16_t word_at(const uint8_t *mem, uint16_t addr) {
    return uint16_t(mem[addr] | mem[uint16_t(addr + 1)] << 8);
}

bool printable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

// A name as the texts show it: bytes that are not printable as '?'.
std::string shown(const std::string &name) {
    std::string s;
    for (char c : name) s += printable(uint8_t(c)) ? c : '?';
    return s;
}

std::string hex4(unsigned v) {
    char t[8];
    std::snprintf(t, sizeof t, "0x%04X", v & 0xFFFF);
    return t;
}

std::string file_name_of(const std::string &path) { return fs::path(path).filename().string(); }

// Forget the wait looked at; the panel is told when it was said to wait in
// vain.
void forget_wait() {
    const bool said = !seen.text.empty();
    seen = wait_seen{};
    if (said) host_changed(CHANGED_TAPE_INFO);
}

// The name the waiting command asks for: the bytes between its quotes in
// main RAM, DE at the opening quote or just past it.
bool name_at_wait(const tap_wait_point &p, std::string *name, std::string *why) {
    uint16_t a = z80_get_reg(Z80_REG_DE);
    if (p.name_past_quote) {
        if (memory.bank1[uint16_t(a - 1)] != '"') {
            *why = "its name is not in quotes";
            return false;
        }
    } else {
        if (memory.bank1[a] != '"') {
            *why = "its name is not in quotes";
            return false;
        }
        a = uint16_t(a + 1);
    }
    std::string n;
    while (memory.bank1[a] != '"') {
        if (memory.bank1[a] == '\r' || n.size() == TAP_NAME_MAX) {
            *why = "its name has no closing quote";
            return false;
        }
        n += char(memory.bank1[a]);
        a = uint16_t(a + 1);
    }
    *name = n;
    return true;
}

bool deliver(const tap_tape &from, size_t index, const tap_wait &w, std::string *why) {
    char info[TAP_INFO_SIZE];
    return deliver_tap_record(from, index, w, info, why) == 1;
}

// Serve the wait `w` from the tape or the tape's folder. Returns true when
// a record was delivered; else *text says what the ROM waits for, and
// *refused is set when what it asked for is there but cannot be loaded (a
// file that is no tape, a record that does not fit): a failure, not only
// a wait.
bool serve(const tap_wait &w, std::string *text, bool *refused) {
    const std::string escape =
        current_model().tap_break ? " (Escape returns to BASIC)" : "";
    if (!w.point) {
        *text = "A tape read waits that TAP mode does not serve (VERIFY, APPEND or a program's "
                "own)" + escape;
        return false;
    }
    const std::string command = w.point->command == TAP_WAIT_LOAD ? "LOAD" : "MLOAD";
    std::string name, why;
    if (!name_at_wait(*w.point, &name, &why)) {
        *text = command + " waits, but " + why + escape;
        return false;
    }

    // LOAD "": the next record of the tape.
    if (name.empty()) {
        const std::string waits = command + " waits for the next record: ";
        if (tape.path.empty()) {
            *text = waits + "no TAP file is in the tape" + escape;
            return false;
        }
        if (next >= tape.records.size()) {
            *text = waits + file_name_of(tape.path) + " has no record after " +
                    std::to_string(tape.records.size()) + escape;
            return false;
        }
        if (!deliver(tape, next, w, &why)) {
            *text = waits + why + escape;
            *refused = true;
            return false;
        }
        ++next;
        host_changed(CHANGED_TAPE_INFO);
        return true;
    }

    // LOAD "NAME": a record of that name further on the tape...
    const std::string waits = command + " waits for \"" + shown(name) + "\": ";
    for (size_t i = next; i < tape.records.size(); ++i) {
        if (tape.records[i].name != name) continue;
        if (!deliver(tape, i, w, &why)) {
            *text = waits + why + escape;
            *refused = true;
            return false;
        }
        next = i + 1;
        host_changed(CHANGED_TAPE_INFO);
        return true;
    }

    // ...else NAME.TAP in the tape's folder, a plain name only.
    if (!plain_file_name(name, &why)) {
        *text = waits + why + ", not followed" + escape;
        return false;
    }
    std::error_code ec;
    const fs::path folder = tape.path.empty() ? fs::current_path(ec) : fs::path(tape.folder);
    std::string upper = name;
    for (char &c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::vector<std::string> names = {name + ".TAP"};
    if (upper != name) names.push_back(upper + ".TAP");
    for (const std::string &file : names) {
        const fs::path path = folder / file;
        // The Lynx names the file: read in the folder only, never through
        // a link that leads out of it (a dangling one included).
        if (leads_out_of_folder(path.c_str())) {
            *text = waits + file + " is a link that leads out of " + folder.string() +
                    ", not followed" + escape;
            *refused = true;
            return false;
        }
        if (!fs::exists(path, ec)) continue;
        tap_tape found;
        if (!read_tap_tape(path.c_str(), word_at(memory.bank1, SOB_ADDR), &found, &why)) {
            *text = waits + why + escape;
            *refused = true;
            return false;
        }
        // The first record of the name, else the file's first.
        size_t index = 0;
        for (size_t i = 0; i < found.records.size(); ++i)
            if (found.records[i].name == name) {
                index = i;
                break;
            }
        if (!deliver(found, index, w, &why)) {
            *text = waits + why + escape;
            *refused = true;
            return false;
        }
        insert_tap_tape(std::move(found), index + 1);
        return true;
    }
    *text = waits + "no " + names[0] + (names.size() > 1 ? " or " + names[1] : "") + " in " +
            folder.string() + escape;
    return false;
}

} // namespace

int read_tap_tape(const char *path, uint16_t sob, tap_tape *out, std::string *why) {
    tap_tape t;
    // Read into room for the longest file without clearing it first, then
    // kept at the file's own size.
    const auto room = std::make_unique_for_overwrite<uint8_t[]>(TAP_TAPE_LIMIT);
    size_t size = 0;
    std::string reason;
    const file_read_result read =
        read_regular_file(path, room.get(), TAP_TAPE_LIMIT, &size, &reason);
    if (read != FILE_READ) {
        *why = read == FILE_NOT_OPENED ? std::string("Couldn't Open TAP file ") + path
                                       : std::string(":( Couldn't read TAP file ") + path + ": " +
                                             reason;
        return 0;
    }
    t.bytes.assign(room.get(), room.get() + size);
    // The records one after another, each from the first quote after the
    // one before (the save trap's records end in a spare zero or two).
    size_t at = 0;
    for (;;) {
        tap_record r;
        std::string bad;
        if (!check_lynx_tap(t.bytes.data() + at, size - at, sob, &r, &bad) ||
            !tap_record_intact(r, t.bytes.data() + at, &bad)) {
            if (t.records.empty()) {
                *why = std::string(":( Can't load TAP file ") + path + ": " + bad;
                return 0;
            }
            t.damaged = "record " + std::to_string(t.records.size() + 1) +
                        " cannot be loaded: " + bad;
            break;
        }
        r.data += at;
        r.after += at;
        t.record_at.push_back(at);
        t.records.push_back(std::move(r));
        at = t.records.back().after;
        if (at >= size || !std::memchr(t.bytes.data() + at, '"', size - at)) break;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    t.path = path;
    t.folder = (ec ? fs::path(path) : absolute).parent_path().string();
    *out = std::move(t);
    return 1;
}

const tap_tape &current_tap_tape() { return tape; }
size_t next_tap_record() { return next; }

void insert_tap_tape(tap_tape t, size_t n) {
    tape = std::move(t);
    next = n;
    if (!tape.damaged.empty())
        host_message((file_name_of(tape.path) + ": " + tape.damaged + "; the tape holds the " +
                      std::to_string(tape.records.size()) + " before it")
                         .c_str());
    host_changed(CHANGED_TAPE_INFO);
}

bool find_tap_wait(tap_wait *w) {
    const uint16_t pc = z80_get_reg(Z80_REG_PC);
    const lynx_model &m = current_model();
    bool on_jump = false;
    for (size_t i = 0; i < m.tap_patch_count && !on_jump; ++i) {
        const rom_patch &p = m.tap_patches[i];
        on_jump = p.len == 3 && p.tap[0] == 0xC3 && (p.tap[1] | p.tap[2] << 8) == p.addr &&
                  pc == p.addr && memory.bank0[p.addr] == 0xC3;
    }
    if (!on_jump) return false;
    *w = tap_wait{pc, nullptr};
    const uint16_t sp = z80_get_reg(Z80_REG_SP);
    for (size_t i = 0; i < m.tap_wait_count; ++i) {
        const tap_wait_point &p = m.tap_waits[i];
        if (p.pc != pc) continue;
        bool match = true;
        for (const stack_word &s : p.stack)
            if (s.addr && word_at(memory.bank1, uint16_t(sp + s.at)) != s.addr) match = false;
        if (match) {
            w->point = &p;
            break;
        }
    }
    return true;
}

int deliver_tap_record(const tap_tape &from, size_t index, const tap_wait &w, char *info,
                       std::string *why) {
    if (index >= from.records.size()) {
        *why = "there is no record " + std::to_string(index + 1);
        return 0;
    }
    tap_record rec = from.records[index];
    // A damaged record never goes in (the tape's reader drops it already).
    if (!tap_record_intact(rec, from.bytes.data(), why)) return 0;
    const size_t at = from.record_at[index];
    // A BASIC record goes where SOB says now.
    const uint16_t sob = word_at(memory.bank1, SOB_ADDR);
    if (rec.type == TAP_BASIC && rec.load != sob) {
        if (!check_lynx_tap(from.bytes.data() + at, from.bytes.size() - at, sob, &rec, why))
            return 0;
        rec.data += at;
        rec.after += at;
    }
    std::memcpy(tap.lbuffer, from.bytes.data(), std::min(from.bytes.size(), TAP_BUFFER_SIZE));
    tap.file_id = rec.type;
    ++memory_host_writes;
    std::memcpy(memory.bank1 + rec.load, from.bytes.data() + rec.data, rec.length);
    const uint16_t end = rec.end();
    if (rec.type == TAP_BASIC) host_write_word(memory.bank1, EOB_ADDR, end);
    // Back at the level where the command began.
    if (w.point)
        z80_set_reg(Z80_REG_SP, uint16_t(z80_get_reg(Z80_REG_SP) + w.point->depth));
    if (rec.type == TAP_CODE && rec.run != 0) {
        z80_set_reg(Z80_REG_HL, rec.run);
        z80_set_reg(Z80_REG_PC, rec.run);
    } else {
        z80_set_reg(Z80_REG_HL, end);
        z80_set_reg(Z80_REG_DE, rec.run);
        z80_set_reg(Z80_REG_PC, rec.type == TAP_BASIC && rec.run != 0 ? TAP_RESUME_BASIC_RUN
                                                                      : TAP_RESUME_LOADED);
    }
    tap_info_text(rec, info);
    last_event = "Loaded " + (index ? "record " + std::to_string(index + 1) + " of " : "") +
                 (from.path.empty() ? "the tape" : file_name_of(from.path)) + ":\n" + info;
    return 1;
}

int escape_tap_load_wait() {
    const uint16_t to = current_model().tap_break;
    if (tap.tape_mode != TAPE_TAP || !to) return 0;
    const uint8_t row = port_image.z80ports_in[key_row_port(escape_key_pos.row)];
    if (row & (1u << escape_key_pos.bit)) return 0; // not held
    tap_wait w;
    if (!find_tap_wait(&w)) return 0;
    z80_set_reg(Z80_REG_PC, to);
    forget_wait();
    return 1;
}

void serve_tap_load_wait() {
    tap_wait w;
    if (tap.tape_mode != TAPE_TAP || !find_tap_wait(&w)) {
        if (seen.active) forget_wait();
        return;
    }
    if (escape_tap_load_wait()) return;
    const uint16_t sp = z80_get_reg(Z80_REG_SP), de = z80_get_reg(Z80_REG_DE);
    const bool same = seen.active && seen.pc == w.pc && seen.sp == sp && seen.de == de;
    if (same && --seen.retry > 0) return;
    if (!same) {
        forget_wait();
        seen.active = true;
        seen.pc = w.pc;
        seen.sp = sp;
        seen.de = de;
    }
    seen.retry = RETRY_FRAMES;
    std::string text;
    bool refused = false;
    if (serve(w, &text, &refused)) {
        forget_wait();
        return;
    }
    if (text == seen.text) return;
    seen.text = text;
    // A file or record that is there and cannot be loaded is a failure the
    // user must see; a wait for one that is not there is not.
    if (refused)
        gui_error(text.c_str());
    else
        host_message(text.c_str());
    host_changed(CHANGED_TAPE_INFO);
}

const std::string &tap_wait_text() { return seen.text; }

std::vector<std::string> tap_tape_list() {
    std::vector<std::string> lines;
    const uint16_t sob = word_at(memory.bank1, SOB_ADDR);
    for (size_t i = 0; i < tape.records.size(); ++i) {
        tap_record r = tape.records[i];
        if (r.type == TAP_BASIC) r.load = sob; // where it would go now
        const uint16_t end = uint16_t(r.load + r.length - 1);
        std::string line = i == next ? "> " : "  ";
        line += std::to_string(i + 1) + " ";
        line += printable(r.type) && r.type != ' ' ? char(r.type) : '?';
        line += " \"" + shown(r.name) + "\" " + hex4(r.load) + "-" + hex4(end);
        if (r.run) line += " run " + hex4(r.run);
        lines.push_back(line);
    }
    return lines;
}

std::string tap_tape_info() {
    std::string s;
    if (!seen.text.empty()) {
        // Broken at its colons, for the narrow box.
        std::string t = seen.text;
        for (size_t p = 0; (p = t.find(": ", p)) != std::string::npos;) t.replace(p, 2, ":\n");
        s += t + "\n\n";
    }
    if (!tape.path.empty()) {
        s += file_name_of(tape.path) + "\n";
        for (const std::string &line : tap_tape_list()) s += line + "\n";
        if (!tape.damaged.empty()) s += "  then: " + tape.damaged + "\n";
        s += "\n";
    }
    s += last_event;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

void clear_tap_tape() {
    tape = tap_tape{};
    next = 0;
    last_event.clear();
    seen = wait_seen{};
}

void note_tap_event(const std::string &text) {
    last_event = text;
    host_changed(CHANGED_TAPE_INFO);
}

void tap_tape_fresh_start(bool type_changed) {
    if (type_changed) {
        clear_tap_tape();
    } else {
        last_event.clear();
        seen = wait_seen{};
    }
    host_changed(CHANGED_TAPE_INFO);
}
