// The desktop program's start-up, real-time loop and shutdown: the panel,
// the ROM sets, the display window, the saved settings, the sound, the
// disk controller and its drives, then frames paced to the host clock until
// the user quits.
#include "gui/desktop.h"

#include <string>

#include "command_line/options.h"
#include "core/host.h"
#include "disk/disk_controller.h"
#include "disk/disk_images.h"
#include "gui/dialogs.h"
#include "gui/pacing.h"
#include "gui/panel.h"
#include "gui/quit_signals.h"
#include "gui/rom_files_window.h"
#include "machine/machine.h"
#include "settings/config.h"
#include "sound/sdl_audio.h"
#include "sound/sound.h"
#include "tape/tape_signal.h"
#include "video/display.h"
#include "video/sdl_display.h"

void desktop_start() {
    install_quit_signals();
    init_gui();
    load_romsets();
    init_display_window(512, 512);
    initialise_display();
    // The saved settings, applied through their setters; the machine type
    // among them initialises the machine, and Sound ticked opens the audio
    // device.
    load_settings();
    // A settings file without a machine type leaves that to do.
    if (machine_inits == 0 && machine_start_failures == 0) set_machine(mc_type);
    // A machine that cannot start has said why (missing ROM files in a
    // window that helps to mend it): the program runs on with its panel,
    // the CPU stopped until a machine starts.
    if (machine_inits == 0) stop_emu();
    init_tapestuff();
    init_diskstuff();
    post_init_gui();
    scanline = 0;
    gui_loop_more();
    pace_reset();
}

void desktop_frame() {
    while (!finish_emu && scanline_pass()) {
    }
    display_show_frame();
    if (quit_requested()) quit_emu();
    rom_files_needed_poll();
    pace_frame();
}

void desktop_command_line(const parsed_command_line &given) {
    for (const given_option &g : given.options) {
        if (g.option->time != AT_ACTION) continue;
        // Only the machine type and the speed mean something before a
        // machine runs.
        if (machine_inits == 0 && !g.option->at_start) {
            panel_message((std::string(g.option->name) +
                           ": not done, the Lynx has not started")
                              .c_str());
            continue;
        }
        // A failure has been reported; the rest of the command line still
        // acts.
        g.option->action(g.args.data());
    }
}

void desktop_open(const std::string &file) {
    if (file.empty()) return;
    if (machine_inits == 0) {
        panel_message((file + ": not opened, the Lynx has not started").c_str());
        return;
    }
    // Opening a file by its kind comes with the loaders' file opener.
    panel_message((file + ": not opened").c_str());
}

void desktop_run() {
    while (!finish_emu) desktop_frame();
}

void desktop_shutdown() {
    // LibDsk puts what the controller wrote into the working images.
    for (int d = 0; d < DISK_DRIVES; ++d) kill_disk(d);
    close_sound();
    close_display();
    gui_end();
}
