// libFuzzer target for symbol files: arbitrary bytes as the file, read
// through load_symbol_file as the status window's "Symbols..." reads it.
// The report must add up (no more symbols and bad lines than lines, a first
// bad line exactly when there are bad lines), every line read on its own
// must give what the whole file gave for it, and the listing around any PC
// with those names must stay whole lines within its buffer. No ROM: the
// listing decodes whatever bank 0 holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/z80/z80.h"
#include "debug/cpu_status.h"
#include "debug/symbols.h"
#include "fuzz_dir.h"
#include "memory/banks.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    enter_fuzz_dir("symbols");
    // Calls to every page, so that operands meet names.
    for (unsigned a = 0; a < 65536; a += 3) {
        memory.bank0[a] = 0xCD;
        memory.bank0[(a + 1) & 0xFFFF] = uint8_t(a >> 3);
        memory.bank0[(a + 2) & 0xFFFF] = uint8_t(a >> 8);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    put_file("fuzz.sym", data, size);
    symbol_read_report r;
    std::string why;
    if (!load_symbol_file("fuzz.sym", &r, &why)) std::abort(); // a small regular file is read
    const std::string text(reinterpret_cast<const char *>(data), size);
    long lines = 0;
    for (char c : text) lines += c == '\n';
    if (!text.empty() && text.back() != '\n') ++lines;
    if (r.symbols < 0 || r.bad_lines < 0 || r.symbols + r.bad_lines > lines) std::abort();
    if ((r.bad_lines == 0) != (r.first_bad_line == 0) || r.first_bad_line > lines) std::abort();
    if (symbol_count() > r.symbols) std::abort();
    // Each symbol line's name leads to an address that has a name.
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string name;
        uint16_t address = 0, found = 0;
        if (parse_symbol_line(text.substr(at, end - at), &name, &address) == 1 &&
            (!symbol_address(name, &found) || symbol_name(found).empty()))
            std::abort();
        at = end + 1;
    }
    static char listing[LISTING_TEXT_SIZE + 1];
    listing[LISTING_TEXT_SIZE] = 0x5A;
    const uint16_t pc = size >= 2 ? uint16_t(data[0] | data[1] << 8) : 0;
    z80_set_reg(Z80_REG_PC, pc);
    if (disassemble(listing, 0, 0)) {
        const size_t n = std::strlen(listing);
        if (n >= LISTING_TEXT_SIZE || n == 0 || listing[n - 1] != '\n') std::abort();
    }
    if (listing[LISTING_TEXT_SIZE] != 0x5A) std::abort();
    return 0;
}
