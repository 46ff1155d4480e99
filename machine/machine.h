// The machine: its type, speed and run state, machine initialisation, and
// the scanline pass and frame end that drive the emulated Lynx. The machine
// ticks the devices and wires them together; no device knows of it.
//
// A frame starts at scanline_pass: each pass polls one host event, runs the
// CPU for the line's slices and draws the line; after the frame's last line
// the frame end follows (key rate, keyboard scan with the emulator's
// function keys, a TAP load waiting served (tape/tap_tape.h), the host's
// views and panel, the frame interrupt, the end-of-frame slice).
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

#include "core/hardware.h"
#include "core/speed.h"

// Where the scanline pass in progress stands. A pass is normally run whole;
// a breakpoint can stop the CPU in the middle of one of its slices, and the
// next scanline_pass goes on from there, so every slice still gets exactly
// its T-states.
enum pass_phase : uint8_t {
    PHASE_START,      // poll an event, begin the line
    PHASE_LINEBLANK,  // the line-blank slice
    PHASE_HALF1,      // the two halves of the displayed line
    PHASE_HALF2,
    PHASE_DRAW,       // draw the line; at the frame's end, the frame-end work
    PHASE_FRAME_SLICE // the end-of-frame slice
};

// The machine's own run state: which ROM set it booted, the T-states its
// passes give the CPU, whether it runs, where it stands in its frame, its
// clock. The speed index is speed.emu_speed (core/speed.h).
struct machine_run_state {
    // Number of the ROM set booted (0 to 7); its hardware is hw_type
    // (core/hardware.h).
    int mc_type = 0;
    // T-states given to the CPU per scanline (line blank, then the
    // displayed part in two halves) and after the frame interrupt; until
    // the first set_speed the end-of-frame figure is not the 100 % one.
    long emu_cycles_lineblank = 88;
    long emu_cycles_scanline = 256;
    long emu_cycles = 13000;
    int run_emu = 1; // 1: the CPU runs
    int ss_emu = 0;  // 1: a single step is pending
    uint16_t scanline = 0; // scanline passes made in this frame
    pass_phase phase = PHASE_START;
    long phase_done = 0; // T-states of the phase's slice run so far
    // The machine's clock for real-time pacing: the T-states of the slices
    // whose T-states count for the sound (speaker.sound_cycles,
    // sound/sound.h), since start, never cleared. A stopped machine's
    // passes and frame ends count their budgets, so its frames keep the
    // pace of a running one.
    uint64_t sound_clock = 0;
    // Whether the machine read its keyboard at the prompt's pace in the
    // last whole frame (KEYBOARD_PROMPT_CYCLES); false after every reset
    // until a frame shows it.
    bool keyboard_at_prompt = false;
    // The keyboard reads and the machine's clock at the last frame end.
    uint32_t reads_at_frame_end = 0;
    uint64_t clock_at_frame_end = 0;
};

// The machine's run state.
extern machine_run_state machine_run;

// The host asks the loop to end (the desktop's quit): 1 leaves the loop.
extern int finish_emu;

// Set (to 1, never back) by a program's signal handler when it is asked to
// end, for an orderly end: the machine's runs that can go on for long
// (run_until_pc, typing) return early once it is set, and the runner runs
// no further frame or action.
extern volatile std::sig_atomic_t stop_requested;

// The bus byte of the frame interrupt.
constexpr uint8_t FRAME_IRQ_VECTOR = 0xFF;

// Machine initialisations so far (start-up initialises the machine once),
// and those refused (a ROM set without a memory model, or whose image could
// not be built or read).
extern unsigned machine_inits;
extern unsigned machine_start_failures;

// Every device of the machine back to its state at power-on, each through
// its own reset: banks to 0xFF, port images and latches, 6845, speaker,
// tape motor, keyboard; no line-blank wait pending.
void reset_devices();

// Full machine initialisation: the working image of ROM set mc_type built
// and read (sets hw_type), then reset_devices, the image into bank0, the
// memory model installed, the tape type's ROM patches applied, the CPU
// reset. Returns 1; or 0, after reporting why, when the set has a hardware
// type that no model emulates, ROM files of the set are missing (all of
// them reported at once through host_roms_missing), or its image cannot
// be built or read: the machine is then left exactly as it was.
int initialise_Lynx();

// Boot ROM set x (0 to 7) and re-derive the cycle budgets for its hardware.
// Returns 0 with a message, changing nothing (the running machine, mc_type
// and the panel's choice stay), for x out of range or a set that cannot
// start (initialise_Lynx).
int set_machine(int x);

// Speed index x (0 to 9): sets the cycle budgets for the model running
// (a hardware type without a model keeps them). Returns 0 with a message,
// changing nothing, for x out of range.
int set_speed(int x);

void start_emu();
void stop_emu();
void single_step_emu();
void reset_emu();
void quit_emu();
float get_velt_rev();

