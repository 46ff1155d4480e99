// Opening any Lynx file by its kind, as a user of a desktop emulator
// expects of a file named on the command line or dropped on the window:
// the kind is recognised from the file's contents where they say (a WAV,
// YAZE or DSK header, a whole LSF snapshot, a TAP record) and from its
// extension otherwise, the tape or disk type switches to it, and the file
// is loaded and started: a TAP record loaded and run, an LSF snapshot
// resumed, a WAV or RAW recording put in the cassette deck with the ROM's
// LOAD typed for it, a disk image put in drive A.
//
// Left out: Level 9 games (three files, chosen by the tape type only), the
// host's real floppy drives, drive B, and the desktop's own parts (the
// command line, drag and drop, refreshing the panel's Tape and Disk
// choices), which call open_lynx_file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The kinds of file RUDURAR opens, and two answers for files it does not.
enum lynx_file_kind {
    LYNX_FILE_NONE = 0,   // a file of no kind RUDURAR opens (an empty file too)
    LYNX_FILE_UNREADABLE, // no regular file that could be read: missing, a
                          // directory, a named pipe, a device
    LYNX_FILE_TAP,        // a TAP record
    LYNX_FILE_LSF,        // an LSF snapshot
    LYNX_FILE_WAV,        // a WAV recording of the cassette signal
    LYNX_FILE_RAW,        // a RAW recording (bare 8-bit samples)
    LYNX_FILE_LDF,        // an LDF disk image (the raw image)
    LYNX_FILE_DSK,        // a CPCEMU DSK disk image, standard or extended
    LYNX_FILE_YAZE,       // a YAZE disk image
    LYNX_FILE_STATE       // a RUDURAR state file (the whole machine)
};

// "TAP", "LSF", "WAV", "RAW", "LDF", "DSK", "YAZE", "state"; "no Lynx file" for
// LYNX_FILE_NONE, "unreadable" for LYNX_FILE_UNREADABLE.
const char *lynx_file_kind_name(lynx_file_kind kind);

// The kind of a file whose first `size` bytes are `bytes` (the whole file,
// or at least its first LSF_MAX_SIZE bytes: no whole snapshot is longer)
// and whose path or name is `name` (may be null). The contents decide
// first, in this order:
// - a state file's magic (is_state_file): a state;
// - "RIFF", four bytes, "WAVE": a WAV recording;
// - "<CPM_Disk>": a YAZE image;
// - "MV - CPC" or "EXTENDED": a DSK image;
// - a whole LSF snapshot as load_LSF decodes it (the format has no magic,
//   so only a file that decodes completely counts);
// - a quoted name of printable characters at the very start, then a
//   record of type 'B', 'M' or 'A' that check_lynx_tap reads whole: a TAP
//   record;
// then the extension of the file's own name, in any case: .TAP, .LSF,
// .WAV, .RAW, .LDF, .DSK, .YAZE, .YAZ or .STATE (a damaged state file
// then says why it is refused). Anything else, and an empty file
// whatever its name, is LYNX_FILE_NONE. Reads nothing but its arguments.
lynx_file_kind lynx_file_kind_of(const uint8_t *bytes, size_t size, const char *name);

// The kind of the file at `path`, read only when it is a regular file (a
// named pipe or a device is not opened, so this never waits): its first
// LSF_MAX_SIZE bytes judged by lynx_file_kind_of. LYNX_FILE_UNREADABLE
// when it cannot be read, with the reason in *why (when given); for
// LYNX_FILE_NONE *why says "it is empty" for an empty file, else is
// cleared. Reports nothing.
lynx_file_kind recognise_lynx_file(const char *path, std::string *why = nullptr);

// Open the file at `path` by its kind, as described at the top:
// - TAP: a machine just started first runs on to its prompt (where its
//   ROM has set the start of BASIC, which the record is checked against),
//   the tape type becomes TAP (set_t_mode), the record is loaded by
//   load_lynx_tap; a BASIC program is then RUN (typed, unless the record
//   has a run line, which the ROM already runs from), machine code starts
//   at its run address;
// - LSF: the snapshot resumes (load_LSF), the tape type becomes LSF;
// - WAV, RAW: the recording goes onto the tape from its start, rewound,
//   the tape type becomes WAV or RAW, the tape transport "auto", and the
//   ROM's own load command is typed: LOAD "NAME" (MLOAD "NAME" for machine
//   code) with the name and type of the first record read from the
//   signal (read_tape_header, tape/tap_signal.h), since the ROM loads only
//   the record whose name it is given (LOAD "" loads a record named ""
//   only); LOAD "" when no name can be read. The ROM starts the cassette
//   motor and plays the tape as the caller runs frames on; a BASIC program
//   without a run line is RUN once the ROM has loaded it
//   (machine/run_after_load.h), machine code the ROM's MLOAD starts itself;
// - LDF, DSK, YAZE: the image goes into drive A, the panel's drive becomes
//   A (set_d_num) and its Disk type the file's (set_d_mode);
// - a state: the whole machine goes on from it (load_state_file).
// Returns 1 when opened, with a short text of what was done in *done (when
// given), for the desktop's panel or status line; the caller refreshes the
// panel's Tape and Disk choices from tape_mode, disk_mode and disk_number
// (the counter and the disk controller's view are told through
// host_changed). Returns 0 after
// reporting why (gui_error): a file of no kind RUDURAR opens, one that
// cannot be read, or one its loader refuses leaves the machine, the tape
// and disk types, the tape and every file as they were. (Where the ROM
// must take a typed command, MLOAD "" for a TAP record or the load command
// for a recording, and does not, because the Lynx is busy running a program, the
// keys it was given are not taken back; the tape, the tape type and the
// memory the record would have gone to are as they were.) A recording
// that does not fit the tape loads what fits, with the tape's own "file too
// big" alert, and is opened.
int open_lynx_file(const char *path, std::string *done = nullptr);

// The panel's tape Load of a recording (a WAV or RAW file, or a TAP file
// played as its signal) at `path`, just put on the tape in the RAW or WAV
// type: the tape rewound, the transport "auto", and the ROM's load command
// for the first record typed as open_lynx_file types it (a BASIC program
// RUN once loaded), where the Lynx stands at its prompt. A load already
// running (the motor on) reads the tape as it is. Returns 1 with what was
// done in *done; 0 when the Lynx is busy and nothing was typed, *done then
// saying what to type at its prompt.
int play_recording_for_lynx(const char *path, std::string *done);
