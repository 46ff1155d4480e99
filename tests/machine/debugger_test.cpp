// The debugger on the real 48K ROM: watchpoints and port breakpoints stop
// the machine after the instruction that touched their byte or port (with
// the bank in the condition), the goals step over, step out and run to an
// address, the trace records every instruction as it ran (its next PC
// checked against the lengths of z80dasm, an independent disassembler), and
// edits made while stopped change what runs next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/z80/disassembler.h"
#include "core/z80/z80.h"
#include "debug/trace_text.h"
#include "machine/breakpoints.h"
#include "machine/instruction_trace.h"
#include "machine/machine.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "tape/tap.h"
#include "tool_commands.h"

namespace {

// System variables of the 48K ROM the boot writes.
constexpr uint16_t STATUS_VAR = 0x6236;
// The keyboard loop the booted ROM waits in at its prompt.
constexpr uint16_t KEY_LOOP = 0x09D6;

class Debugger : public Lynx48Test {
protected:
    void SetUp() override {
        clear_breakpoints();
        cancel_goal();
        set_instruction_trace(false);
        z80_set_trace(false);
        Lynx48Test::SetUp();
        take_debug_stop();
        faults_before = instruction_trace_faults();
    }
    void TearDown() override {
        clear_breakpoints();
        cancel_goal();
        set_instruction_trace(false);
        z80_set_trace(false);
        // Every trace was rebuilt along the path the machine took.
        EXPECT_EQ(instruction_trace_faults(), faults_before);
    }
    unsigned faults_before = 0;
    // The machine from power-on, as F9 starts it again.
    static void restart() { ASSERT_EQ(initialise_Lynx(), 1); }
};

// The text and length of the instruction at `pc` as the CPU fetches it.
std::string instruction_at(uint16_t pc, int *length = nullptr) {
    unsigned char bytes[4];
    for (unsigned i = 0; i < 4; i++) bytes[i] = *z80_fetch_pointer(uint16_t(pc + i));
    char text[32];
    const int n = Z80_Dasm(bytes, text, pc);
    if (length) *length = n;
    return text;
}

TEST_F(Debugger, WriteWatchpointStopsAfterTheRomInstructionThatWritesIt) {
    // At the prompt, the keyboard loop writes STATUS.
    const int id = add_watchpoint(STATUS_VAR, 1, BREAK_WRITE, ANY_BANK);
    ASSERT_EQ(run_frames(50), id);
    EXPECT_EQ(breakpoint_stop_text(),
              "Breakpoint 1: write of &00 to &6236 (bank 1) by the instruction at &09C1 (hit 1)");
    // The machine stands after that instruction, a store, and the byte is
    // in main RAM.
    int length = 0;
    const std::string text = instruction_at(0x09C1, &length);
    EXPECT_EQ(text.rfind("ld     (", 0), 0u) << text;
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), uint16_t(0x09C1 + length));
    EXPECT_EQ(memory.bank1[STATUS_VAR], 0);
    EXPECT_TRUE(take_debug_stop());
    EXPECT_EQ(debug_stop_text(), breakpoint_stop_text());
    EXPECT_FALSE(take_debug_stop());
}

// Which watchpoints a boot from power-on hits: the bank is part of the
// condition, and reads are not writes.
TEST_F(Debugger, WatchpointConditionsTable) {
    struct watch_case {
        const char *what;
        uint16_t address;
        uint32_t length;
        breakpoint_kind kind;
        int bank;
        bool stops;
        const char *text_part; // in the stop text
    };
    const watch_case cases[] = {
        {"STATUS written, bank 1", STATUS_VAR, 1, BREAK_WRITE, 1, true, "(bank 1)"},
        {"STATUS written, bank 2: the write goes to main RAM", STATUS_VAR, 1, BREAK_WRITE, 2,
         false, ""},
        {"the ROM's start read as data", 0x0000, 0x4000, BREAK_READ, 0, true, "read of"},
        {"the ROM as data, in bank 1: fetches are not reads", 0x0000, 0x4000, BREAK_READ, 1,
         false, ""},
        {"video RAM written (the screen cleared)", 0x0000, 0x10000, BREAK_WRITE, 2, true,
         "bank"},
        {"read/write of main RAM", 0x6000, 0x4000, BREAK_ACCESS, ANY_BANK, true, "of &"},
    };
    for (const watch_case &c : cases) {
        restart();
        clear_breakpoints();
        const int id = add_watchpoint(c.address, c.length, c.kind, c.bank);
        ASSERT_EQ(id, 1) << c.what;
        EXPECT_EQ(run_frames(60), c.stops ? id : 0) << c.what;
        EXPECT_EQ(breakpoint_hits(id) > 0, c.stops) << c.what;
        if (c.stops) {
            EXPECT_NE(breakpoint_stop_text().find(c.text_part), std::string::npos)
                << c.what << ": " << breakpoint_stop_text();
        }
    }
}

