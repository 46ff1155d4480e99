// rudurar-headless: the Lynx without a window, driven from the command line
// for scripts and CI. It works in a directory (ROM files, VELTROM.CFG and
// CURRENT.ROM there, as the desktop program works in its working directory)
// and carries out its actions in the order given.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/keyboard.h"
#include "core/machine.h"
#include "core/typing.h"
#include "memory/banks.h"
#include "video/crtc.h"
#include "video/png_writer.h"
#include "video/screen_text.h"

namespace {

const char usage_text[] =
    "usage: rudurar-headless [--dir DIR] [--machine N] [--speed N] [--frames N]\n"
    "                        [--type TEXT] [--screen-text] [--screenshot FILE]\n"
    "                        [--dump-bank N FILE] ...\n"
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
};

long parse_number(const std::string &option, const char *arg, long lo, long hi) {
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(arg, &end, 10);
    if (!*arg || *end || errno == ERANGE || v < lo || v > hi)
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

std::vector<action> parse(int argc, char **argv, std::string &dir) {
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
        } else {
            usage_error("unknown option '" + opt + "'");
        }
    }
    return actions;
}

bool dump_bank(int n, const std::string &file) {
    FILE *f = std::fopen(file.c_str(), "wb");
    if (!f) {
        gui_error(("Cannot write " + file + ": " + std::strerror(errno)).c_str());
        return false;
    }
    const bool ok = std::fwrite(bank_ptr(n), 1, 65536, f) == 65536;
    if (std::fclose(f) != 0 || !ok) {
        gui_error(("Cannot write " + file).c_str());
        std::remove(file.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    std::string dir;
    std::vector<action> actions = parse(argc, argv, dir);
    if (!dir.empty() && chdir(dir.c_str()) != 0)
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
        }
    }
    return 0;
}
