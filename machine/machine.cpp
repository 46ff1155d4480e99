// The machine: type, speed and run state, machine initialisation, and the
// scanline pass and frame end that drive the emulated Lynx.
#include "machine/machine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/port_image.h"
#include "core/setting_range.h"
#include "core/z80/z80.h"
#include "disk/disk_controller.h"
#include "keyboard/key_queue.h"
#include "keyboard/keyboard.h"
#include "machine/breakpoints.h"
#include "machine/instruction_trace.h"
#include "machine/ports.h"
#include "machine/romsets.h"
#include "memory/banks.h"
#include "memory/models.h"
#include "sound/sound.h"
#include "machine/run_after_load.h"
#include "tape/tap.h"
#include "tape/tap_tape.h"
#include "tape/tape_signal.h"
#include "video/crtc.h"
#include "video/display.h"
#include "video/renderer.h"

machine_run_state machine_run;

int finish_emu = 0;
volatile std::sig_atomic_t stop_requested = 0;

unsigned machine_inits = 0;
unsigned machine_start_failures = 0;

namespace {
// Run a slice of the CPU and count its T-states for the sound and the
// machine's clock; returns them.
long run_sound_slice(long cycles) {
    sound_slice_begin();
    const uint32_t t = uint32_t(z80_emulate(int(cycles)));
    sound_slice_end(t);
    machine_run.sound_clock += t;
    return long(t);
}

// Where the pass in progress stands, and the T-states of its slice run so far.
pass_phase &phase = machine_run.phase;
long &phase_done = machine_run.phase_done;

long phase_budget(pass_phase p) {
    switch (p) {
    case PHASE_LINEBLANK: return machine_run.emu_cycles_lineblank;
    case PHASE_HALF1:
    case PHASE_HALF2: return machine_run.emu_cycles_scanline / 2;
    default: return machine_run.emu_cycles;
    }
}

// Instructions still to run before the pass stops (step_instructions), 0
// for no such count.
long steps_left = 0;

// The debugger's goal (run_to, step_over, step_out), checked at every
// instruction boundary while it is set.
enum goal_kind { GOAL_NONE, GOAL_RUN_TO, GOAL_OVER, GOAL_OUT };
struct debug_goal {
    goal_kind kind = GOAL_NONE;
    uint16_t pc = 0;   // run to, step over: where it stops
    uint16_t sp = 0;   // SP when the goal was set
    uint16_t from = 0; // the PC when it was set
    // Step out: the instruction that ran last was a return, and SP before it.
    bool after_return = false;
    uint16_t sp_before_return = 0;
} goal;

// Why the machine stopped last, and whether the debugger has been told;
// what a stop at the end of steps_left says.
std::string stop_text;
std::string steps_text;
bool stop_untold = false;

// The byte the CPU fetches at `address`.
uint8_t fetch_byte(uint16_t address) { return *z80_fetch_pointer(address); }

// The opcode at `pc` past any DD and FD prefixes, and how many prefixes.
uint8_t opcode_at(uint16_t pc, unsigned *prefixes) {
    unsigned n = 0;
    uint8_t op = fetch_byte(pc);
    while ((op == 0xDD || op == 0xFD) && n < 4) op = fetch_byte(uint16_t(pc + ++n));
    *prefixes = n;
    return op;
}

bool is_return_at(uint16_t pc) {
    unsigned n;
    const uint8_t op = opcode_at(pc, &n);
    if (op == 0xC9 || (op & 0xC7) == 0xC0) return true; // RET, RET cc
    // RETN, RETI and their undocumented copies: ED 45, 4D, 55, ... 7D.
    return op == 0xED && (fetch_byte(uint16_t(pc + n + 1)) & 0xC7) == 0x45;
}

// The length of the instruction at `pc` when it is one that step_over runs
// to its end (CALL, CALL cc, RST, a repeating block instruction), else 0.
unsigned step_over_length(uint16_t pc) {
    unsigned n;
    const uint8_t op = opcode_at(pc, &n);
    if (op == 0xCD || (op & 0xC7) == 0xC4) return n + 3; // CALL nn, CALL cc,nn
    if ((op & 0xC7) == 0xC7) return n + 1;               // RST
    if (op == 0xED) {
        const uint8_t op2 = fetch_byte(uint16_t(pc + n + 1));
        if ((op2 & 0xF4) == 0xB0) return n + 2; // LDIR, CPIR, INIR, OTIR, LDDR, ...
    }
    return 0;
}

void stop_for(const std::string &text) {
    stop_text = text;
    stop_untold = true;
    breakpoint_hit = 1;
}

// Whether the debugger's goal is reached at this instruction boundary.
bool goal_reached(uint16_t pc) {
    const uint16_t sp = z80_get_reg(Z80_REG_SP);
    char text[80];
    switch (goal.kind) {
    case GOAL_NONE: return false;
    case GOAL_RUN_TO:
        if (pc != goal.pc) return false;
        std::snprintf(text, sizeof text, "Ran to &%04X", unsigned(pc));
        break;
    case GOAL_OVER:
        if (pc != goal.pc || sp < goal.sp) return false;
        std::snprintf(text, sizeof text, "Stepped over the instruction at &%04X",
                      unsigned(goal.from));
        break;
    case GOAL_OUT: {
        // A return taken pops two bytes; the routine's own leaves SP above
        // where it was when the goal was set.
        const bool out = goal.after_return && sp == uint16_t(goal.sp_before_return + 2) &&
                         sp > goal.sp;
        goal.after_return = is_return_at(pc);
        goal.sp_before_return = sp;
        if (!out) return false;
        std::snprintf(text, sizeof text, "Stepped out to &%04X", unsigned(pc));
        break;
    }
    }
    goal.kind = GOAL_NONE;
    stop_for(text);
    return true;
}

// Whether the pass stops at this instruction boundary: the PC at the run's
// target, at an enabled breakpoint of the table whose stop count is
// reached (every enabled one there counts a hit), or the debugger's goal
// reached. A breakpoint wins over the goal, which is then dropped.
bool pc_at_breakpoint() {
    const uint16_t pc = z80_get_reg(Z80_REG_PC);
    if (breakpoints_armed) breakpoint_id_hit = check_pc_breakpoints(pc);
    if (breakpoint_id_hit) {
        goal.kind = GOAL_NONE;
        stop_for(breakpoint_stop_text());
        return true;
    }
    if (goal_reached(pc)) return true;
    return pc_breakpoint >= 0 && pc == pc_breakpoint;
}

// A watchpoint or port breakpoint hit by the instruction that ran last.
bool access_stopped() {
    if (!(breakpoint_id_hit = take_access_stop())) return false;
    goal.kind = GOAL_NONE;
    stop_for(breakpoint_stop_text());
    return true;
}

// The rest of the slice of the current phase. Without a breakpoint it is one
// z80_emulate for what is left; with one, the same instructions one at a
// time (until the budget has passed, or a line-blank wait cuts the slice
// short as z80_stop_emulating would), stopping after the instruction that
// reaches it. A watchpoint or port breakpoint ends the z80_emulate after the
// instruction that hit it. Returns true when it stopped there
// (breakpoint_hit is set).
bool run_phase_slice() {
    const long budget = phase_budget(phase);
    // One test for the usual case, nothing to stop at.
    if (pc_breakpoint < 0 && !breakpoints_armed && !steps_left && goal.kind == GOAL_NONE) {
        const uint8_t waited = latches.line_blank;
        phase_done += run_sound_slice(budget - phase_done);
        if (__builtin_expect(!access_stop_id, 1) || !access_stopped() ||
            (!waited && latches.line_blank))
            phase_done = budget;
        return breakpoint_id_hit != 0;
    }
    while (phase_done < budget) {
        const uint8_t waited = latches.line_blank;
        phase_done += run_sound_slice(1);
        if (!waited && latches.line_blank) phase_done = budget;
        if (access_stopped()) return true;
        if (pc_at_breakpoint()) {
            breakpoint_hit = 1;
            return true;
        }
        if (steps_left && --steps_left == 0) {
            stop_for(steps_text);
            return true;
        }
    }
    return false;
}

// The frame-end work before the end-of-frame slice: key rate, keyboard
// scan, a TAP load waiting served, views and panel, the frame interrupt.
uint32_t &reads_at_frame_end = machine_run.reads_at_frame_end;
uint64_t &clock_at_frame_end = machine_run.clock_at_frame_end;

// How busily the machine read its keyboard in the frame that ends now.
void measure_keyboard_reads() {
    const uint32_t reads = keyboard.reads - reads_at_frame_end;
    const uint64_t cycles = machine_run.sound_clock - clock_at_frame_end;
    machine_run.keyboard_at_prompt = cycles > 0 && uint64_t(reads) * KEYBOARD_PROMPT_CYCLES >= cycles;
    reads_at_frame_end = keyboard.reads;
    clock_at_frame_end = machine_run.sound_clock;
    // A wait at a TAP load reads no keys, but the real machine's tape
    // reader reads its keyboard for Escape all along.
    tap_wait w;
    if (find_tap_wait(&w)) keyboard_waited(cycles);
}

void frame_end_work() {
    measure_keyboard_reads();
    update_keyrate();
    CheckKeys();
    // The ROM waiting at a TAP load gets its record, or Escape (the keys
    // just scanned) takes it back to BASIC.
    if (machine_run.run_emu) serve_tap_load_wait();
    // A BASIC program the ROM has just loaded from a recording opened as a
    // file is RUN.
    if (machine_run.run_emu) serve_run_after_tape_load();
    machine_run.scanline = 0;
    // What the Lynx wrote to its disks reaches the host's disk soon after.
    disk_sync_due();
    // The sound's time up to here goes to whatever plays it.
    sound_frame_end();
    host_frame_views();
    // The frame interrupt: a pulse that meets disabled interrupts is lost.
    if (trace_recording) trace_frame_interrupt();
    z80_raise_IRQ(FRAME_IRQ_VECTOR);
    z80_lower_IRQ();
}
} // namespace

