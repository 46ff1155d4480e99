// Opening a Lynx file by its kind: the recogniser (contents first, then
// the extension) and the opening of each kind through the loaders that
// already exist, every check made before anything changes. Left out:
// Level 9 games, real floppy drives, drive B (see loaders/open_file.h).
#include "loaders/open_file.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/full_path.h"
#include "core/host.h"
#include "core/safe_file.h"
#include "disk/disk_images.h"
#include "disk/drives.h"
#include "keyboard/rom_keys.h"
#include "loaders/lsf.h"
#include "loaders/tap_loader.h"
#include "machine/machine.h"
#include "machine/typing.h"
#include "memory/banks.h"
#include "state/state_file.h"
#include "tape/raw_files.h"
#include "machine/run_after_load.h"
#include "tape/tap.h"
#include "tape/tap_signal.h"
#include "tape/tape_signal.h"

namespace {

// The kinds a file may be, for the refusal.
const char *const EXPECTED_KINDS =
    "expected a TAP, LSF, WAV, RAW, LDF, DSK or YAZE file or a RUDURAR state";

// What the recogniser reads of a file: enough for any whole snapshot, and
// more than a TAP file's first TAP_BUFFER_SIZE bytes that the loader reads.
uint8_t file_bytes[LSF_MAX_SIZE];
static_assert(LSF_MAX_SIZE >= TAP_BUFFER_SIZE);
// Where a snapshot is decoded to see whether it is whole.
lsf_state snapshot;

bool starts_with(const uint8_t *bytes, size_t size, size_t at, const char *text) {
    const size_t n = std::strlen(text);
    return at + n <= size && std::memcmp(bytes + at, text, n) == 0;
}

// A TAP record at the very start of the file: a quoted name of printable
// characters (as typed on the Lynx), an optional sync byte, one of the
// three record types the ROM writes, and a record check_lynx_tap reads
// whole. The BASIC program is checked as if it loaded at 0: where it goes
// is the loader's to check, against the SOB of the machine it goes into.
bool is_tap_record(const uint8_t *bytes, size_t size) {
    size = std::min(size, TAP_BUFFER_SIZE);
    if (size < 2 || bytes[0] != '"') return false;
    size_t p = 1;
    for (; p < size && bytes[p] != '"'; ++p)
        if (bytes[p] < 0x20 || bytes[p] > 0x7E) return false;
    if (++p < size && bytes[p] == TAP_SYNC) ++p;
    if (p >= size || (bytes[p] != TAP_BASIC && bytes[p] != TAP_CODE && bytes[p] != TAP_DATA))
        return false;
    tap_record rec;
    return check_lynx_tap(bytes, size, 0, &rec, nullptr) == 1;
}

// The extension of the file's own name (after its last '/'), without the
// dot; empty when it has none.
std::string extension_of(const char *name) {
    if (!name) return "";
    const char *own = std::strrchr(name, '/');
    own = own ? own + 1 : name;
    const char *dot = std::strrchr(own, '.');
    return dot ? std::string(dot + 1) : std::string();
}

lynx_file_kind kind_by_extension(const char *name) {
    static const struct {
        const char *extension;
        lynx_file_kind kind;
    } extensions[] = {{"TAP", LYNX_FILE_TAP}, {"LSF", LYNX_FILE_LSF},  {"WAV", LYNX_FILE_WAV},
                      {"RAW", LYNX_FILE_RAW}, {"LDF", LYNX_FILE_LDF},  {"DSK", LYNX_FILE_DSK},
                      {"YAZE", LYNX_FILE_YAZE}, {"YAZ", LYNX_FILE_YAZE},
                      {"STATE", LYNX_FILE_STATE}};
    const std::string ext = extension_of(name);
    for (const auto &e : extensions)
        if (strcasecmp(ext.c_str(), e.extension) == 0) return e.kind;
    return LYNX_FILE_NONE;
}

// Read the file at `path` into file_bytes and recognise it.
lynx_file_kind read_and_recognise(const char *path, size_t *size, std::string *why) {
    std::string reason;
    *size = 0;
    if (read_regular_file(path, file_bytes, sizeof file_bytes, size, &reason) != FILE_READ) {
        if (why) *why = reason;
        return LYNX_FILE_UNREADABLE;
    }
    if (why) *why = *size == 0 ? "it is empty" : "";
    return lynx_file_kind_of(file_bytes, *size, path);
}

void say_done(std::string *done, const std::string &text) {
    if (done) *done = text;
}

std::string hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
    return text;
}

