// The TAP loader. It reads and checks the whole file before it touches the
// machine, then types MLOAD "" and waits for the ROM to reach one of TAP
// mode's self-jumps, then stores the record and moves the CPU on.
#include "loaders/tap_loader.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/safe_file.h"
#include "core/z80/z80.h"
#include "machine/typing.h"
#include "memory/banks.h"
#include "memory/models.h"
#include "tape/tap.h"

namespace {

// True when the PC stands on one of the self-jumps TAP mode puts on the
// ROM's tape load paths: the ROM is waiting for the record.
bool at_tap_load_wait() {
    const uint16_t pc = z80_get_reg(Z80_REG_PC);
    const lynx_model &m = current_model();
    for (size_t i = 0; i < m.tap_patch_count; ++i) {
        const rom_patch &p = m.tap_patches[i];
        if (p.len == 3 && p.tap[0] == 0xC3 && (p.tap[1] | p.tap[2] << 8) == p.addr &&
            pc == p.addr && bank0[p.addr] == 0xC3)
            return true;
    }
    return false;
}

uint16_t word_at(const uint8_t *mem, uint16_t addr) {
    return uint16_t(mem[addr] | mem[uint16_t(addr + 1)] << 8);
}

// Where the ROM resumes after a record has been delivered.
constexpr uint16_t RESUME_BASIC_RUN = 0x0CC1; // a BASIC program with a run line
constexpr uint16_t RESUME_LOADED = 0x0CFB;    // every other record

} // namespace

int load_lynx_tap(const char *path, char *info) {
    char text[600];
    // Only a regular file: a named pipe would wait for ever.
    std::string reason;
    std::vector<uint8_t> bytes(TAP_BUFFER_SIZE);
    size_t size = 0;
    const file_read_result read = read_regular_file(path, bytes.data(), bytes.size(), &size, &reason);
    if (read != FILE_READ) {
        if (read == FILE_NOT_OPENED)
            std::snprintf(text, sizeof text, "Couldn't Open TAP file %s", path);
        else
            std::snprintf(text, sizeof text, ":( Couldn't read TAP file %s: %s", path,
                          reason.c_str());
        gui_error(text);
        return 0;
    }
    tap_record rec;
    std::string why;
    if (!check_lynx_tap(bytes.data(), size, word_at(bank1, SOB_ADDR), &rec, &why)) {
        std::snprintf(text, sizeof text, ":( Can't load TAP file %s: %s", path, why.c_str());
        gui_error(text);
        return 0;
    }

    // The ROM's own load command, typed as the machine reads its keyboard,
    // runs into a self-jump on the patched load path and waits there.
    char bad = 0;
    if (!type_text("mload\"\"\r", &bad)) {
        gui_error(":( The ROM's keyboard tables have no keys for MLOAD \"\": TAP file not loaded");
        return 0;
    }
    for (int slice = 0; slice < 500 && !at_tap_load_wait(); ++slice) run_key_slices(1);
    if (!at_tap_load_wait()) {
        gui_error(":( The Lynx did not start its tape load (it was not at its BASIC prompt): "
                  "TAP file not loaded");
        return 0;
    }
    // A BASIC record goes where SOB says now.
    if (rec.type == TAP_BASIC && rec.load != word_at(bank1, SOB_ADDR) &&
        !check_lynx_tap(bytes.data(), size, word_at(bank1, SOB_ADDR), &rec, &why)) {
        std::snprintf(text, sizeof text, ":( Can't load TAP file %s: %s", path, why.c_str());
        gui_error(text);
        return 0;
    }

    std::memcpy(lbuffer, bytes.data(), size);
    file_id = rec.type;
    std::memcpy(bank1 + rec.load, bytes.data() + rec.data, rec.length);
    const uint16_t end = rec.end();
    if (rec.type == TAP_BASIC) {
        bank1[EOB_ADDR] = uint8_t(end);
        bank1[EOB_ADDR + 1] = uint8_t(end >> 8);
    }
    if (rec.type == TAP_CODE && rec.run != 0) {
        z80_set_reg(Z80_REG_HL, rec.run);
        z80_set_reg(Z80_REG_PC, rec.run);
    } else {
        z80_set_reg(Z80_REG_HL, end);
        z80_set_reg(Z80_REG_DE, rec.run);
        z80_set_reg(Z80_REG_PC,
                    rec.type == TAP_BASIC && rec.run != 0 ? RESUME_BASIC_RUN : RESUME_LOADED);
    }
    tap_info_text(rec, info);
    return 1;
}
