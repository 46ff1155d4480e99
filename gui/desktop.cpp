#include "gui/desktop.h"

#include "core/host.h"
#include "core/machine.h"
#include "gui/pacing.h"
#include "gui/panel.h"
#include "sound/sdl_audio.h"
#include "sound/sound.h"
#include "video/display.h"
#include "video/sdl_display.h"

void desktop_start() {
    init_gui();
    load_romsets();
    init_display_window(512, 512);
    initialise_display();
    // The saved settings, applied through their setters in the order the
    // settings file gives them. Until that file is kept, the defaults apply,
    // with the speaker on.
    set_speed(emu_speed);
    if (!set_machine(mc_type)) host_exit(1); // reported; the Lynx cannot start
    set_display(emu_display);
    SoundEnable = 1;
    init_sound();
    if (!initialise_Lynx()) host_exit(1);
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
    close_sound();
    close_display();
    gui_end();
}
