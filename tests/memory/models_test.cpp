// The three memory models and their table, checked through what the
// Z80 actually fetches, reads and writes: each test sets the hardware type,
// fills the banks, installs the model's map and either writes the latches
// or runs a small program of its own placed where a ROM would be.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "disk/disk_controller.h"
#include "file_checks.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "memory/models.h"
#include "tape/tape_signal.h"
#include "test_host.h"

namespace {

// ---------------------------------------------------------------------------
// Set-up and probes.


// Run from pc until the CPU halts.
void run_to_halt(uint16_t pc) {
    z80_set_reg(Z80_REG_PC, pc);
    z80_set_halted(0);
    for (int i = 0; i < 200 && !z80_get_halted(); ++i) z80_emulate(1000);
    ASSERT_TRUE(z80_get_halted()) << "the program did not reach its HALT";
}

void place(uint8_t *bank, uint16_t at, const std::vector<uint8_t> &bytes) {
    std::memcpy(bank + at, bytes.data(), bytes.size());
}

// Where a CPU access to address A lands in a video bank: folded into the
// 8 KiB planes on the 48K and 96K, the same offset on the 128K.
uint16_t video_offset(uint16_t A) {
    if (hw_type == 2) return A;
    return uint16_t(((A & 0x4000) ? 0xC000 : 0xA000) | (A & 0x1FFF));
}

// Saves bytes of the four mapped banks and puts them back when it goes, so
// that a probe leaves the banks (and the disk ROM test on bank0[0xE000])
// as they were.
class BankBytes {
public:
    void keep(int bank, uint16_t at, int len) {
        for (int i = 0; i < len; ++i) {
            uint16_t a = uint16_t(at + i);
            saved_.push_back({bank, a, bank_ptr(bank)[a]});
        }
    }
    ~BankBytes() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) bank_ptr(it->bank)[it->at] = it->value;
    }

private:
    struct Saved {
        int bank;
        uint16_t at;
        uint8_t value;
    };
    std::vector<Saved> saved_;
};

constexpr uint8_t MARK = 0xB0; // bank n is marked MARK + n

// Which bank (0 to 3) a data read of A comes from, by marking the byte that
// A reaches in each bank and reading it with LD A,(HL). The reading program
// sits at 0x0000 of every bank the CPU might fetch from, so A must not be
// 0x0000 or 0x0001. -1 when the value read is none of the marks.
int read_source(uint16_t A) {
    BankBytes keep;
    for (int b = 0; b < 4; ++b) keep.keep(b, 0x0000, 2);
    keep.keep(0, A, 1);
    keep.keep(1, A, 1);
    keep.keep(2, video_offset(A), 1);
    keep.keep(3, video_offset(A), 1);
    for (int b = 0; b < 4; ++b) place(bank_ptr(b), 0x0000, {0x7E, 0x76}); // LD A,(HL); HALT
    memory.bank0[A] = MARK + 0;
    memory.bank1[A] = MARK + 1;
    memory.bank2[video_offset(A)] = MARK + 2;
    memory.bank3[video_offset(A)] = MARK + 3;
    z80_set_reg(Z80_REG_HL, A);
    run_to_halt(0x0000);
    int v = z80_get_reg(Z80_REG_AF) >> 8;
    return (v >= MARK && v < MARK + 4) ? v - MARK : -1;
}

// Which bank (0 to 3) an instruction at A is fetched from: each bank holds
// LD A,MARK+n; HALT where A reaches it.
int fetch_source(uint16_t A) {
    BankBytes keep;
    keep.keep(0, A, 3);
    keep.keep(1, A, 3);
    keep.keep(2, video_offset(A), 3);
    keep.keep(3, video_offset(A), 3);
    place(memory.bank0, A, {0x3E, MARK + 0, 0x76});
    place(memory.bank1, A, {0x3E, MARK + 1, 0x76});
    place(memory.bank2, video_offset(A), {0x3E, MARK + 2, 0x76});
    place(memory.bank3, video_offset(A), {0x3E, MARK + 3, 0x76});
    run_to_halt(A);
    int v = z80_get_reg(Z80_REG_AF) >> 8;
    return (v >= MARK && v < MARK + 4) ? v - MARK : -1;
}

// Which banks a CPU write to A reaches, as a mask of 1 << bank (bank4
// included): LD (HL),0x5A run from 0x0000 of every bank.
int write_targets(uint16_t A) {
    auto offset_in = [A](int b) { return (b == 2 || b == 3) ? video_offset(A) : A; };
    BankBytes keep;
    for (int b = 0; b < 4; ++b) keep.keep(b, 0x0000, 3);
    for (int b = 0; b < 5; ++b) keep.keep(b, offset_in(b), 1);
    for (int b = 0; b < 4; ++b) place(bank_ptr(b), 0x0000, {0x36, 0x5A, 0x76}); // LD (HL),0x5A; HALT
    for (int b = 0; b < 5; ++b) bank_ptr(b)[offset_in(b)] = 0x00;
    z80_set_reg(Z80_REG_HL, A);
    run_to_halt(0x0000);
    int mask = 0;
    for (int b = 0; b < 5; ++b)
        if (bank_ptr(b)[offset_in(b)] == 0x5A) mask |= 1 << b;
    return mask;
}

// The latch and disk-control writes of a test, as the port map gets them.
struct PortWrite {
    char what; // 'B' bank latch, 'V' video latch, 'D' drive control (0x58)
    uint8_t value;
};

void apply(const PortWrite &w) {
    switch (w.what) {
    case 'B': outp(hw_type == 2 ? 0x0082 : 0x007F, w.value); break;
    case 'V': outp(0x0080, w.value); break;
    case 'D': outp(0x0058, w.value); break;
    }
}

constexpr int ANY = -2; // not checked

struct Probe {
    uint16_t addr;
    int read;   // bank a data read comes from
    int fetch;  // bank an instruction fetch comes from
    int writes; // mask of the banks a write reaches
};

struct MapCase {
    const char *name;
    int hw;
    bool disk_rom; // slot 7 of the ROM holds a disk ROM
    std::vector<PortWrite> writes;
    std::vector<Probe> probes;
};

void PrintTo(const MapCase &c, std::ostream *os) { *os << c.name; }