long pc_breakpoint = -1;
int breakpoint_hit = 0;
int breakpoint_id_hit = 0;

static bool romset_runnable(int set) {
    if (has_memory_model(romset_hwtypes[set])) return true;
    char text[160];
    std::snprintf(text, sizeof text,
                  ":( ROM set %d is for hardware type %d, which is not a Lynx 48K (0), "
                  "96K (1) or 128K (2)",
                  set, romset_hwtypes[set]);
    gui_error(text);
    return false;
}

void reset_devices() {
    // A device that keeps nothing through a reset gets its power-on state
    // whole; the others keep what a reset does not touch (the speaker and
    // the machine their T-state counts, the tape its contents and place,
    // the key queue the host's keys held) and reset the rest themselves.
    reset_banks();
    clear_port_inputs();
    keyboard = keyboard_state{};
    latches = latch_state{};
    reset_disk_latch();
    crtc = crtc_state{};
    reset_speaker();
    reset_tape_signal();
    reset_keyboard();
    // Starting again: not at a prompt until a frame has shown it.
    machine_run.keyboard_at_prompt = false;
    reads_at_frame_end = 0;
    clock_at_frame_end = machine_run.sound_clock;
}

int initialise_Lynx() {
    // Refuse a set without a memory model before touching anything, so the
    // machine that runs goes on as it was.
    if (!romset_runnable(machine_run.mc_type)) {
        ++machine_start_failures;
        return 0;
    }

    // Missing ROM files: one message naming them all, and where they were
    // looked for.
    const std::vector<std::string> missing = romset_missing_files(machine_run.mc_type);
    if (!missing.empty()) {
        host_roms_missing(machine_run.mc_type, missing_rom_files_text(machine_run.mc_type, missing).c_str());
        ++machine_start_failures;
        return 0;
    }

    // The working image is built before anything of the machine changes: a
    // set that cannot be built (a missing or short ROM file) leaves the
    // running machine as it was. The machine boots from the image built in
    // memory, never from CURRENT.ROM read back, which another program could
    // have changed in between.
    const int old_hw = hw_type;
    if (!load_romset(machine_run.mc_type)) {
        hw_type = old_hw;
        gui_error("Couldn't open the working ROM");
        ++machine_start_failures;
        return 0;
    }
    reset_devices();
    install_rom(built_rom_image());
    initmem();
    set_t_mode(int(tap.tape_mode));
    z80_reset();
    ++machine_inits;
    return 1;
}

