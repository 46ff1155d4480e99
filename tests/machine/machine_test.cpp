// The machine loop and machine control: cycle budgets, scanline passes and
// frame ends, the frame interrupt, stop and single step, the line-blank
// wait, machine initialisation and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "file_checks.h"
#include "keyboard/keyboard.h"
#include "machine/machine.h"
#include "machine/romsets.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "sound/sound.h"
#include "test_host.h"
#include "video/crtc.h"

namespace {

struct budget_case {
    int speed;
    long hw01[3];
    long hw2[3];
};

const budget_case budgets[] = {
    {0, {22, 64, 3400}, {33, 96, 5100}},
    {1, {44, 128, 6800}, {66, 192, 10200}},
    {2, {88, 256, 13600}, {132, 384, 20400}},
    {3, {176, 512, 27200}, {264, 768, 40800}},
    {4, {352, 1024, 54400}, {528, 1536, 81600}},
    {5, {704, 2048, 108800}, {1056, 3072, 163200}},
    {6, {880, 2560, 136000}, {1320, 3840, 204000}},
    {7, {1760, 5120, 272000}, {2640, 7680, 408000}},
    {8, {4400, 12800, 680000}, {6600, 19200, 1020000}},
    {9, {28160, 81920, 4352000}, {42240, 122880, 6528000}},
};

TEST(SetSpeed, BudgetsFollowSpeedAndHardwareType) {
    for (const budget_case &c : budgets)
        for (int hw : {0, 1, 2}) {
            hw_type = hw;
            ASSERT_EQ(set_speed(c.speed), 1);
            const long *want = hw == 2 ? c.hw2 : c.hw01;
            EXPECT_EQ(machine_run.emu_cycles_lineblank, want[0]) << "speed " << c.speed << " hw " << hw;
            EXPECT_EQ(machine_run.emu_cycles_scanline, want[1]) << "speed " << c.speed << " hw " << hw;
            EXPECT_EQ(machine_run.emu_cycles, want[2]) << "speed " << c.speed << " hw " << hw;
            EXPECT_EQ(speed.emu_speed, c.speed);
        }
}

TEST(SetSpeed, HardwareWithoutModelKeepsTheBudgets) {
    hw_type = 0;
    set_speed(2);
    hw_type = 3;
    ASSERT_EQ(set_speed(5), 1);
    EXPECT_EQ(speed.emu_speed, 5);
    EXPECT_EQ(machine_run.emu_cycles_lineblank, 88);
    EXPECT_EQ(machine_run.emu_cycles_scanline, 256);
    EXPECT_EQ(machine_run.emu_cycles, 13600);
}

TEST(SetSpeed, OutOfRangeIsRefusedAndChangesNothing) {
    hw_type = 0;
    set_speed(3);
    for (int bad : {-1, 10, 1000}) {
        test_host::reset();
        EXPECT_EQ(set_speed(bad), 0);
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_NE(test_host::errors[0].find("out of range"), std::string::npos);
        EXPECT_EQ(speed.emu_speed, 3);
        EXPECT_EQ(machine_run.emu_cycles, 27200);
        EXPECT_EQ(test_host::gui_speed, -1);
    }
}

// A ROM of NOPs everywhere: every instruction is 4 T-states, so slices run
// exactly their budgets when those are multiples of 4.
std::vector<uint8_t> nop_rom() { return std::vector<uint8_t>(65536, 0x00); }

class MachineLoop : public ::testing::Test {
protected:
    TempWorkDir work;
    void boot(const std::vector<uint8_t> &image, int hw = 0, int speed = 2) {
        install_fixture_romset(5, hw, image);
        boot_fixture(5, speed);
        // The tape type's ROM patches do not belong in these programs.
        std::copy(image.begin(), image.end(), memory.bank0);
    }
    // 6845: R6 x (R9 + 1) displayed lines.
    void displayed_lines(int r6, int r9) {
        crtc.reg[6] = uint8_t(r6);
        crtc.reg[9] = uint8_t(r9);
        crtc.reg[1] = 32;
    }
};

// (At 25 % the line blank of 22 T-states takes six NOPs.)
TEST_F(MachineLoop, APassRunsLineBlankAndTwoHalfLines) {
    struct {
        int hw, speed;
        uint32_t per_pass;
    } cases[] = {{0, 2, 344}, {1, 2, 344}, {2, 2, 516}, {0, 0, 24 + 32 + 32}, {0, 3, 688}};
    for (auto c : cases) {
        boot(nop_rom(), c.hw, c.speed);
        displayed_lines(31, 7);
        EXPECT_EQ(scanline_pass(), 1);
        EXPECT_EQ(speaker.sound_cycles, c.per_pass) << "hw " << c.hw << " speed " << c.speed;
        EXPECT_EQ(machine_run.scanline, 1);
    }
}

TEST_F(MachineLoop, AFrameHasDisplayedLinesPlusOnePasses) {
    boot(nop_rom());
    displayed_lines(31, 7); // 248 lines
    int passes = 0;
    while (scanline_pass()) ++passes;
    EXPECT_EQ(passes + 1, 249);
    EXPECT_EQ(machine_run.scanline, 0);
    // The end-of-frame slice counts for the sound too, so that a tone keeps
    // its pitch across the frame end.
    EXPECT_EQ(speaker.sound_cycles, 249u * 344u + 13600u);
    EXPECT_EQ(machine_run.sound_clock, 249u * 344u + 13600u);
    EXPECT_EQ(test_host::views_refreshed, 1);
    EXPECT_EQ(test_host::polls, 249);
}

TEST_F(MachineLoop, FrameEndRunsTheEndOfFrameSlice) {
    boot(nop_rom());
    displayed_lines(31, 7);
    run_frame();
    // Every T-state so far is a NOP: PC counts them.
    const uint32_t total = 249u * 344u + 13600u;
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), (total / 4) & 0xFFFF);
}

