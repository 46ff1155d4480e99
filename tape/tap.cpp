// Tape type, the ROM patches of TAP mode, TAP records and the save trap.
//
// In TAP mode the ROM's cassette routines are cut off from the tape
// interface (the patches of each model are in memory/models.cpp): the bit
// and byte routines return at once, the load paths spin on a jump to
// themselves until the TAP loader (loaders/tap_loader.h) moves the program
// counter on, and the SAVE path sends an OUT to port 0x93, the save trap.
// Any other tape type writes back the working ROM's own bytes
// (working_rom), whatever ROM the set holds: a user's own ROM gets its own
// bytes back, not the 48K ROM's.
//
// The save trap writes the BASIC program between SOB and EOB as one 'B'
// record. A file of several records is read as a tape by tape/tap_tape.h.

#include "tape/tap.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/full_path.h"
#include "core/host.h"
#include "core/safe_file.h"
#include "core/z80/z80.h"
#include "memory/banks.h"
#include "memory/models.h"
#include "tape/tap_tape.h"
#include "tape/tape_signal.h"

tap_state tap;

namespace {

uint16_t word_at(const uint8_t *mem, uint16_t addr) {
    return uint16_t(mem[addr] | mem[uint16_t(addr + 1)] << 8);
}

// Where the ROM resumes after the save trap.
constexpr uint16_t RESUME_SAVED = 0x0C59; // after the ROM's tape-writing routine


} // namespace

void set_t_mode(int mode) {
    const bool changed = tap.tape_mode != uint32_t(mode);
    tap.tape_mode = uint32_t(mode);
    // A reset comes through here too: Tape Info starts afresh either way.
    tap_tape_fresh_start(changed);
    init_tapestuff(); // the RAW and WAV types need the signal's buffer
    const lynx_model &m = current_model();
    ++memory_host_writes;
    for (size_t i = 0; i < m.tap_patch_count; ++i) {
        const rom_patch &p = m.tap_patches[i];
        std::memcpy(memory.bank0 + p.addr, mode == TAPE_TAP ? p.tap : memory.working_rom + p.addr, p.len);
    }
}


int check_lynx_tap(const uint8_t *bytes, size_t size, uint16_t sob, tap_record *rec,
                   std::string *why) {
    auto refuse = [why](const char *reason) {
        if (why) *why = reason;
        return 0;
    };
    if (size == 0) return refuse("the file is empty");
    const uint8_t *q1 = static_cast<const uint8_t *>(std::memchr(bytes, '"', size));
    const uint8_t *q2 =
        q1 ? static_cast<const uint8_t *>(std::memchr(q1 + 1, '"', size_t(bytes + size - q1 - 1)))
           : nullptr;
    if (!q2) return refuse("it has no quoted name (fewer than two '\"')");
    tap_record r;
    r.name.assign(q1 + 1, q2);
    size_t p = size_t(q2 - bytes) + 1;
    if (p < size && bytes[p] == TAP_SYNC) ++p;
    if (p >= size) return refuse("it ends before the record type");
    r.type = bytes[p++];
    auto word = [&](uint16_t *w) {
        if (size - p < 2) return false;
        *w = uint16_t(bytes[p] | bytes[p + 1] << 8);
        p += 2;
        return true;
    };
    uint16_t length = 0;
    bool fields = false;
    if (r.type == TAP_BASIC) {
        fields = word(&length);
        r.load = sob;
    } else if (r.type == TAP_CODE) {
        fields = word(&length) && word(&r.load); // length first
    } else {
        fields = word(&r.load) && word(&length); // address first
    }
    if (!fields) return refuse("it ends before the record's length and address");
    r.length = length;
    if (r.length == 0) return refuse("the record holds no data (length 0)");
    if (r.load + r.length > 0x10000) return refuse("the data block runs past address 0xFFFF");
    if (size - p < r.length) return refuse("the data block runs past the end of the file");
    r.data = p;
    p += r.length;
    if (r.type == TAP_CODE || r.type == TAP_DATA) {
        if (size - p < 2) return refuse("it ends before the checksum");
        uint8_t sum = 0;
        for (size_t i = 0; i < r.length; ++i) sum = uint8_t(sum + bytes[r.data + i]);
        r.has_checksum = true;
        r.checksum_ok = bytes[p] == sum;
        p += 2; // the checksum and a spare byte
    }
    if (r.type == TAP_BASIC || r.type == TAP_CODE) {
        if (!word(&r.run)) return refuse("it ends before the run address");
    }
    r.after = p;
    *rec = std::move(r);
    return 1;
}