// Whether the ROM now in bank0 has a key for every character of `text`
// (type_text would type it whole).
bool can_type(const char *text) {
    current_rom_key_tables();
    typed_key k;
    for (const char *c = text; *c; ++c)
        if (!rom_key_for(*c, &k)) return false;
    return true;
}

uint16_t word_at(const uint8_t *mem, uint16_t addr) {
    return uint16_t(mem[addr] | mem[uint16_t(addr + 1)] << 8);
}

// ---- TAP records ---------------------------------------------------------------

int open_tap(const char *path, size_t size, std::string *done) {
    char text[700];
    // A machine just started (a file named on the command line is opened
    // before the first frame) has not yet set where its BASIC programs
    // start: it runs on to its prompt first, as the loader would.
    wait_for_prompt();
    // The record is checked as the loader checks it, against this
    // machine's SOB, before the tape type changes.
    tap_record rec;
    std::string why;
    if (!check_lynx_tap(file_bytes, std::min(size, TAP_BUFFER_SIZE), word_at(memory.bank1, SOB_ADDR),
                        &rec, &why) ||
        !tap_record_intact(rec, file_bytes, &why)) {
        std::snprintf(text, sizeof text, ":( Can't load TAP file %s: %s", path, why.c_str());
        gui_error(text);
        return 0;
    }
    // A BASIC program without a run line is RUN by typing it; one with a
    // run line is run by the ROM itself where the loader resumes it.
    const bool type_run = rec.type == TAP_BASIC && rec.run == 0;
    if (type_run && !can_type("RUN\r")) {
        std::snprintf(text, sizeof text,
                      ":( The ROM's keyboard tables have no keys for RUN: %s not opened", path);
        gui_error(text);
        return 0;
    }
    const uint32_t old_mode = tap.tape_mode;
    if (old_mode != TAPE_TAP) set_t_mode(TAPE_TAP);
    char info[TAP_INFO_SIZE];
    if (!load_lynx_tap(path, info)) { // said why
        if (old_mode != TAPE_TAP) set_t_mode(int(old_mode));
        return 0;
    }
    host_changed(CHANGED_TAPE);
    // The quoted name, built piece by piece (GCC 12 misreads the one-line
    // concatenation as an overlapping copy).
    std::string name = "\"";
    name += rec.name.c_str();
    name += '"';
    const std::string from = full_path(path);
    switch (rec.type) {
    case TAP_BASIC:
        if (type_run) {
            char bad = 0;
            type_text("RUN\r", &bad); // every key checked above
            say_done(done, "TAP: BASIC program " + name + " from " + from + " loaded and RUN");
        } else {
            say_done(done, "TAP: BASIC program " + name + " from " + from +
                               " loaded, run from its run line");
        }
        break;
    case TAP_CODE:
        say_done(done, "TAP: machine code " + name + " from " + from + " loaded at " +
                           hex4(rec.load) +
                           (rec.run ? ", started at " + hex4(rec.run) : ", no run address"));
        break;
    default:
        say_done(done, "TAP: data block from " + from + " loaded at " + hex4(rec.load) + " to " +
                           hex4(rec.end()));
        break;
    }
    return 1;
}

// ---- LSF snapshots --------------------------------------------------------------

int open_lsf(const char *path, std::string *done) {
    if (!load_LSF(path)) return 0; // said why; nothing changed
    if (tap.tape_mode != TAPE_LSF) set_t_mode(TAPE_LSF);
    host_changed(CHANGED_TAPE);
    say_done(done, "LSF: snapshot " + full_path(path) + " resumed");
    return 1;
}