// LD SP,0x8000; IM 1; EI; loop: JR loop. At 0x38: JR 0x38.
std::vector<uint8_t> interrupt_rom() {
    auto image = rom_image({0x31, 0x00, 0x80, 0xED, 0x56, 0xFB, 0x18, 0xFE});
    image[0x38] = 0x18;
    image[0x39] = 0xFE;
    return image;
}

TEST_F(MachineLoop, FrameInterruptIsTakenWhenEnabled) {
    boot(interrupt_rom());
    displayed_lines(31, 7);
    while (scanline_pass()) {
    }
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x38);
    EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0x7FFE);
    EXPECT_EQ(memory.bank1[0x7FFE], 0x06); // the loop's address was pushed
    EXPECT_EQ(z80_get_reg(Z80_REG_IFF1), 0);
}

// The frame interrupt comes before the end-of-frame slice, so the frame's
// interrupt routine runs in that slice. The routine here counts the time
// left in the frame: LD HL,0, then INC HL (6 T-states); JR back (12).
TEST_F(MachineLoop, FrameInterruptComesBeforeTheEndOfFrameSlice) {
    auto image = interrupt_rom();
    const uint8_t counter[] = {0x21, 0x00, 0x00, 0x23, 0x18, 0xFD};
    std::copy(std::begin(counter), std::end(counter), image.begin() + 0x38);
    boot(image);
    displayed_lines(31, 7);
    z80_set_reg(Z80_REG_HL, 0x5A5A);
    run_frame();
    // The slice's 13,600 T-states hold the interrupt's acceptance (13) and
    // LD HL,0 (10); each INC HL that starts before the budget is used up
    // runs: the last one starts at 23 + 18 * (HL - 1) < 13,600.
    const long slice = machine_run.emu_cycles;
    ASSERT_EQ(slice, 13600);
    EXPECT_EQ(z80_get_reg(Z80_REG_HL), (slice - 23 - 1) / 18 + 1);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x3C) << "stopped after an INC HL";
}

TEST_F(MachineLoop, StoppedMachineStillTakesTheFrameInterrupt) {
    boot(interrupt_rom());
    displayed_lines(31, 7);
    for (int i = 0; i < 3; ++i) scanline_pass(); // past EI, in the loop
    ASSERT_EQ(z80_get_reg(Z80_REG_PC), 0x06);
    stop_emu();
    speaker.sound_cycles = 0;
    const uint64_t clock_before = machine_run.sound_clock;
    run_frame();
    EXPECT_EQ(speaker.sound_cycles, 0u);
    // The machine's clock goes on by the frame's budgets, so a stopped
    // machine's frames keep the pace of a running one.
    EXPECT_EQ(machine_run.sound_clock - clock_before, (249u - 3u) * 344u + 13600u); // the rest of the frame
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x38); // taken, though nothing ran
    EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0x7FFE);
}