TEST_F(Debugger, WatchpointsOutOfRangeAreRefused) {
    EXPECT_EQ(add_watchpoint(0xFFFF, 2, BREAK_WRITE, ANY_BANK), 0);
    EXPECT_EQ(add_watchpoint(0x1000, 0, BREAK_WRITE, ANY_BANK), 0);
    EXPECT_EQ(add_watchpoint(0x1000, 1, BREAK_WRITE, 5), 0);
    EXPECT_EQ(add_watchpoint(0x1000, 1, BREAK_IN, ANY_BANK), 0);
    EXPECT_EQ(add_port_breakpoint(0x86, true, BREAK_WRITE), 0);
    EXPECT_TRUE(breakpoint_list().empty());
    EXPECT_EQ(add_watchpoint(0xFFFF, 1, BREAK_WRITE, ANY_BANK), 1);
}

// The boot's first OUT to the 6845's address port: the trace from power-on
// shows no OUT to it before the one that stopped the machine.
TEST_F(Debugger, PortBreakpointStopsAtTheBootsFirstOutToThe6845) {
    restart();
    set_instruction_trace(true);
    const int id = add_port_breakpoint(0x86, true, BREAK_OUT);
    ASSERT_EQ(run_frames(5), id);
    EXPECT_EQ(breakpoint_stop_text(),
              "Breakpoint 1: OUT of &00 to port &0086 by the instruction at &0047 (hit 1)");
    std::vector<z80_trace_entry> trace(Z80_TRACE_SIZE);
    trace.resize(get_instruction_trace(trace.data(), Z80_TRACE_SIZE));
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front().pc, 0x0000); // the whole boot so far
    EXPECT_EQ(trace.back().pc, 0x0047);
    for (size_t i = 0; i + 1 < trace.size(); i++) {
        const z80_trace_entry &e = trace[i];
        const bool out_n = e.bytes[0] == 0xD3 && e.bytes[1] == 0x86;
        const bool out_c = e.bytes[0] == 0xED && (e.bytes[1] & 0xC7) == 0x41 && (e.bc & 0xFF) == 0x86;
        EXPECT_FALSE(out_n || out_c) << "an OUT to the 6845 at " << std::hex << e.pc;
    }
}

// Ports: the low byte alone, or all 16 bits; IN and OUT apart.
TEST_F(Debugger, PortBreakpointTable) {
    struct port_case {
        const char *what;
        uint16_t port;
        bool low_byte;
        breakpoint_kind kind;
        bool stops;
    };
    const port_case cases[] = {
        {"OUT &86, low byte", 0x86, true, BREAK_OUT, true},
        {"OUT &0086, 16 bits (A is 0 at the boot's OUT (&86),A)", 0x0086, false, BREAK_OUT, true},
        {"OUT &1086, 16 bits: no such port written", 0x1086, false, BREAK_OUT, false},
        {"IN &86: the 6845 is only written", 0x86, true, BREAK_IN, false},
        {"IN &80: the keyboard read at the prompt", 0x80, true, BREAK_IN, true},
    };
    for (const port_case &c : cases) {
        restart();
        clear_breakpoints();
        const int id = add_port_breakpoint(c.port, c.low_byte, c.kind);
        ASSERT_EQ(id, 1) << c.what;
        EXPECT_EQ(run_frames(60), c.stops ? id : 0) << c.what;
    }
}

// Step until the instruction at the PC is a CALL nn at the prompt's
// keyboard loop; false when none comes within many instructions.
bool step_to_call() {
    for (int i = 0; i < 100000; i++) {
        if (*z80_fetch_pointer(z80_get_reg(Z80_REG_PC)) == 0xCD) return true;
        step_instructions(1);
    }
    return false;
}