constexpr int W1 = 1 << 1, W2 = 1 << 2, W3 = 1 << 3;

// ---------------------------------------------------------------------------
// The CPU's view of memory after a sequence of latch writes.

const MapCase map_cases[] = {
    // Lynx 48K.
    {"M48_AfterReset", 0, false, {},
     {{0x0100, 0, 0, W1}, {0x4000, 0, 0, W1}, {0x6000, 0, 0, W1}, {0x8100, 0, 0, W1},
      {0xA000, 0, 0, W1}, {0xE000, 0, 0, W1}, {0xFF00, 0, 0, W1}}},
    {"M48_RomAndMainRam", 0, false, {{'B', 0x00}},
     {{0x0100, 0, 0, ANY}, {0x2100, 0, 0, ANY}, {0x4000, 0, 0, ANY}, {0x6000, 1, 1, ANY},
      {0x9F00, 1, 1, ANY}, {0xA000, 0, 0, ANY}, {0xE000, 0, 0, ANY}}},
    // Video then bank latch: the ROM wins over video reads, video over main
    // RAM; fetches never come from video RAM.
    {"M48_Bank2ReadsUnderRom", 0, false, {{'V', 0x08}, {'B', 0x40}},
     {{0x0100, 0, 0, ANY}, {0x2100, 0, 0, ANY}, {0x4000, 2, 0, ANY}, {0x6000, 2, 1, ANY},
      {0x8100, 2, 1, ANY}, {0xA000, 2, 0, ANY}, {0xE000, 2, 0, ANY}}},
    {"M48_Bank3WinsOverBank2", 0, false, {{'V', 0x00}, {'B', 0x40}},
     {{0x0100, 0, 0, ANY}, {0x4000, 3, 0, ANY}, {0x6000, 3, 1, ANY}, {0xA000, 3, 0, ANY}}},
    {"M48_Bank3Only", 0, false, {{'V', 0x04}, {'B', 0x40}},
     {{0x4000, 3, 0, ANY}, {0x8100, 3, 1, ANY}}},
    // A video latch write remaps the video reads over the whole space,
    // the ROM range included, until the next bank latch write.
    {"M48_VideoLatchAfterBankLatch", 0, false, {{'B', 0x40}, {'V', 0x08}},
     {{0x0100, 2, 0, ANY}, {0x4000, 2, 0, ANY}, {0x6000, 2, 1, ANY}}},
    {"M48_BankLatchRestoresRom", 0, false, {{'B', 0x40}, {'V', 0x08}, {'B', 0x00}},
     {{0x0100, 0, 0, ANY}, {0x4000, 2, 0, ANY}, {0x6000, 1, 1, ANY}, {0xE000, 2, 0, ANY}}},
    {"M48_BothVideoBanksOffKeepReads", 0, false, {{'V', 0x00}, {'B', 0x40}, {'V', 0x0C}, {'B', 0x40}},
     {{0x0100, 0, 0, ANY}, {0x4000, 3, 0, ANY}, {0x6000, 1, 1, ANY}, {0xA000, 3, 0, ANY},
      {0xE000, 3, 0, ANY}}},
    {"M48_LatchEnablingNothingKeepsMap", 0, false, {{'V', 0x08}, {'B', 0x40}, {'B', 0x30}, {'V', 0x04}},
     {{0x0100, 0, 0, ANY}, {0x4000, 2, 0, ANY}, {0x6000, 2, 1, ANY}, {0xE000, 2, 0, ANY}}},
    // The same video latch value again still maps the video reads over
    // what a bank latch write mapped in between, and over nothing else.
    {"M48_SameVideoLatchAfterBankLatch", 0, false, {{'B', 0x40}, {'V', 0x08}, {'B', 0x40}, {'V', 0x08}},
     {{0x0100, 2, 0, ANY}, {0x4000, 2, 0, ANY}, {0x6000, 2, 1, ANY}}},
    {"M48_SameVideoLatchTwice", 0, false, {{'B', 0x40}, {'V', 0x04}, {'V', 0x04}},
     {{0x0100, 3, 0, ANY}, {0xE000, 3, 0, ANY}}},
    {"M48_WritesFollowEveryVideoLatch", 0, false, {{'V', 0x00}, {'B', 0x06}, {'V', 0x0C}, {'V', 0x0C}, {'V', 0x00}},
     {{0x2005, ANY, ANY, W1 | W2 | W3}, {0xFFF0, ANY, ANY, W1 | W2 | W3}}},
    {"M48_WritesBackToOneBank", 0, false, {{'V', 0x08}, {'B', 0x03}, {'V', 0x08}, {'B', 0x00}, {'B', 0x03}},
     {{0x2005, ANY, ANY, W2}, {0x6001, ANY, ANY, W2}}},
    {"M48_VideoReadsNeedBankLatchBit6", 0, false, {{'B', 0x00}, {'V', 0x00}},
     {{0x4000, 0, 0, ANY}, {0x6000, 1, 1, ANY}}},
    {"M48_RomNotMappedWithRden0Set", 0, false, {{'V', 0x08}, {'B', 0x50}},
     {{0x0100, 2, 0, ANY}, {0x6000, 2, 1, ANY}}},
    // Writes: /WREN1, WREN2 and WREN3, each gated by its CAS enable.
    {"M48_WriteAllThree", 0, false, {{'V', 0x00}, {'B', 0x06}},
     {{0x2005, ANY, ANY, W1 | W2 | W3}, {0x4001, ANY, ANY, W1 | W2 | W3}, {0xFFF0, ANY, ANY, W1 | W2 | W3}}},
    {"M48_WriteVideoNotRam", 0, false, {{'V', 0x00}, {'B', 0x07}},
     {{0x2005, ANY, ANY, W2 | W3}, {0x8010, ANY, ANY, W2 | W3}}},
    {"M48_WriteBank3CasOff", 0, false, {{'V', 0x08}, {'B', 0x07}},
     {{0x8010, ANY, ANY, W2}, {0xE010, ANY, ANY, W2}}},
    {"M48_WriteBank2CasOff", 0, false, {{'V', 0x04}, {'B', 0x07}},
     {{0xE010, ANY, ANY, W3}}},
    {"M48_WriteNowhere", 0, false, {{'V', 0x0C}, {'B', 0x07}},
     {{0xA000, ANY, ANY, 0}, {0x6100, ANY, ANY, 0}}},
    {"M48_WriteRamOnly", 0, false, {{'V', 0x00}, {'B', 0x00}},
     {{0x0100, ANY, ANY, W1}, {0x6123, ANY, ANY, W1}}},

    // Lynx 96K.
    {"M96_AfterReset", 1, false, {},
     {{0x0100, 0, 0, W1}, {0x4100, 0, 0, W1}, {0x8000, 0, 0, W1}, {0xE000, 0, 0, W1}}},
    {"M96_MainRamUnderRom", 1, false, {{'B', 0x00}},
     {{0x0100, 0, 0, ANY}, {0x4100, 0, 0, ANY}, {0x5F00, 0, 0, ANY}, {0x6000, 1, 1, ANY},
      {0x8000, 1, 1, ANY}, {0xA100, 1, 1, ANY}, {0xE000, 1, 1, ANY}, {0xFF00, 1, 1, ANY}}},
    // Main RAM wins over video reads on the 96K.
    {"M96_RamOverVideo", 1, false, {{'V', 0x00}, {'B', 0x40}},
     {{0x0100, 0, 0, ANY}, {0x4000, 0, 0, ANY}, {0x8000, 1, 1, ANY}, {0xE000, 1, 1, ANY}}},
    {"M96_VideoWithRamOff", 1, false, {{'V', 0x0A}, {'B', 0x60}},
     {{0x0100, 0, 0, ANY}, {0x4100, 0, 0, ANY}, {0x8000, 2, 0, ANY}, {0xE000, 2, 0, ANY}}},
    {"M96_VideoFetchStaysRam", 1, false, {{'B', 0x00}, {'V', 0x08}, {'B', 0x70}},
     {{0x0100, 2, 0, ANY}, {0x6000, 2, 1, ANY}, {0xE000, 2, 1, ANY}}},
    {"M96_SameVideoLatchAfterBankLatch", 1, false, {{'V', 0x08}, {'B', 0x60}, {'V', 0x08}},
     {{0x0100, 2, 0, ANY}, {0x8000, 2, 0, ANY}}},
    {"M96_RomOff", 1, false, {{'B', 0x10}},
     {{0x0100, 1, 1, ANY}, {0x4100, 1, 1, ANY}}},
    {"M96_WriteAllThree", 1, false, {{'V', 0x00}, {'B', 0x06}},
     {{0x2005, ANY, ANY, W1 | W2 | W3}, {0xC123, ANY, ANY, W1 | W2 | W3}}},
    {"M96_WriteVideoOnly", 1, false, {{'V', 0x08}, {'B', 0x03}},
     {{0x2005, ANY, ANY, W2}, {0x6001, ANY, ANY, W2}}},
    {"M96_EmptySlot7NeverMapped", 1, false, {{'B', 0x00}},
     {{0xE000, 1, 1, ANY}, {0xF100, 1, 1, ANY}}},
    {"M96_DiskRom", 1, true, {{'B', 0x00}},
     {{0xE000, 0, 0, ANY}, {0xF100, 0, 0, ANY}, {0xC000, 1, 1, ANY}, {0x0100, 0, 0, ANY}}},
    {"M96_DiskRomPagedOut", 1, true, {{'D', 0x10}, {'B', 0x00}},
     {{0xE000, 1, 1, ANY}, {0x0100, 0, 0, ANY}, {0x4100, 0, 0, ANY}}},
    // Port 0x58 acts at the next bank latch write, not at once.
    {"M96_DiskRomPageOutWaitsForBankLatch", 1, true, {{'B', 0x00}, {'D', 0x10}},
     {{0xE000, 0, 0, ANY}}},
    {"M96_DiskRomPageOutAtBankLatch", 1, true, {{'B', 0x00}, {'D', 0x10}, {'B', 0x00}},
     {{0xE000, 1, 1, ANY}}},
    {"M96_DiskRomPageOutLeavesRangeAsItWas", 1, true, {{'B', 0x00}, {'D', 0x10}, {'B', 0x20}},
     {{0xE000, 0, 0, ANY}, {0x0100, 0, 0, ANY}}},
    {"M96_DiskRomPagedBackIn", 1, true, {{'D', 0x10}, {'B', 0x00}, {'D', 0x00}, {'B', 0x00}},
     {{0xE000, 0, 0, ANY}}},
    {"M96_DiskRomNeedsRden0", 1, true, {{'B', 0x10}},
     {{0xE000, 1, 1, ANY}, {0x0100, 1, 1, ANY}}},

    // Lynx 128K.
    {"M128_AfterReset", 2, false, {},
     {{0x0100, 0, 0, W1}, {0x5F00, 0, 0, W1}, {0x6000, 1, 1, W1}, {0xE000, 1, 1, W1}}},
    {"M128_Select00", 2, false, {{'B', 0x80}},
     {{0x0100, 0, 0, W1}, {0x6000, 1, 1, W1}, {0xE000, 1, 1, W1}}},
    {"M128_Select01ReadsVideo", 2, false, {{'B', 0x82}},
     {{0x0100, 0, 0, ANY}, {0x6000, 2, 1, ANY}, {0xC000, 2, 1, ANY}}},
    {"M128_Select11", 2, false, {{'B', 0x86}},
     {{0x0100, 0, 0, W1}, {0x6000, 2, 2, W1}, {0xFF00, 2, 2, W1}}},
    {"M128_Select11RomOff", 2, false, {{'B', 0x8E}},
     {{0x0100, 2, 2, ANY}, {0x8000, 2, 2, ANY}}},
    {"M128_Select01RomOff", 2, false, {{'B', 0x8A}},
     {{0x0100, 2, 1, ANY}}},
    {"M128_Select00RomOff", 2, false, {{'B', 0x88}},
     {{0x0100, 1, 1, ANY}, {0x4100, 1, 1, ANY}}},
    {"M128_Select10KeepsReads", 2, false, {{'B', 0x8E}, {'B', 0x84}},
     {{0x0100, 0, 0, ANY}, {0x6000, 2, 2, ANY}}},
    {"M128_8CChangesNothing", 2, false, {{'B', 0xCE}, {'B', 0x8C}},
     {{0x0100, 2, 2, W2}, {0x8000, 2, 2, W2}}},
    {"M128_8CAfterResetChangesNothing", 2, false, {{'B', 0x8C}},
     {{0x0100, 0, 0, W1}, {0x6000, 1, 1, W1}}},
    {"M128_Wren1WinsOverWren2", 2, false, {{'B', 0x40}},
     {{0x0100, ANY, ANY, W1}, {0xC000, 1, 1, W1}}},
    {"M128_WritesToVideoReadsFromRam", 2, false, {{'B', 0xC0}},
     {{0x0100, 0, 0, W2}, {0x6000, 1, 1, W2}, {0xE000, 1, 1, W2}}},
    {"M128_WriteMapKeptWithoutEnables", 2, false, {{'B', 0xC0}, {'B', 0x80}},
     {{0x6000, 1, 1, W2}}},
    {"M128_WriteBackToRam", 2, false, {{'B', 0xC0}, {'B', 0x00}},
     {{0x6000, 1, 1, W1}}},
    {"M128_DiskRom", 2, true, {{'B', 0x80}},
     {{0xE000, 0, 0, W1}, {0xF100, 0, 0, ANY}, {0xC000, 1, 1, ANY}}},
    {"M128_DiskRomUnderVideo", 2, true, {{'B', 0x86}},
     {{0xE000, 0, 0, ANY}, {0xC000, 2, 2, ANY}}},
    {"M128_DiskRomPagedOut", 2, true, {{'D', 0x10}, {'B', 0x80}},
     {{0xE000, 1, 1, ANY}, {0x0100, 0, 0, ANY}}},
    {"M128_DiskRomPageOutWaitsForBankLatch", 2, true, {{'B', 0x80}, {'D', 0x10}},
     {{0xE000, 0, 0, ANY}}},
    {"M128_DiskRomPageOutAtBankLatch", 2, true, {{'B', 0x80}, {'D', 0x10}, {'B', 0x86}},
     {{0xE000, 2, 2, ANY}}},
    {"M128_DiskRomNeedsRden0", 2, true, {{'B', 0x8E}},
     {{0xE000, 2, 2, ANY}}},
};

class MapTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapTest, CpuSeesTheBanksTheLatchesSelect) {
    const MapCase &c = GetParam();
    fresh_machine(c.hw);
    if (c.disk_rom) place(memory.bank0, 0xE000, {0xC9}); // a disk ROM in slot 7
    for (const PortWrite &w : c.writes) apply(w);
    for (const Probe &p : c.probes) {
        SCOPED_TRACE(::testing::Message() << "address 0x" << std::hex << p.addr);
        if (p.read != ANY) {
            EXPECT_EQ(read_source(p.addr), p.read) << "data read";
        }
        if (p.fetch != ANY) {
            EXPECT_EQ(fetch_source(p.addr), p.fetch) << "instruction fetch";
        }
        if (p.writes != ANY) {
            EXPECT_EQ(write_targets(p.addr), p.writes) << "write (mask of banks)";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, MapTest, ::testing::ValuesIn(map_cases),
                         [](const ::testing::TestParamInfo<MapCase> &info) {
                             return std::string(info.param.name);
                         });

// Writes on the 48K and 96K go through the model's handler over the whole
// address space, also where the ROM or video RAM is read; bank0 and bank4
// are never written.
TEST(Writes4896, FoldedIntoThePlanesAtEveryAddress) {
    for (int hw : {0, 1}) {
        SCOPED_TRACE(hw);
        fresh_machine(hw);
        apply({'V', 0x00});
        apply({'B', 0x46});
        for (unsigned A = 0x0100; A < 0x10000; A += 0x0F01) {
            SCOPED_TRACE(::testing::Message() << "address 0x" << std::hex << A);
            EXPECT_EQ(write_targets(uint16_t(A)), W1 | W2 | W3);
        }
        for (int i = 0; i < 65536; ++i) ASSERT_EQ(memory.bank4[i], 0xFF) << i;
    }
}

TEST(Writes4896, FoldingIgnoresBits13And15) {
    fresh_machine(0);
    apply({'V', 0x08});
    apply({'B', 0x03});
    struct {
        uint16_t A, offset;
    } const cases[] = {{0x0005, 0xA005}, {0x2005, 0xA005}, {0x8005, 0xA005}, {0xA005, 0xA005},
                       {0x4005, 0xC005}, {0x6005, 0xC005}, {0xC005, 0xC005}, {0xE005, 0xC005},
                       {0x1FFF, 0xBFFF}, {0x7FFF, 0xDFFF}};
    for (const auto &c : cases) {
        memory.bank2[c.offset] = 0x00;
        Write_Mem48(c.A, 0x3C);
        EXPECT_EQ(memory.bank2[c.offset], 0x3C) << std::hex << c.A;
    }
}

// ---------------------------------------------------------------------------
// Latch decoding, through OUT (C),A.

struct DecodeCase {
    int hw;
    uint16_t port;
    char latch; // 'B', 'V' or 0 for neither
};

TEST(LatchDecoding, OutReachesTheModelsLatches) {
    const DecodeCase cases[] = {
        {0, 0x007F, 'B'}, {0, 0xFF7F, 'B'}, {0, 0x20FF, 'B'}, {0, 0xFFFF, 'B'}, {0, 0x00FF, 0},
        {0, 0xDFFF, 0},   {0, 0x207E, 0},   {0, 0x0082, 0},   {0, 0x0080, 'V'}, {0, 0x2080, 'V'},
        {0, 0xFF80, 'V'}, {0, 0x0081, 0},   {0, 0x0000, 0},
        {1, 0x007F, 'B'}, {1, 0x20FF, 'B'}, {1, 0xFFFF, 'B'}, {1, 0x00FF, 0},   {1, 0x0082, 0},
        {1, 0x0080, 'V'}, {1, 0x1280, 'V'},
        {2, 0x0082, 'B'}, {2, 0x1282, 'B'}, {2, 0x007F, 0},   {2, 0x20FF, 0},   {2, 0xFFFF, 0},
        {2, 0x0080, 'V'}, {2, 0xFF80, 'V'}, {2, 0x0083, 0},
        {5, 0x007F, 0},   {5, 0x0080, 0},   {5, 0x0082, 0},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "hw_type " << c.hw << " port 0x" << std::hex << c.port);
        fresh_machine(c.hw <= 2 ? c.hw : 0);
        hw_type = c.hw;
        // LD BC,port; LD A,0x8C; OUT (C),A; HALT. 0x8C keeps the ROM at
        // 0x0100 fetchable on every model.
        place(memory.bank0, 0x0100, {0x01, uint8_t(c.port), uint8_t(c.port >> 8), 0x3E, 0x8C, 0xED, 0x79, 0x76});
        run_to_halt(0x0100);
        EXPECT_EQ(latches.bank_latch, c.latch == 'B' ? 0x8C : 0x00);
        EXPECT_EQ(latches.video_latch, c.latch == 'V' ? 0x8C : 0x00);
    }
}

// ---------------------------------------------------------------------------
// The video latch: display flags, line-blank wait, cassette motor.

TEST(VideoLatch4896, DisplayFlags) {
    struct {
        uint8_t v, bank2, bank3, alt;
    } const cases[] = {{0x00, 1, 1, 0}, {0x04, 0, 1, 0}, {0x08, 1, 0, 0}, {0x0C, 0, 0, 0},
                       {0x10, 1, 1, 1}, {0xFF, 0, 0, 1}, {0xE3, 1, 1, 0}};
    for (int hw : {0, 1}) {
        fresh_machine(hw);
        for (const auto &c : cases) {
            SCOPED_TRACE(::testing::Message() << "hw_type " << hw << " value 0x" << std::hex << int(c.v));
            apply({'V', c.v});
            EXPECT_EQ(latches.video_latch, c.v);
            EXPECT_EQ(latches.show_bank2, c.bank2);
            EXPECT_EQ(latches.show_bank3, c.bank3);
            EXPECT_EQ(latches.show_alt_green, c.alt);
        }
    }
}

TEST(VideoLatch128, StoredAndDrivesTheMotorFromBit3) {
    fresh_machine(2);
    latches.show_bank2 = latches.show_bank3 = latches.show_alt_green = 7;
    tape_deck.raw_motor = 0;
    place(memory.bank0, 0x0100, {0x3E, 0x5E, 0xD3, 0x80, 0x76}); // LD A,0x5E; OUT (0x80),A; HALT
    z80_set_reg(Z80_REG_PC, 0x0100);
    z80_emulate(1000);
    EXPECT_TRUE(z80_get_halted()) << "a line-blank request must not stop the 128K";
    EXPECT_EQ(latches.video_latch, 0x5E);
    EXPECT_EQ(latches.line_blank, 0);
    EXPECT_EQ(latches.show_bank2, 7);
    EXPECT_EQ(latches.show_bank3, 7);
    EXPECT_EQ(latches.show_alt_green, 7);
    EXPECT_EQ(tape_deck.raw_motor, 1u) << "bit 3 is \"CAS Motor Enable\"";
    EXPECT_EQ(read_source(0x6000), 1);
}

// LD A,0x40; OUT (0x80),A; OUT (0x80),A; NOP x4; HALT, at 0x0100.
const std::vector<uint8_t> line_blank_program = {0x3E, 0x40, 0xD3, 0x80, 0xD3, 0x80,
                                                 0x00, 0x00, 0x00, 0x00, 0x76};

TEST(VideoLatch4896, LineBlankWaitStopsOncePerPass) {
    for (int hw : {0, 1}) {
        SCOPED_TRACE(hw);
        fresh_machine(hw);
        place(memory.bank0, 0x0100, line_blank_program);
        z80_set_reg(Z80_REG_PC, 0x0100);

        latches.line_blank = 0; // a new scanline pass
        z80_emulate(1000);
        EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0104) << "the first request ends the slice after its OUT";
        EXPECT_EQ(latches.line_blank, 1);

        z80_emulate(1000); // the same pass: the second request ends nothing
        EXPECT_TRUE(z80_get_halted());

        latches.line_blank = 0; // the next pass: a request stops again
        z80_set_halted(0);
        z80_set_reg(Z80_REG_PC, 0x0102);
        z80_emulate(1000);
        EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0104);
        EXPECT_EQ(latches.line_blank, 1);
    }
}