TEST_F(MachineLoop, InterruptMetWithInterruptsDisabledIsLost) {
    // DI; loop: JR loop
    auto image = rom_image({0xF3, 0x18, 0xFE});
    image[0x38] = 0x76;
    boot(image);
    displayed_lines(31, 7);
    run_frame();
    run_frame();
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x01);
    EXPECT_EQ(z80_get_reg(Z80_REG_IRQLine), 0);
}

TEST_F(MachineLoop, SingleStepRunsOneWholeInstructionWhenStopped) {
    // LD IX,0x1234 (prefixed, 4 bytes); LD A,5; NOP
    boot(rom_image({0xDD, 0x21, 0x34, 0x12, 0x3E, 0x05, 0x00}));
    displayed_lines(31, 7);
    stop_emu();
    single_step_emu();
    scanline_pass();
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 4);
    EXPECT_EQ(z80_get_reg(Z80_REG_IX), 0x1234);
    EXPECT_EQ(machine_run.ss_emu, 0);
    EXPECT_EQ(speaker.sound_cycles, 0u);
    scanline_pass(); // no step pending: nothing runs
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 4);
    single_step_emu();
    scanline_pass();
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 6);
}

TEST_F(MachineLoop, StepRequestedWhileRunningWaitsForAStop) {
    boot(rom_image({0x18, 0xFE})); // loop: JR loop
    displayed_lines(31, 7);
    single_step_emu();
    scanline_pass();
    EXPECT_EQ(machine_run.ss_emu, 1);
    stop_emu();
    scanline_pass();
    EXPECT_EQ(machine_run.ss_emu, 0);
}

TEST_F(MachineLoop, LineBlankWaitEndsOnlyTheFirstSliceOfThePass) {
    // LD A,0x40; OUT (0x80),A   -- 18 T-states, then the wait ends the slice
    // OUT (0x80),A              -- a second request in the same pass: no effect
    // NOPs
    auto image = nop_rom();
    const uint8_t code[] = {0x3E, 0x40, 0xD3, 0x80, 0xD3, 0x80};
    std::copy(std::begin(code), std::end(code), image.begin());
    boot(image);
    displayed_lines(31, 7);
    scanline_pass();
    // 18 + (11 + 30 NOPs = 131) + 32 NOPs = 128
    EXPECT_EQ(speaker.sound_cycles, 18u + 131u + 128u);
    EXPECT_EQ(latches.line_blank, 1);
    speaker.sound_cycles = 0;
    scanline_pass(); // a fresh pass with no request runs in full
    EXPECT_EQ(speaker.sound_cycles, 344u);
}

TEST_F(MachineLoop, QuitAndControlFlags) {
    boot(nop_rom());
    quit_emu();
    EXPECT_EQ(finish_emu, 1);
    stop_emu();
    EXPECT_EQ(machine_run.run_emu, 0);
    start_emu();
    EXPECT_EQ(machine_run.run_emu, 1);
    EXPECT_FLOAT_EQ(get_velt_rev(), 1.32f);
}

TEST_F(MachineLoop, ResetReinitialisesAndKeepsTheRunState) {
    boot(nop_rom());
    memory.bank1[0x7000] = 0x12;
    memory.bank2[0xA000] = 0x34;
    z80_set_reg(Z80_REG_PC, 0x1234);
    stop_emu();
    reset_emu();
    EXPECT_EQ(memory.bank1[0x7000], 0xFF);
    EXPECT_EQ(memory.bank2[0xA000], 0xFF);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0);
    EXPECT_EQ(machine_run.run_emu, 0);
}