TEST_F(Debugger, StepOverRunsTheCalledRoutineWhole) {
    ASSERT_EQ(run_until_pc(KEY_LOOP, 5), 1);
    ASSERT_TRUE(step_to_call());
    const uint16_t pc = z80_get_reg(Z80_REG_PC), sp = z80_get_reg(Z80_REG_SP);
    const uint64_t clock = z80_get_total_cycles();
    const unsigned r0 = z80_get_reg(Z80_REG_IR) & 0x7F;
    take_debug_stop();
    step_over();
    EXPECT_TRUE(goal_pending());
    EXPECT_EQ(run_frames(50), 0);
    EXPECT_FALSE(goal_pending());
    EXPECT_TRUE(take_debug_stop());
    char text[64];
    std::snprintf(text, sizeof text, "Stepped over the instruction at &%04X", unsigned(pc));
    EXPECT_EQ(debug_stop_text(), text);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), uint16_t(pc + 3));
    EXPECT_EQ(z80_get_reg(Z80_REG_SP), sp);
    // The routine ran: more than the CALL's 17 T-states and the RET's 10,
    // more than their two opcodes.
    EXPECT_GT(z80_get_total_cycles() - clock, 27u);
    EXPECT_GT(((z80_get_reg(Z80_REG_IR) & 0x7F) - r0) & 0x7F, 2u);
}

TEST_F(Debugger, StepOverAnyOtherInstructionStepsIt) {
    ASSERT_EQ(run_until_pc(KEY_LOOP, 5), 1);
    step_over(); // CPL
    EXPECT_EQ(run_frames(1), 0);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), KEY_LOOP + 1);
    EXPECT_TRUE(take_debug_stop());
    EXPECT_EQ(debug_stop_text(), "Stepped over the instruction at &09D6");
}

TEST_F(Debugger, StepOutReturnsToTheCaller) {
    ASSERT_EQ(run_until_pc(KEY_LOOP, 5), 1);
    ASSERT_TRUE(step_to_call());
    const uint16_t pc = z80_get_reg(Z80_REG_PC), sp = z80_get_reg(Z80_REG_SP);
    step_instructions(1); // into the routine
    ASSERT_EQ(z80_get_reg(Z80_REG_SP), uint16_t(sp - 2));
    step_out();
    EXPECT_EQ(run_frames(50), 0);
    char text[40];
    std::snprintf(text, sizeof text, "Stepped out to &%04X", unsigned(pc + 3));
    EXPECT_EQ(debug_stop_text(), text);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), uint16_t(pc + 3));
    EXPECT_EQ(z80_get_reg(Z80_REG_SP), sp);
}

// Step out from the routine's own return, and from a routine that calls
// another on the way out: the nested return does not stop it.
TEST_F(Debugger, StepOutFromTheReturnItselfAndPastANestedCall) {
    ASSERT_EQ(run_until_pc(KEY_LOOP, 5), 1);
    ASSERT_TRUE(step_to_call());
    const uint16_t pc = z80_get_reg(Z80_REG_PC), sp = z80_get_reg(Z80_REG_SP);
    step_instructions(1);
    // Walk the routine to its return (stepping over calls inside it).
    for (int i = 0; i < 10000; i++) {
        const uint8_t op = *z80_fetch_pointer(z80_get_reg(Z80_REG_PC));
        if ((op == 0xC9 || (op & 0xC7) == 0xC0) && z80_get_reg(Z80_REG_SP) == uint16_t(sp - 2)) break;
        step_over();
        run_frames(10);
    }
    ASSERT_EQ(z80_get_reg(Z80_REG_SP), uint16_t(sp - 2));
    step_out();
    EXPECT_EQ(run_frames(5), 0);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), uint16_t(pc + 3));
    EXPECT_EQ(z80_get_reg(Z80_REG_SP), sp);
}