TEST(VideoLatch4896, NoWaitWithoutBit6) {
    fresh_machine(0);
    place(memory.bank0, 0x0100, {0x3E, 0xBF, 0xD3, 0x80, 0x76}); // LD A,0xBF; OUT (0x80),A; HALT
    z80_set_reg(Z80_REG_PC, 0x0100);
    z80_emulate(1000);
    EXPECT_TRUE(z80_get_halted());
    EXPECT_EQ(latches.line_blank, 0);
}

TEST(VideoLatch96, CassetteMotor) {
    fresh_machine(1);
    vid_latch96k(0x02);
    EXPECT_EQ(tape_deck.raw_motor, 1u);
    vid_latch96k(0xFD);
    EXPECT_EQ(tape_deck.raw_motor, 0u);
    outp(0x0080, 0x0A);
    EXPECT_EQ(tape_deck.raw_motor, 1u);
    outp(0x0080, 0x08);
    EXPECT_EQ(tape_deck.raw_motor, 0u);
}

// Every model runs the cassette motor from its video latch: bit 1 on the
// 48K and 96K, bit 3 on the 128K; clearing the bit stops the tape.
TEST(VideoLatch, CassetteMotorBitOfEachModel) {
    struct motor_case {
        int hw;
        uint8_t on, off; // latch values with the motor bit set and clear
    };
    const motor_case cases[] = {{0, 0x02, 0xFD}, {1, 0x02, 0xFD}, {2, 0x08, 0xF7}};
    for (const motor_case &c : cases) {
        SCOPED_TRACE(c.hw);
        fresh_machine(c.hw);
        outp(0x0080, c.on);
        EXPECT_EQ(tape_deck.raw_motor, 1u);
        tape_deck.tape_operation = TAPE_PLAYING;
        speaker.tape_level = 200;
        outp(0x0080, c.off);
        EXPECT_EQ(tape_deck.raw_motor, 0u);
        EXPECT_EQ(tape_deck.tape_operation, TAPE_IDLE);
        EXPECT_EQ(speaker.tape_level, 0);
        // The other models' motor bit does nothing.
        outp(0x0080, uint8_t(c.off & (c.on ^ 0x0A)));
        EXPECT_EQ(tape_deck.raw_motor, 0u);
    }
}