// The keyboard scan, once per frame end: the matrix released, the host's
// input collected, the next queued key change applied, then the
// emulator's function keys acted on (F7 full screen, F8 back to the
// window, F9 reset the machine, F11 reset the Z80, F12 end the program at
// once with status 1) and the matrix set from the keys held.
void CheckKeys();

// One scanline pass (poll one host event, run the line's CPU slices, draw
// the line; after the frame's last line the frame-end work: key rate,
// keyboard scan, a TAP load waiting served while the machine runs, views
// and panel, the frame interrupt, the end-of-frame slice). Returns 1 while the frame goes on; 0 after the frame has ended.
// A breakpoint reached stops the pass after that instruction (returning 1
// unless the frame ended with it); the next call goes on from there.
int scanline_pass();

// Scanline passes until one frame has ended.
void run_frame();

// A ROM waiting at its prompt reads the keyboard all the time; while it
// starts up it reads it seldom or not at all, and keys pressed then are
// lost. At least one keyboard read in this many T-states is the prompt's
// pace (the 48K ROM reads some 770 times a frame at its prompt, some 16
// while it starts).
constexpr uint64_t KEYBOARD_PROMPT_CYCLES = 1000;

// A breakpoint: while it is 0 to 0xFFFF the CPU runs its slices one
// instruction at a time (the very instructions, with the same T-states) and
// the pass stops at the instruction boundary where the PC equals it, or when
// a frame interrupt takes the PC there; breakpoint_hit is then set. -1: none.
extern long pc_breakpoint;
extern int breakpoint_hit;
// The breakpoint of the table (machine/breakpoints.h) that stopped the last
// scanline pass, 0 when none did. The table is checked at the same
// boundaries as pc_breakpoint, while one of its breakpoints is enabled.
extern int breakpoint_id_hit;

// Run the machine until the PC is `target` at an instruction boundary
// (returns 1; the machine stands there, in the middle of its pass) or until
// `frames` frames have ended, stop_requested is set or a breakpoint of the
// table stops it (breakpoint_id_hit set) first (returns 0).
int run_until_pc(uint16_t target, long frames);

// Run `frames` frames, or until a breakpoint of the table stops the machine
// (returns its number; the machine stands before the instruction at it, or
// after the access of a watchpoint or port breakpoint), the debugger's goal
// is reached (returns 0, take_debug_stop says so) or stop_requested is set.
// Returns 0 when no breakpoint stopped it.
int run_frames(long frames);

// Run `count` instructions, one at a time as a breakpoint runs them (a
// halted CPU's wait counts an instruction at each of its 4 T-states; the
// frame interrupt taken at a frame end counts none): the machine then
// stands in the middle of its frame, the frames keeping their exact timing.
// A breakpoint of the table reached first stops it there (returns the
// breakpoint's number), and so does stop_requested; else returns 0.
int step_instructions(long count);

// The debugger's goals. Each is set while the machine stands still, then the
// machine runs on as usual (run_frames, the desktop's frames) and stops
// where the goal is reached, as at a breakpoint: one instruction at a time,
// the frames keeping their exact T-states. A breakpoint of the table
// reached first stops it there, and the goal is dropped.
//
// Run to `pc`: stop when the PC reaches it at an instruction boundary.
void run_to(uint16_t pc);
// Step over the instruction at the PC: after a CALL (taken or not), an RST
// or a repeating block instruction (LDIR, CPIR, INIR, OTIR and their
// decrementing forms), stop at the instruction that follows it once the
// stack is back where it is now (a recursive call passing the same address
// does not stop it); after any other instruction, at once.
void step_over();
// Step out of the current routine: stop after the return instruction (RET,
// RET cc taken, RETI, RETN) that leaves SP above where it is now, which is
// the return of the routine the PC is in; a nested call's return, or an
// interrupt handler's, does not stop it.
void step_out();
// Drop a goal not reached (the user stopped the machine).
void cancel_goal();
bool goal_pending();

// Whether the machine stopped for the debugger since the last call: a
// breakpoint of the table, a goal reached, a run_until_pc target or the
// end of a step_instructions count. True once per stop.
bool take_debug_stop();
// Why the machine stopped last: the breakpoint's stop text
// (machine/breakpoints.h), or the goal's, e.g. "Stepped over the CALL at
// &0C7A", "Stepped out to &0D02", "Ran to &09D6".
std::string debug_stop_text();

// The ROM-set table: defaults, then VELTROM.CFG (written from the defaults
// when missing and read back).
void load_romsets();

// Start-up of the machine for a program without panel or window: the ROM
// sets from VELTROM.CFG (written from the defaults when missing), the
// machine initialised at the current type and speed, the tape buffer
// allocated, the disk controller reset and both drives made 40-track
// working images. The settings file VELTCONF.CFG is not read (the machine
// never writes it). A machine that cannot start (its failure reported)
// ends the process with status 1.
void start_machine();
