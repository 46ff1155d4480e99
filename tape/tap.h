// Tape type and TAP records: the ROM patches of TAP mode, the TAP record
// format, and the save trap that writes the BASIC program to NAME.TAP when
// the Lynx runs SAVE "NAME". The loader that delivers a record straight
// into main RAM is loaders/tap_loader.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The tape types: TAP records, LSF snapshots, Level 9 games, and the raw
// signal from RAW or WAV files.
enum tape_kind : uint32_t {
    TAPE_TAP = 0,
    TAPE_LSF = 1,
    TAPE_LEVEL9 = 2,
    TAPE_RAW = 3,
    TAPE_WAV = 4,
    TAPE_KIND_COUNT = 5
};

// The bytes of the last TAP file read (longer files are cut here).
constexpr size_t TAP_BUFFER_SIZE = 65536;

struct tap_state {
    // 0 TAP, 1 LSF, 2 Level 9, 3 RAW, 4 WAV (enum tape_kind).
    uint32_t tape_mode = TAPE_TAP;
    // The bytes of the last TAP file read, and the type byte of the last
    // record loaded.
    uint8_t lbuffer[TAP_BUFFER_SIZE] = {};
    int file_id = 0;
};

// The tape type and the TAP file read.
extern tap_state tap;

// Store the tape type and patch (TAP) or restore (the others, from
// working_rom) the ROM's tape routines in bank0 for the current hw_type.
void set_t_mode(int mode);


// The size of the information text load_lynx_tap writes (the panel's
// "Tape Info" box); a long name is cut to fit.
constexpr size_t TAP_INFO_SIZE = 400;

// Record types: BASIC program, machine code, data block. Any other type byte
// is read like a data block without a checksum.
constexpr uint8_t TAP_BASIC = 'B', TAP_CODE = 'M', TAP_DATA = 'A';
// The byte that may stand between the closing quote and the type.
constexpr uint8_t TAP_SYNC = 0xA5;

// The longest name taken from the Lynx's SAVE or LOAD.
constexpr size_t TAP_NAME_MAX = 95;

// Where the ROM goes on after a record has been delivered: a BASIC program
// with a run line (DE the run address), and every other record without a
// run address (the same addresses on every hardware type).
constexpr uint16_t TAP_RESUME_BASIC_RUN = 0x0CC1;
constexpr uint16_t TAP_RESUME_LOADED = 0x0CFB;

// Where the ROM keeps the start (SOB) and the last byte (EOB) of the BASIC
// program, little-endian words in bank1.
constexpr uint16_t SOB_ADDR = 0x61FA, EOB_ADDR = 0x61FC;

// One TAP record read and checked, not yet stored anywhere.
struct tap_record {
    std::string name;     // the bytes between the quotes
    uint8_t type = 0;     // the type byte
    uint16_t load = 0;    // load address (SOB for a BASIC record)
    uint32_t length = 0;  // data bytes, 1 to 65536
    size_t data = 0;      // offset of the data in the file
    uint16_t run = 0;     // run address, 0 for none (always 0 for 'A' and others)
    bool has_checksum = false; // 'M' and 'A'
    bool checksum_ok = false;
    size_t after = 0;     // offset in the file just past the record's last field
    uint16_t end() const { return uint16_t(load + length - 1); }
};

// Read the TAP file image `bytes` (`size` bytes) as one record (its
// first), the BASIC program loading at `sob`. Returns 1 with the record in *rec, or 0 with the
// reason in *why when the file is not one record that can be loaded whole:
// empty, fewer than two quotes, a field or the data block past the end of
// the file, the data past 0xFFFF, no data at all. The checksum is read
// and compared (checksum_ok) but not judged here: the record's form is
// what this reads, for the recogniser and the tape's list too. Touches no
// machine state.
int check_lynx_tap(const uint8_t *bytes, size_t size, uint16_t sob, tap_record *rec,
                   std::string *why);

// Whether a record read by check_lynx_tap may go into the machine: one
// whose checksum ('M' and 'A' records) is not the sum of its data is
// damaged, and no loader delivers it. Returns 1, or 0 with the reason in
// *why.
int tap_record_intact(const tap_record &rec, const uint8_t *bytes, std::string *why);

// Whether `name` is a plain file name for the tape's folder: not empty,
// not "." or "..", no '/', '\\' or ':' and only printable ASCII. Returns 1,
// or 0 with the reason in *why. SAVE's and LOAD's names both pass here.
int plain_file_name(const std::string &name, std::string *why);

// The information text of a record (at most TAP_INFO_SIZE bytes with the
// terminating zero) into `info`.
void tap_info_text(const tap_record &rec, char *info);

// The save trap on port 0x93: writes the BASIC program (SOB to EOB) as
// NAME.TAP in the working directory, NAME being the quoted name DE points
// at, then resumes the ROM after its tape-writing routine; a SAVE not
// written (reported) resumes it at its tape error instead, where the model
// has one (lynx_model::tap_save_failed). Always returns 1.
int save_lynx_tap();
// The save trap's work, saying whether the file was written (1) or not (0,
// reported).
int write_lynx_tap();
// The panel's and the runner's Save in TAP mode: the BASIC program (SOB to
// EOB) as one 'B' record written whole to `path`, the file chosen (".TAP"
// added to a name without any extension); the record is named by the
// file's own name without its .TAP extension (any case), so that the
// Lynx's LOAD "NAME" finds it again. The CPU is not
// touched. Returns 1 when written (said with the full path,
// host_message), 0 when not (said why, gui_error): a name that cannot be
// a record's (empty, longer than TAP_NAME_MAX, a '"' or a character the
// Lynx has not), a program that ends before it starts, a file that cannot
// be written; any file there is then as it was.
int save_tap_program(const char *path);