int set_machine(int x) {
    if (!setting_in_range("Machine type", x, 7)) return 0;
    const int old = machine_run.mc_type;
    machine_run.mc_type = x;
    host_changed(CHANGED_MACHINE_TYPE);
    if (!initialise_Lynx()) {
        // Reported: the machine that runs stays, and so does its choice.
        machine_run.mc_type = old;
        host_changed(CHANGED_MACHINE_TYPE);
        return 0;
    }
    host_setting_changed();
    set_speed(speed.emu_speed);
    return 1;
}

int set_speed(int x) {
    if (!setting_in_range("Speed", x, 9)) return 0;
    speed.emu_speed = x;
    host_changed(CHANGED_SPEED);
    host_setting_changed();

    const lynx_model &m = current_model();
    if (!m.frame_cycles) return 1; // no model: the budgets keep their values
    const float p = emuspeeds[x];
    machine_run.emu_cycles_lineblank = long(std::trunc(p * m.lineblank_cycles)) / 100;
    machine_run.emu_cycles_scanline = long(std::trunc(p * m.scanline_cycles)) / 100;
    machine_run.emu_cycles = long(std::trunc(p * m.frame_cycles)) / 100;
    return 1;
}

void CheckKeys() {
    release_keys();
    host_collect_input();
    advance_key_queue();
    // Every function key is asked each scan, so that a tap is used up.
    const int f7 = take_function_key(HK_F7), f8 = take_function_key(HK_F8);
    const int f9 = take_function_key(HK_F9), f11 = take_function_key(HK_F11);
    const int f12 = take_function_key(HK_F12);
    take_function_key(HK_F10); // no effect
    if (f7) video_fullscreen(1);
    if (f8) video_fullscreen(0);
    if (f9) {
        initialise_Lynx();
        return;
    }
    if (f11) {
        z80_reset();
        return;
    }
    if (f12) host_exit(1);
    press_held_keys();
}