int tap_record_intact(const tap_record &rec, const uint8_t *bytes, std::string *why) {
    if (!rec.has_checksum || rec.checksum_ok) return 1;
    uint8_t sum = 0;
    for (size_t i = 0; i < rec.length; ++i) sum = uint8_t(sum + bytes[rec.data + i]);
    char text[160];
    std::snprintf(text, sizeof text,
                  "its checksum is wrong (the data add up to %02X, the record says %02X): the "
                  "record is damaged",
                  unsigned(sum), unsigned(bytes[rec.data + rec.length]));
    if (why) *why = text;
    return 0;
}

void tap_info_text(const tap_record &rec, char *info) {
    const unsigned start = rec.load, end = rec.end(), last = unsigned(rec.length - 1);
    if (rec.type == TAP_BASIC || rec.type == TAP_CODE) {
        // The name up to a zero byte, cut so that the whole text fits.
        const size_t shown = std::min<size_t>(std::strlen(rec.name.c_str()), 200);
        char name[202] = " ";
        std::memcpy(name + 1, rec.name.data(), shown);
        name[shown + 1] = 0;
        const char *sum =
            !rec.has_checksum ? "No Checksum" : rec.checksum_ok ? "Checksum OK" : "Checksum BAD";
        std::snprintf(info, TAP_INFO_SIZE,
                      "Name:%s \n ID:%02x \n Start %04x \n End %04x \n Length %04x \n Run %04x\n %s",
                      name, unsigned(rec.type), start, end, last & 0xFFFF,
                      unsigned(rec.run), sum);
    } else {
        std::snprintf(info, TAP_INFO_SIZE,
                      "Name: n/a \n ID: %04x \n Start %04x \n End %04x \n Length %04x \n Run %04x",
                      unsigned(rec.type), start, end, last & 0xFFFF, unsigned(rec.run));
    }
}

namespace {

// The quoted name at `at` in bank1, checked to be a plain file name for
// the working directory. Returns 1, or 0 with the reason in *why.
int save_name_at(uint16_t at, std::string *name, std::string *why) {
    if (memory.bank1[at] != '"') {
        *why = "no quoted name";
        return 0;
    }
    std::string n;
    uint16_t a = uint16_t(at + 1);
    while (memory.bank1[a] != '"') {
        if (n.size() == TAP_NAME_MAX) {
            *why = "the name has no closing quote within 95 characters";
            return 0;
        }
        n += char(memory.bank1[a]);
        a = uint16_t(a + 1);
    }
    *name = n;
    return plain_file_name(n, why);
}

} // namespace

int plain_file_name(const std::string &n, std::string *why) {
    if (n.empty() || n == "." || n == "..") {
        *why = "\"" + n + "\" is not a file name";
        return 0;
    }
    for (char c : n) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u > 0x7E) {
            *why = "the name is not a plain file name (no folders, drives or control codes)";
            return 0;
        }
    }
    return 1;
}

int save_lynx_tap() {
    write_lynx_tap();
    return 1;
}

