// The repeating block instructions (LDIR, CPIR, INIR, OTIR, LDDR, CPDR,
// INDR, OTDR) against cases measured on real Zilog parts: the
// SingleStepTests cases in sst-block/block_repeat.txt, one gtest test per
// instruction running all of its cases.
//
// Each case is one instruction from a given state: registers, R, MEMPTR,
// the bytes of RAM it touches and the values its IN reads see. We run it and
// compare every register, R, MEMPTR, IFF1/IFF2/IM, the T-states, the whole
// 64 KiB of RAM (the bytes not listed keep a background pattern, so a stray
// write is caught) and the port accesses in order with their full 16-bit
// addresses and data. The case's EI, P and Q latches are not read: the core
// shows none of them outside, and for these instructions they carry nothing
// the flags do not already show.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "test_data.h"
#include "z80_flat_ram.h"

namespace {

std::string dataPath() { return z80tests_dir() + "/sst-block/block_repeat.txt"; }

// The registers of an "I"/"F" line, in the file's order, with the names the
// report uses; the 8-bit registers are joined into their pairs afterwards.
struct CpuState {
    unsigned pc = 0, sp = 0, a = 0, f = 0, b = 0, c = 0, d = 0, e = 0, h = 0, l = 0, i = 0;
    unsigned ix = 0, iy = 0, af2 = 0, bc2 = 0, de2 = 0, hl2 = 0, im = 0, iff1 = 0, iff2 = 0;
    unsigned r = 0, wz = 0;
};

struct Poke {
    uint16_t address;
    uint8_t value;
};

struct PortAccess {
    uint16_t port;
    uint8_t value;
    bool write;
};

struct BlockCase {
    std::string key;  // opcode bytes and test number, e.g. "EDB2 0064"
    CpuState in, out;
    std::vector<Poke> ram, finalRam;
    std::vector<PortAccess> ports;
    int tstates = 0;
};

// Reads the whole file once; every test takes its own instruction's cases.
struct BlockData {
    std::string missing;  // the data is not there: why
    std::string error;    // the data is there but malformed: where and why
    std::vector<BlockCase> cases;
};

bool readHexFields(std::istringstream &in, std::initializer_list<unsigned *> fields) {
    for (unsigned *f : fields)
        if (!(in >> std::hex >> *f)) return false;
    std::string extra;
    return !(in >> extra);
}

bool readRegisters(const std::string &line, CpuState &s) {
    std::istringstream in(line.substr(1));
    return readHexFields(in, {&s.pc, &s.sp, &s.a, &s.f, &s.b, &s.c, &s.d, &s.e, &s.h, &s.l, &s.i,
                              &s.ix, &s.iy, &s.af2, &s.bc2, &s.de2, &s.hl2, &s.im, &s.iff1,
                              &s.iff2});
}

// "i r wz ei p q": R and MEMPTR are the ones the core shows.
bool readSoftState(const std::string &line, CpuState &s) {
    std::istringstream in(line.substr(1));
    unsigned ei, p, q;
    return readHexFields(in, {&s.r, &s.wz, &ei, &p, &q});
}

bool readRam(const std::string &line, std::vector<Poke> &out) {
    std::istringstream in(line.substr(1));
    unsigned address, value;
    while (in >> std::hex >> address) {
        if (!(in >> std::hex >> value) || address > 0xFFFF || value > 0xFF) return false;
        out.push_back({uint16_t(address), uint8_t(value)});
    }
    return in.eof();
}

bool readPorts(const std::string &line, std::vector<PortAccess> &out) {
    std::istringstream in(line.substr(1));
    unsigned port, value;
    std::string dir;
    while (in >> std::hex >> port) {
        if (!(in >> std::hex >> value >> dir) || port > 0xFFFF || value > 0xFF ||
            (dir != "r" && dir != "w"))
            return false;
        out.push_back({uint16_t(port), uint8_t(value), dir == "w"});
    }
    return in.eof();
}

BlockData loadBlockData() {
    BlockData data;
    const std::string path = dataPath();
    std::ifstream in(path);
    if (!in) {
        data.missing = z80_data_missing("SingleStepTests block instruction cases", path);
        return data;
    }
    // The nine lines of a case start with these letters, in this order.
    static const char kOrder[] = "TIiMPFfmC";
    std::vector<std::string> lines;
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string &why) {
        data.error = path + ":" + std::to_string(lineNo) + ": " + why;
        data.cases.clear();
        return data;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        const size_t at = lines.size();
        if (line[0] != kOrder[at] || (line.size() > 1 && line[1] != ' '))
            return fail(std::string("expected a line starting with '") + kOrder[at] + "'");
        lines.push_back(line);
        if (lines.size() < 9) continue;

        BlockCase c;
        c.key = lines[0].substr(2);
        unsigned tstates = 0;
        std::istringstream t(lines[8].substr(1));
        if (c.key.empty() || !readRegisters(lines[1], c.in) || !readSoftState(lines[2], c.in) ||
            !readRam(lines[3], c.ram) || !readPorts(lines[4], c.ports) ||
            !readRegisters(lines[5], c.out) || !readSoftState(lines[6], c.out) ||
            !readRam(lines[7], c.finalRam) || !readHexFields(t, {&tstates}))
            return fail("malformed case " + c.key);
        c.tstates = int(tstates);
        data.cases.push_back(std::move(c));
        lines.clear();
    }
    if (!lines.empty()) return fail("the file ends inside a case");
    if (data.cases.empty()) return fail("no cases");
    return data;
}

