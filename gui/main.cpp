// RUDURAR, the Camputers Lynx on the desktop: the Lynx screen in its own
// window, the host keyboard as the Lynx keyboard, the speaker through the
// sound card, at the speed chosen.
//
//   rudurar [OPTIONS] [FILE]
//
// The options are the runner's where they mean something on the desktop
// (command_line/lynx_options.h); FILE is opened by its kind.
#include <cstdio>
#include <string>

#include "command_line/lynx_options.h"
#include "core/folder_lock.h"
#include "core/host.h"
#include "gui/desktop.h"

namespace {

const char about[] =
    "Runs the Lynx in a window, with its control panel, in DIR (default: the\n"
    "current directory). The options act once the Lynx has started, in the\n"
    "order given; the machine type and the speed are then saved as settings,\n"
    "as the panel's choices are:\n";
const char footer[] =
    "FILE is opened by its kind: a TAP record is loaded and run, an LSF\n"
    "snapshot resumes, a WAV or RAW recording plays to the Lynx's LOAD, an LDF,\n"
    "DSK or YAZE disk image goes into drive A. FILE and the options' files are\n"
    "named from the folder the program is started in, whatever DIR is.\n"
    "--help prints this text and --version the version.\n"
    "Exit status: 0 when the program is left (Exit, the window closed, SIGTERM,\n"
    "SIGINT or SIGHUP), 1 after F12, 2 a usage error.\n";

const command_line_spec desktop = {"rudurar", version_text, FOR_DESKTOP, " [FILE]", true,
                                   true, about, footer};

} // namespace

int main(int argc, char **argv) {
    parsed_command_line given =
        parse_options(lynx_options, lynx_option_count, argc, argv, desktop);
    // Files are named from the folder the program was started in.
    anchor_file_names(&given);
    enter_work_folder(given);
    // The folder is this program's alone, or it changes nothing in it.
    std::string in_use;
    const folder_lock_result lock = lock_work_folder(&in_use);
    if (lock == FOLDER_IN_USE || lock == FOLDER_NOT_HELD) {
        gui_error(in_use.c_str());
        return 1;
    }
    const std::string cleaned = lock == FOLDER_LOCKED ? clean_work_folder() : std::string();
    desktop_start();
    if (!cleaned.empty()) {
        std::fprintf(stderr, "%s\n", cleaned.c_str());
        host_message(cleaned.c_str());
    }
    desktop_command_line(given);
    desktop_open(given.file);
    desktop_run();
    desktop_shutdown();
    return 0;
}
