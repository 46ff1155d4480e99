// rudurar-headless: the Lynx without a window, driven from the command line
// for scripts and CI. It works in a directory (ROM files, VELTROM.CFG and
// CURRENT.ROM there, as the desktop program works in its working directory)
// and carries out its actions in the order given.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command_line/lynx_options.h"
#include "core/folder_lock.h"
#include "disk/drives.h"
#include "machine/machine.h"

namespace {

const char about[] = "Runs the Lynx without a window in DIR (default: the current directory),\n"
                     "carrying out the actions in the order given:\n";
const char footer[] = "The working disk images lynxdisk0 and lynxdisk1 live in DIR.\n"
                      "Numbers may be decimal or hexadecimal with 0x.\n"
                      "--help prints this text and --version the version.\n"
                      "Exit status: 0 every action ran, 1 the machine could not start or an\n"
                      "action failed, 2 a usage error.\n";

// LibDsk puts what the controller wrote into the working images.
void close_drives() {
    for (int d = 0; d < DISK_DRIVES; ++d) kill_disk(d);
}

const command_line_spec runner = {"rudurar-headless", version_text, FOR_RUNNER, " ...", false,
                                  false, about, footer};

} // namespace

int main(int argc, char **argv) {
    const parsed_command_line given =
        parse_options(lynx_options, lynx_option_count, argc, argv, runner);
    enter_work_folder(given);
    // The folder is this run's alone, or the run changes nothing in it.
    std::string in_use;
    if (lock_work_folder(&in_use) == FOLDER_IN_USE) {
        std::fprintf(stderr, "rudurar-headless: %s\n", in_use.c_str());
        return 1;
    }
    const std::string cleaned = clean_work_folder();
    if (!cleaned.empty()) std::fprintf(stderr, "rudurar-headless: %s\n", cleaned.c_str());
    const size_t first = apply_start_options(given);
    start_machine();
    std::atexit(close_drives);
    return run_actions(given, first);
}
