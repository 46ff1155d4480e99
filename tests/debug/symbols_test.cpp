// The debugger's symbols: the lines of assemblers' symbol files read or
// refused, a whole file's report, files that cannot be read, the look-ups
// both ways, the addresses typed into the debugger, and the listing of the
// real 48K ROM naming its addresses (and unchanged without symbols).
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "debug/cpu_status.h"
#include "debug/symbols.h"
#include "large_files.h"
#include "machine_fixture.h"
#include "work_dir.h"

namespace {

class Symbols : public ::testing::Test {
protected:
    void TearDown() override { clear_symbols(); }
};

TEST_F(Symbols, LinesAsAssemblersWriteThem) {
    struct line_case {
        const char *line;
        int result; // 1 a symbol, 0 nothing there, -1 not read
        const char *name;
        uint16_t address;
    };
    const line_case cases[] = {
        {"KEYSCAN EQU $09D6", 1, "KEYSCAN", 0x09D6},
        {"keyscan equ $09d6", 1, "keyscan", 0x09D6},
        {"Start: Equ &6500", 1, "Start", 0x6500},
        {"LOOP = 0x0C7A", 1, "LOOP", 0x0C7A},
        {"LOOP=0C7Ah", 1, "LOOP", 0x0C7A},
        {"top_of_ram EQU 0FFFFH", 1, "top_of_ram", 0xFFFF},
        {"COUNT EQU 100", 1, "COUNT", 100},
        {"ZERO EQU 0", 1, "ZERO", 0},
        {"sj.label: EQU 0x00006233", 1, "sj.label", 0x6233},
        {"@local EQU #1A2B", 1, "@local", 0x1A2B},
        {"\tNAME\tEQU\t$00FF\t; the comment", 1, "NAME", 0x00FF},
        {"NAME EQU $00FF\r", 1, "NAME", 0x00FF},
        {"", 0, "", 0},
        {"   \t ", 0, "", 0},
        {"; a comment only", 0, "", 0},
        {"NAME EQU $10000", -1, "", 0},   // above 0xFFFF
        {"NAME EQU 65536", -1, "", 0},
        {"NAME EQU $12G4", -1, "", 0},    // not a hexadecimal digit
        {"NAME EQU 12AB", -1, "", 0},     // hexadecimal digits without a mark
        {"NAME EQU", -1, "", 0},
        {"NAME $1234", -1, "", 0},        // neither EQU nor =
        {"NAME EQUS $1234", -1, "", 0},
        {"1NAME EQU $1234", -1, "", 0},   // a name starts with a letter
        {"NAME EQU $1234 extra", -1, "", 0},
        {"NAME EQU $", -1, "", 0},
        {"NAME EQU h", -1, "", 0},
    };
    for (const line_case &c : cases) {
        SCOPED_TRACE(c.line);
        std::string name = "unchanged";
        uint16_t address = 0x5555;
        EXPECT_EQ(parse_symbol_line(c.line, &name, &address), c.result);
        if (c.result == 1) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(address, c.address);
        } else {
            EXPECT_EQ(name, "unchanged");
            EXPECT_EQ(address, 0x5555);
        }
    }
}

TEST_F(Symbols, AFileCountsTheSymbolsAndFindsTheFirstBadLine) {
    const symbol_read_report r = read_symbols("; symbols of the game\n"
                                              "\n"
                                              "MAIN EQU $6500\n"
                                              "this line is not a symbol\n"
                                              "DRAW: EQU 6600h\n"
                                              "BAD EQU $123456\n"
                                              "last = &6700"); // no newline at the end
    EXPECT_EQ(r.symbols, 3);
    EXPECT_EQ(r.bad_lines, 2);
    EXPECT_EQ(r.first_bad_line, 4);
    EXPECT_EQ(symbol_count(), 3);
    EXPECT_EQ(symbol_report_text(r, "game.sym"),
              "Symbols: 3 read from game.sym, 2 lines not read (the first: line 4)");
    EXPECT_EQ(symbol_report_text({5, 0, 0}, "x.sym"), "Symbols: 5 read from x.sym");
    // A new text replaces the table.
    EXPECT_EQ(read_symbols("OTHER EQU $0001\n").symbols, 1);
    uint16_t a = 0;
    EXPECT_FALSE(symbol_address("MAIN", &a));
    EXPECT_TRUE(symbol_address("OTHER", &a));
}

TEST_F(Symbols, LookUpsBothWays) {
    read_symbols("KEYSCAN EQU $09D6\nkeyscan2 EQU $09D6\nMixed EQU $1234\nmixed EQU $4321\n");
    // The first name given to an address is its name.
    EXPECT_EQ(symbol_name(0x09D6), "KEYSCAN");
    EXPECT_EQ(symbol_name(0x09D7), "");
    uint16_t a = 0;
    ASSERT_TRUE(symbol_address("keyscan2", &a));
    EXPECT_EQ(a, 0x09D6);
    // Exact case first, then any case.
    ASSERT_TRUE(symbol_address("mixed", &a));
    EXPECT_EQ(a, 0x4321);
    ASSERT_TRUE(symbol_address("MIXED", &a));
    EXPECT_EQ(a, 0x1234);
    ASSERT_TRUE(symbol_address("KeyScan", &a));
    EXPECT_EQ(a, 0x09D6);
    EXPECT_FALSE(symbol_address("nothing", &a));
}

