// Pause (and F6), F1, and the state keys F2, F3 and F4 in the Lynx window
// (SDL key events) and in the panel (FLTK shortcuts).
#include "gui/program_keys.h"

#include <FL/Fl.H>

#include <string>

#include "gui/dialogs.h"
#include "gui/help_window.h"
#include "gui/states.h"
#include "machine/machine.h"

namespace {

// A shortcut no widget of the panel took: Pause, F6, F1 to F4.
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
    if (key == FL_F + 2) {
        quick_save();
        return 1;
    }
    if (key == FL_F + 3) {
        quick_load();
        return 1;
    }
    if (key == FL_F + 4) {
        // Held, it repeats: the first press starts the rewind.
        rewind_key_down(true);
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
    case SDL_SCANCODE_F2: quick_save(); return true;
    case SDL_SCANCODE_F3: quick_load(); return true;
    case SDL_SCANCODE_F4: rewind_key_down(false); return true;
    default: return false;
    }
}

bool program_key_up(SDL_Scancode code) {
    if (code != SDL_SCANCODE_F4) return false;
    rewind_key_up();
    return true;
}

void install_program_keys() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    Fl::add_handler(panel_key);
}