// ---------------------------------------------------------------------------
// Pixels.

TEST(Pixels4896, PlanesFoldedAndSelected) {
    using getpixel_fn = uint8_t (*)(uint16_t, uint8_t);
    for (getpixel_fn getpixel_model : {getpixel_48, getpixel_96}) {
        fresh_machine(0);
        std::memset(memory.bank2 + 0xA000, 0, 0x4000);
        std::memset(memory.bank3 + 0xA000, 0, 0x4000);
        memory.bank2[0xA005] = 0x81; // blue: bits 7 and 0
        memory.bank2[0xC005] = 0x41; // red: bits 6 and 0
        memory.bank3[0xC005] = 0x21; // green: bits 5 and 0
        memory.bank3[0xA005] = 0x11; // alternate green: bits 4 and 0

        vid_latch48k(0x00);
        for (uint16_t off : {uint16_t(0x0005), uint16_t(0x2005), uint16_t(0xE005)}) {
            SCOPED_TRACE(off);
            EXPECT_EQ(getpixel_model(off, 7), 1);
            EXPECT_EQ(getpixel_model(off, 6), 2);
            EXPECT_EQ(getpixel_model(off, 5), 4);
            EXPECT_EQ(getpixel_model(off, 4), 0);
            EXPECT_EQ(getpixel_model(off, 0), 7);
            EXPECT_EQ(getpixel_model(off, 1), 0);
        }
        vid_latch48k(0x10); // alternate green
        EXPECT_EQ(getpixel_model(0x0005, 5), 0);
        EXPECT_EQ(getpixel_model(0x0005, 4), 4);
        vid_latch48k(0x04); // bank2 hidden
        EXPECT_EQ(getpixel_model(0x0005, 0), 4);
        EXPECT_EQ(getpixel_model(0x0005, 7), 0);
        vid_latch48k(0x08); // bank3 hidden
        EXPECT_EQ(getpixel_model(0x0005, 0), 3);
        EXPECT_EQ(getpixel_model(0x0005, 5), 0);
        vid_latch48k(0x0C);
        EXPECT_EQ(getpixel_model(0x0005, 0), 0);
    }
}