TEST_F(MachineLoop, ChangingMachineRecomputesTheBudgets) {
    install_fixture_romset(1, 1, nop_rom());
    install_fixture_romset(2, 2, nop_rom());
    boot_fixture(1, 2);
    EXPECT_EQ(hw_type, 1);
    EXPECT_EQ(machine_run.emu_cycles, 13600);
    ASSERT_EQ(set_machine(2), 1);
    EXPECT_EQ(hw_type, 2);
    EXPECT_EQ(machine_run.mc_type, 2);
    EXPECT_EQ(test_host::gui_mtype, 2);
    EXPECT_EQ(machine_run.emu_cycles_lineblank, 132);
    EXPECT_EQ(machine_run.emu_cycles_scanline, 384);
    EXPECT_EQ(machine_run.emu_cycles, 20400);
}

TEST_F(MachineLoop, MachineTypeOutOfRangeIsRefused) {
    boot(nop_rom());
    for (int bad : {-1, 8, 99}) {
        test_host::reset();
        EXPECT_EQ(set_machine(bad), 0);
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_NE(test_host::errors[0].find("out of range"), std::string::npos);
        EXPECT_EQ(machine_run.mc_type, 5);
    }
}

TEST_F(MachineLoop, SetWithoutALynxModelIsRefusedAndTheMachineRunsOn) {
    boot(rom_image({0x3E, 0x42, 0x18, 0xFE})); // LD A,0x42; loop
    displayed_lines(31, 7);
    run_frame();
    memory.bank1[0x7000] = 0x5A;
    install_fixture_romset(6, 3, nop_rom());
    for (int hw : {3, 4}) {
        romset_hwtypes[6] = uint8_t(hw);
        test_host::reset();
        EXPECT_EQ(set_machine(6), 0);
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_NE(test_host::errors[0].find("hardware type " + std::to_string(hw)),
                  std::string::npos);
    }
    EXPECT_EQ(machine_run.mc_type, 5);
    EXPECT_EQ(hw_type, 0);
    EXPECT_EQ(memory.bank1[0x7000], 0x5A);
    EXPECT_EQ(z80_get_reg(Z80_REG_AF) >> 8, 0x42);
    // The set of the machine that runs is edited to hardware type 4: a
    // reset is refused too.
    romset_hwtypes[5] = 4;
    test_host::reset();
    EXPECT_EQ(initialise_Lynx(), 0);
    EXPECT_EQ(test_host::errors.size(), 1u);
    EXPECT_EQ(memory.bank1[0x7000], 0x5A);
}

// The whole state a machine start could change.
struct machine_snapshot {
    std::vector<uint8_t> banks;
    std::vector<uint16_t> regs;
    int mc, hw, gui_mtype;
    long budgets[3];
    std::vector<uint8_t> image;
    bool operator==(const machine_snapshot &) const = default;
};

machine_snapshot snapshot() {
    machine_snapshot m;
    for (int b = 0; b < 5; ++b) m.banks.insert(m.banks.end(), bank_ptr(b), bank_ptr(b) + 65536);
    for (int r = 0; r < 18; ++r) m.regs.push_back(uint16_t(z80_get_reg(z80_register(r))));
    m.mc = machine_run.mc_type;
    m.hw = hw_type;
    m.gui_mtype = test_host::gui_mtype;
    m.budgets[0] = machine_run.emu_cycles_lineblank;
    m.budgets[1] = machine_run.emu_cycles_scanline;
    m.budgets[2] = machine_run.emu_cycles;
    m.image = read_file("CURRENT.ROM");
    return m;
}

// A set that cannot be built (a slot file missing or short, CURRENT.ROM not
// writable, no ROM files at all): reported, and the machine that runs goes
// on exactly as it was, whether a reset, the F9 key or a change of machine
// type (to a set of other hardware) asked for it.
// The one message of a set whose ROM files are missing, every one named,
// with the folder they were looked for in.
std::string missing_roms(const std::string &machine, const std::string &how,
                         const std::vector<std::string> &names) {
    std::string text = "The Lynx " + machine + " cannot start: " + how + "\nMissing:";
    for (const std::string &n : names) text += "\n    " + n;
    return text + "\nLooked for in: " + std::filesystem::current_path().string() +
           "\nCopy the ROM image files of your Lynx into that folder under these names, or "
           "name other files for this machine type in the ROM builder.";
}