void start_emu() { machine_run.run_emu = 1; }
void stop_emu() { machine_run.run_emu = 0; }
void single_step_emu() { machine_run.ss_emu = 1; }
void reset_emu() { initialise_Lynx(); }
void quit_emu() { finish_emu = 1; }
float get_velt_rev() { return 1.32f; }

// The trace notices what the host changed between the processor's slices.
static inline void poll_trace() {
    if (__builtin_expect(trace_recording, 0)) poll_instruction_trace();
}

int scanline_pass() {
    breakpoint_id_hit = 0;
    // A pass going on after a stop: the host may have changed things since.
    if (phase != PHASE_START) poll_trace();
    for (;;) {
        switch (phase) {
        case PHASE_START:
            host_poll_event();
            poll_trace();
            if (machine_run.run_emu) {
                latches.line_blank = 0;
                phase = PHASE_LINEBLANK;
                phase_done = 0;
            } else {
                if (machine_run.ss_emu) {
                    z80_emulate(1);
                    machine_run.ss_emu = 0;
                    // The step is the stop; a watchpoint it hit says why.
                    if (access_stopped()) breakpoint_hit = 0;
                }
                machine_run.sound_clock += uint64_t(machine_run.emu_cycles_lineblank + 2 * (machine_run.emu_cycles_scanline / 2));
                phase = PHASE_DRAW;
            }
            break;
        case PHASE_LINEBLANK:
        case PHASE_HALF1:
        case PHASE_HALF2: {
            const bool stopped = run_phase_slice();
            if (phase_done >= phase_budget(phase)) {
                phase = pass_phase(phase + 1);
                phase_done = 0;
            }
            if (stopped) return 1;
            break;
        }
        case PHASE_DRAW: {
            const int line = machine_run.scanline++;
            if (draw_scanline(line)) {
                phase = PHASE_START;
                return 1;
            }
            // The boundary before the frame-end work has been checked
            // already (after the instruction that reached it); only a
            // frame interrupt taken, which pushes the PC, makes a new one.
            const uint16_t sp = z80_get_reg(Z80_REG_SP);
            frame_end_work();
            poll_trace();
            if (!machine_run.run_emu) {
                machine_run.sound_clock += uint64_t(machine_run.emu_cycles);
                phase = PHASE_START;
                return 0;
            }
            phase = PHASE_FRAME_SLICE;
            phase_done = 0;
            // A frame interrupt taken has moved the PC to its handler (its
            // pushes may have hit a watchpoint).
            if (access_stopped() || (z80_get_reg(Z80_REG_SP) != sp && pc_at_breakpoint())) {
                breakpoint_hit = 1;
                return 1;
            }
            break;
        }
        case PHASE_FRAME_SLICE:
            run_phase_slice();
            if (phase_done < phase_budget(phase)) return 1; // stopped in the slice
            phase = PHASE_START;
            return 0;
        }
    }
}

