// The Z80 core's interface to the rest of the Lynx: the page maps, write
// handlers, I/O ports, how z80_emulate counts and stops, interrupts,
// HALT, reset and the register numbers. The instruction set itself is
// checked by the FUSE and ZEX suites; these tests pin down what they do
// not reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "z80_flat_ram.h"

namespace {

// ---------------------------------------------------------------------------
// Recording handlers shared by the tests (the core takes plain function
// pointers, so their state is global and cleared by every fixture).

struct Access {
    enum Kind { In, Out, Write } kind;
    uint16_t address;  // port or memory address
    uint8_t value;     // value written; 0 for IN
    bool operator==(const Access &o) const {
        return kind == o.kind && address == o.address && value == o.value;
    }
};

void PrintTo(const Access &a, std::ostream *os) {
    static const char *names[] = {"IN", "OUT", "WRITE"};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s 0x%04X 0x%02X", names[a.kind], a.address, a.value);
    *os << buf;
}

std::vector<Access> accesses;
std::vector<int> elapsedSeen;  // z80_get_cycles_elapsed() at each handler call
uint8_t inValue = 0xC3;
bool stopOnce = false;  // the next handler call stops the emulation

void noteAccess(Access a) {
    accesses.push_back(a);
    elapsedSeen.push_back(z80_get_cycles_elapsed());
    if (stopOnce) {
        stopOnce = false;
        z80_stop_emulating();
    }
}

uint8_t recordIn(uint16_t port) {
    noteAccess({Access::In, port, 0});
    return inValue;
}
void recordOut(uint16_t port, uint8_t value) { noteAccess({Access::Out, port, value}); }
void recordWrite(uint16_t address, uint8_t value) { noteAccess({Access::Write, address, value}); }

void resetRecords() {
    accesses.clear();
    elapsedSeen.clear();
    inValue = 0xC3;
    stopOnce = false;
}

uint8_t regA() { return static_cast<uint8_t>(z80_get_reg(Z80_REG_AF) >> 8); }
uint8_t regR() { return static_cast<uint8_t>(z80_get_reg(Z80_REG_IR) & 0xFF); }

void step(int instructions) {
    for (int k = 0; k < instructions; ++k) z80_emulate(1);
}

// 64 KiB of RAM behind all three maps, the recording I/O handlers, a reset
// processor with SP at 0xF000. Programs go at 0x0000.
class Z80Ram : public testing::Test {
protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);

    void SetUp() override {
        resetRecords();
        map_flat_ram(ram.data(), recordIn, recordOut);
        z80_reset();
        z80_set_reg(Z80_REG_SP, 0xF000);
    }

    void load(const std::vector<uint8_t> &bytes, uint16_t at = 0x0000) {
        for (size_t k = 0; k < bytes.size(); ++k) ram[(at + k) & 0xFFFF] = bytes[k];
    }

    uint16_t word(uint16_t at) const { return static_cast<uint16_t>(ram[at] | ram[(at + 1) & 0xFFFF] << 8); }
};

// ---------------------------------------------------------------------------
// Separate fetch, read and write maps.
//
// Three 64 KiB arrays, one behind each map. Page 0x40 holds different bytes
// in each: the fetch array 0x11 (with LD A,0x5A at 0x4030), the read array
// 0x80 + offset, the write array zeros. Page 0x00 of the read array is all
// zero, so an opcode or operand wrongly taken through the read map turns
// into NOPs and zero addresses.

struct MapCase {
    const char *name;
    std::vector<uint8_t> program;
    int instructions;
    z80_register reg;
    bool highByteOnly;  // compare only the high byte (A of AF)
    uint16_t regValue;
    std::vector<std::pair<uint16_t, uint8_t>> writes;  // the write array afterwards
};

void PrintTo(const MapCase &c, std::ostream *os) { *os << c.name; }

class SeparateMaps : public testing::TestWithParam<MapCase> {
protected:
    std::vector<uint8_t> fetchMem = std::vector<uint8_t>(0x10000, 0);
    std::vector<uint8_t> readMem = std::vector<uint8_t>(0x10000, 0);
    std::vector<uint8_t> writeMem = std::vector<uint8_t>(0x10000, 0);

    void SetUp() override {
        resetRecords();
        for (int k = 0; k < 0x100; ++k) {
            fetchMem[0x4000 + k] = 0x11;
            readMem[0x4000 + k] = static_cast<uint8_t>(0x80 + k);
        }
        fetchMem[0x4030] = 0x3E;  // LD A,0x5A
        fetchMem[0x4031] = 0x5A;
        z80_init_memmap();
        z80_map_fetch(0x0000, 0xFFFF, fetchMem.data());
        z80_map_read(0x0000, 0xFFFF, readMem.data());
        z80_map_write(0x0000, 0xFFFF, writeMem.data());
        z80_end_memmap();
        z80_reset();
    }
};

TEST_P(SeparateMaps, EachAccessUsesItsOwnMap) {
    const MapCase &c = GetParam();
    for (size_t k = 0; k < c.program.size(); ++k) fetchMem[k] = c.program[k];
    const std::vector<uint8_t> fetchBefore = fetchMem, readBefore = readMem;

    step(c.instructions);

    uint16_t got = z80_get_reg(c.reg);
    if (c.highByteOnly) got >>= 8;
    EXPECT_EQ(got, c.regValue) << "register " << c.reg;

    std::vector<uint8_t> wantWrites(0x10000, 0);
    for (auto [address, value] : c.writes) wantWrites[address] = value;
    for (unsigned a = 0; a < 0x10000; ++a)
        EXPECT_EQ(writeMem[a], wantWrites[a]) << "write map at 0x" << std::hex << a;
    EXPECT_TRUE(fetchMem == fetchBefore) << "a write reached the fetch map's memory";
    EXPECT_TRUE(readMem == readBefore) << "a write reached the read map's memory";
}