// ---- WAV and RAW recordings -----------------------------------------------------

// Key slices to wait after LOAD "" for the ROM to start the cassette motor
// (as the TAP loader waits for the ROM's load path).
constexpr int MOTOR_WAIT_SLICES = 500;

// What a recording's load changes of the tape: the samples it may
// overwrite (a file never holds more samples than bytes), the position,
// the count, the rate and the transport's mode.
struct tape_keep {
    std::vector<uint8_t> samples;
    uint32_t position = 0, loaded = 0, rate = 0, end = 0;
    int32_t override_mode = 0;
    uint8_t pace = 0;
};

tape_keep keep_tape(const char *path) {
    struct stat st {};
    const uint64_t file_size = stat(path, &st) == 0 ? uint64_t(st.st_size) : 0;
    const size_t n = size_t(std::min<uint64_t>(file_size, tape_deck.raw_buflen));
    return {std::vector<uint8_t>(tape_deck.raw_tape, tape_deck.raw_tape + n),
            tape_deck.raw_position,
            tape_deck.raw_samples,
            tape_deck.raw_sample_rate,
            tape_deck.tape_end,
            tape_deck.tape_override,
            tape_deck.tape_pace};
}

void put_tape_back(const tape_keep &k) {
    std::copy(k.samples.begin(), k.samples.end(), tape_deck.raw_tape);
    tape_deck.raw_samples = k.loaded;
    tape_deck.raw_sample_rate = k.rate;
    tape_deck.tape_end = k.end;
    tape_deck.tape_override = k.override_mode;
    tape_deck.tape_pace = k.pace;
    set_tape_position(k.position);
}

// The command that loads the first record of the recording now on the
// tape: the ROM's LOAD or MLOAD (machine code) with the record's name, which
// the ROM compares with the name it reads (an empty name loads only a
// record named ""), read from the signal. LOAD "" when no name can be read
// from it, or the name has a character the keyboard cannot type.
std::string load_command(uint32_t samples, tape_header *head) {
    *head = tape_header{};
    if (!read_tape_header(tape_deck.raw_tape, samples,
                          tape_threshold_for(tape_deck.raw_tape, samples), head))
        return "LOAD \"\"\r";
    const std::string command =
        std::string(head->type == TAP_CODE ? "MLOAD" : "LOAD") + " \"" + head->name + "\"\r";
    return can_type(command.c_str()) ? command : "LOAD \"\"\r";
}

// A BASIC program without a run line, read whole from the signal, is RUN
// once the ROM has loaded it (machine code the ROM's MLOAD starts itself,
// a run line the ROM's LOAD). Says what follows the typed command.
std::string follow_with_run(const tape_header &head) {
    if (head.type != TAP_BASIC || !head.whole || head.run != 0 || !can_type("RUN\r")) return "";
    run_after_tape_load(head.length);
    return ", RUN once loaded";
}

// The command as the message shows it (without its Return).
std::string shown_command(const std::string &command) {
    return command.substr(0, command.size() - 1);
}

