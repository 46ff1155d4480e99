// rudurar-headless: the Lynx without a window, driven from the command line
// for scripts and CI. It works in a directory (ROM files, VELTROM.CFG and
// CURRENT.ROM there, as the desktop program works in its working directory)
// and carries out its actions in the order given.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/safe_file.h"
#include "core/z80/disassembler.h"
#include "core/z80/z80.h"
#include "debug/cpu_status.h"
#include "debug/view_texts.h"
#include "disk/disk_images.h"
#include "loaders/tape_files.h"
#include "machine/machine.h"
#include "machine/typing.h"
#include "memory/banks.h"
#include "tape/tap.h"
#include "tape/tape_monitor.h"
#include "tape/tape_signal.h"
#include "video/png_writer.h"
#include "video/renderer.h"
#include "video/screen_text.h"

namespace {

const char usage_text[] =
    "usage: rudurar-headless [--dir DIR] [--machine N] [--speed N] [--frames N]\n"
    "                        [--type TEXT] [--screen-text] [--screenshot FILE]\n"
    "                        [--dump-bank N FILE] [--disassemble BANK ADDR LINES]\n"
    "                        [--status] [--until-pc ADDR FRAMES]\n"
    "                        [--memscan BANK ADDR] [--sysvars] [--memmap BANK FILE]\n"
    "                        [--tape-type N] [--load-tape FILE] [--save-tape FILE]\n"
    "                        [--tape BUTTON] [--tape-threshold N]\n"
    "                        [--tape-speed-adjust N] [--tape-counter]\n"
    "                        [--tape-monitor FILE]\n"
    "                        [--drive A|B] [--disk-type N] [--load-disk FILE]\n"
    "                        [--save-disk FILE] [--drive-size] ...\n"
    "Runs the Lynx without a window in DIR (default: the current directory),\n"
    "carrying out the actions in the order given:\n"
    "  --machine N        boot ROM set N (0 48K, 1 96K, 2 128K, 3 96K Disk,\n"
    "                     4 128K Disk, 5 USER1, 6 USER2, 7)\n"
    "  --speed N          speed index 0 to 9 (25% ... 32000%, 2 = 100%)\n"
    "  --frames N         run N frames as fast as possible\n"
    "  --type TEXT        type TEXT on the Lynx keyboard (\\r or \\n Return,\n"
    "                     \\\" and \\\\ for \" and \\)\n"
    "  --screen-text      print the text on the Lynx screen, a line per row\n"
    "  --screenshot FILE  write the picture as a PNG\n"
    "  --dump-bank N FILE write memory bank N (0 to 4), 65536 bytes\n"
    "  --disassemble BANK ADDR LINES\n"
    "                     print LINES instructions of bank BANK (0 to 4) from\n"
    "                     ADDR, each as address, tab, instruction\n"
    "  --status           print the status window's texts: registers, stack,\n"
    "                     6845, sound, the listing of bank 0 around the PC\n"
    "  --until-pc ADDR FRAMES\n"
    "                     run until the PC is ADDR after an instruction, at\n"
    "                     most FRAMES frames (failing when it is not reached)\n"
    "  --memscan BANK ADDR print the memory scanner's 32 lines of 8 bytes of\n"
    "                     bank BANK (0 to 4) from ADDR, each the address,\n"
    "                     \" - \", the bytes in hexadecimal, then one more space\n"
    "                     and the same bytes as characters (\".\" below 0x20\n"
    "                     and above 0x7F)\n"
    "  --sysvars          print the system variables window's two columns,\n"
    "                     the first then the second\n"
    "  --memmap BANK FILE write the memory map of bank BANK (0 to 4) as a\n"
    "                     128 x 512 greyscale PNG, a pixel per byte\n"
    "  --tape-type N      tape type 0 TAP, 1 LSF, 2 Level 9, 3 RAW, 4 WAV\n"
    "  --load-tape FILE   the panel's tape Load for the tape type; for TAP it\n"
    "                     prints the record's information text\n"
    "  --save-tape FILE   the panel's tape Save for the tape type (TAP: the\n"
    "                     save trap, named from the Lynx's own SAVE; RAW and\n"
    "                     WAV: the tape up to the counter)\n"
    "  --tape BUTTON      press a tape transport button of the panel: play,\n"
    "                     pause, auto, record, rewind or erase (RAW and WAV)\n"
    "  --tape-threshold N the tape's threshold slider, 8 to 248: samples at or\n"
    "                     below it read as input bit 1\n"
    "  --tape-speed-adjust N\n"
    "                     the tape's speed adjustment, -50 to 50 (0 none): CPU\n"
    "                     cycles added to the time between two tape steps\n"
    "  --tape-counter     print the tape counter (the tape position in samples)\n"
    "  --tape-monitor FILE write the tape monitor's picture as a 256 x 128\n"
    "                     greyscale PNG: the 256 samples before the tape\n"
    "                     position and the dotted threshold line\n"
    "  --drive A|B        the drive that the disk options act on (default A)\n"
    "  --disk-type N      disk type of the drive: 0 RAW (LDF) files, 1 DSK\n"
    "                     files, 2 YAZE files, 3 the real drive (/dev/fd0 for\n"
    "                     A, /dev/fd1 for B); makes it a 40-track drive\n"
    "  --load-disk FILE   the panel's disk Load for the drive and disk type\n"
    "  --save-disk FILE   the panel's disk Save for the drive and disk type\n"
    "                     (.LDF or .DSK added to a name without an extension)\n"
    "  --drive-size       print the drive's size as the panel shows it: 400k,\n"
    "                     800k or Unknown\n"
    "The working disk images lynxdisk0 and lynxdisk1 live in DIR.\n"
    "Numbers may be decimal or hexadecimal with 0x.\n"
    "Exit status: 0 every action ran, 1 the machine could not start or an\n"
    "action failed, 2 a usage error.\n";

[[noreturn]] void usage_error(const std::string &message) {
    std::fprintf(stderr, "rudurar-headless: %s (try --help)\n", message.c_str());
    std::exit(2);
}

struct action {
    std::string name;
    long number = 0;
    std::string text;
    long number2 = 0, number3 = 0; // second and third numbers of an option
};

// The panel's tape transport buttons by their names on the command line.
using tape_button_press = void (*)();
tape_button_press tape_button(const std::string &name) {
    static const struct {
        const char *name;
        tape_button_press press;
    } buttons[] = {{"play", force_raw_play},  {"pause", force_raw_stop}, {"auto", force_raw_auto},
                   {"record", force_raw_rec}, {"rewind", rewind_raw},    {"erase", tape_clear}};
    for (const auto &b : buttons)
        if (name == b.name) return b.press;
    return nullptr;
}

// A number in decimal, or in hexadecimal after 0x.
long parse_number(const std::string &option, const char *arg, long lo, long hi) {
    const bool hex = (arg[0] == '0' && (arg[1] == 'x' || arg[1] == 'X'));
    const char *digits = hex ? arg + 2 : arg;
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(digits, &end, hex ? 16 : 10);
    if (!*digits || *end || errno == ERANGE || v < lo || v > hi ||
        (hex && !std::isxdigit(static_cast<unsigned char>(*digits))))
        usage_error(option + " needs a whole number from " + std::to_string(lo) + " to " +
                    std::to_string(hi) + ", not '" + arg + "'");
    return v;
}

std::string unescape(const char *s) {
    std::string out;
    for (; *s; ++s) {
        if (*s != '\\') {
            out += *s;
            continue;
        }
        switch (*++s) {
        case 'r':
        case 'n':
            out += '\r';
            break;
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            usage_error(std::string("--type: unknown escape '\\") + (*s ? std::string(1, *s) : "") +
                        "' (use \\r, \\n, \\\" or \\\\)");
        }
    }
    return out;
}

std::vector<action> parse(int argc, char **argv, std::string &dir, bool &dir_given) {
    std::vector<action> actions;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        auto value = [&](const char *what) -> const char * {
            if (i + 1 >= argc) usage_error(opt + " needs " + what);
            return argv[++i];
        };
        if (opt == "--help" || opt == "-h") {
            std::fputs(usage_text, stdout);
            std::exit(0);
        } else if (opt == "--dir") {
            dir = value("a directory");
            if (dir.empty()) usage_error("--dir needs a directory, not an empty name");
            dir_given = true;
        } else if (opt == "--machine") {
            actions.push_back({opt, parse_number(opt, value("a number"), 0, 7), {}});
        } else if (opt == "--speed") {
            actions.push_back({opt, parse_number(opt, value("a number"), 0, 9), {}});
        } else if (opt == "--frames") {
            actions.push_back({opt, parse_number(opt, value("a number"), 0, 100000000), {}});
        } else if (opt == "--type") {
            actions.push_back({opt, 0, unescape(value("a text"))});
        } else if (opt == "--screen-text") {
            actions.push_back({opt, 0, {}});
        } else if (opt == "--screenshot") {
            actions.push_back({opt, 0, value("a file name")});
        } else if (opt == "--dump-bank") {
            const long n = parse_number(opt, value("a bank number"), 0, 4);
            actions.push_back({opt, n, value("a file name")});
        } else if (opt == "--disassemble") {
            action a{opt, parse_number(opt, value("a bank number"), 0, 4), {}};
            a.number2 = parse_number(opt, value("an address"), 0, 0xFFFF);
            a.number3 = parse_number(opt, value("a number of lines"), 0, 65536);
            actions.push_back(a);
        } else if (opt == "--status") {
            actions.push_back({opt, 0, {}});
        } else if (opt == "--memscan") {
            action a{opt, parse_number(opt, value("a bank number"), 0, 4), {}};
            a.number2 = parse_number(opt, value("an address"), 0, 0xFFFF);
            actions.push_back(a);
        } else if (opt == "--sysvars") {
            actions.push_back({opt, 0, {}});
        } else if (opt == "--memmap") {
            const long n = parse_number(opt, value("a bank number"), 0, 4);
            actions.push_back({opt, n, value("a file name")});
        } else if (opt == "--until-pc") {
            action a{opt, parse_number(opt, value("an address"), 0, 0xFFFF), {}};
            a.number2 = parse_number(opt, value("a number of frames"), 0, 100000000);
            actions.push_back(a);
        } else if (opt == "--tape-type") {
            actions.push_back({opt, parse_number(opt, value("a number"), 0, 4), {}});
        } else if (opt == "--load-tape" || opt == "--save-tape" || opt == "--tape-monitor") {
            actions.push_back({opt, 0, value("a file name")});
        } else if (opt == "--tape") {
            const std::string button = value("a button");
            if (!tape_button(button))
                usage_error("--tape needs play, pause, auto, record, rewind or erase, not '" +
                            button + "'");
            actions.push_back({opt, 0, button});
        } else if (opt == "--tape-threshold") {
            actions.push_back({opt, parse_number(opt, value("a number"), 8, 248), {}});
        } else if (opt == "--tape-speed-adjust") {
            actions.push_back({opt, parse_number(opt, value("a number"), -50, 50), {}});
        } else if (opt == "--tape-counter") {
            actions.push_back({opt, 0, {}});
        } else if (opt == "--drive") {
            const std::string d = value("A or B");
            if (d != "A" && d != "B") usage_error("--drive needs A or B, not '" + d + "'");
            actions.push_back({opt, d == "A" ? 0 : 1, {}});
        } else if (opt == "--disk-type") {
            actions.push_back({opt, parse_number(opt, value("a number"), 0, 3), {}});
        } else if (opt == "--load-disk" || opt == "--save-disk") {
            actions.push_back({opt, 0, value("a file name")});
        } else if (opt == "--drive-size") {
            actions.push_back({opt, 0, {}});
        } else {
            usage_error("unknown option '" + opt + "'");
        }
    }
    return actions;
}