INSTANTIATE_TEST_SUITE_P(
    Z80Interface, SeparateMaps,
    testing::Values(
        // LD A,(0x4010)
        MapCase{"ld_a_nn", {0x3A, 0x10, 0x40}, 1, Z80_REG_AF, true, 0x90, {}},
        // LD HL,0x4010 ; LD A,(HL)
        MapCase{"ld_a_hl", {0x21, 0x10, 0x40, 0x7E}, 2, Z80_REG_AF, true, 0x90, {}},
        // LD IX,0x4000 ; LD A,(IX+0x10): the displacement comes through the fetch map
        MapCase{"ld_a_ix_d", {0xDD, 0x21, 0x00, 0x40, 0xDD, 0x7E, 0x10}, 2, Z80_REG_AF, true, 0x90, {}},
        // LD SP,0x4010 ; POP BC
        MapCase{"pop_bc", {0x31, 0x10, 0x40, 0xC1}, 2, Z80_REG_BC, false, 0x9190, {}},
        // LD A,0x99 ; LD (0x4010),A
        MapCase{"ld_nn_a", {0x3E, 0x99, 0x32, 0x10, 0x40}, 2, Z80_REG_AF, true, 0x99, {{0x4010, 0x99}}},
        // LD SP,0x4012 ; LD BC,0x1234 ; PUSH BC
        MapCase{"push_bc",
                {0x31, 0x12, 0x40, 0x01, 0x34, 0x12, 0xC5},
                3,
                Z80_REG_SP,
                false,
                0x4010,
                {{0x4011, 0x12}, {0x4010, 0x34}}},
        // LD HL,0x4010 ; INC (HL): reads 0x90 from the read map, writes 0x91
        MapCase{"inc_hl_indirect", {0x21, 0x10, 0x40, 0x34}, 2, Z80_REG_HL, false, 0x4010, {{0x4010, 0x91}}},
        // LD SP,0x4010 ; LD HL,0x1234 ; EX (SP),HL
        MapCase{"ex_sp_hl",
                {0x31, 0x10, 0x40, 0x21, 0x34, 0x12, 0xE3},
                3,
                Z80_REG_HL,
                false,
                0x9190,
                {{0x4010, 0x34}, {0x4011, 0x12}}},
        // LD HL,0x4010 ; LD DE,0x4020 ; LD BC,1 ; LDI
        MapCase{"ldi",
                {0x21, 0x10, 0x40, 0x11, 0x20, 0x40, 0x01, 0x01, 0x00, 0xED, 0xA0},
                4,
                Z80_REG_DE,
                false,
                0x4021,
                {{0x4020, 0x90}}},
        // LD A,0 ; JP 0x4030 ; then LD A,0x5A from the fetch map (the read
        // map holds 0xB0 0xB1 there: OR B, OR C)
        MapCase{"jp_then_fetch", {0x3E, 0x00, 0xC3, 0x30, 0x40}, 3, Z80_REG_AF, true, 0x5A, {}}),
    [](const testing::TestParamInfo<MapCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Unmapped memory and forgotten handlers.

class Unmapped : public testing::Test {
protected:
    std::vector<uint8_t> program = std::vector<uint8_t>(0x100, 0);
    std::vector<uint8_t> other = std::vector<uint8_t>(0x100, 0);

    // Only page 0 is mapped, for fetches.
    void SetUp() override {
        resetRecords();
        z80_init_memmap();
        z80_map_fetch(0x0000, 0x00FF, program.data());
        z80_end_memmap();
        z80_reset();
    }
    void load(const std::vector<uint8_t> &bytes) {
        for (size_t k = 0; k < bytes.size(); ++k) program[k] = bytes[k];
    }
};

TEST_F(Unmapped, DataReadGivesFF) {
    load({0x3A, 0x00, 0x80});  // LD A,(0x8000)
    step(1);
    EXPECT_EQ(regA(), 0xFF);
}

TEST_F(Unmapped, DataReadOfAFetchOnlyPageGivesFF) {
    load({0x3A, 0x00, 0x00});  // LD A,(0x0000): page 0 is mapped for fetches only
    step(1);
    EXPECT_EQ(regA(), 0xFF);
}

TEST_F(Unmapped, WriteVanishes) {
    // Page 0x80 mapped for reads only: the write must not land there.
    z80_map_read(0x8000, 0x80FF, other.data());
    load({0x3E, 0x55, 0x32, 0x00, 0x80, 0x3A, 0x00, 0x80});  // LD A,0x55 ; LD (0x8000),A ; LD A,(0x8000)
    step(3);
    EXPECT_EQ(other[0], 0x00);
    EXPECT_EQ(regA(), 0x00);
    EXPECT_EQ(program[0x00], 0x3E) << "the write reached the fetch map's memory";
}

TEST_F(Unmapped, FetchGivesFFWhichIsRst38) {
    // Page 0x80 readable (zeros) but not fetchable: the opcode fetched there
    // is 0xFF, RST 0x38.
    z80_map_read(0x8000, 0x80FF, other.data());
    load({0xC3, 0x00, 0x80});  // JP 0x8000
    step(2);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0038);
}

TEST_F(Unmapped, InGivesFFOnceTheMapIsForgotten) {
    z80_set_in(recordIn);
    inValue = 0x42;
    z80_init_memmap();
    z80_map_fetch(0x0000, 0x00FF, program.data());
    load({0xDB, 0x10});  // IN A,(0x10)
    step(1);
    EXPECT_EQ(regA(), 0xFF);
    EXPECT_TRUE(accesses.empty()) << "the IN handler survived z80_init_memmap";
}

TEST_F(Unmapped, OutAndWriteHandlersForgottenWithTheMap) {
    z80_set_out(recordOut);
    z80_add_write(0x8000, 0x80FF, Z80_MAP_HANDLED, recordWrite);
    z80_init_memmap();
    z80_map_fetch(0x0000, 0x00FF, program.data());
    load({0xD3, 0x10, 0x32, 0x00, 0x80});  // OUT (0x10),A ; LD (0x8000),A
    step(2);
    EXPECT_TRUE(accesses.empty());
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0005);
}

// ---------------------------------------------------------------------------
// Write handlers.

struct HandlerCase {
    const char *name;
    std::vector<uint8_t> program;
    int instructions;
    std::vector<Access> calls;                        // handler calls, in order
    std::vector<std::pair<uint16_t, uint8_t>> ramWrites;  // bytes stored in RAM
};

void PrintTo(const HandlerCase &c, std::ostream *os) { *os << c.name; }

// RAM everywhere, then a handler over 0x8000..0xBFFF (64 pages).
class WriteHandler : public Z80Ram, public testing::WithParamInterface<HandlerCase> {
protected:
    void SetUp() override {
        Z80Ram::SetUp();
        z80_add_write(0x8000, 0xBFFF, Z80_MAP_HANDLED, recordWrite);
    }
};