const BlockData &blockData() {
    static const BlockData data = loadBlockData();
    return data;
}

// What the handlers see while a case runs.
std::array<uint8_t, 0x10000> ram;
const std::vector<PortAccess> *expectedPorts;
size_t portIndex;
std::ostringstream portErrors;

std::string describe(const PortAccess &p) {
    return std::string(p.write ? "OUT " : "IN ") + z80_hex(p.port, 4) + " " + z80_hex(p.value, 2);
}

// Takes the next expected access, reporting a mismatch; the IN gets the
// case's value whenever the case has one.
uint8_t blockIn(uint16_t port) {
    if (portIndex >= expectedPorts->size()) {
        portErrors << "  port access " << portIndex << ": got IN " << z80_hex(port, 4) << ", want none\n";
        ++portIndex;
        return 0xFF;
    }
    const PortAccess &want = (*expectedPorts)[portIndex++];
    if (want.write || want.port != port)
        portErrors << "  port access " << portIndex - 1 << ": got IN " << z80_hex(port, 4) << ", want "
                   << describe(want) << "\n";
    return want.value;
}

void blockOut(uint16_t port, uint8_t value) {
    const PortAccess got{port, value, true};
    if (portIndex >= expectedPorts->size()) {
        portErrors << "  port access " << portIndex << ": got " << describe(got) << ", want none\n";
    } else {
        const PortAccess &want = (*expectedPorts)[portIndex];
        if (!want.write || want.port != port || want.value != value)
            portErrors << "  port access " << portIndex << ": got " << describe(got) << ", want "
                       << describe(want) << "\n";
    }
    ++portIndex;
}

uint16_t pair(unsigned high, unsigned low) { return uint16_t(high << 8 | low); }

// Runs one case; returns the fields that differ, one per line (empty when
// the case passes).
std::string runCase(const BlockCase &c) {
    for (unsigned a = 0; a < 0x10000; ++a) ram[a] = uint8_t(a * 7 + (a >> 8) + 0x5A);
    std::array<uint8_t, 0x10000> want = ram;
    for (const Poke &p : c.ram) ram[p.address] = p.value;
    for (const Poke &p : c.finalRam) want[p.address] = p.value;

    map_flat_ram(ram.data(), blockIn, blockOut);
    expectedPorts = &c.ports;
    portIndex = 0;
    portErrors.str("");

    const CpuState &s = c.in;
    z80_reset();
    z80_set_reg(Z80_REG_PC, uint16_t(s.pc));
    z80_set_reg(Z80_REG_SP, uint16_t(s.sp));
    z80_set_reg(Z80_REG_AF, pair(s.a, s.f));
    z80_set_reg(Z80_REG_BC, pair(s.b, s.c));
    z80_set_reg(Z80_REG_DE, pair(s.d, s.e));
    z80_set_reg(Z80_REG_HL, pair(s.h, s.l));
    z80_set_reg(Z80_REG_IX, uint16_t(s.ix));
    z80_set_reg(Z80_REG_IY, uint16_t(s.iy));
    z80_set_reg(Z80_REG_AF2, uint16_t(s.af2));
    z80_set_reg(Z80_REG_BC2, uint16_t(s.bc2));
    z80_set_reg(Z80_REG_DE2, uint16_t(s.de2));
    z80_set_reg(Z80_REG_HL2, uint16_t(s.hl2));
    z80_set_reg(Z80_REG_IR, pair(s.i, s.r));
    z80_set_reg(Z80_REG_IM, uint16_t(s.im));
    z80_set_reg(Z80_REG_IFF1, uint16_t(s.iff1));
    z80_set_reg(Z80_REG_IFF2, uint16_t(s.iff2));
    z80_set_memptr(uint16_t(s.wz));

    const int ran = z80_emulate(1);  // exactly one instruction

    const CpuState &e = c.out;
    const uint16_t ir = z80_get_reg(Z80_REG_IR);
    const std::vector<z80_field> fields = {
        {"PC", z80_get_reg(Z80_REG_PC), e.pc, 4},
        {"SP", z80_get_reg(Z80_REG_SP), e.sp, 4},
        {"A", unsigned(z80_get_reg(Z80_REG_AF) >> 8), e.a, 2},
        {"F", unsigned(z80_get_reg(Z80_REG_AF) & 0xFF), e.f, 2},
        {"BC", z80_get_reg(Z80_REG_BC), pair(e.b, e.c), 4},
        {"DE", z80_get_reg(Z80_REG_DE), pair(e.d, e.e), 4},
        {"HL", z80_get_reg(Z80_REG_HL), pair(e.h, e.l), 4},
        {"IX", z80_get_reg(Z80_REG_IX), e.ix, 4},
        {"IY", z80_get_reg(Z80_REG_IY), e.iy, 4},
        {"AF'", z80_get_reg(Z80_REG_AF2), e.af2, 4},
        {"BC'", z80_get_reg(Z80_REG_BC2), e.bc2, 4},
        {"DE'", z80_get_reg(Z80_REG_DE2), e.de2, 4},
        {"HL'", z80_get_reg(Z80_REG_HL2), e.hl2, 4},
        {"I", unsigned(ir >> 8), e.i, 2},
        {"R", unsigned(ir & 0xFF), e.r, 2},
        {"MEMPTR", z80_get_memptr(), e.wz, 4},
        {"IM", z80_get_reg(Z80_REG_IM), e.im, 1},
        {"IFF1", z80_get_reg(Z80_REG_IFF1), e.iff1, 1},
        {"IFF2", z80_get_reg(Z80_REG_IFF2), e.iff2, 1},
        {"T-states", unsigned(ran), unsigned(c.tstates), 0},
    };
    std::ostringstream bad;
    bad << z80_field_differences(fields);
    for (unsigned a = 0; a < 0x10000; ++a)
        if (ram[a] != want[a])
            bad << "  memory " << z80_hex(a, 4) << ": got " << z80_hex(ram[a], 2) << ", want "
                << z80_hex(want[a], 2) << "\n";
    bad << portErrors.str();
    for (size_t k = portIndex; k < c.ports.size(); ++k)
        bad << "  port access " << k << ": got none, want " << describe(c.ports[k]) << "\n";
    return bad.str();
}

