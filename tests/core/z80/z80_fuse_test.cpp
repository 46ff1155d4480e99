// The FUSE Z80 unit tests run against our core: one gtest case per FUSE
// test, named after it.
//
// Each test gives the registers and memory before one (or a few)
// instructions, how many T-states to run, and the registers, T-state count
// and changed memory afterwards. The bus event lines of tests.expected are
// not replayed except for the port reads and writes (PR / PW), whose port
// numbers and data we check in order, since nothing else in the suite
// checks the port put on the bus.
//
// Memory: FUSE's own harness fills the 64 KiB with the repeating bytes
// DE AD BE EF before laying down the test's bytes, and lists as "changed"
// only the bytes that differ from that background (several tests write 0x00
// to an address the test never set and list it as a change, so the
// background is not zero). We do the same and compare the whole final
// memory against the background + the test's bytes + the listed changes,
// so a stray write anywhere is caught.
//
// Port input: FUSE's harness answers every IN with the high byte of the
// port; every PR line in tests.expected agrees.
//
// Repeating block instructions: FUSE's expected results were produced by
// FUSE's own core, which did not know what real parts do in a step that
// repeats (bits 3 and 5 of F from the high byte of the instruction's
// address, H and P/V of the I/O forms changed again, MEMPTR the address of
// the second opcode byte; measured on real Zilog parts in 2018, and checked
// case by case against such measurements in z80_block_repeat_test). Five
// tests end right after such a step; for them F and MEMPTR are the real
// part's (kRealPartResults), and everything else is compared as FUSE has it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "test_data.h"
#include "z80_flat_ram.h"