TEST_P(WriteHandler, ReceivesAddressAndValue) {
    const HandlerCase &c = GetParam();
    load(c.program);
    std::vector<uint8_t> want = ram;
    for (auto [address, value] : c.ramWrites) want[address] = value;

    step(c.instructions);

    EXPECT_EQ(accesses, c.calls);
    for (unsigned a = 0x0100; a < 0x10000; ++a) {
        if (a >= 0xF000 && a < 0xF100) continue;  // the default stack page
        EXPECT_EQ(ram[a], want[a]) << "RAM at 0x" << std::hex << a;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Z80Interface, WriteHandler,
    testing::Values(
        // LD A,0x5C ; LD (0x8034),A
        HandlerCase{"ld_nn_a", {0x3E, 0x5C, 0x32, 0x34, 0x80}, 2, {{Access::Write, 0x8034, 0x5C}}, {}},
        // LD A,0x5C ; LD (0xBFFF),A: last byte of the last handled page
        HandlerCase{"last_handled_byte", {0x3E, 0x5C, 0x32, 0xFF, 0xBF}, 2, {{Access::Write, 0xBFFF, 0x5C}}, {}},
        // LD HL,0x1234 ; LD (0xBFFF),HL: low byte to the handler, high byte to RAM
        HandlerCase{"word_across_the_edge",
                    {0x21, 0x34, 0x12, 0x22, 0xFF, 0xBF},
                    2,
                    {{Access::Write, 0xBFFF, 0x34}},
                    {{0xC000, 0x12}}},
        // LD HL,0x1234 ; LD (0x7FFF),HL: low byte to RAM, high byte to the handler
        HandlerCase{"word_into_the_range",
                    {0x21, 0x34, 0x12, 0x22, 0xFF, 0x7F},
                    2,
                    {{Access::Write, 0x8000, 0x12}},
                    {{0x7FFF, 0x34}}},
        // LD SP,0x8010 ; LD BC,0x1234 ; PUSH BC: high byte first, as the Z80 does
        HandlerCase{"push_bc",
                    {0x31, 0x10, 0x80, 0x01, 0x34, 0x12, 0xC5},
                    3,
                    {{Access::Write, 0x800F, 0x12}, {Access::Write, 0x800E, 0x34}},
                    {}},
        // LD IX,0xA000 ; LD (IX+0x7F),0xE4
        HandlerCase{"ld_ix_d_n",
                    {0xDD, 0x21, 0x00, 0xA0, 0xDD, 0x36, 0x7F, 0xE4},
                    2,
                    {{Access::Write, 0xA07F, 0xE4}},
                    {}},
        // LD A,0x5C ; LD (0x7FFF),A ; LD (0xC000),A: both outside the range
        HandlerCase{"outside_the_range",
                    {0x3E, 0x5C, 0x32, 0xFF, 0x7F, 0x32, 0x00, 0xC0},
                    3,
                    {},
                    {{0x7FFF, 0x5C}, {0xC000, 0x5C}}}),
    [](const testing::TestParamInfo<HandlerCase> &info) { return std::string(info.param.name); });

// A later z80_map_write over a handled page takes the page back from the
// handler; z80_map_read and z80_map_fetch leave the handler in place (the
// 48K Lynx keeps one handler over the whole space while banking reads).
struct RemapCase {
    const char *name;
    void (*remap)(uint16_t, uint16_t, uint8_t *);
    bool handlerKept;
};

void PrintTo(const RemapCase &c, std::ostream *os) { *os << c.name; }

class RemapOverHandler : public Z80Ram, public testing::WithParamInterface<RemapCase> {};

TEST_P(RemapOverHandler, OnlyMapWriteRemovesTheHandler) {
    const RemapCase &c = GetParam();
    std::vector<uint8_t> other(0x100, 0);
    z80_add_write(0x8000, 0x81FF, Z80_MAP_HANDLED, recordWrite);
    c.remap(0x8100, 0x81FF, other.data());  // the second page only
    // LD A,0x77 ; LD (0x8000),A ; LD (0x8105),A
    load({0x3E, 0x77, 0x32, 0x00, 0x80, 0x32, 0x05, 0x81});
    step(3);

    std::vector<Access> want = {{Access::Write, 0x8000, 0x77}};
    if (c.handlerKept) want.push_back({Access::Write, 0x8105, 0x77});
    EXPECT_EQ(accesses, want);
    EXPECT_EQ(other[5], c.handlerKept ? 0x00 : 0x77);
    EXPECT_EQ(ram[0x8000], 0x00);
    EXPECT_EQ(ram[0x8105], 0x00);
}

INSTANTIATE_TEST_SUITE_P(Z80Interface, RemapOverHandler,
                         testing::Values(RemapCase{"map_write", z80_map_write, false},
                                         RemapCase{"map_read", z80_map_read, true},
                                         RemapCase{"map_fetch", z80_map_fetch, true}),
                         [](const testing::TestParamInfo<RemapCase> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Mapping with an offset: address A in start..end uses mem[A - start], and
// two ranges may show the same memory.

TEST(Z80Mapping, RangesUseMemFromTheirOwnStart) {
    resetRecords();
    std::vector<uint8_t> buf(0x2000);
    for (size_t k = 0; k < buf.size(); ++k) buf[k] = static_cast<uint8_t>(k * 7 + (k >> 8));
    std::vector<uint8_t> code(0x100, 0);
    const std::vector<uint8_t> program = {
        0x3A, 0x23, 0x41,  // LD A,(0x4123)   buf[0x0123] through the first range
        0x47,              // LD B,A
        0x3A, 0xFF, 0x5F,  // LD A,(0x5FFF)   buf[0x1FFF]
        0x4F,              // LD C,A
        0x3A, 0xFF, 0xA0,  // LD A,(0xA0FF)   buf[0x1FFF] through the second range
        0x57,              // LD D,A
        0x3E, 0xEE,        // LD A,0xEE
        0x32, 0x05, 0x60,  // LD (0x6005),A   buf[0x0105]
        0x3A, 0x05, 0x41,  // LD A,(0x4105)   sees it
        0x76,              // HALT
    };
    for (size_t k = 0; k < program.size(); ++k) code[0x10 + k] = program[k];

    z80_init_memmap();
    z80_map_fetch(0xE000, 0xE0FF, code.data());
    z80_map_read(0x4000, 0x5FFF, buf.data());
    z80_map_read(0xA000, 0xA0FF, buf.data() + 0x1F00);
    z80_map_write(0x6000, 0x60FF, buf.data() + 0x100);
    z80_end_memmap();
    z80_reset();
    z80_set_reg(Z80_REG_PC, 0xE010);

    const uint8_t want0123 = buf[0x0123], want1FFF = buf[0x1FFF];
    step(10);

    EXPECT_EQ(z80_get_reg(Z80_REG_BC), want0123 << 8 | want1FFF);
    EXPECT_EQ(z80_get_reg(Z80_REG_DE) >> 8, want1FFF);
    EXPECT_EQ(buf[0x0105], 0xEE);
    EXPECT_EQ(regA(), 0xEE);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0xE010 + program.size() - 1) << "not stopped on the HALT";
    EXPECT_EQ(z80_get_halted(), 1);
}

// ---------------------------------------------------------------------------
// z80_stop_emulating from a handler.

struct StopCase {
    const char *name;
    std::vector<uint8_t> program;
    int runResult;   // z80_emulate(1000) with the stop in the handler
    uint16_t pcAfter;
    int nextRun8;    // then z80_emulate(8), no stop
};

void PrintTo(const StopCase &c, std::ostream *os) { *os << c.name; }

class StopEmulating : public Z80Ram, public testing::WithParamInterface<StopCase> {};

TEST_P(StopEmulating, ReturnsAfterTheCurrentInstruction) {
    const StopCase &c = GetParam();
    z80_add_write(0x8000, 0x80FF, Z80_MAP_HANDLED, recordWrite);
    load(c.program);
    stopOnce = true;
    EXPECT_EQ(z80_emulate(1000), c.runResult);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), c.pcAfter);
    ASSERT_EQ(accesses.size(), 1u);
    // The stop holds for one z80_emulate call only.
    EXPECT_EQ(z80_emulate(8), c.nextRun8);
}

