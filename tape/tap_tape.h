// The TAP tape: the TAP file in the tape, read as the records it holds one
// after another, and the next record to be read; and the ROM's own LOAD and
// MLOAD served from it in TAP mode. When the patched ROM stands at one of
// its load waits (tape/tap.h) the record it asks for goes straight into
// main RAM: for LOAD "" the next record of the tape; for LOAD "NAME" the
// next record of that name further on the tape, else the file NAME.TAP
// (the name as written, then in upper case) in the tape's folder, which
// then becomes the tape. Escape held at a wait takes the ROM to its own
// break path, as its tape reader does when it polls the keyboard.
// Left out: the raw cassette signal (tape/tape_signal.h), and the panel's
// and runner's Load, which types MLOAD "" (loaders/tap_loader.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "memory/models.h"
#include "tape/tap.h"

// A TAP file read whole, with the records it holds.
struct tap_tape {
    std::string path;                 // as it was named
    std::string folder;               // the folder it is in, absolute
    std::vector<uint8_t> bytes;       // the file (at most TAP_TAPE_LIMIT bytes)
    std::vector<size_t> record_at;    // where each record's check starts
    std::vector<tap_record> records;  // offsets in `bytes`
    // Why the records end before the file does ("" when they do not): a
    // later record that cannot be loaded, and everything after it.
    std::string damaged;
};

// The longest TAP file read as a tape; the rest of a longer one is left.
constexpr size_t TAP_TAPE_LIMIT = size_t(4) << 20;

// Read the TAP file at `path` as a tape, its BASIC records placed at
// `sob`. Returns 1; or 0 with the alert in *why when the file cannot be
// read or its first record cannot be loaded ("Couldn't Open TAP file P",
// ":( Couldn't read TAP file P: ...", ":( Can't load TAP file P: ...").
// Touches no machine or tape state.
int read_tap_tape(const char *path, uint16_t sob, tap_tape *tape, std::string *why);

// The tape now: its file (none at start: an empty path) and the index of
// its next record (the record count once every record has been read).
const tap_tape &current_tap_tape();
size_t next_tap_record();

// Put `tape` in the tape with `next` its next record; the panel is told
// (CHANGED_TAPE_INFO) and a damaged end of the file said once
// (host_message).
void insert_tap_tape(tap_tape tape, size_t next);

// Where the ROM waits for a record: the self-jump its PC stands on, and
// what it waits for when that is known (nullptr: a tape read whose command
// is not known: VERIFY, APPEND, a program's own, or any on a ROM whose
// waits are not in its model).
struct tap_wait {
    uint16_t pc = 0;
    const tap_wait_point *point = nullptr;
};

// Whether the CPU stands on one of TAP mode's self-jumps (in TAP mode or
// not: a patch left in place is a wait all the same); *w says which.
bool find_tap_wait(tap_wait *w);

// Deliver record `index` of `tape` into main RAM for the ROM waiting at
// `w`: the data stored (a BASIC record at SOB as it is now, with EOB set
// after it), the stack back at the command's level, and the CPU moved on
// past the ROM's tape code, or into loaded machine code with a run address.
// The record's information text goes into `info` (TAP_INFO_SIZE bytes)
// and is kept for Tape Info.
// Returns 1; or 0 with the reason in *why, the machine untouched, when the
// BASIC record does not fit below 0x10000 at today's SOB.
int deliver_tap_record(const tap_tape &tape, size_t index, const tap_wait &w, char *info,
                       std::string *why);

// The frame end's service while the machine runs (machine/machine.cpp): in
// TAP mode, with the ROM at one of its load waits, Escape held takes it to
// its break path; else the record its LOAD or MLOAD asks for is delivered
// (with no file in the tape, LOAD "NAME" looks in the working folder).
// A wait whose command is not known is not served. When nothing fits, what the ROM waits for is said once
// (host_message; gui_error when a file or record asked for is there but
// cannot be loaded, a failure) and shown in Tape Info, and looked for
// again about once a second (50 frame ends).
void serve_tap_load_wait();

// Escape held while the ROM waits at a self-jump in TAP mode: the CPU goes
// to the ROM's break path, as the ROM's tape reader sends it there when it
// finds Escape down. Returns 1 when it did. The frame end's service calls
// it, and so does typing between its slices (machine/typing.cpp), so that
// an Escape typed reaches a waiting load too.
int escape_tap_load_wait();

// What a waiting LOAD waits for, when nothing fits (e.g. `LOAD waits for
// "SQ": no SQ.TAP in /home/lynx`); "" when no LOAD waits in vain.
const std::string &tap_wait_text();

// The records of the tape, a line each: "> " before the next record and
// "  " before the others, its number from 1, its type (B, M, A or the
// type byte as a character, '?' when it is not printable), its name in
// quotes (bytes that are not printable as '?'), the addresses it loads to
// (a BASIC record's at SOB as it is now), and " run 0xXXXX" when it has a
// run address; e.g. `> 2 M "CODE" 0x7000-0x7006 run 0x7000`. No lines
// without a tape.
std::vector<std::string> tap_tape_list();

// The text of the panel's "Tape Info": what a LOAD waits for (when it
// waits in vain), the file's name and its records (tap_tape_list), and
// what happened last (note_tap_event): "Loaded FILE.TAP:" (or "Loaded
// record N of FILE.TAP:") with the information text of the record delivered, a SAVE written, or a
// load or save refused and why.
std::string tap_tape_info();

// What happened last to the TAP tape, for Tape Info (a SAVE written, a
// load or save refused); the panel is told (CHANGED_TAPE_INFO). A record
// delivered notes itself.
void note_tap_event(const std::string &text);

// The machine starts afresh (a reset: nothing is waited for and nothing
// has happened yet; the tape stays in with its next record), or the tape
// type changed (`type_changed`: the TAP tape is taken out as well). The
// panel is told.
void tap_tape_fresh_start(bool type_changed);

// The tape empty, nothing waited for, no record delivered (for a program
// that starts over, and for tests).
void clear_tap_tape();