namespace {

void refuse_save(const std::string &text) {
    gui_error(text.c_str());
    note_tap_event(text);
}

// The BASIC program between SOB and EOB as one 'B' record named `name`.
// False (with *why) when the program ends before it starts.
bool basic_record(const std::string &name, std::vector<uint8_t> *rec, uint16_t *length,
                  std::string *why) {
    const uint16_t sob = word_at(memory.bank1, SOB_ADDR), eob = word_at(memory.bank1, EOB_ADDR);
    if (eob + 1 < sob) {
        *why = "the program ends before it starts (EOB below SOB)";
        return false;
    }
    *length = uint16_t(eob - sob + 1);
    rec->assign(name.size() + 2, '"'); // the name in quotes
    std::copy(name.begin(), name.end(), rec->begin() + 1);
    rec->push_back(TAP_BASIC);
    rec->push_back(uint8_t(*length));
    rec->push_back(uint8_t(*length >> 8));
    rec->insert(rec->end(), memory.bank1 + sob, memory.bank1 + sob + *length);
    // Run address 0 (a reader finds three zero bytes), then the one
    // further byte every record written here carries: zero.
    rec->insert(rec->end(), 4, 0);
    return true;
}

// Whether `name`, a file's own name, can be a record's name that the
// Lynx's LOAD "NAME" finds as NAME.TAP: a plain file name, no '"' (which
// ends the name in the record), at most TAP_NAME_MAX characters.
bool record_name(const std::string &name, std::string *why) {
    if (!plain_file_name(name, why)) return false;
    if (name.find('"') != std::string::npos) {
        *why = "a record's name cannot hold a '\"'";
        return false;
    }
    if (name.size() > TAP_NAME_MAX) {
        *why = "the name is longer than " + std::to_string(TAP_NAME_MAX) + " characters";
        return false;
    }
    return true;
}

} // namespace

int write_lynx_tap() {
    std::string name, why;
    int written = 0;
    std::vector<uint8_t> rec;
    uint16_t length = 0;
    if (!save_name_at(z80_get_reg(Z80_REG_DE), &name, &why) ||
        !basic_record(name, &rec, &length, &why)) {
        refuse_save(":( SAVE not written: " + why);
    } else {
        // The Lynx names the file: it stays in the working folder, a link
        // of that name leading out of it replaced, never written through.
        written = safe_write_bytes((name + ".TAP").c_str(), rec.data(), rec.size(), nullptr,
                                   SAFE_STAY_IN_FOLDER) == SAFE_WRITTEN;
        if (written)
            note_tap_event("Saved " + name + ".TAP:\n" + std::to_string(length) +
                           " bytes of BASIC");
        else {
            gui_error(":( Couldnt write the TAP file");
            note_tap_event(":( Couldnt write " + name + ".TAP");
        }
    }
    // A SAVE not written goes to the ROM's own tape error, where the ROM
    // has one we know of, so that the Lynx says so and a program stops.
    const uint16_t failed = current_model().tap_save_failed;
    z80_set_reg(Z80_REG_PC, written || !failed ? RESUME_SAVED : failed);
    return written;
}

int save_tap_program(const char *path) {
    std::string file = path ? path : "";
    // The record's name: the file's own name, its .TAP extension dropped;
    // a name without any extension gets ".TAP", as LOAD "NAME" looks for.
    const size_t slash = file.rfind('/');
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    if (name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".TAP") == 0)
        name.resize(name.size() - 4);
    else if (!name.empty() && name.find('.') == std::string::npos)
        file += ".TAP";
    std::string why;
    std::vector<uint8_t> rec;
    uint16_t length = 0;
    if (!record_name(name, &why) || !basic_record(name, &rec, &length, &why)) {
        refuse_save(":( TAP file " + file + " not written: " + why);
        return 0;
    }
    std::string reason;
    if (safe_write_bytes(file.c_str(), rec.data(), rec.size(), &reason) != SAFE_WRITTEN) {
        refuse_save(":( Couldn't write the TAP file " + file +
                    (reason.empty() ? "" : ": " + reason));
        return 0;
    }
    const std::string where = full_path(file);
    host_message(("TAP: BASIC program \"" + name + "\" (" + std::to_string(length) +
                  " bytes) saved in " + where)
                     .c_str());
    note_tap_event("Saved " + where + ":\n" + std::to_string(length) + " bytes of BASIC");
    return 1;
}
