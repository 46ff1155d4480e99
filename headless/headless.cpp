// rudurar-headless: the Lynx without a window, driven from the command line
// for scripts and CI. It works in a directory (ROM files, VELTROM.CFG and
// CURRENT.ROM there, as the desktop program works in its working directory)
// and carries out its actions in the order given.
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "command_line/lynx_options.h"
#include "core/folder_lock.h"
#include "core/host.h"
#include "disk/drives.h"
#include "headless/headless_host.h"
#include "machine/machine.h"
#include "sound/audio_recording.h"

namespace {

const char about[] = "Runs the Lynx without a window in DIR (default: the current directory),\n"
                     "carrying out the actions in the order given:\n";
const char footer[] =
    "The working disk images lynxdisk0 and lynxdisk1 live in DIR.\n"
    "Numbers are decimal digits (a minus sign where the range goes below 0),\n"
    "or hexadecimal digits after 0x. Every argument is checked before any\n"
    "action runs: a usage error does nothing.\n"
    "An action that fails stops the actions after it; a failure reported while\n"
    "they run (a SAVE on the Lynx that cannot be written) does not.\n"
    "SIGTERM, SIGINT or SIGHUP stops the actions between two frames; the\n"
    "working disk images are closed as at the end of a run.\n"
    "--help prints this text and --version the version.\n"
    "Exit status: 0 every action ran and nothing failed, 1 the machine could\n"
    "not start, an action failed or a failure was reported, 2 a usage error,\n"
    "3 a breakpoint stopped the machine (and nothing failed), 128 + N after\n"
    "signal N.\n";

// The signal that asked the runner to end, 0 for none.
volatile std::sig_atomic_t quit_signal = 0;

void on_quit_signal(int sig) {
    quit_signal = sig;
    stop_requested = 1;
}

// A quit signal only asks: the run loop ends between frames or actions and
// the program ends through exit(), so that the drives are closed.
void install_quit_signals() {
    struct sigaction sa = {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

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
    const folder_lock_result lock = lock_work_folder(&in_use);
    if (lock == FOLDER_IN_USE || lock == FOLDER_NOT_HELD) {
        std::fprintf(stderr, "rudurar-headless: %s\n", in_use.c_str());
        return 1;
    }
    const std::string cleaned = lock == FOLDER_LOCKED ? clean_work_folder() : std::string();
    if (!cleaned.empty()) std::fprintf(stderr, "rudurar-headless: %s\n", cleaned.c_str());
    const size_t first = apply_start_options(given);
    install_quit_signals();
    start_machine();
    std::atexit(close_drives);
    const int status = run_actions(given, first);
    // A sound recording (--record-audio) runs to the end of the run.
    std::string why;
    if (!finish_sound_recording(&why)) gui_error((":( " + why).c_str());
    if (quit_signal) return 128 + quit_signal;
    if (status == 1 || failures_reported() != 0) return 1;
    return status; // 0, or 3 for a breakpoint's stop

}