TEST_F(Symbols, AddressesTypedIntoTheDebugger) {
    read_symbols("KEYSCAN EQU $09D6\nBEEF EQU $0100\n");
    struct typed_case {
        const char *text;
        bool read;
        uint16_t address;
        const char *why;
    };
    const typed_case cases[] = {
        {"09D6", true, 0x09D6, ""},
        {"&09D6", true, 0x09D6, ""},
        {"$09d6", true, 0x09D6, ""},
        {"0x09D6", true, 0x09D6, ""},
        {" KEYSCAN ", true, 0x09D6, ""},
        {"keyscan", true, 0x09D6, ""},
        {"BEEF", true, 0x0100, ""}, // the name loaded, not the number
        {"BEEG", false, 0, "\"BEEG\" is not a hexadecimal number, nor a symbol name loaded"},
        {"10000", false, 0, "above FFFF"},
        {"", false, 0, "no address given"},
    };
    for (const typed_case &c : cases) {
        SCOPED_TRACE(c.text);
        uint16_t a = 0x5555;
        std::string why;
        EXPECT_EQ(parse_debug_address(c.text, &a, &why), c.read);
        EXPECT_EQ(a, c.read ? c.address : 0x5555);
        if (!c.read) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}

TEST_F(Symbols, FilesThatCannotBeReadAreSaidAndChangeNothing) {
    TempWorkDir work;
    read_symbols("KEPT EQU $1234\n");
    symbol_read_report r;
    std::string why;
    EXPECT_FALSE(load_symbol_file("missing.sym", &r, &why));
    EXPECT_EQ(why, "missing.sym: there is no such file");
    // A folder is no file.
    EXPECT_FALSE(load_symbol_file(".", &r, &why));
    EXPECT_NE(why.find("cannot be read"), std::string::npos) << why;
    // Over the limit: refused by its size, nothing read.
    ASSERT_TRUE(sparse_file("huge.sym", {'A', ' ', 'E', 'Q', 'U', ' ', '1', '\n'},
                            SYMBOL_FILE_LIMIT + 1));
    const uint64_t before = bytes_read_so_far();
    EXPECT_FALSE(load_symbol_file("huge.sym", &r, &why));
    EXPECT_LT(bytes_read_so_far() - before, 64 * 1024u);
    EXPECT_NE(why.find("over the 4194304-byte limit"), std::string::npos) << why;
    EXPECT_EQ(symbol_count(), 1);

    write_file("game.sym", {'G', ' ', '=', ' ', '$', '4', '0', '\n'});
    ASSERT_TRUE(load_symbol_file("game.sym", &r, &why)) << why;
    EXPECT_EQ(r.symbols, 1);
    EXPECT_EQ(symbol_name(0x0040), "G");
    EXPECT_EQ(symbol_count(), 1);
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string listing_at(uint16_t pc) {
    z80_set_reg(Z80_REG_PC, pc);
    char text[LISTING_TEXT_SIZE];
    disassemble(text, 0, 0);
    return text;
}

class SymbolListing : public Lynx48Test {
protected:
    void TearDown() override { clear_symbols(); }
};

// The 48K ROM's keyboard routine at 09D6 with names for it and for the
// targets of a relative jump and a loaded address in its listing.
TEST_F(SymbolListing, NamesLabelTheirLinesAndStandForTheirOperands) {
    const std::string plain = listing_at(0x09D6);
    const std::vector<std::string> before = lines_of(plain);
    ASSERT_GT(before.size(), 20u);
    ASSERT_EQ(before[4], "-> 9D6\tcpl") << plain;
    // Lines the names change, as the ROM has them.
    ASSERT_NE(plain.find(" 9EA\tinc    c\n"), std::string::npos) << plain;
    ASSERT_NE(plain.find(" 9EC\tjr     nc,$09ea\n"), std::string::npos) << plain;
    ASSERT_NE(plain.find(" 9F4\tld     hl,$0a76\n"), std::string::npos) << plain;

    read_symbols("KEYSCAN EQU $09D6\nCOUNT_BITS: EQU 09EAh\nKEYTABLE = &0A76\n");
    const std::string named = listing_at(0x09D6);
    const std::vector<std::string> after = lines_of(named);
    ASSERT_GT(after.size(), 5u);
    EXPECT_EQ(after[4], "KEYSCAN:") << named;
    EXPECT_EQ(after[5], "-> 9D6\tcpl") << named;
    EXPECT_NE(named.find("COUNT_BITS:\n 9EA\tinc    c\n"), std::string::npos) << named;
    EXPECT_NE(named.find(" 9EC\tjr     nc,COUNT_BITS\n"), std::string::npos) << named;
    EXPECT_NE(named.find(" 9F4\tld     hl,KEYTABLE\n"), std::string::npos) << named;
    // The same instructions, the labels and names aside.
    EXPECT_EQ(after.size(), before.size() + 2);

    // Without symbols the listing is as it was.
    clear_symbols();
    EXPECT_EQ(listing_at(0x09D6), plain);
}

// Long names on every address still give whole lines within the buffer.
TEST_F(SymbolListing, LongNamesEndTheListingAtAWholeLine) {
    std::string file;
    for (unsigned a = 0x0900; a < 0x0B00; ++a) {
        char line[80];
        std::snprintf(line, sizeof line, "A_VERY_LONG_NAME_OF_A_ROUTINE_AT_%04X EQU $%04X\n", a, a);
        file += line;
    }
    read_symbols(file);
    const std::string named = listing_at(0x09D6);
    EXPECT_LT(named.size(), LISTING_TEXT_SIZE);
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(named.back(), '\n');
    EXPECT_NE(named.find("A_VERY_LONG_NAME_OF_A_ROUTINE_AT_09D6:\n-> 9D6\tcpl"), std::string::npos)
        << named;
}

} // namespace