TEST(Pixels128, PlanesInBank2AlwaysShown) {
    fresh_machine(2);
    std::memset(memory.bank2, 0, 0xC000);
    memory.bank2[0x4005] = 0x81; // blue
    memory.bank2[0x0005] = 0x41; // red
    memory.bank2[0x8005] = 0x21; // green
    for (uint8_t vl : {uint8_t(0x00), uint8_t(0x0C), uint8_t(0xFF)}) {
        vid_latch128k(vl);
        for (uint16_t off : {uint16_t(0x0005), uint16_t(0x4005), uint16_t(0xC005)}) {
            SCOPED_TRACE(::testing::Message() << "latch " << int(vl) << " offset " << off);
            EXPECT_EQ(getpixel_128(off, 7), 1);
            EXPECT_EQ(getpixel_128(off, 6), 2);
            EXPECT_EQ(getpixel_128(off, 5), 4);
            EXPECT_EQ(getpixel_128(off, 0), 7);
            EXPECT_EQ(getpixel_128(off, 3), 0);
        }
    }
}

// ---------------------------------------------------------------------------
// Key delay.

// Typed keys reach the machine by its own reading of the keyboard, so the
// repeat delay stays the ROM's own in machine time at every speed: 2048 on
// the 4 MHz machines, half as much again on the 6 MHz 128K.
TEST(KeyRate, KdelIsTheSameAtEverySpeed) {
    for (int speed = 0; speed < 10; ++speed) {
        SCOPED_TRACE(speed);
        for (int hw : {0, 1, 2}) {
            fresh_machine(hw);
            memory.bank2[0] = 0x01;
            memory.bank1[0x6232] = memory.bank1[0x6235] = 0x5A;
            ::speed.emu_speed = speed;
            switch (hw) {
            case 0: update_keyrate48K(); break;
            case 1: update_keyrate96K(); break;
            case 2: update_keyrate128K(); break;
            }
            const unsigned want = hw == 2 ? 0x0C00 : 0x0800;
            EXPECT_EQ(memory.bank1[0x6233] | memory.bank1[0x6234] << 8, want) << "hw_type " << hw;
            EXPECT_EQ(memory.bank1[0x6232], 0x5A);
            EXPECT_EQ(memory.bank1[0x6235], 0x5A);
        }
    }
}

TEST(KeyRate, Kdel128KeptWhileVideoRamStartsWith0) {
    fresh_machine(2);
    memory.bank2[0] = 0x00;
    memory.bank1[0x6233] = 0x34;
    memory.bank1[0x6234] = 0x12;
    speed.emu_speed = 5;
    update_keyrate128K();
    EXPECT_EQ(memory.bank1[0x6233], 0x34);
    EXPECT_EQ(memory.bank1[0x6234], 0x12);
}

TEST(KeyRate, WrittenWhateverTheLatches) {
    fresh_machine(0);
    apply({'V', 0x0C});
    apply({'B', 0x01}); // no CPU write reaches bank1
    update_keyrate48K();
    EXPECT_EQ(memory.bank1[0x6233], 0x00);
    EXPECT_EQ(memory.bank1[0x6234], 0x08);
}

// ---------------------------------------------------------------------------
// The initmem dispatch.

TEST(Banks, InitmemWithoutAModelKeepsTheMap) {
    fresh_machine(2); // the 128K map: main RAM readable at 0xE000
    for (int hw : {3, 4, -1}) {
        hw_type = hw;
        initmem();
        update_vid_bank_latches();
        hw_type = 2; // for the probes' folding
        EXPECT_EQ(read_source(0xE000), 1) << hw;
        EXPECT_EQ(write_targets(0x0100), W1) << hw;
    }
}

TEST(Banks, InitmemReplacesTheMapOfAnotherModel) {
    fresh_machine(2);
    apply({'B', 0x86});
    hw_type = 0;
    clearports();
    initmem();
    EXPECT_EQ(read_source(0xE000), 0);
    EXPECT_EQ(fetch_source(0x6000), 0);
    EXPECT_EQ(write_targets(0x6000), W1);
}