int open_recording(const char *path, lynx_file_kind kind, std::string *done) {
    const char *kind_name = lynx_file_kind_name(kind);
    const uint32_t mode = kind == LYNX_FILE_WAV ? TAPE_WAV : TAPE_RAW;
    char text[700];
    if (!can_type("LOAD \"\"\r")) {
        std::snprintf(text, sizeof text,
                      ":( The ROM's keyboard tables have no keys for LOAD \"\": %s not opened",
                      path);
        gui_error(text);
        return 0;
    }
    // The TAP, LSF and Level 9 types do without the tape's buffer until
    // the RAW or WAV type needs it; a buffer made here goes again should
    // the file not open.
    const bool had_buffer = tape_deck.raw_tape != nullptr;
    if (!had_buffer) set_rawbuflen(TAPE_START_UNITS); // says when it cannot
    if (!tape_deck.raw_tape) return 0;
    const auto drop_new_buffer = [&] {
        if (!had_buffer) set_raw_buffer_samples(0);
    };
    // What the load may overwrite, kept to be put back should the Lynx not
    // start its load.
    tape_keep kept;
    try {
        kept = keep_tape(path);
    } catch (const std::bad_alloc &) {
        drop_new_buffer();
        throw;
    }
    const int samples = kind == LYNX_FILE_WAV ? load_wav(path) : load_raw(path);
    if (samples <= 0) { // said why; the tape as it was
        drop_new_buffer();
        return 0;
    }
    // The tape stands at its start, as the load leaves it, and the Lynx
    // drives it.
    const uint32_t old_mode = tap.tape_mode;
    if (old_mode != mode) set_t_mode(int(mode));
    rewind_raw();
    force_raw_auto();
    tape_header head;
    const std::string command = load_command(uint32_t(samples), &head);
    char bad = 0;
    type_text(command, &bad); // every key checked
    for (int slice = 0; slice < MOTOR_WAIT_SLICES && !tape_deck.raw_motor; ++slice)
        run_key_slices(1);
    if (!tape_deck.raw_motor) {
        put_tape_back(kept);
        if (old_mode != mode) set_t_mode(int(old_mode));
        drop_new_buffer();
        host_changed(CHANGED_TAPE);
        std::snprintf(text, sizeof text,
                      ":( The Lynx did not start its tape load (it was not at its BASIC "
                      "prompt): %s file %s not opened",
                      kind_name, path);
        gui_error(text);
        return 0;
    }
    host_changed(CHANGED_TAPE);
    const std::string then = follow_with_run(head);
    say_done(done, std::string(kind_name) + ": " + full_path(path) + " on the tape, " +
                       shown_command(command) + " typed" + then);
    return 1;
}

} // namespace

int play_recording_for_lynx(const char *path, std::string *done) {
    const uint32_t samples = tape_deck.raw_samples;
    rewind_raw();
    force_raw_auto();
    host_changed(CHANGED_TAPE);
    tape_header head;
    const std::string command = load_command(samples, &head);
    const std::string on_tape = std::string(tap.tape_mode == TAPE_RAW ? "RAW" : "WAV") + ": " +
                                full_path(path ? path : "") + " on the tape, rewound";
    // A load already running (the motor on) reads it as it plays.
    if (tape_deck.raw_motor) {
        say_done(done, on_tape + ": the Lynx's load running reads it");
        return 1;
    }
    char bad = 0;
    if (machine_run.run_emu && machine_run.keyboard_at_prompt && type_text(command, &bad)) {
        for (int slice = 0; slice < MOTOR_WAIT_SLICES && !tape_deck.raw_motor; ++slice)
            run_key_slices(1);
        if (tape_deck.raw_motor) {
            const std::string then = follow_with_run(head);
            say_done(done, on_tape + ", " + shown_command(command) + " typed" + then);
            return 1;
        }
    }
    // The Lynx is busy (a program runs): the user types the command when
    // it is at its prompt.
    say_done(done, on_tape + ": type " + shown_command(command) + " at the Lynx's prompt");
    return 0;
}

namespace {

// ---- Disk images ----------------------------------------------------------------

int open_disk(const char *path, lynx_file_kind kind, std::string *done) {
    constexpr int DRIVE_A = 0;
    int type = DRIVE_RAW, failed = 1;
    switch (kind) {
    case LYNX_FILE_LDF: failed = load_ldisk(DRIVE_A, path); break;
    case LYNX_FILE_DSK:
        type = DRIVE_DSK;
        failed = load_dsk_disk(DRIVE_A, path);
        break;
    default:
        type = DRIVE_YAZE;
        failed = load_ydisk(DRIVE_A, path);
        break;
    }
    if (failed) return 0; // said why; the drive and its image as they were
    // The panel's drive and Disk choice follow: a Save goes back to the
    // same kind of file.
    set_d_num(DRIVE_A);
    set_d_mode(type);
    host_changed(CHANGED_DISK);
    say_done(done, std::string(lynx_file_kind_name(kind)) + ": " + full_path(path) + " in drive A (" +
                       std::to_string(disk_cylinders(DRIVE_A)) + " tracks)");
    return 1;
}

} // namespace