// A routine of main RAM that calls another before it returns; step out
// from its first instruction ends at its caller, not at the nested return.
TEST_F(Debugger, StepOutIsNotStoppedByANestedReturn) {
    ASSERT_EQ(run_until_pc(KEY_LOOP, 5), 1);
    // 7000: CALL 7010 ; HALT      7010: CALL 7020 ; INC A ; RET
    // 7020: INC A ; RET
    const struct {
        uint16_t at;
        std::vector<uint8_t> code;
    } parts[] = {{0x7000, {0xCD, 0x10, 0x70, 0x76}},
                 {0x7010, {0xCD, 0x20, 0x70, 0x3C, 0xC9}},
                 {0x7020, {0x3C, 0xC9}}};
    for (const auto &p : parts)
        for (size_t i = 0; i < p.code.size(); i++) memory.bank1[p.at + i] = p.code[i];
    z80_set_reg(Z80_REG_PC, 0x7000);
    z80_set_reg(Z80_REG_AF, 0x0000);
    step_instructions(1); // into 7010
    ASSERT_EQ(z80_get_reg(Z80_REG_PC), 0x7010);
    step_out();
    EXPECT_EQ(run_frames(1), 0);
    EXPECT_EQ(debug_stop_text(), "Stepped out to &7003");
    EXPECT_EQ(z80_get_reg(Z80_REG_AF) >> 8, 2u); // both INC A ran
}

TEST_F(Debugger, RunToAnAddressAndABreakpointOnTheWayWins) {
    ASSERT_EQ(run_until_pc(KEY_LOOP, 5), 1);
    step_instructions(1);
    run_to(KEY_LOOP);
    EXPECT_EQ(run_frames(5), 0);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), KEY_LOOP);
    EXPECT_EQ(debug_stop_text(), "Ran to &09D6");
    // A goal never reached: a breakpoint stops the run and drops the goal.
    const int id = add_pc_breakpoint(KEY_LOOP + 1);
    run_to(0x1234);
    EXPECT_EQ(run_frames(5), id);
    EXPECT_FALSE(goal_pending());
    EXPECT_EQ(debug_stop_text(), "Breakpoint 1: PC reached &09D7 (hit 1)");
}

// Edits while stopped change what runs next: a register the next
// instruction uses, and a byte of the program itself.
TEST_F(Debugger, EditsWhileStoppedChangeWhatRunsNext) {
    ASSERT_EQ(run_until_pc(KEY_LOOP, 5), 1);
    // CPL: A becomes its complement.
    z80_set_reg(Z80_REG_AF, uint16_t(0x5A00 | (z80_get_reg(Z80_REG_AF) & 0xFF)));
    step_instructions(1);
    EXPECT_EQ(z80_get_reg(Z80_REG_AF) >> 8, 0xA5u);
    // The ROM's own loop is in ROM; a routine poked into main RAM runs
    // when the PC is set there: LD A,&42 ; HALT.
    const uint8_t code[] = {0x3E, 0x42, 0x76};
    for (unsigned i = 0; i < sizeof code; i++) memory.bank1[0x7000 + i] = code[i];
    z80_set_reg(Z80_REG_PC, 0x7000);
    EXPECT_EQ(instruction_at(0x7000), "ld     a,$42");
    step_instructions(1);
    EXPECT_EQ(z80_get_reg(Z80_REG_AF) >> 8, 0x42u);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x7002);
}

// Where an instruction can go: after its own bytes, to the target its
// bytes or registers give, back to itself (a repeating block instruction,
// HALT), to a return address (SP two up), or to the frame interrupt's
// handler.
bool goes_to(const z80_trace_entry &e, int length, const z80_trace_entry &next) {
    const uint16_t pc = e.pc, to = next.pc;
    const uint8_t *b = e.bytes;
    if (to == uint16_t(pc + length)) return true;
    if (to == 0x0038 && next.sp == uint16_t(e.sp - 2)) return true; // the frame interrupt
    unsigned p = 0;
    while ((b[p] == 0xDD || b[p] == 0xFD) && p < 3) p++;
    const uint8_t op = b[p];
    const uint16_t nn = uint16_t(b[p + 1] | (b[p + 2] << 8));
    const uint16_t rel = uint16_t(pc + 2 + int8_t(b[1]));
    if ((op == 0xC3 || (op & 0xC7) == 0xC2) && to == nn) return true;           // JP
    if ((op == 0xCD || (op & 0xC7) == 0xC4) && to == nn) return true;           // CALL
    if ((op == 0x18 || op == 0x10 || (op & 0xE7) == 0x20) && to == rel) return true; // JR, DJNZ
    if ((op & 0xC7) == 0xC7 && to == (op & 0x38)) return true;                  // RST
    if ((op == 0xC9 || (op & 0xC7) == 0xC0) && next.sp == uint16_t(e.sp + 2)) return true; // RET
    if (op == 0xED && (b[p + 1] & 0xC7) == 0x45 && next.sp == uint16_t(e.sp + 2)) return true;
    if (op == 0xE9) {                                                           // JP (HL)
        const uint16_t target = p == 0 ? e.hl : b[0] == 0xDD ? e.ix : e.iy;
        if (to == target) return true;
    }
    if (op == 0x76 && to == pc) return true;                                    // HALT
    if (op == 0xED && (b[p + 1] & 0xF4) == 0xB0 && to == pc) return true;        // LDIR ...
    return false;
}