// ---------------------------------------------------------------------------
// Whole programs placed in the ROM slots.

TEST(Program48, LatchesMultiBankWritesAndVideoReads) {
    fresh_machine(0);
    memory.bank0[0x3000] = 0x30;
    place(memory.bank0, 0x0000, {
        0x3E, 0x00, 0xD3, 0x80,       // video latch 0x00: both planes enabled
        0x3E, 0x06, 0xD3, 0x7F,       // bank latch 0x06: main RAM, bank2 and bank3 written
        0x3E, 0x5A, 0x32, 0x05, 0x20, // LD (0x2005),0x5A
        0x3E, 0x3C, 0x32, 0x10, 0x60, // LD (0x6010),0x3C
        0x3E, 0x08, 0xD3, 0x80,       // video latch 0x08: bank3 off
        0x3E, 0x43, 0xD3, 0x7F,       // bank latch 0x43: bank2 written and read, ROM, RAM
        0x3E, 0x77, 0x32, 0x10, 0xE0, // LD (0xE010),0x77: bank2 only
        0x3A, 0x10, 0x60, 0x47,       // LD A,(0x6010); LD B,A: video over main RAM
        0x3A, 0x00, 0x30, 0x4F,       // LD A,(0x3000); LD C,A: the ROM over video
        0x76,
    });
    const std::vector<uint8_t> rom(memory.bank0, memory.bank0 + 65536);
    run_to_halt(0x0000);
    EXPECT_EQ(memory.bank1[0x2005], 0x5A);
    EXPECT_EQ(memory.bank2[0xA005], 0x5A);
    EXPECT_EQ(memory.bank3[0xA005], 0x5A);
    EXPECT_EQ(memory.bank1[0x6010], 0x3C);
    EXPECT_EQ(memory.bank3[0xC010], 0x3C);
    EXPECT_EQ(memory.bank2[0xC010], 0x77);
    EXPECT_EQ(memory.bank1[0xE010], 0xFF);
    EXPECT_EQ(z80_get_reg(Z80_REG_BC), 0x7730);
    EXPECT_EQ(std::memcmp(rom.data(), memory.bank0, 65536), 0) << "the ROM bank was written";
    EXPECT_EQ(latches.bank_latch, 0x43);
    EXPECT_EQ(latches.video_latch, 0x08);
}

TEST(Program96, RoutineCopiedFromRomRunsInRam) {
    fresh_machine(1);
    memory.bank0[0x4123] = 0x44; // the 96K's third ROM slot
    memory.bank2[0xA123] = 0x55;
    // In ROM slot 2: LD A,0x11; LD (0xE123),A; RET.
    place(memory.bank0, 0x5800, {0x3E, 0x11, 0x32, 0x23, 0xE1, 0xC9});
    place(memory.bank0, 0x0000, {
        0x31, 0x00, 0xA0,             // LD SP,0xA000
        0x3E, 0x00, 0xD3, 0x80,       // video latch 0x00: motor off, both planes
        0xD3, 0x7F,                   // bank latch 0x00: RAM everywhere under the ROM
        0x21, 0x00, 0x58,             // LD HL,0x5800
        0x11, 0x00, 0x90,             // LD DE,0x9000
        0x01, 0x08, 0x00,             // LD BC,8
        0xED, 0xB0,                   // LDIR: the routine into RAM
        0xCD, 0x00, 0x90,             // CALL 0x9000: fetched from RAM
        0x3E, 0x06, 0xD3, 0x7F,       // bank latch 0x06: RAM, bank2 and bank3 written
        0x3E, 0x22, 0x32, 0x23, 0xC1, // LD (0xC123),0x22
        0x3E, 0x08, 0xD3, 0x80,       // video latch 0x08: bank3 off
        0x3E, 0x61, 0xD3, 0x7F,       // bank latch 0x61: video reads, RAM off, ROM on
        0x3A, 0x23, 0x41, 0x47,       // LD A,(0x4123); LD B,A: ROM
        0x3A, 0x23, 0x81, 0x4F,       // LD A,(0x8123); LD C,A: bank2[0xA123]
        0x3A, 0x23, 0xE1, 0x57,       // LD A,(0xE123); LD D,A: bank2[0xC123]
        0x3E, 0x00, 0xD3, 0x7F,       // bank latch 0x00: RAM again
        0x3A, 0x23, 0xE1, 0x5F,       // LD A,(0xE123); LD E,A: RAM
        0x76,
    });
    run_to_halt(0x0000);
    EXPECT_EQ(std::memcmp(memory.bank1 + 0x9000, memory.bank0 + 0x5800, 8), 0);
    EXPECT_EQ(memory.bank1[0xE123], 0x11);
    EXPECT_EQ(memory.bank1[0xC123], 0x22);
    EXPECT_EQ(memory.bank2[0xC123], 0x22);
    EXPECT_EQ(memory.bank3[0xC123], 0x22);
    EXPECT_EQ(z80_get_reg(Z80_REG_BC), 0x4455);
    EXPECT_EQ(z80_get_reg(Z80_REG_DE), 0x2211);
    EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0xA000);
    EXPECT_EQ(latches.bank_latch, 0x00);
    EXPECT_EQ(latches.video_latch, 0x08);
    EXPECT_EQ(tape_deck.raw_motor, 0u);
}