INSTANTIATE_TEST_SUITE_P(
    Z80Interface, StopEmulating,
    testing::Values(
        // NOP ; NOP ; OUT (0x10),A ; NOP...
        StopCase{"out_handler", {0x00, 0x00, 0xD3, 0x10}, 4 + 4 + 11, 0x0004, 8},
        // NOP ; IN A,(0x10) ; NOP...
        StopCase{"in_handler", {0x00, 0xDB, 0x10}, 4 + 11, 0x0003, 8},
        // NOP ; LD (0x8000),A ; NOP...
        StopCase{"write_handler", {0x00, 0x32, 0x00, 0x80}, 4 + 13, 0x0004, 8},
        // LD HL,0x1000 ; LD DE,0x8000 ; LD BC,3 ; LDIR: one repetition of
        // LDIR runs, PC stays on it; the next repetition is 21 T-states.
        StopCase{"write_handler_in_ldir",
                 {0x21, 0x00, 0x10, 0x11, 0x00, 0x80, 0x01, 0x03, 0x00, 0xED, 0xB0},
                 10 + 10 + 10 + 21,
                 0x0009,
                 21}),
    [](const testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// z80_get_cycles_elapsed inside a handler.

struct ElapsedCase {
    const char *name;
    std::vector<uint8_t> program;
    int firstRun;  // 0: none; else a z80_emulate(firstRun) before the one measured
    int elapsed;   // what the handler sees
};

void PrintTo(const ElapsedCase &c, std::ostream *os) { *os << c.name; }

class CyclesElapsed : public Z80Ram, public testing::WithParamInterface<ElapsedCase> {};

TEST_P(CyclesElapsed, CountsTheCallSoFar) {
    const ElapsedCase &c = GetParam();
    z80_add_write(0x8000, 0x80FF, Z80_MAP_HANDLED, recordWrite);
    load(c.program);
    if (c.firstRun) z80_emulate(c.firstRun);
    ASSERT_TRUE(accesses.empty());
    stopOnce = true;
    z80_emulate(1000);
    ASSERT_EQ(elapsedSeen.size(), 1u);
    EXPECT_EQ(elapsedSeen[0], c.elapsed);
}

INSTANTIATE_TEST_SUITE_P(
    Z80Interface, CyclesElapsed,
    testing::Values(
        // NOP ; NOP ; OUT (0x10),A
        ElapsedCase{"out_after_two_nops", {0x00, 0x00, 0xD3, 0x10}, 0, 8},
        // OUT (0x10),A first: nothing used yet
        ElapsedCase{"out_first", {0xD3, 0x10}, 0, 0},
        // NOP ; NOP ; NOP ; OUT (0x10),A with the first NOP run by an earlier call
        ElapsedCase{"counted_per_call", {0x00, 0x00, 0x00, 0xD3, 0x10}, 4, 8},
        // NOP ; IN A,(0x10)
        ElapsedCase{"in_after_nop", {0x00, 0xDB, 0x10}, 0, 4},
        // NOP ; LD BC,0x1234 ; LD (0x8000),A
        ElapsedCase{"write_after_nop_and_ld", {0x00, 0x01, 0x34, 0x12, 0x32, 0x00, 0x80}, 0, 14}),
    [](const testing::TestParamInfo<ElapsedCase> &info) { return std::string(info.param.name); });

TEST_F(Z80Ram, CyclesElapsedIncludesAnInterruptTakenBeforeTheCall) {
    load({0xD3, 0x10}, 0x0038);  // OUT (0x10),A at the mode 1 routine
    z80_set_reg(Z80_REG_PC, 0x0100);
    z80_set_reg(Z80_REG_IM, 1);
    z80_set_reg(Z80_REG_IFF1, 1);
    z80_set_reg(Z80_REG_IFF2, 1);
    z80_raise_IRQ(0xFF);
    ASSERT_EQ(z80_get_reg(Z80_REG_PC), 0x0038) << "interrupt not taken at once";
    stopOnce = true;
    EXPECT_EQ(z80_emulate(1000), 13 + 11);
    ASSERT_EQ(elapsedSeen.size(), 1u);
    EXPECT_EQ(elapsedSeen[0], 13);
}

// ---------------------------------------------------------------------------
// How much z80_emulate runs.

struct RunCase {
    const char *name;
    std::vector<uint8_t> program;
    int cycles;
    int result;
    uint16_t pcAfter;
};

void PrintTo(const RunCase &c, std::ostream *os) { *os << c.name; }

class EmulateRuns : public Z80Ram, public testing::WithParamInterface<RunCase> {};

TEST_P(EmulateRuns, WholeInstructionsUntilTheCountIsReached) {
    const RunCase &c = GetParam();
    load(c.program);
    z80_set_reg(Z80_REG_IX, 0x8000);
    z80_set_reg(Z80_REG_IY, 0x9000);
    EXPECT_EQ(z80_emulate(c.cycles), c.result);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), c.pcAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Z80Interface, EmulateRuns,
    testing::Values(
        RunCase{"one_nop", {0x00, 0x00}, 1, 4, 0x0001},
        RunCase{"cb_rlc_b", {0xCB, 0x00, 0x00}, 1, 8, 0x0002},
        RunCase{"ed_ldi", {0xED, 0xA0, 0x00}, 1, 16, 0x0002},
        RunCase{"dd_ld_ix_nn", {0xDD, 0x21, 0x34, 0x12, 0x00}, 1, 14, 0x0004},
        RunCase{"dd_ld_a_ix_d", {0xDD, 0x7E, 0x05, 0x00}, 1, 19, 0x0003},
        RunCase{"dd_cb_rlc_ix_d", {0xDD, 0xCB, 0x05, 0x06, 0x00}, 1, 23, 0x0004},
        RunCase{"dd_cb_bit_ix_d", {0xDD, 0xCB, 0x05, 0x46, 0x00}, 1, 20, 0x0004},
        RunCase{"fd_cb_set_iy_d", {0xFD, 0xCB, 0x02, 0xC6, 0x00}, 1, 23, 0x0004},
        RunCase{"past_the_count", {0x00, 0x00, 0x00}, 5, 8, 0x0002},
        RunCase{"exactly_the_count", {0x00, 0x00, 0x00}, 8, 8, 0x0002},
        RunCase{"one_more_needed", {0x00, 0x00, 0x00, 0x00}, 9, 12, 0x0003},
        // LD BC,0x1234 (10) ; NOP (4)
        RunCase{"long_then_short", {0x01, 0x34, 0x12, 0x00, 0x00}, 11, 14, 0x0004}),
    [](const testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Interrupts.

struct ModeCase {
    const char *name;
    int mode;
    uint8_t i;
    uint8_t vector;
    uint16_t target;
    int cost;
};

void PrintTo(const ModeCase &c, std::ostream *os) { *os << c.name; }

class InterruptModes : public Z80Ram, public testing::WithParamInterface<ModeCase> {};

TEST_P(InterruptModes, TakenAtOnceToTheRightPlace) {
    const ModeCase &c = GetParam();
    // Mode 2 tables (NOPs everywhere else, so the routines are NOPs).
    ram[0x12FF] = 0x34;
    ram[0x1300] = 0x56;
    ram[0x8020] = 0xC0;
    ram[0x8021] = 0xAB;
    z80_set_reg(Z80_REG_PC, 0x0100);
    z80_set_reg(Z80_REG_IR, static_cast<uint16_t>(c.i << 8 | 0x00));
    z80_set_reg(Z80_REG_IM, static_cast<uint16_t>(c.mode));
    z80_set_reg(Z80_REG_IFF1, 1);
    z80_set_reg(Z80_REG_IFF2, 1);

    z80_raise_IRQ(c.vector);

    EXPECT_EQ(z80_get_reg(Z80_REG_PC), c.target);
    EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0xEFFE);
    EXPECT_EQ(word(0xEFFE), 0x0100) << "pushed PC";
    EXPECT_EQ(z80_get_reg(Z80_REG_IFF1), 0);
    EXPECT_EQ(z80_get_reg(Z80_REG_IFF2), 0);
    // The interrupt's T-states come with the next call: here a NOP.
    EXPECT_EQ(z80_emulate(1), c.cost + 4);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), c.target + 1);
    // And only with that one.
    EXPECT_EQ(z80_emulate(1), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Z80Interface, InterruptModes,
    testing::Values(ModeCase{"im0_ff_is_rst38", 0, 0x00, 0xFF, 0x0038, 13},
                    ModeCase{"im0_cf_is_rst08", 0, 0x00, 0xCF, 0x0008, 13},
                    ModeCase{"im0_f7_is_rst30", 0, 0x00, 0xF7, 0x0030, 13},
                    ModeCase{"im1_ignores_the_vector", 1, 0x00, 0xCF, 0x0038, 13},
                    ModeCase{"im1_vector_ff", 1, 0x12, 0xFF, 0x0038, 13},
                    ModeCase{"im2_word_at_12ff", 2, 0x12, 0xFF, 0x5634, 19},
                    ModeCase{"im2_word_at_8020", 2, 0x80, 0x20, 0xABC0, 19}),
    [](const testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

TEST_F(Z80Ram, InterruptRaisedWhileDisabledAndLoweredIsLost) {
    z80_set_reg(Z80_REG_IM, 1);
    load({0xFB, 0x00, 0x00, 0x00});  // EI ; NOP ; NOP ; NOP
    z80_raise_IRQ(0xFF);
    EXPECT_EQ(z80_get_reg(Z80_REG_IRQLine), 1);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0000) << "taken with interrupts disabled";
    z80_lower_IRQ();
    EXPECT_EQ(z80_get_reg(Z80_REG_IRQLine), 0);
    step(4);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0004);
    EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0xF000);
    EXPECT_EQ(z80_get_reg(Z80_REG_IFF1), 1);
}