// Instruction lengths as z80dasm gives them: each instruction's four
// bytes in a block of eight, the rest NOPs, so every block starts an
// instruction of its own.
std::map<uint16_t, int> z80dasm_lengths(const std::vector<z80_trace_entry> &trace,
                                        const std::string &dir) {
    std::map<uint16_t, int> index; // pc -> block
    std::vector<uint8_t> blocks;
    for (const z80_trace_entry &e : trace) {
        if (index.count(e.pc)) continue;
        index[e.pc] = int(blocks.size() / 8);
        blocks.insert(blocks.end(), e.bytes, e.bytes + 4);
        blocks.insert(blocks.end(), 4, 0);
    }
    const std::string file = dir + "/trace.bin";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(blocks.data()),
                                                std::streamsize(blocks.size()));
    // Lines as ";0008\tdd 36 05 07 \t": the offset, then the bytes.
    const std::string out = command_output("z80dasm -a -t -g 0 " + file);
    std::map<int, int> by_block;
    size_t at = 0;
    while ((at = out.find(";", at)) != std::string::npos) {
        const size_t tab = out.find('\t', at);
        const size_t end = out.find('\t', tab + 1);
        if (tab == std::string::npos || end == std::string::npos) break;
        const std::string addr = out.substr(at + 1, tab - at - 1);
        const std::string bytes = out.substr(tab + 1, end - tab - 1);
        at = end;
        if (addr.size() != 4 || addr.find_first_not_of("0123456789abcdef") != std::string::npos)
            continue;
        const int offset = std::stoi(addr, nullptr, 16);
        if (offset % 8 == 0) by_block[offset / 8] = int((bytes.size() + 1) / 3);
    }
    std::map<uint16_t, int> lengths;
    for (const auto &[pc, block] : index)
        if (by_block.count(block)) lengths[pc] = by_block[block];
    return lengths;
}

TEST_F(Debugger, TraceNextPcsFollowTheInstructions) {
    if (!run_ok("z80dasm -V")) GTEST_SKIP() << "z80dasm is not installed";
    // The boot from power-on and the first frames at the prompt, a few
    // thousand instructions in all.
    restart();
    set_instruction_trace(true);
    std::vector<z80_trace_entry> all;
    for (int round = 0; round < 6; round++) {
        step_instructions(1000);
        std::vector<z80_trace_entry> t(Z80_TRACE_SIZE);
        t.resize(get_instruction_trace(t.data(), 1000));
        ASSERT_EQ(t.size(), 1000u);
        all.insert(all.end(), t.begin(), t.end());
    }
    const std::map<uint16_t, int> lengths = z80dasm_lengths(all, work.path().string());
    ASSERT_GT(lengths.size(), 100u);
    size_t checked = 0;
    for (size_t i = 0; i + 1 < all.size(); i++) {
        if (i % 1000 == 999) continue; // the seam between two rounds
        const auto l = lengths.find(all[i].pc);
        ASSERT_NE(l, lengths.end()) << std::hex << all[i].pc;
        EXPECT_TRUE(goes_to(all[i], l->second, all[i + 1]))
            << std::hex << "at " << all[i].pc << " (" << l->second << " bytes) then "
            << all[i + 1].pc;
        ++checked;
    }
    EXPECT_GT(checked, 5000u);
    // The text: one line per instruction, as --disassemble writes it.
    const std::string text = trace_text(3);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    char first[16];
    std::snprintf(first, sizeof first, "%04X\t", unsigned(all[all.size() - 3].pc));
    EXPECT_EQ(text.rfind(first, 0), 0u) << text;
    // In columns for the status window: the registers start at one place on
    // every line, whatever the bytes and the instruction.
    std::istringstream lines(trace_text(200, TRACE_COLUMNS));
    std::set<size_t> register_columns;
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_EQ(line.find('\t'), std::string::npos) << line;
        register_columns.insert(line.find("AF="));
    }
    EXPECT_EQ(count, 200u);
    EXPECT_EQ(register_columns.size(), 1u);
}