// Bank n, written whole through core/safe_file.h: a failed write keeps any
// old file, and a device or pipe named is written in place, never removed.
bool dump_bank(int n, const std::string &file) {
    std::string why;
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
    const uint8_t *mem = bank_ptr(bank);
    char text[32];
    for (long i = 0; i < lines; ++i) {
        unsigned char bytes[4];
        for (unsigned k = 0; k < 4; ++k) bytes[k] = mem[(addr + k) & 0xFFFF];
        const int length = Z80_Dasm(bytes, text, addr);
        std::printf("%04X\t%s\n", addr, text);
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

// LibDsk puts what the controller wrote into the working images.
void close_drives() {
    for (int d = 0; d < DISK_DRIVES; ++d) kill_disk(d);
}

} // namespace

int main(int argc, char **argv) {
    std::string dir;
    bool dir_given = false;
    std::vector<action> actions = parse(argc, argv, dir, dir_given);
    if (dir_given && chdir(dir.c_str()) != 0)
        usage_error("cannot work in '" + dir + "': " + std::strerror(errno));

    // Machine type and speed given before any other action are where the
    // machine starts, as if the settings had said so.
    size_t first = 0;
    for (; first < actions.size(); ++first) {
        if (actions[first].name == "--machine")
            mc_type = int(actions[first].number);
        else if (actions[first].name == "--speed")
            emu_speed = int(actions[first].number);
        else
            break;
    }
    start_machine();
    std::atexit(close_drives);

    for (size_t i = first; i < actions.size(); ++i) {
        const action &a = actions[i];
        if (a.name == "--machine") {
            if (!set_machine(int(a.number))) return 1;
        } else if (a.name == "--speed") {
            if (!set_speed(int(a.number))) return 1;
        } else if (a.name == "--frames") {
            for (long f = 0; f < a.number; ++f) run_frame();
        } else if (a.name == "--type") {
            char bad = 0;
            if (!type_text(a.text, &bad)) {
                char text[100];
                std::snprintf(text, sizeof text,
                              "--type: the Lynx keyboard has no key for '%c' (0x%02x)",
                              bad, unsigned(static_cast<unsigned char>(bad)));
                usage_error(text);
            }
        } else if (a.name == "--screen-text") {
            for (const std::string &line : screen_text()) std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        } else if (a.name == "--screenshot") {
            if (!write_png(a.text.c_str(), frame_pixels, FRAME_WIDTH,
                           StretchEnable ? FRAME_HEIGHT / 2 : FRAME_HEIGHT))
                return 1;
        } else if (a.name == "--dump-bank") {
            if (!dump_bank(int(a.number), a.text)) return 1;
        } else if (a.name == "--disassemble") {
            print_disassembly(int(a.number), unsigned(a.number2), a.number3);
        } else if (a.name == "--status") {
            // The status window's texts, its listing at its first bank (0).
            std::fputs(status_text(0).c_str(), stdout);
            std::fflush(stdout);
        } else if (a.name == "--memscan") {
            print_memscan(int(a.number), unsigned(a.number2));
        } else if (a.name == "--sysvars") {
            std::string first, second;
            sysvar_texts(&first, &second);
            std::fputs((first + second).c_str(), stdout);
            std::fflush(stdout);
        } else if (a.name == "--memmap") {
            if (!write_grey_png(a.text.c_str(), bank_ptr(int(a.number)), 128, 512)) return 1;
        } else if (a.name == "--until-pc") {
            if (!run_until_pc(uint16_t(a.number), a.number2)) {
                std::fprintf(stderr,
                             "rudurar-headless: --until-pc: the PC did not reach %04lX within "
                             "%ld frames (it is at %04X)\n",
                             a.number, a.number2, unsigned(z80_get_reg(Z80_REG_PC)));
                return 1;
            }
        } else if (a.name == "--tape-type") {
            set_t_mode(int(a.number));
        } else if (a.name == "--load-tape") {
            char info[TAP_INFO_SIZE] = "";
            if (!tape_load_file(a.text.c_str(), info)) return 1;
            if (tape_mode == TAPE_TAP) {
                std::printf("%s\n", info);
                std::fflush(stdout);
            }
        } else if (a.name == "--save-tape") {
            if (!tape_save_file(a.text.c_str())) return 1;
        } else if (a.name == "--tape") {
            tape_button(a.text)();
        } else if (a.name == "--tape-threshold") {
            set_raw_thresh(int(a.number));
        } else if (a.name == "--tape-speed-adjust") {
            // The slider's value: 50 is no adjustment.
            set_tape_spd_adjust(int(a.number) + 50);
        } else if (a.name == "--tape-counter") {
            std::printf("%u\n", unsigned(raw_position));
            std::fflush(stdout);
        } else if (a.name == "--tape-monitor") {
            make_monitor_pic();
            if (!write_grey_png(a.text.c_str(), monitor_pic, MONITOR_WIDTH, MONITOR_HEIGHT))
                return 1;
        } else if (a.name == "--drive") {
            set_d_num(int(a.number));
        } else if (a.name == "--disk-type") {
            set_d_mode(int(a.number));
        } else if (a.name == "--load-disk") {
            if (!disk_load_file(a.text.c_str())) return 1;
        } else if (a.name == "--save-disk") {
            if (!disk_save_file(a.text.c_str())) return 1;
        } else if (a.name == "--drive-size") {
            std::printf("%s\n", drivesize_text(get_drivesize(disk_number)));
            std::fflush(stdout);
        }
    }
    return 0;
}