namespace {

std::string fuseDir() { return z80tests_dir() + "/fuse"; }

struct FuseState {
    uint16_t af = 0, bc = 0, de = 0, hl = 0;
    uint16_t af2 = 0, bc2 = 0, de2 = 0, hl2 = 0;
    uint16_t ix = 0, iy = 0, sp = 0, pc = 0, memptr = 0;
    unsigned i = 0, r = 0, iff1 = 0, iff2 = 0, im = 0, halted = 0;
    long tstates = 0;
};

// The 16-bit registers of a FUSE state line with their register numbers.
struct PairRegister {
    const char *name;
    z80_register reg;
    uint16_t FuseState::*field;
};

const PairRegister kPairRegisters[] = {
    {"AF", Z80_REG_AF, &FuseState::af},    {"BC", Z80_REG_BC, &FuseState::bc},
    {"DE", Z80_REG_DE, &FuseState::de},    {"HL", Z80_REG_HL, &FuseState::hl},
    {"AF'", Z80_REG_AF2, &FuseState::af2}, {"BC'", Z80_REG_BC2, &FuseState::bc2},
    {"DE'", Z80_REG_DE2, &FuseState::de2}, {"HL'", Z80_REG_HL2, &FuseState::hl2},
    {"IX", Z80_REG_IX, &FuseState::ix},    {"IY", Z80_REG_IY, &FuseState::iy},
    {"SP", Z80_REG_SP, &FuseState::sp},    {"PC", Z80_REG_PC, &FuseState::pc},
};

struct MemBytes {
    uint16_t address;
    uint8_t value;
};

struct PortEvent {
    bool write;  // PW, else PR
    uint16_t port;
    uint8_t value;
};

struct FuseCase {
    std::string name;       // the FUSE test name
    std::string gtestName;  // the same, made safe for gtest
    FuseState in, out;
    std::vector<MemBytes> inMem, changedMem;
    std::vector<PortEvent> ports;
    // Set for the placeholder cases standing in when the data is missing
    // or cannot be read.
    std::string missing, loadError;
    // F and MEMPTR expected as a real part leaves them, not as FUSE has them.
    bool realPart = false;
};

// Reads whole lines, remembering the line number for error messages.
class LineReader {
public:
    explicit LineReader(const std::string &path) : in_(path), path_(path) {}
    bool opened() const { return in_.is_open(); }
    bool next(std::string &line) {
        if (!std::getline(in_, line)) return false;
        ++lineNo_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }
    std::string where() const { return path_ + ":" + std::to_string(lineNo_); }

private:
    std::ifstream in_;
    std::string path_;
    int lineNo_ = 0;
};

bool isBlank(const std::string &s) { return s.find_first_not_of(" \t") == std::string::npos; }

std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// "AF BC DE HL AF' BC' DE' HL' IX IY SP PC MEMPTR" then
// "I R IFF1 IFF2 IM halted tstates".
bool parseRegisters(const std::string &l1, const std::string &l2, FuseState &s) {
    std::istringstream a(l1);
    uint16_t *words[] = {&s.af, &s.bc, &s.de, &s.hl, &s.af2, &s.bc2, &s.de2,
                         &s.hl2, &s.ix, &s.iy, &s.sp, &s.pc, &s.memptr};
    for (uint16_t *w : words) {
        unsigned v;
        if (!(a >> std::hex >> v) || v > 0xFFFF) return false;
        *w = static_cast<uint16_t>(v);
    }
    std::string extra;
    if (a >> extra) return false;
    std::istringstream b(l2);
    if (!(b >> std::hex >> s.i >> s.r)) return false;
    if (!(b >> std::dec >> s.iff1 >> s.iff2 >> s.im >> s.halted >> s.tstates)) return false;
    return s.i <= 0xFF && s.r <= 0xFF && s.iff1 <= 1 && s.iff2 <= 1 && s.im <= 2 &&
           s.halted <= 1;
}

// "<address> <byte> ... -1"
bool parseMemLine(const std::string &line, std::vector<MemBytes> &out) {
    std::istringstream in(line);
    std::string tok;
    if (!(in >> tok)) return false;
    unsigned long address = std::stoul(tok, nullptr, 16);
    if (address > 0xFFFF) return false;
    while (in >> tok) {
        if (tok == "-1") return true;
        unsigned long v = std::stoul(tok, nullptr, 16);
        if (v > 0xFF) return false;
        out.push_back({static_cast<uint16_t>(address & 0xFFFF), static_cast<uint8_t>(v)});
        ++address;
    }
    return false;  // no terminating -1
}

// Returns an error message, empty on success.
std::string parseIn(const std::string &path, std::vector<FuseCase> &cases) {
    LineReader r(path);
    if (!r.opened()) return "cannot open " + path;
    std::string line;
    try {
        while (r.next(line)) {
            if (isBlank(line)) continue;
            FuseCase c;
            c.name = trim(line);
            std::string l1, l2;
            if (!r.next(l1) || !r.next(l2) || !parseRegisters(l1, l2, c.in))
                return r.where() + ": bad register lines in test " + c.name;
            for (;;) {
                if (!r.next(line)) return r.where() + ": test " + c.name + " not ended by -1";
                if (trim(line) == "-1") break;
                if (!parseMemLine(line, c.inMem))
                    return r.where() + ": bad memory line in test " + c.name;
            }
            cases.push_back(std::move(c));
        }
    } catch (const std::exception &e) {
        return r.where() + ": " + e.what();
    }
    return "";
}

std::string parseExpected(const std::string &path, std::vector<FuseCase> &cases) {
    LineReader r(path);
    if (!r.opened()) return "cannot open " + path;
    std::string line;
    size_t index = 0;
    try {
        while (r.next(line)) {
            if (isBlank(line)) continue;
            std::string name = trim(line);
            if (index >= cases.size() || cases[index].name != name)
                return r.where() + ": expected results for " + name +
                       " do not follow the order of tests.in";
            FuseCase &c = cases[index++];
            // Event lines: indented, "<time> <type> <address> [<data>]".
            std::string l1;
            for (;;) {
                if (!r.next(l1)) return r.where() + ": test " + name + " has no register lines";
                if (l1.empty() || (l1[0] != ' ' && l1[0] != '\t')) break;
                std::istringstream ev(l1);
                long time;
                std::string type, address, data;
                if (!(ev >> time >> type >> address))
                    return r.where() + ": bad event line in test " + name;
                if (type == "PR" || type == "PW") {
                    if (!(ev >> data)) return r.where() + ": port event without data in " + name;
                    c.ports.push_back({type == "PW",
                                       static_cast<uint16_t>(std::stoul(address, nullptr, 16)),
                                       static_cast<uint8_t>(std::stoul(data, nullptr, 16))});
                }
            }
            std::string l2;
            if (!r.next(l2) || !parseRegisters(l1, l2, c.out))
                return r.where() + ": bad register lines in expected " + name;
            // Changed memory until a blank line or the end of the file.
            while (r.next(line) && !isBlank(line)) {
                if (!parseMemLine(line, c.changedMem))
                    return r.where() + ": bad memory line in expected " + name;
            }
        }
    } catch (const std::exception &e) {
        return r.where() + ": " + e.what();
    }
    if (index != cases.size())
        return path + ": no expected results for " + cases[index].name + " and after";
    return "";
}

// The tests that end in a repeating step, with AF and MEMPTR as a real part
// leaves them (A as FUSE has it).
struct RealPartResult {
    const char *name;
    uint16_t af, memptr;
};

const RealPartResult kRealPartResults[] = {
    // INIR at 0x0000 reads 0x0A, B 0x0A -> 0x09: no carry, so only B's low
    // bits (odd) flip P/V; bits 3 and 5 from 0x00.
    {"edb2_1", 0x8A00, 0x0001},
    // OTIR at 0x0000 sends 0x9D with L 0x7D: carry, byte bit 7 set, B 0x02:
    // H clear (B's low nibble not 0), P/V flipped by B - 1 = 1 (odd).
    {"edb3_1", 0x3403, 0x0001},
    // CPDR at 0x7A45: bits 3 and 5 from 0x7A, both set.
    {"edb9_2", 0xFFAF, 0x7A46},
    // INDR at 0x0000 reads 0x06, B 0x06 -> 0x05: no carry, B's low bits
    // (even) leave P/V; so F is as FUSE has it, MEMPTR is not.
    {"edba_1", 0x2500, 0x0001},
    // OTDR at 0x0000 sends 0xB6 with L 0xCF: carry, byte bit 7 set, B 0x03:
    // H clear, P/V flipped by B - 1 = 2 (odd).
    {"edbb_1", 0x0903, 0x0001},
};

// Puts the real part's results into the cases of kRealPartResults; returns
// an error if one of them is not in the data (the table would be stale).
std::string useRealPartResults(std::vector<FuseCase> &cases) {
    for (const RealPartResult &r : kRealPartResults) {
        auto it = std::find_if(cases.begin(), cases.end(),
                               [&](const FuseCase &c) { return c.name == r.name; });
        if (it == cases.end()) return std::string("no FUSE test ") + r.name + " in the data";
        it->out.af = r.af;
        it->out.memptr = r.memptr;
        it->realPart = true;
    }
    return "";
}

std::string gtestSafe(const std::string &name) {
    std::string s;
    for (char ch : name) {
        bool ok = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        s += ok ? ch : '_';
    }
    return s.empty() ? "unnamed" : s;
}

std::vector<FuseCase> loadFuseCases() {
    const std::string dir = fuseDir();
    const std::string inPath = dir + "/tests.in", expPath = dir + "/tests.expected";
    FuseCase placeholder;
    {
        std::ifstream a(inPath), b(expPath);
        if (!a || !b) {
            placeholder.name = placeholder.gtestName = "data_missing";
            placeholder.missing = z80_data_missing("FUSE Z80 test data", inPath + " and " + expPath);
            // Also said when no case runs at all (a filter naming a FUSE
            // test listed while the data was there): ctest then reports the
            // case skipped, or failed under CI.
            report_missing_data(placeholder.missing);
            return {placeholder};
        }
    }
    std::vector<FuseCase> cases;
    std::string err = parseIn(inPath, cases);
    if (err.empty()) err = parseExpected(expPath, cases);
    if (err.empty() && cases.empty()) err = inPath + " holds no tests";
    if (err.empty()) err = useRealPartResults(cases);
    if (!err.empty()) {
        placeholder.name = placeholder.gtestName = "data_unreadable";
        placeholder.loadError = err;
        return {placeholder};
    }
    std::set<std::string> used;
    for (FuseCase &c : cases) {
        std::string n = gtestSafe(c.name);
        // Keep names unique should two FUSE names differ only in characters
        // that gtest does not allow.
        for (int k = 2; used.count(n); ++k) n = gtestSafe(c.name) + "_" + std::to_string(k);
        used.insert(n);
        c.gtestName = n;
    }
    return cases;
}

// The machine state the handlers see during one test.
std::array<uint8_t, 0x10000> ram;
std::vector<PortEvent> portLog;

uint8_t fuseIn(uint16_t port) {
    uint8_t v = static_cast<uint8_t>(port >> 8);
    portLog.push_back({false, port, v});
    return v;
}

void fuseOut(uint16_t port, uint8_t value) { portLog.push_back({true, port, value}); }

uint8_t background(unsigned address) {
    static const uint8_t pattern[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    return pattern[address & 3];
}

// gtest prints the parameter of a failing case: the FUSE name is enough.
void PrintTo(const FuseCase &c, std::ostream *os) { *os << c.name; }

class FuseTest : public testing::TestWithParam<FuseCase> {};

TEST_P(FuseTest, Runs) {
    const FuseCase &c = GetParam();
    if (!c.missing.empty()) MISSING_TEST_DATA(c.missing);
    ASSERT_TRUE(c.loadError.empty()) << "FUSE test data unreadable: " << c.loadError;

    for (unsigned a = 0; a < 0x10000; ++a) ram[a] = background(a);
    for (const MemBytes &m : c.inMem) ram[m.address] = m.value;
    std::array<uint8_t, 0x10000> expectedMem = ram;
    for (const MemBytes &m : c.changedMem) expectedMem[m.address] = m.value;

    map_flat_ram(ram.data(), fuseIn, fuseOut);
    portLog.clear();

    const FuseState &s = c.in;
    z80_reset();
    for (const PairRegister &p : kPairRegisters) z80_set_reg(p.reg, s.*p.field);
    z80_set_memptr(s.memptr);
    z80_set_reg(Z80_REG_IR, static_cast<uint16_t>(s.i << 8 | s.r));
    z80_set_reg(Z80_REG_IFF1, static_cast<uint16_t>(s.iff1));
    z80_set_reg(Z80_REG_IFF2, static_cast<uint16_t>(s.iff2));
    z80_set_reg(Z80_REG_IM, static_cast<uint16_t>(s.im));
    z80_set_halted(static_cast<int>(s.halted));

    const int ran = z80_emulate(static_cast<int>(s.tstates));

    const FuseState &e = c.out;
    const uint16_t ir = z80_get_reg(Z80_REG_IR);
    std::vector<z80_field> fields;
    for (const PairRegister &p : kPairRegisters)
        fields.push_back({p.name, z80_get_reg(p.reg), e.*p.field, 4});
    fields.insert(fields.end(), {
        {"MEMPTR", z80_get_memptr(), e.memptr, 4},
        {"I", static_cast<unsigned>(ir >> 8), e.i, 2},
        {"R", static_cast<unsigned>(ir & 0xFF), e.r, 2},
        {"IFF1", z80_get_reg(Z80_REG_IFF1), e.iff1, 1},
        {"IFF2", z80_get_reg(Z80_REG_IFF2), e.iff2, 1},
        {"IM", z80_get_reg(Z80_REG_IM), e.im, 1},
        {"halted", static_cast<unsigned>(z80_get_halted()), e.halted, 1},
        {"T-states", static_cast<unsigned>(ran), static_cast<unsigned>(e.tstates), 0},
    });

    std::ostringstream bad;
    bad << z80_field_differences(fields);

    int memBad = 0;
    for (unsigned a = 0; a < 0x10000; ++a) {
        if (ram[a] == expectedMem[a]) continue;
        if (++memBad <= 16)
            bad << "  memory " << z80_hex(a, 4) << ": got " << z80_hex(ram[a], 2) << ", want "
                << z80_hex(expectedMem[a], 2) << "\n";
    }
    if (memBad > 16) bad << "  ... " << memBad << " memory bytes differ in all\n";

    auto describe = [](const PortEvent &p) {
        return std::string(p.write ? "OUT " : "IN ") + z80_hex(p.port, 4) + " data " + z80_hex(p.value, 2);
    };
    for (size_t k = 0; k < portLog.size() || k < c.ports.size(); ++k) {
        if (k < portLog.size() && k < c.ports.size()) {
            const PortEvent &g = portLog[k], &w = c.ports[k];
            if (g.write != w.write || g.port != w.port || g.value != w.value)
                bad << "  port access " << k << ": got " << describe(g) << ", want " << describe(w)
                    << "\n";
        } else if (k < portLog.size()) {
            bad << "  port access " << k << ": got " << describe(portLog[k]) << ", want none\n";
        } else {
            bad << "  port access " << k << ": got none, want " << describe(c.ports[k]) << "\n";
        }
    }

    const std::string report = bad.str();
    EXPECT_TRUE(report.empty()) << "FUSE test " << c.name << " differs"
                                << (c.realPart ? " (F and MEMPTR as on a real part)" : "")
                                << ":\n" << report;
}

INSTANTIATE_TEST_SUITE_P(Fuse, FuseTest, testing::ValuesIn(loadFuseCases()),
                         [](const testing::TestParamInfo<FuseCase> &info) {
                             return info.param.gtestName;
                         });

}  // namespace