TEST_F(Z80Ram, PendingInterruptTakenAfterTheInstructionFollowingEi) {
    z80_set_reg(Z80_REG_IM, 1);
    load({0xFB, 0x00, 0x00, 0x00});  // EI ; NOP ; NOP ; NOP (NOPs at 0x0038 too)
    z80_raise_IRQ(0xFF);
    step(1);  // EI
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0001);
    EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0xF000) << "taken straight after EI";
    EXPECT_EQ(z80_get_reg(Z80_REG_IFF1), 1);
    step(2);  // the NOP after EI, then the interrupt and a NOP of the routine
    EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0xEFFE) << "not taken";
    EXPECT_EQ(word(0xEFFE), 0x0002) << "taken after the wrong instruction";
    EXPECT_EQ(z80_get_reg(Z80_REG_IFF1), 0);
    const uint16_t pc = z80_get_reg(Z80_REG_PC);
    EXPECT_TRUE(pc == 0x0038 || pc == 0x0039) << "PC 0x" << std::hex << pc;
}

TEST_F(Z80Ram, InterruptRaisedRightAfterEiWaitsOneInstruction) {
    z80_set_reg(Z80_REG_IM, 1);
    load({0xFB, 0x00, 0x00, 0x00});  // EI ; NOP ; NOP ; NOP
    step(1);                          // EI
    z80_raise_IRQ(0xFF);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0001) << "taken straight after EI";
    EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0xF000);
    step(2);
    EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0xEFFE) << "not taken";
    EXPECT_EQ(word(0xEFFE), 0x0002);
}

TEST_F(Z80Ram, PendingInterruptNotTakenWhenEiIsFollowedByDi) {
    z80_set_reg(Z80_REG_IM, 1);
    load({0xFB, 0xF3, 0x00, 0x00});  // EI ; DI ; NOP ; NOP
    z80_raise_IRQ(0xFF);
    step(4);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0004);
    EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0xF000);
}

