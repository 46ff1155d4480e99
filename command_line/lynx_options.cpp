// The table of options of RUDURAR's programs and their actions.
#include "command_line/lynx_options.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/safe_file.h"
#include "core/z80/disassembler.h"
#include "core/z80/z80.h"
#include "debug/cpu_status.h"
#include "debug/trace_text.h"
#include "debug/view_texts.h"
#include "disk/disk_images.h"
#include "loaders/tape_files.h"
#include "keyboard/key_queue.h"
#include "keyboard/rom_keys.h"
#include "machine/breakpoints.h"
#include "machine/instruction_trace.h"
#include "machine/machine.h"
#include "machine/typing.h"
#include "memory/banks.h"
#include "sound/audio_recording.h"
#include "state/state_file.h"
#include "tape/tap.h"
#include "tape/tap_tape.h"
#include "tape/tape_monitor.h"
#include "tape/tape_signal.h"
#include "video/png_writer.h"
#include "video/renderer.h"
#include "video/screen_text.h"


// Carries out the options of a parsed command line on the emulated machine. The rows of
// lynx_options tie an option's argument rules and help text to an action, and two of them also to
// a start function. Control passes through three stages: enter_work_folder runs the setup rows and
// changes folder, apply_start_options takes the leading machine type and speed, and run_actions
// does the rest from the index that call returned. Actions answer with an action_result, and the
// first one that is not ACTION_DONE ends the run. What one option leaves for a later step is kept
// in file-level variables, such as the trace's file name and the recording rate, or in the
// machine's own globals.
std::string work_folder;
const char version_text[] = "RUDURAR 1.32";