TEST_F(Debugger, TraceIsOffByDefaultAndEmptiedWhenTurnedOn) {
    z80_trace_entry e[4];
    EXPECT_FALSE(instruction_trace_on());
    frames(2);
    set_instruction_trace(true);
    EXPECT_EQ(get_instruction_trace(e, 4), 0u);
    EXPECT_EQ(trace_text(10), "");
    const uint16_t pc = z80_get_reg(Z80_REG_PC), af = z80_get_reg(Z80_REG_AF);
    step_instructions(2);
    ASSERT_EQ(get_instruction_trace(e, 4), 2u);
    EXPECT_EQ(e[0].pc, pc);
    EXPECT_EQ(e[0].af, af);
    EXPECT_EQ(e[0].bytes[0], *z80_fetch_pointer(pc));
    EXPECT_EQ(trace_text(0), "");
    set_instruction_trace(false);
    step_instructions(2);
    EXPECT_EQ(get_instruction_trace(e, 4), 2u); // kept, not added to
}

// The trace rebuilt by running the processor again is the very trace the
// processor records as it runs: just after a checkpoint and across several,
// frame interrupts, a watchpoint and a PC breakpoint, typing, a byte poked,
// registers set, the ROM's tape SAVE through the TAP trap and a reset, at
// every point where it is read.
TEST_F(Debugger, RebuiltTraceIsTheTraceRecordedAsItRuns) {
    const auto scenario = [](bool rebuilt) {
        std::vector<std::vector<z80_trace_entry>> seen;
        const auto look = [&] {
            std::vector<z80_trace_entry> t(Z80_TRACE_SIZE);
            t.resize(rebuilt ? get_instruction_trace(t.data(), Z80_TRACE_SIZE)
                             : z80_get_trace(t.data(), Z80_TRACE_SIZE));
            seen.push_back(t);
        };
        std::remove("T.TAP");
        restart();
        if (rebuilt)
            set_instruction_trace(true);
        else
            z80_set_trace(true);
        // Just past the second checkpoint: the rebuild starts from the first.
        const uint64_t start = z80_get_total_cycles();
        const auto run_to = [start](uint64_t cycles) {
            while (z80_get_total_cycles() - start < cycles - 300000) frames(1);
            while (z80_get_total_cycles() - start < cycles) step_instructions(20);
        };
        run_to(2 * TRACE_CHECKPOINT_CYCLES + 2000);
        look();
        frames(60);
        look();
        EXPECT_TRUE(poke_bank(1, 0x7000, 0x5A));
        z80_set_reg(Z80_REG_BC, z80_get_reg(Z80_REG_BC));
        step_instructions(700);
        look();
        const int watch = add_watchpoint(STATUS_VAR, 1, BREAK_WRITE, ANY_BANK);
        EXPECT_EQ(run_frames(5), watch);
        look();
        clear_breakpoints();
        type("10 PRINT 6*7\rRUN\r");
        frames(3);
        look();
        const int at = add_pc_breakpoint(KEY_LOOP);
        EXPECT_EQ(run_frames(5), at);
        clear_breakpoints();
        look();
        set_t_mode(TAPE_TAP);
        type("SAVE \"T\"\r");
        frames(20);
        EXPECT_TRUE(std::ifstream("T.TAP").good()) << "the SAVE went through the trap";
        look();
        step_instructions(3);
        look();
        reset_emu();
        frames(30);
        look();
        set_instruction_trace(false);
        z80_set_trace(false);
        return seen;
    };
    const auto recorded = scenario(false);
    const auto rebuilt = scenario(true);
    ASSERT_EQ(recorded.size(), rebuilt.size());
    for (size_t i = 0; i < recorded.size(); i++) {
        ASSERT_EQ(recorded[i].size(), Z80_TRACE_SIZE) << "at point " << i;
        ASSERT_EQ(rebuilt[i].size(), recorded[i].size()) << "at point " << i;
        for (size_t j = 0; j < recorded[i].size(); j++)
            ASSERT_EQ(std::memcmp(&recorded[i][j], &rebuilt[i][j], sizeof(z80_trace_entry)), 0)
                << "at point " << i << ", entry " << j << std::hex << ": PC "
                << recorded[i][j].pc << " recorded, " << rebuilt[i][j].pc << " rebuilt";
    }
}

} // namespace