// Restoring the registers one by one (a snapshot) must not start an
// interrupt half-way: a line raised through the register number waits for
// the next z80_emulate.
TEST_F(Z80Ram, IrqLineSetThroughTheRegisterIsTakenByTheNextRun) {
    z80_set_reg(Z80_REG_IM, 1);
    z80_set_reg(Z80_REG_IFF1, 1);
    z80_set_reg(Z80_REG_IFF2, 1);
    z80_set_reg(Z80_REG_PC, 0x0100);
    z80_set_reg(Z80_REG_IRQLine, 1);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0100);
    EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0xF000);
    EXPECT_EQ(z80_emulate(1), 13 + 4);  // the interrupt, then the NOP at 0x0038
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0039);
    EXPECT_EQ(word(0xEFFE), 0x0100);
}

// A run of DD/FD prefixes: each prefix that meets another acts as a 4
// T-state NOP, no interrupt comes between a prefix and what follows, and
// memory full of prefixes never keeps z80_emulate from returning.
TEST_F(Z80Ram, PrefixRunsCountAsNopsWithoutInterruptsBetween) {
    load({0xDD, 0xFD, 0x21, 0x34, 0x12, 0x00});  // DD ; LD IY,0x1234 ; NOP
    z80_set_reg(Z80_REG_IM, 1);
    z80_set_reg(Z80_REG_IFF1, 1);
    EXPECT_EQ(z80_emulate(1), 4);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0001);
    z80_raise_IRQ(0xFF);
    EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0xF000) << "taken between a prefix and its instruction";
    EXPECT_EQ(z80_emulate(1), 14);
    EXPECT_EQ(z80_get_reg(Z80_REG_IY), 0x1234);
    EXPECT_EQ(z80_get_reg(Z80_REG_IX), 0xFFFF);
    EXPECT_EQ(z80_emulate(1), 13 + 4);
    EXPECT_EQ(word(0xEFFE), 0x0005);

    std::fill(ram.begin(), ram.end(), 0xDD);
    z80_lower_IRQ();
    z80_set_reg(Z80_REG_PC, 0x0000);
    const uint8_t r = regR();
    EXPECT_EQ(z80_emulate(400), 400);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 100);
    EXPECT_EQ(regR() & 0x7F, (r + 100) & 0x7F) << "one refresh per prefix";
}

// SCF and CCF take flag bits 3 and 5 from (Q ^ F) | A, where Q is what the
// previous instruction wrote to F (0 when it wrote nothing).
TEST_F(Z80Ram, ScfAndCcfBits3And5FollowThePreviousInstruction) {
    const struct {
        const char *name;
        std::vector<uint8_t> program;
        int instructions;
        uint8_t xy;  // flag bits 3 and 5 afterwards
    } cases[] = {
        // CP 0x28 leaves bits 3 and 5 of the operand in F: SCF sees only A.
        {"scf_after_cp", {0x3E, 0x00, 0xFE, 0x28, 0x37}, 3, 0x00},
        {"ccf_after_cp", {0x3E, 0x00, 0xFE, 0x28, 0x3F}, 3, 0x00},
        // LD B,A writes no flags: the bits of F show through.
        {"scf_after_cp_and_ld", {0x3E, 0x00, 0xFE, 0x28, 0x47, 0x37}, 4, 0x28},
        {"ccf_after_cp_and_ld", {0x3E, 0x00, 0xFE, 0x28, 0x47, 0x3F}, 4, 0x28},
        // A's bits always show.
        {"scf_a_bits", {0x3E, 0x28, 0xB7, 0x37}, 3, 0x28},
    };
    for (const auto &c : cases) {
        load(c.program);
        z80_set_reg(Z80_REG_PC, 0x0000);
        step(c.instructions);
        EXPECT_EQ(z80_get_reg(Z80_REG_AF) & 0x28, c.xy) << c.name;
    }
}

// LD A,I and LD A,R copy IFF2 (not IFF1) into P/V; S, Z and bits 5 and 3
// follow the value loaded, H and N are cleared and C is kept. R has been
// counted on twice (ED and the opcode) when it is read, keeping bit 7.
TEST_F(Z80Ram, LdAIAndLdARPutIff2InParityOverflow) {
    const struct {
        const char *name;
        uint8_t opcode;  // after ED
        uint8_t i, r;    // before
        uint8_t iff1, iff2;
        uint8_t fIn;
        uint8_t a, f;  // after
    } cases[] = {
        {"ld_a_i_zero_iff2_set", 0x57, 0x00, 0x00, 0, 1, 0x13, 0x00, 0x45},
        {"ld_a_i_zero_iff2_clear", 0x57, 0x00, 0x00, 1, 0, 0x13, 0x00, 0x41},
        {"ld_a_i_sign_iff2_set", 0x57, 0xA8, 0x00, 0, 1, 0x12, 0xA8, 0xAC},
        {"ld_a_i_sign_iff2_clear", 0x57, 0xA8, 0x00, 1, 0, 0x12, 0xA8, 0xA8},
        {"ld_a_r_zero_iff2_set", 0x5F, 0x00, 0x7E, 0, 1, 0x13, 0x00, 0x45},
        {"ld_a_r_zero_iff2_clear", 0x5F, 0x00, 0x7E, 1, 0, 0x13, 0x00, 0x41},
        {"ld_a_r_sign_iff2_set", 0x5F, 0x00, 0xA6, 0, 1, 0x12, 0xA8, 0xAC},
        {"ld_a_r_sign_iff2_clear", 0x5F, 0x00, 0xA6, 1, 0, 0x12, 0xA8, 0xA8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load({0xED, c.opcode});
        z80_set_reg(Z80_REG_PC, 0x0000);
        z80_set_reg(Z80_REG_AF, static_cast<uint16_t>(0x5500 | c.fIn));
        z80_set_reg(Z80_REG_IR, static_cast<uint16_t>(c.i << 8 | c.r));
        z80_set_reg(Z80_REG_IFF1, c.iff1);
        z80_set_reg(Z80_REG_IFF2, c.iff2);
        EXPECT_EQ(z80_emulate(1), 9);
        EXPECT_EQ(regA(), c.a);
        EXPECT_EQ(z80_get_reg(Z80_REG_AF) & 0xFF, c.f);
        EXPECT_EQ(z80_get_reg(Z80_REG_IFF1), c.iff1);
        EXPECT_EQ(z80_get_reg(Z80_REG_IFF2), c.iff2);
    }
}

TEST_F(Z80Ram, HaltWaitsOnItsOpcodeUntilAnInterrupt) {
    z80_set_reg(Z80_REG_IM, 1);
    load({0xFB, 0x76, 0x00});  // EI ; HALT ; NOP
    step(1);
    EXPECT_EQ(z80_emulate(1), 4);  // HALT
    EXPECT_EQ(z80_get_halted(), 1);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0001);

    const uint8_t r = regR();
    EXPECT_EQ(z80_emulate(20), 20);  // five halted 4-T-state rounds
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0001);
    EXPECT_EQ(z80_get_halted(), 1);
    EXPECT_EQ(regR() & 0x7F, (r + 5) & 0x7F) << "R counts the halted rounds";

    z80_raise_IRQ(0xFF);
    EXPECT_EQ(z80_get_halted(), 0);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0038);
    EXPECT_EQ(word(0xEFFE), 0x0002) << "the pushed PC must be past the HALT";
    EXPECT_EQ(z80_emulate(1), 13 + 4);
}

