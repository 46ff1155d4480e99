// The debugger's symbol table: the reader of assemblers' symbol files, the
// look-ups both ways and the debugger's address entries. The table is
// module state, replaced whole by each file read; nothing here draws.
#include "debug/symbols.h"

#include <cctype>
#include <map>

#include "core/small_file.h"
#include "debug/view_texts.h"

namespace {

// add_symbol fills the three maps together and clear_symbols empties them together, yet their
// sizes can differ: two names for one address make one entry here and two in addresses, and names
// that differ only in case share one entry in upper_names.
std::map<uint16_t, std::string> names_of;    // address -> its first name
std::map<std::string, uint16_t> addresses;   // name -> address (first given)
std::map<std::string, uint16_t> upper_names; // NAME in capitals -> address

// The cast to uint8_t matters where char is signed: isalpha must not be given a negative number,
// which a byte above 0x7F would become.
bool name_start(char c) {
    return std::isalpha(uint8_t(c)) || c == '_' || c == '.' || c == '@';
}
bool name_char(char c) {
    return std::isalnum(uint8_t(c)) || c == '_' || c == '.' || c == '?' || c == '@' || c == '$';
}
// Counting '\r' as a space lets lines that end in "\r\n" parse, since read_symbols cuts only at
// '\n'.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string upper(std::string s) {
    for (char &c : s) c = char(std::toupper(uint8_t(c)));
    return s;
}

// 99 is above both bases in use, so the caller's one test, digit >= base, refuses letters that are
// no digit as well as digits too high for the base.
int digit_of(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// A value as assemblers write it: $1A2B, &1A2B, #1A2B, 0x1A2B, 1A2Bh, or
// decimal. Up to 0xFFFF; leading zeros allowed.
bool parse_value(const std::string &t, uint16_t *value) {
    // A bare number is decimal and "#" means hexadecimal here, the reverse of parse_scan_address.
    // So "1A2B" without a mark fails at the A (10 >= 10), and "$12h" fails because only one mark
    // is taken off.
    std::string digits = t;
    int base = 10;
    if (!digits.empty() && (digits[0] == '$' || digits[0] == '&' || digits[0] == '#')) {
        base = 16;
        digits.erase(0, 1);
    } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.erase(0, 2);
    } else if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H')) {
        base = 16;
        digits.pop_back();
    }
    if (digits.empty()) return false;
    unsigned long v = 0;
    for (char c : digits) {
        const int d = digit_of(c);
        if (d >= base) return false;
        v = v * unsigned(base) + unsigned(d);
        // Testing after each digit keeps v at 0xFFFF or less before the next multiplication, so a
        // value of any length cannot overflow.
        if (v > 0xFFFF) return false;
    }
    *value = uint16_t(v);
    return true;
}

void add_symbol(const std::string &name, uint16_t address) {
    // emplace leaves an existing entry as it is, which is what makes the first name of an address,
    // and the first address of a name, win.
    names_of.emplace(address, name);
    addresses.emplace(name, address);
    upper_names.emplace(upper(name), address);
}

} // namespace

int parse_symbol_line(const std::string &line, std::string *name, uint16_t *address) {
    const size_t comment = line.find(';');
    // Without a ";" comment is npos, and substr then takes the whole line.
    const std::string text = line.substr(0, comment);
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && is_space(text[i])) ++i;
    if (i == n) return 0;
    if (!name_start(text[i])) return -1;
    // The name ends at the first character name_char refuses, so "LOOP=$10" and "LOOP: EQU 16"
    // both give LOOP.
    const size_t name_begin = i;
    while (i < n && name_char(text[i])) ++i;
    const std::string found = text.substr(name_begin, i - name_begin);
    if (i < n && text[i] == ':') ++i;
    while (i < n && is_space(text[i])) ++i;
    if (i < n && text[i] == '=') {
        ++i;
    } else if (i + 3 <= n && upper(text.substr(i, 3)) == "EQU" &&
               (i + 3 == n || is_space(text[i + 3]))) {
        // EQU counts only before a space or the end of the line, so "EQUAL 5" is refused. "NAME
        // EQU" alone gets past here, but its empty value then fails in parse_value.
        i += 3;
    } else {
        return -1;
    }
    while (i < n && is_space(text[i])) ++i;
    const size_t value_begin = i;
    while (i < n && !is_space(text[i])) ++i;
    const std::string value = text.substr(value_begin, i - value_begin);
    while (i < n && is_space(text[i])) ++i;
    if (i != n) return -1; // more after the value
    uint16_t v = 0;
    if (!parse_value(value, &v)) return -1;
    *name = found;
    *address = v;
    return 1;
}

