// Quick save and load, the state file dialogs and the rewind key of the
// desktop (gui/states.h).
#include "gui/states.h"

#include <FL/Fl.H>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "core/full_path.h"
#include "core/host.h"
#include "gui/debug_views.h"
#include "gui/dialogs.h"
#include "gui/pacing.h"
#include "gui/panel.h"
#include "machine/machine.h"
#include "settings/folders.h"
#include "state/rewind.h"
#include "state/state_file.h"
#include "video/renderer.h"
#include "video/sdl_display.h"

namespace {

// The rewind key: held, where it was pressed, and the machine time wound
// back since.
bool rewind_held = false;
bool rewind_in_panel = false;
long frames_wound_back = 0;
bool history_ran_out = false;
// A step back every 20 ms of host time, as the frames come at 100 %: the
// machine's clock goes backwards meanwhile, which the real-time pacing
// cannot follow.
constexpr auto REWIND_FRAME = std::chrono::milliseconds(20);
std::chrono::steady_clock::time_point next_step;

bool lynx_started(const char *what) {
    if (machine_inits != 0) return true;
    panel_message((std::string(what) + ": not done, the Lynx has not started").c_str());
    return false;
}

std::string seconds_text(long frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", double(frames) / 50.0);
    return text;
}

void save_state_to(const std::string &path, const char *what) {
    if (!lynx_started(what)) return;
    if (!save_state_file(path.c_str())) return; // said why
    panel_message((std::string(what) + ": the Lynx's state saved in " + full_path(path)).c_str());
}

bool load_state_from(const std::string &path, const char *what) {
    if (!lynx_started(what)) return false;
    if (!load_state_file(path.c_str())) return false; // said why
    state_loaded();
    panel_message((std::string(what) + ": the Lynx goes on from the state in " + full_path(path))
                      .c_str());
    return true;
}

} // namespace

void quick_save() { save_state_to(QUICK_STATE_FILE, "Quick save (F2)"); }

void quick_load() {
    std::error_code ec;
    if (!std::filesystem::exists(QUICK_STATE_FILE, ec)) {
        panel_message((std::string("Quick load (F3): no ") + QUICK_STATE_FILE +
                       " in the working folder yet; F2 saves one")
                          .c_str());
        return;
    }
    load_state_from(QUICK_STATE_FILE, "Quick load (F3)");
}

void save_state_dialog() {
    const std::string path = choose_file("Save state", "*.state", true, FOLDER_TAPE);
    if (!path.empty()) save_state_to(path, "Save state");
}

void load_state_dialog() {
    const std::string path = choose_file("Load state", "*.state", false, FOLDER_TAPE);
    if (!path.empty()) load_state_from(path, "Load state");
}

void state_loaded() {
    rewind_clear();
    // The state's picture, shown at once (also while the Lynx stands).
    host_update_rows(0, FRAME_HEIGHT);
    display_present_now();
    host_changed(CHANGED_MACHINE_TYPE);
    host_changed(CHANGED_SPEED);
    host_changed(CHANGED_TAPE);
    host_changed(CHANGED_TAPE_INFO);
    host_changed(CHANGED_DISK);
    refresh_media_choices();
    pace_reset();
}

void rewind_key_down(bool in_panel) {
    if (rewind_held || !lynx_started("Rewind (F4)")) return;
    rewind_held = true;
    rewind_in_panel = in_panel;
    next_step = std::chrono::steady_clock::now();
    frames_wound_back = 0;
    history_ran_out = false;
    panel_message("Rewinding: let go of F4 to run on from there");
}

void rewind_key_up() {
    if (!rewind_held) return;
    rewind_held = false;
    pace_reset();
    std::string text = "Rewound " + seconds_text(frames_wound_back);
    if (history_ran_out) text += ", as far back as the history goes";
    text += machine_run.run_emu ? ": the Lynx runs on from there"
                                 : ": the Lynx stands there (stopped)";
    panel_message(text.c_str());
}

bool rewind_key_held() { return rewind_held; }

void rewinding_frame() {
    host_collect_input();
    for (int events = 0; events < 64 && SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); ++events)
        host_poll_event();
    // Pressed in the panel: the key's release went to whichever window
    // has the focus, so the keyboard itself is asked.
    if (rewind_held && rewind_in_panel && !Fl::get_key(FL_F + 4)) rewind_key_up();
    frame_views();
    if (!rewind_held) return;
    const long before = rewind_frames_held();
    if (rewind_step_back()) {
        frames_wound_back += before - rewind_frames_held();
        // The picture of then: every row may differ from the one shown.
        host_update_rows(0, FRAME_HEIGHT);
        display_present_now();
    } else {
        history_ran_out = true;
    }
    // The rest of the frame's time waited out (from now on when behind).
    const auto now = std::chrono::steady_clock::now();
    next_step = std::max(next_step + REWIND_FRAME, now);
    std::this_thread::sleep_until(next_step);
}
