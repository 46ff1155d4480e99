// The instruction trace of the running machine: the last Z80_TRACE_SIZE
// instructions the Lynx ran, each with its PC, its bytes and the registers
// before it (z80_trace_entry, core/z80/z80.h).
//
// Recording every instruction as it runs took a quarter to nearly half of
// the machine's speed. The machine instead keeps what it needs to run the
// same instructions again, which costs it a few per cent: a checkpoint of
// the processor, its maps, the latches and main and video RAM every few
// million T-states, and from the checkpoint on everything that reached the
// processor from outside its own work (the byte of every IN, each frame
// interrupt, where the tape's save trap resumed). When the trace is asked
// for, the machine's state is put aside, the checkpoint restored, the
// processor run again with its recording interpreter up to the instruction
// the machine stands at, its end compared with the machine's, and the
// machine put back.
//
// A change from outside the processor (a register set, a byte poked, a TAP
// record loaded, a reset: memory_host_writes and z80_outside_changes show
// them) ends such a stretch: the trace up to it is rebuilt there and then,
// and a new checkpoint is taken. So is every request for the trace.
//
// Left out of the second run: the devices. OUTs reach only the model's
// latches (the maps the processor reads through) and the drive control
// latch's disk ROM bit (which the bank latch maps by); the speaker, the
// 6845, the rest of the disk controller, the tape and the keyboard are not
// touched, and every IN gives the byte it gave the first time.
#pragma once

#include <cstdint>

#include "core/z80/z80.h"

// T-states between two checkpoints (about a second of the 48K's time): a
// rebuild runs at most twice this again.
constexpr uint64_t TRACE_CHECKPOINT_CYCLES = uint64_t(1) << 22;

// True while the trace is on: the machine then calls the functions below.
extern bool trace_recording;

// On: the trace starts empty from here. Off: what it holds up to here is
// kept, and nothing is added.
void set_instruction_trace(bool on);
bool instruction_trace_on();
// The last `max` instructions or fewer, oldest first, into out; returns how
// many.
unsigned get_instruction_trace(z80_trace_entry *out, unsigned max);

// From the machine loop, between slices of the processor while the trace
// is on: notices changes from outside and takes the periodic checkpoint.
void poll_instruction_trace();
// From the port handlers: the byte an IN gave; where the tape's save trap
// sent the processor.
void trace_in(uint8_t value);
void trace_save_trap(uint16_t pc);
// From the machine loop: the frame interrupt is about to be raised.
void trace_frame_interrupt();

// Second runs whose end differed from the machine's (their instructions
// were dropped from the trace): none, unless something changed the machine
// without being counted.
unsigned instruction_trace_faults();