TEST(Program128, DiskRomCallVideoWritesAndPageOut) {
    fresh_machine(2);
    memory.bank1[0xE000] = 0x99;
    memory.bank2[0x0005] = memory.bank2[0x8005] = 0x00; // red and green planes clear
    // The disk ROM in slot 7: LD A,0x5D; LD (0x7000),A; RET.
    place(memory.bank0, 0xE000, {0x3E, 0x5D, 0x32, 0x00, 0x70, 0xC9});
    place(memory.bank0, 0x0000, {
        0x31, 0x00, 0x80,             // LD SP,0x8000
        0x3E, 0x00, 0xD3, 0x82,       // bank latch 0x00: RAM read and written, ROM, disk ROM
        0xCD, 0x00, 0xE0,             // CALL 0xE000: the disk ROM
        0x3E, 0xC0, 0xD3, 0x82,       // bank latch 0xC0: writes to video RAM, reads RAM
        0x3E, 0x77, 0x32, 0x05, 0x40, // LD (0x4005),0x77: blue plane
        0x32, 0x00, 0xC1,             // LD (0xC100),A
        0x3A, 0x00, 0x70, 0x47,       // LD A,(0x7000); LD B,A: RAM
        0x3E, 0x82, 0xD3, 0x82,       // bank latch 0x82: reads video RAM, writes unchanged
        0x3A, 0x00, 0xC1, 0x4F,       // LD A,(0xC100); LD C,A: video RAM
        0x3E, 0x10, 0xD3, 0x58,       // port 0x58 bit 4: page the disk ROM out
        0x3A, 0x00, 0xE0, 0x57,       // LD A,(0xE000); LD D,A: still the disk ROM
        0x3E, 0x00, 0xD3, 0x82,       // bank latch 0x00: now it goes
        0x3A, 0x00, 0xE0, 0x5F,       // LD A,(0xE000); LD E,A: RAM
        0x76,
    });
    run_to_halt(0x0000);
    EXPECT_EQ(memory.bank1[0x7000], 0x5D);
    EXPECT_EQ(memory.bank2[0x4005], 0x77);
    EXPECT_EQ(memory.bank2[0xC100], 0x77);
    EXPECT_EQ(memory.bank1[0x4005], 0xFF);
    EXPECT_EQ(memory.bank1[0xC100], 0xFF);
    EXPECT_EQ(z80_get_reg(Z80_REG_BC), 0x5D77);
    EXPECT_EQ(z80_get_reg(Z80_REG_DE), 0x3E99);
    EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0x8000);
    EXPECT_EQ(fdc.options, 0x10);
    EXPECT_EQ(latches.bank_latch, 0x00);
    EXPECT_EQ(getpixel_128(0x0005, 0), 1) << "the byte written is in the blue plane";
}

// ---------------------------------------------------------------------------
// The real Lynx 48K ROM.

// The 48K ROM in slots 0 and 1 of bank0 (the rest empty, 0xFF), started on
// hardware type hw and run for `frames` frames the way the machine runs
// them: 257 scanline passes of a line-blank slice and two half-line slices
// (latches.line_blank cleared at each), then the frame interrupt and the
// end-of-frame slice.
std::vector<uint8_t> boot_48k_rom(int hw, int frames) {
    fresh_machine(hw);
    for (int slot = 0; slot < 2; ++slot) {
        std::ifstream f(rom_dir() + "/lynx48-" + std::to_string(slot + 1) + ".rom", std::ios::binary);
        f.read(reinterpret_cast<char *>(memory.bank0 + 0x2000 * slot), 0x2000);
        EXPECT_EQ(f.gcount(), 0x2000) << "ROM file " << slot + 1;
    }
    std::vector<uint8_t> rom(memory.bank0, memory.bank0 + 65536);
    z80_reset();
    for (int frame = 0; frame < frames; ++frame) {
        for (int pass = 0; pass < 257; ++pass) {
            latches.line_blank = 0;
            z80_emulate(88);
            z80_emulate(128);
            z80_emulate(128);
        }
        z80_raise_IRQ(0xFF);
        z80_lower_IRQ();
        z80_emulate(13600);
    }
    return rom;
}

bool all_ff(const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

TEST(RealRom48, BootsOnThe48KModel) {
    REQUIRE_48K_ROMS();
    const std::vector<uint8_t> rom = boot_48k_rom(0, 150);

    EXPECT_EQ(std::memcmp(rom.data(), memory.bank0, 65536), 0) << "the ROM bank was written";
    EXPECT_TRUE(all_ff(memory.bank4, 65536)) << "the spare bank was touched";
    // The start-up clears the screen through the folded video writes: every
    // byte of the blue, red and green planes has been written, nothing
    // outside the planes, and the alternate green plane is left alone.
    for (unsigned i = 0xA000; i < 0xE000; ++i) ASSERT_NE(memory.bank2[i], 0xFF) << std::hex << i;
    for (unsigned i = 0xC000; i < 0xE000; ++i) ASSERT_NE(memory.bank3[i], 0xFF) << std::hex << i;
    EXPECT_TRUE(all_ff(memory.bank3 + 0xA000, 0x2000));
    for (const uint8_t *bank : {memory.bank2, memory.bank3}) {
        EXPECT_TRUE(all_ff(bank, 0xA000));
        EXPECT_TRUE(all_ff(bank + 0xE000, 0x2000));
    }
    // The banner is on the screen, in the green plane.
    int lit = 0;
    for (unsigned i = 0xC000; i < 0xC400; ++i) lit += memory.bank3[i] != 0;
    EXPECT_GT(lit, 20);
    // Start of BASIC, a word in RAM the ROM reads back, lies in the RAM the
    // 48K can read.
    const unsigned sob = memory.bank1[0x61FA] | memory.bank1[0x61FB] << 8;
    EXPECT_GE(sob, 0x6000u);
    EXPECT_LT(sob, 0xA000u);
}

// The 48K ROM runs on the 96K model too: it finds the extra RAM, restarts
// with its stack at the top and ends with the same screen.
TEST(RealRom48, SameScreenOnThe96KModel) {
    REQUIRE_48K_ROMS();
    boot_48k_rom(0, 150);
    const std::vector<uint8_t> planes48(memory.bank2 + 0xA000, memory.bank2 + 0xE000);
    const std::vector<uint8_t> green48(memory.bank3 + 0xC000, memory.bank3 + 0xC400);

    const std::vector<uint8_t> rom = boot_48k_rom(1, 150);
    EXPECT_EQ(std::memcmp(rom.data(), memory.bank0, 65536), 0) << "the ROM bank was written";
    EXPECT_EQ(std::memcmp(planes48.data(), memory.bank2 + 0xA000, planes48.size()), 0);
    EXPECT_EQ(std::memcmp(green48.data(), memory.bank3 + 0xC000, green48.size()), 0);
    EXPECT_GE(z80_get_reg(Z80_REG_SP), 0xA000) << "the stack is in the RAM only the 96K can read";
}

} // namespace