TEST_F(MachineLoop, FailedBuildLeavesTheRunningMachineAsItWas) {
    boot(rom_image({0x3E, 0x42, 0x18, 0xFE})); // LD A,0x42; loop
    install_fixture_romset(2, 2, nop_rom());
    displayed_lines(31, 7);
    run_frame();
    memory.bank1[0x7000] = 0x5A;
    test_host::gui_mtype = 5;
    struct {
        const char *what;
        std::function<void()> spoil;
        std::function<int()> start;
        std::vector<std::string> errors;
    } cases[] = {
        {"reset, a slot file gone", [] { std::remove("fixture5-3.rom"); }, [] {
             reset_emu();
             return 0;
         },
         {missing_roms("USER1", "a ROM file of its set is missing.", {"fixture5-3.rom"})}},
        {"initialise, a short slot file",
         [] { write_file("fixture5-3.rom", std::vector<uint8_t>(100, 0)); }, [] { return initialise_Lynx(); },
         {":( Encountered a bad ROM size for ROM number 3, size was 100",
          "Couldn't open the working ROM"}},
        {"F9, a short slot file", [] {}, [] {
             test_host::tap_key(HK_F9);
             run_frame();
             return 0;
         },
         {":( Encountered a bad ROM size for ROM number 3, size was 100",
          "Couldn't open the working ROM"}},
        {"another machine type, a slot file gone",
         [] {
             std::remove("fixture2-7.rom");
             std::remove("fixture2-0.rom");
         },
         [] { return set_machine(2); },
         {missing_roms("128K", "ROM files of its set are missing.",
                       {"fixture2-0.rom", "fixture2-7.rom"})}},
        {"another machine type, no ROM files", [] {}, [] { return set_machine(6); },
         {":( ROM set 6 has no ROM files: all its slots are \"none\"",
          "Couldn't open the working ROM"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        const machine_snapshot before = snapshot();
        test_host::errors.clear();
        EXPECT_EQ(c.start(), 0);
        EXPECT_EQ(test_host::errors, c.errors);
        // (F9 runs a frame: compare after the frame for that one.)
        if (std::string(c.what).starts_with("F9")) continue;
        EXPECT_TRUE(snapshot() == before);
    }
    EXPECT_EQ(machine_run.mc_type, 5);
    EXPECT_EQ(hw_type, 0);
    EXPECT_EQ(test_host::gui_mtype, 5);
    EXPECT_EQ(memory.bank1[0x7000], 0x5A);
    EXPECT_EQ(z80_get_reg(Z80_REG_AF) >> 8, 0x42);
    EXPECT_EQ(read_file("CURRENT.ROM").size(), 65536u);
}

// The machine boots from the image built in memory: a CURRENT.ROM that
// cannot be written (or that holds something else) changes nothing of what
// runs, and the failed copy is said.
TEST_F(MachineLoop, MachineBootsFromTheImageBuiltInMemory) {
    boot(rom_image({0x3E, 0x42, 0x18, 0xFE}));
    const std::vector<uint8_t> image = rom_image({0x3E, 0x17, 0x18, 0xFE}); // LD A,0x17; loop
    install_fixture_romset(2, 2, image);
    {
        file_size_limit limit(20000); // the dummy ROM fits, the image not
        test_host::errors.clear();
        EXPECT_EQ(set_machine(2), 1);
    }
    EXPECT_EQ(test_host::errors,
              std::vector<std::string>{":( Couldnt write the CURRENT.ROM file - duh!"});
    EXPECT_EQ(hw_type, 2);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), memory.bank0));
    run_frame();
    EXPECT_EQ(z80_get_reg(Z80_REG_AF) >> 8, 0x17);
}

TEST_F(MachineLoop, InitialisationFillsBanksAndResetsTheCpu) {
    boot(nop_rom());
    run_frame();
    initialise_Lynx();
    for (int b = 1; b <= 4; ++b) {
        const uint8_t *bank = bank_ptr(b);
        EXPECT_TRUE(std::all_of(bank, bank + 65536, [](uint8_t v) { return v == 0xFF; }))
            << "bank " << b;
    }
    EXPECT_EQ(memory.bank0[0], 0x00);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0);
    EXPECT_EQ(z80_get_reg(Z80_REG_AF), 0x0040);
    EXPECT_EQ(latches.bank_latch, 0);
    EXPECT_EQ(latches.video_latch, 0);
}

} // namespace