struct Instruction {
    const char *mnemonic;
    const char *key;  // the opcode bytes as the file's keys write them
};

void PrintTo(const Instruction &i, std::ostream *os) { *os << i.mnemonic; }

class BlockRepeatTest : public testing::TestWithParam<Instruction> {};

TEST_P(BlockRepeatTest, MatchesTheRealPart) {
    const BlockData &data = blockData();
    if (!data.missing.empty()) MISSING_TEST_DATA(data.missing);
    ASSERT_TRUE(data.error.empty()) << data.error;

    const std::string prefix = std::string(GetParam().key) + " ";
    int run = 0, failed = 0, repeats = 0;
    for (const BlockCase &c : data.cases) {
        if (c.key.compare(0, prefix.size(), prefix) != 0) continue;
        ++run;
        if (c.out.pc == c.in.pc) ++repeats;
        const std::string report = runCase(c);
        if (report.empty()) continue;
        // Every failing case is reported, up to a point: a broken core
        // should not bury the first reports under thousands of lines.
        if (++failed <= 20) ADD_FAILURE() << "case " << c.key << " differs:\n" << report;
    }
    EXPECT_EQ(failed, 0) << failed << " of " << run << " cases differ";
    EXPECT_GT(run, 0) << "no cases of " << GetParam().key << " in " << dataPath();
    // The file is about the repeating case; a data set where the instruction
    // never repeats would not test it.
    EXPECT_GT(repeats, 0) << "no case of " << GetParam().key << " repeats";
}

INSTANTIATE_TEST_SUITE_P(Block, BlockRepeatTest,
                         testing::Values(Instruction{"LDIR", "EDB0"}, Instruction{"CPIR", "EDB1"},
                                         Instruction{"INIR", "EDB2"}, Instruction{"OTIR", "EDB3"},
                                         Instruction{"LDDR", "EDB8"}, Instruction{"CPDR", "EDB9"},
                                         Instruction{"INDR", "EDBA"}, Instruction{"OTDR", "EDBB"}),
                         [](const testing::TestParamInfo<Instruction> &info) {
                             return std::string(info.param.mnemonic);
                         });

// Every case of the file belongs to one of the instructions above, so none
// is left unchecked.
TEST(BlockRepeatData, EveryCaseIsChecked) {
    const BlockData &data = blockData();
    if (!data.missing.empty()) MISSING_TEST_DATA(data.missing);
    ASSERT_TRUE(data.error.empty()) << data.error;
    static const std::string kKeys[] = {"EDB0", "EDB1", "EDB2", "EDB3",
                                        "EDB8", "EDB9", "EDBA", "EDBB"};
    for (const BlockCase &c : data.cases) {
        bool known = false;
        for (const std::string &k : kKeys) known |= c.key.compare(0, k.size() + 1, k + " ") == 0;
        EXPECT_TRUE(known) << "case " << c.key << " is of no instruction the test runs";
    }
}

}  // namespace