namespace {

// The panel's tape transport buttons, in the order --tape names them.
using tape_button_press = void (*)();
// The position here is the number act_tape receives for a word of --tape, so this array and the
// "play|pause|auto|record|rewind|erase" list in the table must be changed together.
const tape_button_press tape_buttons[] = {force_raw_play, force_raw_stop, force_raw_auto,
                                          force_raw_rec,  rewind_raw,     tape_clear};

// Bank n, written whole through core/safe_file.h: a failed write keeps any
// old file, and a device or pipe named is written in place, never removed.
bool dump_bank(int n, const std::string &file) {
    std::string why;
    // Both failures print `why` and return false, which the action turns into ACTION_FAILED. The
    // length is the whole 16-bit address range, 0x10000 bytes, so the file's offsets equal the
    // bank's addresses.
    switch (safe_write_bytes(file.c_str(), bank_ptr(n), 65536, &why)) {
    case SAFE_WRITTEN: return true;
    case SAFE_NOT_CREATED: gui_error(("Cannot write " + file + ": " + why).c_str()); break;
    case SAFE_NOT_WRITTEN:
        gui_error(("Cannot write " + file + ": " + why + " - any old file is kept").c_str());
        break;
    }
    return false;
}

// LINES instructions of bank `bank` from `addr`, one per line: the address,
// a tab, the instruction. Each is decoded from four bytes copied from the
// bank, wrapping past 0xFFFF, as the listing around the PC does.
void print_disassembly(int bank, unsigned addr, long lines) {
    // The bank is read directly through its pointer, so the listing does not depend on which banks
    // the CPU has paged in.
    const uint8_t *mem = bank_ptr(bank);
    char text[32];
    for (long i = 0; i < lines; ++i) {
        unsigned char bytes[4];
        // Four bytes are copied even for a shorter instruction, as the length is known only after
        // decoding. With addr 0xFFFE they come from 0xFFFE, 0xFFFF, 0x0000 and 0x0001; without the
        // mask the last two would be read past the bank.
        for (unsigned k = 0; k < 4; ++k) bytes[k] = mem[(addr + k) & 0xFFFF];
        const int length = Z80_Dasm(bytes, text, addr);
        std::printf("%04X\t%s\n", addr, text);
        // The decoded length moves to the next instruction: a three-byte one at 0xFFFE is followed
        // by the line for 0x0001. The mask also keeps the printed address at four digits.
        addr = (addr + unsigned(length)) & 0xFFFF;
    }
    std::fflush(stdout);
}

// The memory scanner's lines as the panel's two boxes show them side by
// side: each hexadecimal line, a space, then its characters.
void print_memscan(int bank, unsigned start) {
    std::string hex, chars;
    memscan_texts(bank, start, &hex, &chars);
    // Both texts are 32 lines, each begun by a newline.
    size_t h = 0, c = 0;
    // h and c stand on the newline that begins the current line. For "\nAB\nCD" the first pass
    // finds h_end 3 and prints "AB"; the second finds no further newline, so std::min turns npos
    // into the size 6, "CD" is printed and the loop ends. It also ends with the shorter of the two
    // texts.
    while (h < hex.size() && c < chars.size()) {
        const size_t h_end = std::min(hex.find('\n', h + 1), hex.size());
        const size_t c_end = std::min(chars.find('\n', c + 1), chars.size());
        std::printf("%s %s\n", hex.substr(h + 1, h_end - h - 1).c_str(),
                    chars.substr(c + 1, c_end - c - 1).c_str());
        h = h_end;
        c = c_end;
    }
    std::fflush(stdout);
}

// Flushing puts the line out before the next action runs. Into a pipe or a file stdout is
// otherwise held back in a buffer, and its lines would come out of order with messages on stderr.
void print_line(const std::string &text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// ---- The actions, one per option ------------------------------------------

action_result act_machine(const arg_value *a) {
    return set_machine(int(a[0].number)) ? ACTION_DONE : ACTION_FAILED;
}
// Merely stores the type, where act_machine calls set_machine and can fail. It is reached through
// apply_start_options, for a --machine that stands before the first real action; a later --machine
// goes through act_machine.
void start_machine_type(const arg_value *a) { machine_run.mc_type = int(a[0].number); }

action_result act_speed(const arg_value *a) {
    return set_speed(int(a[0].number)) ? ACTION_DONE : ACTION_FAILED;
}
// The start form of --speed: it sets the index without calling set_speed, and like
// start_machine_type it has no way to report a failure.
void start_speed(const arg_value *a) { speed.emu_speed = int(a[0].number); }

// A breakpoint has stopped the machine: why, then the status window's
// texts as --status prints them.
action_result report_breakpoint_stop() {
    // Shared by --frames, --step and --until-pc. ACTION_STOPPED makes run_actions leave its loop
    // at once, so the options after the stopped run are not carried out, and the value becomes the
    // program's result.
    std::printf("%s\n", breakpoint_stop_text().c_str());
    std::fputs(status_text(0).c_str(), stdout);
    std::fflush(stdout);
    return ACTION_STOPPED;
}

// A true result from run_frames is taken as a breakpoint stop and reported; false counts as done.
action_result act_frames(const arg_value *a) {
    return run_frames(a[0].number) ? report_breakpoint_stop() : ACTION_DONE;
}

action_result act_step(const arg_value *a) {
    return step_instructions(a[0].number) ? report_breakpoint_stop() : ACTION_DONE;
}

action_result act_break(const arg_value *a) {
    add_pc_breakpoint(uint16_t(a[0].number));
    return ACTION_DONE;
}

action_result act_watch(const arg_value *a) {
    // The argument's number is the position of the word in the table's "r|w|rw", so the order here
    // must match it: "rw" arrives as 2 and picks BREAK_ACCESS. ANY_BANK makes the watch
    // independent of the bank.
    const breakpoint_kind kinds[] = {BREAK_READ, BREAK_WRITE, BREAK_ACCESS}; // r|w|rw
    add_watchpoint(uint16_t(a[0].number), uint32_t(a[0].length), kinds[a[1].number], ANY_BANK);
    return ACTION_DONE;
}

// The second argument of the call chooses between matching the low byte and all 16 bits. 0x80
// gives true, so an access to 0x1280 matches as well; 0x1280 gives false and needs the full port.
// As the number alone decides, typing 0x0080 means the same as 0x80.
action_result act_break_port(const arg_value *a) {
    // A port up to 0xFF is the low byte alone: the Lynx decodes its ports by
    // it, and OUT (n),A puts A on the high byte.
    add_port_breakpoint(uint16_t(a[0].number), a[0].number <= 0xFF,
                        a[1].number == 0 ? BREAK_IN : BREAK_OUT);
    return ACTION_DONE;
}

// --trace: how many instructions go to which file when the actions end.
unsigned trace_count = 0;
// An empty name means that no trace was asked for; write_trace tests this instead of a separate
// flag.
std::string trace_file;

// Writes nothing yet: it turns the recording on and notes the request for write_trace. There is
// one request, so a second --trace replaces both the count and the file name of the first.
action_result act_trace(const arg_value *a) {
    trace_count = unsigned(a[0].number);
    trace_file = a[1].text;
    set_instruction_trace(true);
    return ACTION_DONE;
}

// The trace asked for, written when the run ends or stops.
bool write_trace() {
    // With no --trace given this is a success, which lets run_actions call the function on every
    // way out without asking first.
    if (trace_file.empty()) return true;
    // The text is made at this point, after the last action, so the count applies to the
    // instructions that came last in the run and not to those that followed --trace.
    const std::string text = trace_text(trace_count);
    std::string why;
    switch (safe_write_bytes(trace_file.c_str(), text.data(), text.size(), &why)) {
    case SAFE_WRITTEN: return true;
    case SAFE_NOT_CREATED: gui_error(("Cannot write " + trace_file + ": " + why).c_str()); break;
    case SAFE_NOT_WRITTEN:
        gui_error(("Cannot write " + trace_file + ": " + why + " - any old file is kept").c_str());
        break;
    }
    return false;
}

// The registers --set-reg names, as the status window names them.
struct register_name {
    const char *name;
    z80_register reg;
    bool byte; // I and R: a byte of IR
};
// Names must be in capitals, because act_set_reg raises what was typed before comparing. The
// apostrophe is part of the name and passes through unchanged. A row added here also belongs in
// the list of names in act_set_reg's message.
const register_name register_names[] = {
    {"AF", Z80_REG_AF, false},   {"BC", Z80_REG_BC, false},   {"DE", Z80_REG_DE, false},
    {"HL", Z80_REG_HL, false},   {"IX", Z80_REG_IX, false},   {"IY", Z80_REG_IY, false},
    {"PC", Z80_REG_PC, false},   {"SP", Z80_REG_SP, false},   {"AF'", Z80_REG_AF2, false},
    {"BC'", Z80_REG_BC2, false}, {"DE'", Z80_REG_DE2, false}, {"HL'", Z80_REG_HL2, false},
    {"IR", Z80_REG_IR, false},
};

action_result act_set_reg(const arg_value *a) {
    const std::string &t = a[0].text;
    // Splits at the first '='. Without one the whole text is taken as the name and the value stays
    // -1, so "HL" alone ends in the message below even though the register exists.
    const size_t eq = t.find('=');
    std::string name = eq == std::string::npos ? t : t.substr(0, eq);
    // toupper is defined for unsigned char values and EOF alone; a plain char above 0x7F may be
    // negative, hence the cast.
    for (char &c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    const register_name *r = nullptr;
    for (const register_name &n : register_names)
        if (name == n.name) r = &n;
    // -1 marks a missing or unreadable value. No accepted value is negative, so one range check
    // further down covers both cases.
    long value = -1;
    if (eq != std::string::npos && eq + 1 < t.size()) {
        const std::string v = t.substr(eq + 1);
        char *end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an older error would
        // otherwise reject a good number.
        errno = 0;
        // Needs at least one character after "0x". A bare "0x" is therefore read as decimal:
        // strtol takes the 0, stops at the x, and the value is rejected for the text left over.
        const bool hex = v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X');
        // strtol itself would accept leading spaces and signs. Asking for a digit first rejects
        // "+5" and " 5": the call is skipped and `end` stays null. "0x4000" is read as 4000 in
        // base 16, giving 16384, while "070" is read in base 10 and gives 70, not octal 56.
        if (std::isdigit(static_cast<unsigned char>(v[0])))
            value = std::strtol(v.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
        // `end` must stand on the closing zero byte, so "12k" is refused rather than read as 12.
        if (!end || *end || errno || (hex && v.size() == 2)) value = -1;
    }
    // 65536 is refused here and not cut to 0 by the cast to uint16_t. The register is left
    // untouched on any failure.
    if (!r || value < 0 || value > 0xFFFF) {
        std::fprintf(stderr,
                     "rudurar-headless: --set-reg: \"%s\" is not NAME=VALUE with NAME one of "
                     "AF BC DE HL IX IY PC SP AF' BC' DE' HL' IR and VALUE 0 to 65535 (or 0x "
                     "and hexadecimal digits)\n",
                     t.c_str());
        return ACTION_FAILED;
    }
    z80_set_reg(r->reg, uint16_t(value));
    return ACTION_DONE;
}

// The casts lose nothing, since the table limits the bank to 0 to 4, the address to 0xFFFF and the
// byte to 255 before the action is called.
action_result act_poke(const arg_value *a) {
    poke_bank(int(a[0].number), uint16_t(a[1].number), uint8_t(a[2].number));
    return ACTION_DONE;
}

action_result act_type(const arg_value *a) {
    // The text holds only characters of the Lynx keyboard (checked with the
    // command line); a ROM of the user's own may still lack one of them.
    char bad = 0;
    // On failure `bad` holds the character that the running ROM has no key for, which the message
    // then names.
    if (type_text(a[0].text, &bad)) return ACTION_DONE;
    char text[120];
    // The cast keeps the code at two digits: a char of 0xA3, where char is signed, would otherwise
    // be widened and printed as 0xffffffa3.
    std::snprintf(text, sizeof text,
                  ":( --type: the ROM that runs has no key for '%c' (0x%02x): nothing typed", bad,
                  unsigned(static_cast<unsigned char>(bad)));
    gui_error(text);
    return ACTION_FAILED;
}

// Queued as the panel's Paste queues it: the frames that follow type it.
action_result act_paste(const arg_value *a) {
    // Checked before queueing, so a ROM without the table gives its own message and nothing enters
    // the queue.
    if (!find_rom_key_tables()) {
        gui_error(":( --paste: the ROM that runs has no keyboard table: nothing typed");
        return ACTION_FAILED;
    }
    // Any result but 0 fails the option. The call has been made by then, and nothing here takes
    // back what it queued.
    const int left_out = paste_text(a[0].text.c_str());
    return left_out == 0 ? ACTION_DONE : ACTION_FAILED;
}

action_result act_screen_text(const arg_value *) {
    for (const std::string &line : screen_text()) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return ACTION_DONE;
}

action_result act_screenshot(const arg_value *a) {
    // Writes the pixels as they stand, without drawing a new frame. With StretchEnable set, half
    // of FRAME_HEIGHT is passed as the picture's height; the width is the same in both cases.
    return write_png(a[0].text.c_str(), renderer.frame_pixels, FRAME_WIDTH,
                     StretchEnable ? FRAME_HEIGHT / 2 : FRAME_HEIGHT)
               ? ACTION_DONE
               : ACTION_FAILED;
}

action_result act_dump_bank(const arg_value *a) {
    return dump_bank(int(a[0].number), a[1].text) ? ACTION_DONE : ACTION_FAILED;
}

action_result act_save_state(const arg_value *a) {
    return save_state_file(a[0].text.c_str()) ? ACTION_DONE : ACTION_FAILED;
}

action_result act_load_state(const arg_value *a) {
    return load_state_file(a[0].text.c_str()) ? ACTION_DONE : ACTION_FAILED;
}

action_result act_disassemble(const arg_value *a) {
    print_disassembly(int(a[0].number), unsigned(a[1].number), a[2].number);
    return ACTION_DONE;
}

action_result act_status(const arg_value *) {
    // The status window's texts, its listing at its first bank (0).
    std::fputs(status_text(0).c_str(), stdout);
    std::fflush(stdout);
    return ACTION_DONE;
}

action_result act_until_pc(const arg_value *a) {
    // A false result has three causes, told apart below: a breakpoint, a request to end the
    // program, or the frames used up. The order matters, as the final message would be wrong for
    // the first two.
    if (run_until_pc(uint16_t(a[0].number), a[1].number)) return ACTION_DONE;
    // A breakpoint met on the way ends the run as stopped, not as failed, so a caller can tell it
    // from an address that was not reached.
    if (breakpoint_id_hit) return report_breakpoint_stop();
    if (stop_requested) return ACTION_FAILED; // cut short: the program is asked to end
    std::fprintf(stderr,
                 "rudurar-headless: --until-pc: the PC did not reach %04lX within %ld frames "
                 "(it is at %04X)\n",
                 a[0].number, a[1].number, unsigned(z80_get_reg(Z80_REG_PC)));
    return ACTION_FAILED;
}

action_result act_memscan(const arg_value *a) {
    print_memscan(int(a[0].number), unsigned(a[1].number));
    return ACTION_DONE;
}

action_result act_sysvars(const arg_value *) {
    std::string first, second;
    sysvar_texts(&first, &second);
    std::fputs((first + second).c_str(), stdout);
    std::fflush(stdout);
    return ACTION_DONE;
}

// 128 times 512 is 65536, exactly one bank. If one side is changed the other must follow, or the
// picture would leave out part of the bank or read beyond it.
action_result act_memmap(const arg_value *a) {
    return write_grey_png(a[1].text.c_str(), bank_ptr(int(a[0].number)), 128, 512)
               ? ACTION_DONE
               : ACTION_FAILED;
}

// Takes effect for the options after it: --load-tape and --save-tape work with the type in force
// when their turn comes, so --tape-type has to be named before them.
action_result act_tape_type(const arg_value *a) {
    set_t_mode(int(a[0].number));
    return ACTION_DONE;
}

action_result act_load_tape(const arg_value *a) {
    // tape_load_file is handed this buffer for the record's text. It starts as an empty string, so
    // the print below has a terminated text in any case.
    char info[TAP_INFO_SIZE] = "";
    if (!tape_load_file(a[0].text.c_str(), info)) return ACTION_FAILED;
    if (tap.tape_mode == TAPE_TAP) print_line(info);
    return ACTION_DONE;
}

action_result act_tape_list(const arg_value *) {
    const std::vector<std::string> list = tap_tape_list();
    // An empty list is not a failure: the note goes to stderr, stdout stays empty, and the actions
    // after it still run.
    if (list.empty()) std::fprintf(stderr, "--tape-list: no TAP file is in the tape\n");
    for (const std::string &line : list) print_line(line);
    std::fflush(stderr);
    return ACTION_DONE;
}

action_result act_save_tape(const arg_value *a) {
    return tape_save_file(a[0].text.c_str()) ? ACTION_DONE : ACTION_FAILED;
}

action_result act_tape(const arg_value *a) {
    // The index is used without a check; it is in range because the parser gives the position of
    // an accepted word. "record" is the fourth word, so 3 calls force_raw_rec.
    tape_buttons[a[0].number]();
    return ACTION_DONE;
}

action_result act_tape_threshold(const arg_value *a) {
    // The argument may be a word or a number, so the text is compared first and the number is used
    // when it is not "auto". The table holds that number to 8 to 248.
    if (a[0].text == "auto")
        set_tape_auto_threshold(1);
    else
        set_raw_thresh(int(a[0].number));
    return ACTION_DONE;
}

// The option counts from the middle and the slider from its end, so -50 becomes 0, 0 becomes 50
// and 50 becomes 100.
action_result act_tape_speed_adjust(const arg_value *a) {
    // The slider's value: 50 is no adjustment.
    set_tape_spd_adjust(int(a[0].number) + 50);
    return ACTION_DONE;
}

action_result act_tape_counter(const arg_value *) {
    print_line(std::to_string(tape_deck.raw_position) + " " +
               tape_time_text(tape_deck.raw_position));
    return ACTION_DONE;
}

action_result act_fast_tape(const arg_value *a) {
    // The number is the word's position in the list, where "on" comes first, so it has to be
    // turned round: 0 becomes 1 for on, and 1 becomes 0 for off.
    set_fast_tape(a[0].number == 0 ? 1 : 0); // "on|off"
    return ACTION_DONE;
}

action_result act_tape_monitor(const arg_value *a) {
    // The picture is made afresh before writing; without this call the file would show whatever
    // monitor_pic last held.
    make_monitor_pic();
    return write_grey_png(a[0].text.c_str(), monitor_pic, MONITOR_WIDTH, MONITOR_HEIGHT)
               ? ACTION_DONE
               : ACTION_FAILED;
}

// "A" arrives as 0 and "B" as 1. The choice stays in force for the disk options that follow, until
// another --drive.
action_result act_drive(const arg_value *a) {
    set_d_num(int(a[0].number));
    return ACTION_DONE;
}

action_result act_disk_type(const arg_value *a) {
    set_d_mode(int(a[0].number));
    return ACTION_DONE;
}

action_result act_load_disk(const arg_value *a) {
    return disk_load_file(a[0].text.c_str()) ? ACTION_DONE : ACTION_FAILED;
}

action_result act_save_disk(const arg_value *a) {
    return disk_save_file(a[0].text.c_str()) ? ACTION_DONE : ACTION_FAILED;
}

action_result act_drive_size(const arg_value *) {
    print_line(drivesize_text(get_drivesize(drives.disk_number)));
    return ACTION_DONE;
}

// The working folder is taken when the command line has been read (the
// last --dir or --home given, entered by enter_work_folder).
action_result act_dir(const arg_value *a) {
    // Just notes the name. Changing folder here would make a later relative --dir count from this
    // one instead of from the folder the program was started in.
    work_folder = a[0].text;
    return ACTION_DONE;
}

action_result act_home(const arg_value *) {
    work_folder = home_work_folder();
    // An empty work_folder means to enter_work_folder that no folder was asked for, so a missing
    // home has to be reported here or --home would silently do nothing.
    if (work_folder.empty()) usage_error("--home: there is no home folder (HOME is not set)");
    return ACTION_DONE;
}

} // namespace

// ---- The table ---------------------------------------------------------------

// Groups of the synopsis: running and looking, the tape, the disk.
namespace {
enum { GENERAL, TAPE, DISK };

// The sound recording (--record-audio): the rate of the next one.
uint32_t record_audio_rate = RECORD_RATE_DEFAULT;

// Has to come before the --record-audio it is meant for, since that action reads the rate at the
// moment it starts recording.
action_result act_record_audio_rate(const arg_value *a) {
    record_audio_rate = uint32_t(a[0].number);
    return ACTION_DONE;
}

// Starts the recording and returns while it is still open, so the sound comes from the actions
// that follow. An option placed before it is not heard in the file.
action_result act_record_audio(const arg_value *a) {
    std::string why;
    if (start_sound_recording(a[0].text, record_audio_rate, &why)) return ACTION_DONE;
    gui_error((":( " + why).c_str());
    return ACTION_FAILED;
}

// Builds the description of a numeric argument. Both limits are accepted values: NUMBER("N", 0, 7)
// takes 0 and 7.
const option_arg NUMBER(const char *name, long lo, long hi, const char *what = "a number") {
    return {name, what, ARG_NUMBER, lo, hi};
}
// This and the two below must stay above lynx_options: objects at namespace scope in one source
// file are initialised in the order they are defined, and the table's rows copy these.
const option_arg FILE_NAME = {"FILE", "a file name", ARG_FILE};
const option_arg BANK = {"BANK", "a bank number", ARG_NUMBER, 0, 4};
const option_arg ADDRESS = {"ADDR", "an address", ARG_NUMBER, 0, 0xFFFF};
} // namespace

// A row holds the name, arguments, synopsis group, help text, the programs that take it, when it
// runs, its action and, for --machine and --speed, a start function; where that is left out it is
// null. The actions trust these argument rules: they cast numbers and index arrays with no check
// of their own, so widening a range or reordering a word list means looking at the action too. A
// "\n" in a help text begins a new line of the help.
const program_option lynx_options[] = {
    {"--dir", {{"DIR", "a directory", ARG_DIR}}, GENERAL, nullptr, FOR_BOTH, AT_SETUP, act_dir},
    {"--home", {}, GENERAL,
     "work in ~/.local/share/rudurar (made when missing), where\n"
     "the ROM files belong; the desktop menu's entry uses it",
     FOR_BOTH, AT_SETUP, act_home},
    {"--machine", {NUMBER("N", 0, 7)}, GENERAL,
     "boot ROM set N (0 48K, 1 96K, 2 128K, 3 96K Disk,\n"
     "4 128K Disk, 5 USER1, 6 USER2, 7)",
     FOR_BOTH, AT_ACTION, act_machine, start_machine_type},
    {"--speed", {NUMBER("N", 0, 9)}, GENERAL, "speed index 0 to 9 (25% ... 32000%, 2 = 100%)",
     FOR_BOTH, AT_ACTION, act_speed, start_speed},
    {"--frames", {NUMBER("N", 0, 100000000)}, GENERAL, "run N frames as fast as possible",
     FOR_RUNNER, AT_ACTION, act_frames},
    {"--type",
     {{"TEXT", "a text", ARG_TEXT, 0, 0, nullptr, nullptr, lynx_keyboard_types,
       "the Lynx keyboard has no key for"}},
     GENERAL,
     "type TEXT on the Lynx keyboard (\\r or \\n Return,\n"
     "\\e Escape, \\\" and \\\\ for \" and \\)",
     FOR_BOTH, AT_ACTION, act_type},
    {"--paste",
     {{"TEXT", "a text", ARG_TEXT, 0, 0, nullptr, nullptr, lynx_keyboard_types,
       "the Lynx keyboard has no key for"}},
     GENERAL,
     "queue TEXT to be typed as the panel's Paste does: the\n"
     "frames that follow type it, a key at a time",
     FOR_RUNNER, AT_ACTION, act_paste},
    {"--screen-text", {}, GENERAL, "print the text on the Lynx screen, a line per row",
     FOR_RUNNER, AT_ACTION, act_screen_text},
    {"--screenshot", {FILE_NAME}, GENERAL, "write the picture as a PNG", FOR_RUNNER, AT_ACTION, act_screenshot},
    {"--dump-bank", {NUMBER("N", 0, 4, "a bank number"), FILE_NAME}, GENERAL,
     "write memory bank N (0 to 4), 65536 bytes", FOR_RUNNER, AT_ACTION, act_dump_bank},
    {"--save-state", {FILE_NAME}, GENERAL,
     "write the whole machine as a state file (the tape's\n"
     "samples and both drives' working images inside)",
     FOR_RUNNER, AT_ACTION, act_save_state},
    {"--load-state", {FILE_NAME}, GENERAL,
     "put a state file into the machine (made on the same\n"
     "machine type and ROM set); the machine goes on from\n"
     "there, its disks written into the working images",
     FOR_RUNNER, AT_ACTION, act_load_state},
    {"--disassemble", {BANK, ADDRESS, NUMBER("LINES", 0, 65536, "a number of lines")}, GENERAL,
     "print LINES instructions of bank BANK (0 to 4) from\n"
     "ADDR, each as address, tab, instruction",
     FOR_RUNNER, AT_ACTION, act_disassemble},
    {"--status", {}, GENERAL,
     "print the status window's texts: registers, stack,\n"
     "6845, sound, the listing of bank 0 around the PC",
     FOR_RUNNER, AT_ACTION, act_status},
    {"--until-pc", {ADDRESS, NUMBER("FRAMES", 0, 100000000, "a number of frames")}, GENERAL,
     "run until the PC is ADDR after an instruction, at\n"
     "most FRAMES frames (failing when it is not reached)",
     FOR_RUNNER, AT_ACTION, act_until_pc},
    {"--break", {ADDRESS}, GENERAL,
     "a breakpoint at ADDR: a run that reaches it\n"
     "(--frames, --until-pc, --step) stops before the\n"
     "instruction there, prints why and the --status\n"
     "texts, and ends with status 3",
     FOR_RUNNER, AT_ACTION, act_break},
    {"--watch",
     {{"ADDR[:LEN]", "an address, or ADDR:LEN", ARG_RANGE, 0, 0xFFFF},
      {"r|w|rw", "r, w or rw", ARG_WORD, 0, 0, "r|w|rw", "r, w or rw"}},
     GENERAL,
     "a watchpoint on LEN bytes (1 when not given) from\n"
     "ADDR, in any bank, for reads (r), writes (w) or\n"
     "both (rw): a run stops after the instruction that\n"
     "touches one, as at --break",
     FOR_RUNNER, AT_ACTION, act_watch},
    {"--break-port",
     {{"PORT", "a port", ARG_NUMBER, 0, 0xFFFF},
      {"in|out", "in or out", ARG_WORD, 0, 0, "in|out", "in or out"}},
     GENERAL,
     "a breakpoint on IN from or OUT to PORT: 0 to 0xFF\n"
     "is the port's low byte (whatever the high byte),\n"
     "above that all 16 bits; a run stops after the\n"
     "instruction, as at --break",
     FOR_RUNNER, AT_ACTION, act_break_port},
    {"--trace", {NUMBER("N", 1, Z80_TRACE_SIZE, "a number of instructions"), FILE_NAME}, GENERAL,
     "keep a trace of the instructions from here on and,\n"
     "when the run ends or stops, write the last N to\n"
     "FILE, a line each: address, bytes, instruction,\n"
     "then AF BC DE HL IX IY SP before it (tabs between)",
     FOR_RUNNER, AT_ACTION, act_trace},
    {"--step", {NUMBER("N", 0, 100000000, "a number of instructions")}, GENERAL,
     "run N instructions, the machine then standing\n"
     "between two of them (a breakpoint stops it first)",
     FOR_RUNNER, AT_ACTION, act_step},
    {"--set-reg", {{"NAME=VALUE", "a register and its value", ARG_TEXT}}, GENERAL,
     "set a Z80 register: AF BC DE HL IX IY PC SP AF' BC'\n"
     "DE' HL' or IR, to a number 0 to 65535",
     FOR_RUNNER, AT_ACTION, act_set_reg},
    {"--poke", {BANK, ADDRESS, NUMBER("BYTE", 0, 255, "a byte")}, GENERAL,
     "write BYTE at ADDR of bank BANK (0 to 4)", FOR_RUNNER, AT_ACTION, act_poke},
    {"--memscan", {BANK, ADDRESS}, GENERAL,
     "print the memory scanner's 32 lines of 8 bytes of\n"
     "bank BANK (0 to 4) from ADDR, each the address,\n"
     "\" - \", the bytes in hexadecimal, then one more space\n"
     "and the same bytes as characters (\".\" below 0x20\n"
     "and above 0x7F)",
     FOR_RUNNER, AT_ACTION, act_memscan},
    {"--sysvars", {}, GENERAL,
     "print the system variables window's two columns,\n"
     "the first then the second",
     FOR_RUNNER, AT_ACTION, act_sysvars},
    {"--memmap", {BANK, FILE_NAME}, GENERAL,
     "write the memory map of bank BANK (0 to 4) as a\n"
     "128 x 512 greyscale PNG, a pixel per byte",
     FOR_RUNNER, AT_ACTION, act_memmap},
    {"--tape-type", {NUMBER("N", 0, 4)}, TAPE, "tape type 0 TAP, 1 LSF, 2 Level 9, 3 RAW, 4 WAV",
     FOR_BOTH, AT_ACTION, act_tape_type},
    {"--load-tape", {FILE_NAME}, TAPE,
     "the panel's tape Load for the tape type; for TAP it\n"
     "prints the record's information text",
     FOR_BOTH, AT_ACTION, act_load_tape},
    {"--tape-list", {}, TAPE,
     "print the records of the TAP file in the tape, a\n"
     "line each: \"> \" marks the next, then its number,\n"
     "type, quoted name, addresses and run address",
     FOR_RUNNER, AT_ACTION, act_tape_list},
    {"--save-tape", {FILE_NAME}, TAPE,
     "the panel's tape Save for the tape type (TAP: the\n"
     "BASIC program as a record named by FILE; RAW and\n"
     "WAV: the tape up to the counter)",
     FOR_RUNNER, AT_ACTION, act_save_tape},
    {"--tape",
     {{"BUTTON", "a button", ARG_WORD, 0, 0, "play|pause|auto|record|rewind|erase",
       "play, pause, auto, record, rewind or erase"}},
     TAPE,
     "press a tape transport button of the panel: play,\n"
     "pause, auto, record, rewind or erase (RAW and WAV)",
     FOR_RUNNER, AT_ACTION, act_tape},
    {"--tape-threshold",
     {{"auto|N", "auto or a number", ARG_WORD_OR_NUMBER, 8, 248, "auto", "auto"}},
     TAPE,
     "the tape's threshold slider: auto (at start) follows\n"
     "the middle of the signal's swing; 8 to 248 sets it by\n"
     "hand, samples at or below it reading as input bit 1",
     FOR_RUNNER, AT_ACTION, act_tape_threshold},
    {"--tape-speed-adjust", {NUMBER("N", -50, 50)}, TAPE,
     "the tape's speed correction, -50 to 50 tenths of a\n"
     "per cent (0 none), as a recorder's speed drifts",
     FOR_RUNNER, AT_ACTION, act_tape_speed_adjust},
    {"--tape-counter", {}, TAPE,
     "print the tape counter: the position in samples and\n"
     "as time at the tape's rate (M:SS.s)",
     FOR_RUNNER, AT_ACTION, act_tape_counter},
    {"--fast-tape", {{"on|off", "on or off", ARG_WORD, 0, 0, "on|off", "on or off"}}, TAPE,
     "the More window's Fast tape: the desktop runs as fast\n"
     "as it can while the motor runs (RAW and WAV); saved",
     FOR_BOTH, AT_ACTION, act_fast_tape},
    {"--tape-monitor", {FILE_NAME}, TAPE,
     "write the tape monitor's picture as a 256 x 128\n"
     "greyscale PNG: the 256 samples before the tape\n"
     "position and the dotted threshold line",
     FOR_RUNNER, AT_ACTION, act_tape_monitor},
    {"--drive", {{"A|B", "A or B", ARG_WORD, 0, 0, "A|B", "A or B"}}, DISK,
     "the drive that the disk options act on (default A)", FOR_BOTH, AT_ACTION, act_drive},
    {"--disk-type", {NUMBER("N", 0, 3)}, DISK,
     "disk type of the drive: 0 RAW (LDF) files, 1 DSK\n"
     "files, 2 YAZE files, 3 the real drive (/dev/fd0 for\n"
     "A, /dev/fd1 for B); makes it a 40-track drive",
     FOR_BOTH, AT_ACTION, act_disk_type},
    {"--load-disk", {FILE_NAME}, DISK, "the panel's disk Load for the drive and disk type",
     FOR_BOTH, AT_ACTION, act_load_disk},
    {"--save-disk", {FILE_NAME}, DISK,
     "the panel's disk Save for the drive and disk type\n"
     "(.LDF or .DSK added to a name without an extension)",
     FOR_RUNNER, AT_ACTION, act_save_disk},
    {"--drive-size", {}, DISK,
     "print the drive's size as the panel shows it: 400k,\n"
     "800k or Unknown",
     FOR_RUNNER, AT_ACTION, act_drive_size},
    // The sound, recorded as the audio device would play it.
    {"--record-audio-rate", {NUMBER("N", RECORD_RATE_MIN, RECORD_RATE_MAX)}, TAPE,
     "the sample rate of a later --record-audio, 8000 to\n"
     "192000 (default 48000)",
     FOR_RUNNER, AT_ACTION, act_record_audio_rate},
    {"--record-audio", {FILE_NAME}, TAPE,
     "record the speaker from here to the end of the run\n"
     "into FILE, a 16-bit mono WAV: what the audio device\n"
     "would play with sound on, by the machine's time",
     FOR_RUNNER, AT_ACTION, act_record_audio},
};
// Worked out here because the array's size is known in this file alone; the header declares it
// without one. New rows are counted by themselves.
const int lynx_option_count = int(sizeof lynx_options / sizeof lynx_options[0]);


std::string home_work_folder() {
    const char *xdg = std::getenv("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME is passed over as if unset, and HOME decides. With "/data"
    // the result is "/data/rudurar".
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/rudurar";
    const char *home = std::getenv("HOME");
    if (!home || !*home) return "";
    return std::string(home) + "/.local/share/rudurar";
}

void enter_work_folder(const parsed_command_line &given) {
    // Cleared first so that the result depends on `given` alone and not on an earlier call.
    work_folder.clear();
    for (const given_option &g : given.options)
        if (g.option->time == AT_SETUP) g.option->action(g.args.data());
    // With no folder chosen the process stays in the current one.
    if (work_folder.empty()) return;
    // --home's folder is made at first use, with its parents.
    std::error_code ec;
    // The comparison is by text, so a --dir naming exactly this path has it made too; any other
    // missing folder is left to fail below. The error code is not looked at, because a folder that
    // could not be made shows itself when chdir fails.
    if (work_folder == home_work_folder()) std::filesystem::create_directories(work_folder, ec);
    if (chdir(work_folder.c_str()) != 0)
        usage_error("cannot work in '" + work_folder + "': " + std::strerror(errno));
}

void anchor_file_names(parsed_command_line *given) {
    const auto anchored = [](std::string *name) {
        if (name->empty() || (*name)[0] == '/') return;
        std::error_code ec;
        // Works on the name alone, so a file yet to be written is handled as well: "a.tap" given
        // in /tmp becomes "/tmp/a.tap". If the current directory cannot be found out, the name is
        // left as typed.
        const std::filesystem::path full = std::filesystem::absolute(*name, ec);
        if (!ec) *name = full.string();
    };
    anchored(&given->file);
    // Arguments are picked by kind and not by place, which finds the FILE of --trace in second
    // position. The directory of --dir is ARG_DIR and stays as typed; it is still right, as chdir
    // is called from the starting folder.
    for (given_option &g : given->options)
        for (size_t i = 0; i < g.args.size() && i < g.option->args.size(); ++i)
            if (g.option->args[i].kind == ARG_FILE) anchored(&g.args[i].text);
}

// For --dir D --speed 4 --machine 2 --frames 10 --speed 3 the setup option is passed over, the
// next two are applied, and 3 is returned, the index of --frames. The second --speed then runs as
// an ordinary action after the frames. If nothing is left, the count of options is returned and
// run_actions has no action to do.
size_t apply_start_options(const parsed_command_line &given) {
    size_t first = 0;
    for (; first < given.options.size(); ++first) {
        const given_option &g = given.options[first];
        if (g.option->time == AT_SETUP) continue;
        if (!g.option->at_start) break;
        g.option->at_start(g.args.data());
    }
    return first;
}

int run_actions(const parsed_command_line &given, size_t first) {
    // A stop request is looked at before each action. It leaves the loop without counting as a
    // failure, so the result then depends on the trace alone.
    for (size_t i = first; i < given.options.size() && !stop_requested; ++i) {
        const given_option &g = given.options[i];
        // Setup options have been dealt with by enter_work_folder and are skipped wherever they
        // stand on the line.
        if (g.option->time != AT_ACTION) continue;
        const action_result r = g.option->action(g.args.data());
        if (r != ACTION_DONE) {
            // The trace is written on failures and breakpoint stops too, where it is most wanted.
            // Its own result is ignored here so that r, the reason for the stop, is what the
            // caller gets.
            write_trace();
            return r;
        }
    }
    // A trace that cannot be written turns a run whose actions all succeeded into a failure.
    return write_trace() ? 0 : 1;
}
