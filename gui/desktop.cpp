// The desktop program's start-up, real-time loop and shutdown: the panel,
// the ROM sets, the display window, the saved settings, the sound, the
// disk controller and its drives, then frames paced to the host clock until
// the user quits.
#include "gui/desktop.h"

#include "core/host.h"
#include "disk/disk_controller.h"
#include "disk/disk_images.h"
#include "gui/pacing.h"
#include "gui/panel.h"
#include "machine/machine.h"
#include "settings/config.h"
#include "sound/sdl_audio.h"
#include "sound/sound.h"
#include "tape/tape_signal.h"
#include "video/display.h"
#include "video/sdl_display.h"

void desktop_start() {
    init_gui();
    load_romsets();
    init_display_window(512, 512);
    initialise_display();
    // The saved settings, applied through their setters; the machine type
    // among them initialises the machine.
    load_settings();
    init_sound();
    // A settings file without a machine type leaves that to do. A set that
    // cannot run (the saved one included) has been reported: the Lynx
    // cannot start.
    if (machine_inits == 0 && (machine_start_failures > 0 || !set_machine(mc_type)))
        host_exit(1);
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
    pace_frame();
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
