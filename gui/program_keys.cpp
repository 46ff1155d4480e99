// Pause (and F6) and F1 in the Lynx window (SDL key events) and in the
// panel (FLTK shortcuts).
#include "gui/program_keys.h"

#include <FL/Fl.H>

#include <string>

#include "gui/dialogs.h"
#include "gui/help_window.h"
#include "machine/machine.h"

namespace {

// A shortcut no widget of the panel took: Pause, F6 or F1.
int panel_key(int event) {
    if (event != FL_SHORTCUT) return 0;
    const int key = Fl::event_key();
    if (key == FL_Pause || key == FL_F + 6) {
        toggle_pause();
        return 1;
    }
    if (key == FL_F + 1) {
        show_help();
        return 1;
    }
    return 0;
}

} // namespace

void toggle_pause() {
    if (machine_inits == 0) {
        panel_message("Nothing to pause: the Lynx has not started");
        return;
    }
    // As Stop and Start: a debugger's goal not reached is dropped.
    cancel_goal();
    if (machine_run.run_emu) {
        stop_emu();
        panel_message((std::string("Paused: ") + PAUSE_KEYS + " (or Start) runs the Lynx on")
                          .c_str());
    } else {
        start_emu();
        panel_message("Running");
    }
}

bool program_key_down(SDL_Scancode code) {
    switch (code) {
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_F6: toggle_pause(); return true;
    case SDL_SCANCODE_F1: show_help(); return true;
    default: return false;
    }
}

void install_program_keys() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    Fl::add_handler(panel_key);
}