void run_frame() {
    while (scanline_pass()) {
    }
}

int run_until_pc(uint16_t target, long frames) {
    pc_breakpoint = target;
    breakpoint_hit = 0;
    for (long done = 0; done < frames && !breakpoint_hit && !stop_requested;)
        if (!scanline_pass()) ++done;
    pc_breakpoint = -1;
    // A breakpoint of the table can stop the run before the target.
    return breakpoint_hit && z80_get_reg(Z80_REG_PC) == target;
}

int run_frames(long frames) {
    breakpoint_hit = 0;
    for (long done = 0; done < frames && !stop_requested;) {
        // A stop at the last instruction of a frame ends the frame too.
        const int frame_goes_on = scanline_pass();
        if (breakpoint_hit) return breakpoint_id_hit;
        if (!frame_goes_on) ++done;
    }
    return 0;
}

int step_instructions(long count) {
    if (count <= 0) return 0;
    steps_left = count;
    steps_text = "Stepped " + std::to_string(count) + (count == 1 ? " instruction" : " instructions");
    breakpoint_hit = 0;
    while (!breakpoint_hit && !stop_requested) scanline_pass();
    steps_left = 0;
    return breakpoint_id_hit;
}

void run_to(uint16_t pc) {
    goal = debug_goal{};
    goal.kind = GOAL_RUN_TO;
    goal.pc = pc;
}

void step_over() {
    goal = debug_goal{};
    const uint16_t pc = z80_get_reg(Z80_REG_PC);
    goal.from = pc;
    if (const unsigned length = step_over_length(pc)) {
        goal.kind = GOAL_OVER;
        goal.pc = uint16_t(pc + length);
        goal.sp = z80_get_reg(Z80_REG_SP);
    } else {
        char text[60];
        std::snprintf(text, sizeof text, "Stepped over the instruction at &%04X", unsigned(pc));
        steps_text = text;
        steps_left = 1;
    }
}

void step_out() {
    goal = debug_goal{};
    goal.kind = GOAL_OUT;
    goal.sp = z80_get_reg(Z80_REG_SP);
    // The instruction at the PC may be the routine's return itself.
    goal.after_return = is_return_at(z80_get_reg(Z80_REG_PC));
    goal.sp_before_return = goal.sp;
}

void cancel_goal() {
    goal.kind = GOAL_NONE;
    steps_left = 0;
}

bool goal_pending() { return goal.kind != GOAL_NONE || steps_left; }

bool take_debug_stop() {
    const bool untold = stop_untold;
    stop_untold = false;
    return untold;
}

std::string debug_stop_text() { return stop_text; }

void load_romsets() {
    init_ROMsets();
    // Defaults are written for a missing or unreadable file, never over a
    // file refused for its size: that one is the user's to look into.
    if (loadROMconfigfile() == 0) {
        saveROMconfigfile();
        loadROMconfigfile();
    }
}

void start_machine() {
    // The machine type and speed are the caller's; the desktop's settings
    // file is not read.
    load_romsets();
    // A set that cannot run has been reported: the machine cannot start.
    if (!set_machine(machine_run.mc_type)) host_exit(1);
    init_tapestuff();
    init_diskstuff();
    machine_run.scanline = 0;
}