symbol_read_report read_symbols(const std::string &text) {
    // Emptying first makes this a replacement, not a merge: a text without a readable line leaves
    // the table empty.
    clear_symbols();
    symbol_read_report report;
    long line_number = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        ++line_number;
        std::string name;
        uint16_t address = 0;
        const int got = parse_symbol_line(text.substr(at, end - at), &name, &address);
        if (got > 0) {
            add_symbol(name, address);
            // This counts lines read, repeated names included, so it can be higher than
            // symbol_count().
            ++report.symbols;
        } else if (got < 0) {
            // The count before the increment is 0 just once, so the first bad line's number is
            // kept. Blank and comment lines are numbered too, so it matches an editor's.
            if (report.bad_lines++ == 0) report.first_bad_line = line_number;
        }
        // Steps over the newline. After a final newline, at equals the size and the loop ends
        // without counting an extra empty line.
        at = end + 1;
    }
    return report;
}

bool load_symbol_file(const char *path, symbol_read_report *report, std::string *why) {
    std::string text, reason;
    uint64_t size = 0;
    switch (read_small_file(path, SYMBOL_FILE_LIMIT, &text, &size, &reason)) {
    // The old table is cleared only here, with the whole text already in memory. Bad lines do not
    // make the load fail: they show in the report alone.
    case SMALL_FILE_READ: *report = read_symbols(text); return true;
    case SMALL_FILE_MISSING: *why = std::string(path) + ": there is no such file"; return false;
    case SMALL_FILE_TOO_BIG:
        *why = std::string(path) + " is " + std::to_string(size) + " bytes, over the " +
               std::to_string(SYMBOL_FILE_LIMIT) + "-byte limit of a symbol file - not read";
        return false;
    default:
        *why = std::string(path) + ": cannot be read" + (reason.empty() ? "" : " (" + reason + ")");
        return false;
    }
}

std::string symbol_report_text(const symbol_read_report &report, const std::string &file) {
    std::string text = "Symbols: " + std::to_string(report.symbols) + " read from " + file;
    if (report.bad_lines)
        text += ", " + std::to_string(report.bad_lines) +
                (report.bad_lines == 1 ? " line" : " lines") + " not read (the first: line " +
                std::to_string(report.first_bad_line) + ")";
    return text;
}

void clear_symbols() {
    names_of.clear();
    addresses.clear();
    upper_names.clear();
}

// Counts distinct names, case included. disassemble skips its name look-ups when this is 0.
long symbol_count() { return long(addresses.size()); }

std::string symbol_name(uint16_t address) {
    const auto it = names_of.find(address);
    return it == names_of.end() ? std::string() : it->second;
}

bool symbol_address(const std::string &name, uint16_t *address) {
    auto it = addresses.find(name);
    if (it == addresses.end()) {
        // Reached only without an exact match: with Loop and LOOP both loaded each finds its own
        // address, while "loop" gets the one that came first in the file.
        it = upper_names.find(upper(name));
        if (it == upper_names.end()) return false;
    }
    *address = it->second;
    return true;
}

bool parse_debug_address(const std::string &text, uint16_t *address, std::string *why) {
    const size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    // The test for npos is needed because substr throws when its start lies past the end, as it
    // would for blank text.
    const std::string t = b == std::string::npos ? "" : text.substr(b, e - b + 1);
    // A name loaded wins over the same letters read as hexadecimal (BEEF).
    if (!t.empty() && name_start(t[0]) && symbol_address(t, address)) return true;
    unsigned value = 0;
    std::string number_why;
    // Both addresses and unmatched names end up here, so "FACE" gives 0xFACE when no such symbol
    // is loaded. The reason goes to a local string first, so *why is written only on failure.
    if (parse_scan_address(t, &value, &number_why)) {
        *address = uint16_t(value);
        return true;
    }
    *why = t.empty() || !name_start(t[0]) ? number_why
                                          : number_why + ", nor a symbol name loaded";
    return false;
}
