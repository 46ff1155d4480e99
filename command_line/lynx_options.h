// The one table of options of RUDURAR's programs: the runner
// rudurar-headless takes all of them, the desktop program rudurar those
// that mean something on the desktop. Each option's action works on the
// machine as the panel's control of the same name does.
#pragma once

#include <string>

#include "command_line/options.h"

extern const program_option lynx_options[];
extern const int lynx_option_count;

// The folder the setup options (--dir, --home) chose, "" for none; made and
// entered by enter_work_folder.
extern std::string work_folder;

// The setup options of `given` in order (the last folder named wins), then
// the folder entered; a folder that cannot be made or entered is a usage
// error.
void enter_work_folder(const parsed_command_line &given);

// The FILE operand and every file name of the options (ARG_FILE) that is
// not a full path made one, against the current directory: the desktop
// calls it before enter_work_folder, so that names typed in the folder the
// program was started in mean the files there, not in its working folder.
void anchor_file_names(parsed_command_line *given);

// The folder --home works in: $XDG_DATA_HOME/rudurar when that is set to an
// absolute path, else ~/.local/share/rudurar; "" when there is no home.
std::string home_work_folder();

// Of `given`, the machine type and speed named before every other action:
// they are where the machine starts (as if the settings had said so).
// Returns the index of the first option that is an action of its own.
size_t apply_start_options(const parsed_command_line &given);

// The actions of `given` from index `first`, in order, until one fails or
// stop_requested (machine/machine.h) is set; --frames and --until-pc stop
// between frames then. Returns 1 when an action failed, 3 when a breakpoint
// stopped the machine (reported; either way the actions after it do not
// run), else 0. A failure the machine reports meanwhile through
// gui_error (a SAVE typed on the Lynx that cannot be written) is the
// host's to count.
int run_actions(const parsed_command_line &given, size_t first);

// The version both programs print for --version.
extern const char version_text[];