TEST_F(Z80Ram, HaltedSetByTheHarnessStaysHalted) {
    load({0x76}, 0x0010);
    z80_set_reg(Z80_REG_PC, 0x0010);
    z80_set_halted(1);
    EXPECT_EQ(z80_emulate(8), 8);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0010);
    EXPECT_EQ(z80_get_halted(), 1);
}

// ---------------------------------------------------------------------------
// Port numbers on the bus.

struct PortCase {
    const char *name;
    std::vector<uint8_t> program;
    uint16_t af, bc, de, hl;
    int instructions;
    std::vector<Access> calls;
};

void PrintTo(const PortCase &c, std::ostream *os) { *os << c.name; }

class PortNumbers : public Z80Ram, public testing::WithParamInterface<PortCase> {};

TEST_P(PortNumbers, AsTheZ80PutsThemOnTheBus) {
    const PortCase &c = GetParam();
    load(c.program);
    ram[0x8000] = 0x66;
    ram[0x8001] = 0x67;
    z80_set_reg(Z80_REG_AF, c.af);
    z80_set_reg(Z80_REG_BC, c.bc);
    z80_set_reg(Z80_REG_DE, c.de);
    z80_set_reg(Z80_REG_HL, c.hl);
    step(c.instructions);
    EXPECT_EQ(accesses, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Z80Interface, PortNumbers,
    testing::Values(
        PortCase{"in_a_n", {0xDB, 0x34}, 0x1200, 0, 0, 0, 1, {{Access::In, 0x1234, 0}}},
        PortCase{"out_n_a", {0xD3, 0x78}, 0x5600, 0, 0, 0, 1, {{Access::Out, 0x5678, 0x56}}},
        PortCase{"in_b_c", {0xED, 0x40}, 0x1200, 0xABCD, 0, 0, 1, {{Access::In, 0xABCD, 0}}},
        PortCase{"in_a_c", {0xED, 0x78}, 0x1200, 0xABCD, 0, 0, 1, {{Access::In, 0xABCD, 0}}},
        PortCase{"in_f_c", {0xED, 0x70}, 0x1200, 0xABCD, 0, 0, 1, {{Access::In, 0xABCD, 0}}},
        PortCase{"out_c_e", {0xED, 0x59}, 0x1200, 0x1234, 0x0099, 0, 1, {{Access::Out, 0x1234, 0x99}}},
        PortCase{"out_c_a", {0xED, 0x79}, 0x5600, 0x1234, 0, 0, 1, {{Access::Out, 0x1234, 0x56}}},
        // Block input: port BC with B before its decrement.
        PortCase{"ini", {0xED, 0xA2}, 0, 0x0510, 0, 0x8000, 1, {{Access::In, 0x0510, 0}}},
        PortCase{"ind", {0xED, 0xAA}, 0, 0x0510, 0, 0x8000, 1, {{Access::In, 0x0510, 0}}},
        PortCase{"inir", {0xED, 0xB2}, 0, 0x0210, 0, 0x8000, 2,
                 {{Access::In, 0x0210, 0}, {Access::In, 0x0110, 0}}},
        // Block output: B is decremented before the port goes on the bus.
        PortCase{"outi", {0xED, 0xA3}, 0, 0x0510, 0, 0x8000, 1, {{Access::Out, 0x0410, 0x66}}},
        PortCase{"outd", {0xED, 0xAB}, 0, 0x0510, 0, 0x8000, 1, {{Access::Out, 0x0410, 0x66}}},
        PortCase{"otir", {0xED, 0xB3}, 0, 0x0210, 0, 0x8000, 2,
                 {{Access::Out, 0x0110, 0x66}, {Access::Out, 0x0010, 0x67}}},
        PortCase{"otdr", {0xED, 0xBB}, 0, 0x0210, 0, 0x8001, 2,
                 {{Access::Out, 0x0110, 0x67}, {Access::Out, 0x0010, 0x66}}}),
    [](const testing::TestParamInfo<PortCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Reset and the register numbers.

TEST_F(Z80Ram, ResetValuesAndTheMapKept) {
    for (int r = Z80_REG_AF; r <= Z80_REG_HL2; ++r)
        z80_set_reg(static_cast<z80_register>(r), 0x5A5A);
    z80_set_reg(Z80_REG_IR, 0x1234);
    z80_set_reg(Z80_REG_IM, 2);
    z80_set_reg(Z80_REG_IFF1, 1);
    z80_set_reg(Z80_REG_IFF2, 1);
    z80_set_reg(Z80_REG_IRQVector, 0xAB);
    z80_set_halted(1);
    z80_set_reg(Z80_REG_IFF1, 0);  // so the raised line stays pending
    z80_raise_IRQ(0xAB);

    z80_reset();

    struct {
        z80_register reg;
        uint16_t value;
    } const want[] = {
        {Z80_REG_AF, 0x0040}, {Z80_REG_BC, 0}, {Z80_REG_DE, 0},     {Z80_REG_HL, 0},
        {Z80_REG_IX, 0xFFFF}, {Z80_REG_IY, 0xFFFF}, {Z80_REG_PC, 0}, {Z80_REG_SP, 0},
        {Z80_REG_AF2, 0},     {Z80_REG_BC2, 0}, {Z80_REG_DE2, 0},   {Z80_REG_HL2, 0},
        {Z80_REG_IFF1, 0},    {Z80_REG_IFF2, 0}, {Z80_REG_IR, 0},   {Z80_REG_IM, 0},
        {Z80_REG_IRQVector, 0}, {Z80_REG_IRQLine, 0},
    };
    for (const auto &w : want) EXPECT_EQ(z80_get_reg(w.reg), w.value) << "register " << w.reg;
    EXPECT_EQ(z80_get_halted(), 0);

    // The map and the handlers survive: LD A,(0x4000) ; OUT (0x10),A
    ram[0x4000] = 0x9C;
    load({0x3A, 0x00, 0x40, 0xD3, 0x10});
    step(2);
    EXPECT_EQ(regA(), 0x9C);
    EXPECT_EQ(accesses, (std::vector<Access>{{Access::Out, 0x9C10, 0x9C}}));
}

struct RegValue {
    z80_register reg;
    uint16_t first, second;
};

// Set every register, read every one back: each keeps its own value.
TEST_F(Z80Ram, EveryRegisterNumberRoundTrips) {
    const RegValue regs[] = {
        {Z80_REG_AF, 0x1234, 0xEDCB},  {Z80_REG_BC, 0x2345, 0xDCBA},  {Z80_REG_DE, 0x3456, 0xCBA9},
        {Z80_REG_HL, 0x4567, 0xBA98},  {Z80_REG_IX, 0x5678, 0xA987},  {Z80_REG_IY, 0x6789, 0x9876},
        {Z80_REG_PC, 0x789A, 0x8765},  {Z80_REG_SP, 0x89AB, 0x7654},  {Z80_REG_AF2, 0x9ABC, 0x6543},
        {Z80_REG_BC2, 0xABCD, 0x5432}, {Z80_REG_DE2, 0xBCDE, 0x4321}, {Z80_REG_HL2, 0xCDEF, 0x3210},
        {Z80_REG_IFF1, 1, 0},          {Z80_REG_IFF2, 0, 1},          {Z80_REG_IR, 0x9AFF, 0x3F80},
        {Z80_REG_IM, 2, 1},            {Z80_REG_IRQVector, 0xA5, 0xFF}, {Z80_REG_IRQLine, 0, 1},
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const RegValue &r : regs) z80_set_reg(r.reg, pass ? r.second : r.first);
        for (const RegValue &r : regs)
            EXPECT_EQ(z80_get_reg(r.reg), pass ? r.second : r.first)
                << "register " << r.reg << " in pass " << pass;
    }
    z80_set_memptr(0xBEEF);
    EXPECT_EQ(z80_get_memptr(), 0xBEEF);
    z80_set_halted(1);
    EXPECT_EQ(z80_get_halted(), 1);
    z80_set_halted(0);
    EXPECT_EQ(z80_get_halted(), 0);
}

TEST_F(Z80Ram, PairsHoldTheFirstNamedRegisterHigh) {
    // LD A,B ; LD B,E ; LD C,H ; LD D,L ; LD E,A: moves between the halves
    load({0x78, 0x43, 0x4C, 0x55, 0x5F});
    z80_set_reg(Z80_REG_BC, 0x1200);
    z80_set_reg(Z80_REG_DE, 0x0034);
    z80_set_reg(Z80_REG_HL, 0x5600);
    step(5);
    EXPECT_EQ(z80_get_reg(Z80_REG_AF) >> 8, 0x12);
    EXPECT_EQ(z80_get_reg(Z80_REG_BC), 0x3456);
    EXPECT_EQ(z80_get_reg(Z80_REG_DE), 0x0012);
}

// R counts opcode fetches in its low 7 bits; bit 7 stays as set.
TEST_F(Z80Ram, RefreshKeepsBit7) {
    const struct {
        uint8_t before, after;
    } cases[] = {{0x7F, 0x00}, {0xFF, 0x80}, {0x85, 0x86}};
    for (const auto &c : cases) {
        z80_set_reg(Z80_REG_PC, 0x0000);
        z80_set_reg(Z80_REG_IR, c.before);
        step(1);  // NOP
        EXPECT_EQ(regR(), c.after) << "R before 0x" << std::hex << int(c.before);
    }
}


// A saved state's registers and maps as plain numbers and addresses, and
// back: what a state file writes and reads.
void count_write(uint16_t, uint8_t) {}

TEST_F(Z80Ram, SavedStatesRegistersAndMapsAsPlainValues) {
    z80_set_reg(Z80_REG_PC, 0x1234);
    z80_set_reg(Z80_REG_IX, 0xBEEF);
    z80_set_reg(Z80_REG_IR, 0x4285);
    z80_set_reg(Z80_REG_IM, 2);
    z80_add_write(0x8000, 0x80FF, Z80_MAP_HANDLED, count_write);
    z80_map_read(0x9000, 0x90FF, ram.data() + 0x100);
    z80_state s;
    z80_save_state(&s);
    z80_registers r;
    z80_state_registers(&s, &r);
    EXPECT_EQ(r.pc, 0x1234);
    EXPECT_EQ(r.ix, 0xBEEF);
    EXPECT_EQ(r.i, 0x42);
    EXPECT_EQ(r.r7, 0x80);
    EXPECT_EQ(r.r & 0x7F, 0x05);
    EXPECT_EQ(r.im, 2);
    EXPECT_EQ(r.sp, 0xF000);
    z80_maps m;
    z80_state_maps(&s, &m);
    EXPECT_EQ(m.read[0x90], ram.data() + 0x100);
    EXPECT_EQ(m.fetch[0x12], ram.data() + 0x1200);
    EXPECT_EQ(m.handler[0x80], &count_write);
    EXPECT_EQ(m.handler[0x81], nullptr);

    // Changed in the saved state and put back: the processor has them.
    r.pc = 0x4321;
    r.halted = 1;
    z80_state_set_registers(&s, r);
    m.read[0x20] = nullptr; // unmapped: reads 0xFF
    z80_state_set_maps(&s, m);
    z80_reset();
    z80_restore_state(&s);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x4321);
    EXPECT_EQ(z80_get_halted(), 1);
    EXPECT_EQ(z80_get_reg(Z80_REG_IX), 0xBEEF);
    EXPECT_EQ(*z80_read_pointer(0x2000), 0xFF);
    EXPECT_EQ(z80_read_pointer(0x9005), ram.data() + 0x105);
    EXPECT_EQ(z80_write_pointer(0x8000), nullptr); // the handler's page
    z80_state again;
    z80_save_state(&again);
    z80_maps m2;
    z80_state_maps(&again, &m2);
    EXPECT_EQ(m2.read[0x20], nullptr);
}

}  // namespace