namespace {

// A state file: the whole machine goes on from it (load_state_file checks
// it whole first, and says why it refuses one).
int open_state(const char *path, std::string *done) {
    if (!load_state_file(path)) return 0;
    say_done(done, "State: the Lynx goes on from " + full_path(path));
    return 1;
}

} // namespace

const char *lynx_file_kind_name(lynx_file_kind kind) {
    switch (kind) {
    case LYNX_FILE_TAP: return "TAP";
    case LYNX_FILE_LSF: return "LSF";
    case LYNX_FILE_WAV: return "WAV";
    case LYNX_FILE_RAW: return "RAW";
    case LYNX_FILE_LDF: return "LDF";
    case LYNX_FILE_DSK: return "DSK";
    case LYNX_FILE_YAZE: return "YAZE";
    case LYNX_FILE_STATE: return "state";
    case LYNX_FILE_UNREADABLE: return "unreadable";
    case LYNX_FILE_NONE: break;
    }
    return "no Lynx file";
}

lynx_file_kind lynx_file_kind_of(const uint8_t *bytes, size_t size, const char *name) {
    if (size == 0) return LYNX_FILE_NONE;
    if (is_state_file(bytes, size)) return LYNX_FILE_STATE;
    if (starts_with(bytes, size, 0, "RIFF") && starts_with(bytes, size, 8, "WAVE"))
        return LYNX_FILE_WAV;
    if (starts_with(bytes, size, 0, "<CPM_Disk>")) return LYNX_FILE_YAZE;
    if (starts_with(bytes, size, 0, "MV - CPC") || starts_with(bytes, size, 0, "EXTENDED"))
        return LYNX_FILE_DSK;
    if (size > LSF_HEADER_SIZE && lsf_decode(bytes, size, &snapshot) == nullptr)
        return LYNX_FILE_LSF;
    if (is_tap_record(bytes, size)) return LYNX_FILE_TAP;
    return kind_by_extension(name);
}

lynx_file_kind recognise_lynx_file(const char *path, std::string *why) {
    size_t size = 0;
    return read_and_recognise(path, &size, why);
}

namespace {

int open_by_kind(const char *path, std::string *done) {
    size_t size = 0;
    std::string why;
    const lynx_file_kind kind = read_and_recognise(path, &size, &why);
    switch (kind) {
    case LYNX_FILE_UNREADABLE:
        gui_error((std::string(":( Couldn't open ") + path + ": " + why).c_str());
        return 0;
    case LYNX_FILE_NONE:
        gui_error((std::string(":( ") + path + " is not a Lynx file RUDURAR opens" +
                   (why.empty() ? "" : " (" + why + ")") + ": " + EXPECTED_KINDS)
                      .c_str());
        return 0;
    case LYNX_FILE_TAP: return open_tap(path, size, done);
    case LYNX_FILE_LSF: return open_lsf(path, done);
    case LYNX_FILE_WAV:
    case LYNX_FILE_RAW: return open_recording(path, kind, done);
    case LYNX_FILE_LDF:
    case LYNX_FILE_DSK:
    case LYNX_FILE_YAZE: return open_disk(path, kind, done);
    case LYNX_FILE_STATE: return open_state(path, done);
    }
    return 0;
}

} // namespace

int open_lynx_file(const char *path, std::string *done) {
    if (!path) path = "";
    // Each reader takes the memory it needs before it changes anything:
    // should that fail, the file is not opened and all stays as it was.
    try {
        return open_by_kind(path, done);
    } catch (const std::bad_alloc &) {
        gui_error((std::string(":( Not enough memory to open ") + path +
                   " - the machine is left as it was")
                      .c_str());
        return 0;
    }
}
