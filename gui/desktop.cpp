// The desktop program's start-up, real-time loop and shutdown: the panel,
// the ROM sets, the display window, the saved settings, the sound, the
// disk controller and its drives, then frames paced to the host clock until
// the user quits; a stop for the debugger holds the machine where it is
// and opens the status window there. Every frame the machine ran goes to
// the rewind history; while the rewind key is held the loop winds back
// instead of running.
#include "gui/desktop.h"

#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

#include "command_line/options.h"
#include "core/host.h"
#include "disk/disk_controller.h"
#include "disk/disk_images.h"
#include "gui/debug_views.h"
#include "gui/dialogs.h"
#include "gui/gamepad.h"
#include "gui/pacing.h"
#include "gui/panel.h"
#include "gui/quit_signals.h"
#include "gui/recent_files.h"
#include "gui/rom_files_window.h"
#include "gui/states.h"
#include "gui/window_places.h"
#include "keyboard/key_queue.h"
#include "loaders/open_file.h"
#include "machine/machine.h"
#include "settings/config.h"
#include "sound/sdl_audio.h"
#include "sound/sound.h"
#include "state/rewind.h"
#include "tape/tape_signal.h"
#include "video/display.h"
#include "video/sdl_display.h"

namespace {
// Files dropped on the Lynx window or the panel, opened at the next frame
// end (between two frames, as every panel action is).
std::vector<std::string> dropped;

// While the machine runs fast, frames follow each other without a wait for
// this long of host time, then the picture is shown and the panel and
// the dropped files are seen to.
constexpr auto FAST_SLICE = std::chrono::milliseconds(20);
// The time a frame of the loop takes while the debugger holds the machine.
constexpr auto HELD_FRAME = std::chrono::milliseconds(20);
// Whether the last frames ran fast (the sound hushed).
bool running_fast = false;

// Whether the machine stands where the debugger stopped it. Such a stop
// can come in the middle of a scanline pass, and a pass called then would
// run the rest of its slice even with the CPU stopped: while it stands the
// loop runs no pass, and only keeps the windows and the panel alive.
bool held = false;

// The machine stopped for the debugger: stopped, and the status window
// opened at the place.
void debug_stopped() {
    stop_emu();
    held = true;
    show_debug_stop();
}

void run_one_frame() {
    if (held) return;
    for (;;) {
        const int frame_goes_on = finish_emu ? 0 : scanline_pass();
        if (take_debug_stop()) {
            debug_stopped();
            return;
        }
        if (!frame_goes_on) break;
    }
    // A frame of machine time for the rewind history (none while stopped).
    if (machine_run.run_emu && !finish_emu) rewind_frame_ended();
}

// A frame's worth of the loop while the machine is held: a single step
// asked for (S.Step, the status window's Step) runs one instruction from
// where the machine stands; the display window's events, the views and
// the panel are seen to, then a frame's time passes.
void held_frame() {
    if (machine_run.ss_emu) {
        machine_run.ss_emu = 0;
        machine_run.run_emu = 1;
        step_instructions(1);
        machine_run.run_emu = 0;
        take_debug_stop();
        show_debug_stop();
    }
    host_collect_input();
    for (int events = 0; events < 64 && SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); ++events)
        host_poll_event();
    frame_views();
    std::this_thread::sleep_for(HELD_FRAME);
}

// Frames back to back while the tape's motor runs with Fast tape on, and
// while more than one key waits to be typed (a paste, a quick burst of
// keys): the keys reach the machine as its ROM reads them, in its own time,
// so a paste goes in as fast as the host can run the machine.
// A key typed is two changes, its press and its release.
bool wants_fast() { return tape_wants_fast() || key_queue_length() > 2; }

// The sound is hushed while the frames run fast (it would be the tape's
// signal or the key clicks many times too fast); the sound and the
// real-time pacing start afresh at the chosen speed when they stop.
void run_fast_frames() {
    if (!running_fast) hush_sound(1);
    running_fast = true;
    const auto until = std::chrono::steady_clock::now() + FAST_SLICE;
    do {
        run_one_frame();
    } while (!finish_emu && wants_fast() && std::chrono::steady_clock::now() < until);
}

void leave_fast_frames() {
    if (!running_fast) return;
    running_fast = false;
    hush_sound(0);
    pace_reset();
}
} // namespace

void desktop_start() {
    install_quit_signals();
    // No stop of an earlier run of the machine in this process held over.
    held = false;
    take_debug_stop();
    init_gui();
    load_romsets();
    init_display_window(512, 512);
    initialise_display();
    // The saved settings, applied through their setters; the machine type
    // among them initialises the machine, and Sound ticked opens the audio
    // device.
    load_settings();
    // A settings file without a machine type leaves that to do.
    if (machine_inits == 0 && machine_start_failures == 0) set_machine(machine_run.mc_type);
    // A machine that cannot start has said why (missing ROM files in a
    // window that helps to mend it): the program runs on with its panel,
    // the CPU stopped until a machine starts.
    if (machine_inits == 0) stop_emu();
    init_tapestuff();
    init_diskstuff();
    // Controllers plugged in now come as events from the first frame on.
    init_gamepads();
    post_init_gui();
    machine_run.scanline = 0;
    gui_loop_more();
    pace_reset();
}

void desktop_frame() {
    // Started again (Start, Step over, Run to...): the passes go on from
    // where it stands.
    if (held && machine_run.run_emu) {
        held = false;
        pace_reset();
    }
    if (rewind_key_held()) {
        leave_fast_frames();
        // Paced by itself, a step a frame's time.
        rewinding_frame();
        display_show_frame();
        if (quit_requested()) quit_emu();
        return;
    }
    if (held) {
        held_frame();
        display_show_frame();
        if (quit_requested()) quit_emu();
        rom_files_needed_poll();
        return;
    }
    const bool fast = wants_fast() && machine_run.run_emu && !machine_run.ss_emu;
    if (fast)
        run_fast_frames();
    else
        run_one_frame();
    display_show_frame();
    if (quit_requested()) quit_emu();
    while (!dropped.empty() && !finish_emu) {
        const std::string file = dropped.front();
        dropped.erase(dropped.begin());
        desktop_open(file);
    }
    rom_files_needed_poll();
    if (fast && wants_fast()) return;
    leave_fast_frames();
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
    refresh_media_choices();
}

void desktop_open(const std::string &file) {
    if (file.empty()) return;
    if (machine_inits == 0) {
        panel_message((file + ": not opened, the Lynx has not started").c_str());
        return;
    }
    std::string done;
    const lynx_file_kind kind = recognise_lynx_file(file.c_str());
    if (open_lynx_file(file.c_str(), &done)) {
        panel_message(done.c_str());
        if (kind == LYNX_FILE_STATE)
            state_loaded();
        else if (kind == LYNX_FILE_LDF || kind == LYNX_FILE_DSK || kind == LYNX_FILE_YAZE)
            remember_disk_file(file);
        else
            remember_tape_file(file);
    }
    refresh_media_choices();
}

void desktop_drop(const std::string &file) { dropped.push_back(file); }

void desktop_drop_text(const char *text) {
    if (!text) return;
    std::string line;
    auto take = [](const std::string &item) {
        if (item.empty() || item[0] == '#') return; // a comment of the URI list
        std::string path = item;
        if (path.rfind("file://", 0) == 0) {
            path.erase(0, 7);
            if (path.rfind("localhost/", 0) == 0) path.erase(0, 9);
            if (path.empty() || path[0] != '/') return; // another host's file
            // %XX escapes back to their bytes.
            std::string decoded;
            for (size_t i = 0; i < path.size(); ++i) {
                if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(uint8_t(path[i + 1])) &&
                    std::isxdigit(uint8_t(path[i + 2]))) {
                    decoded += char(std::stoi(path.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    decoded += path[i];
                }
            }
            path = decoded;
        } else if (path.find("://") != std::string::npos) {
            return; // not a local file
        }
        desktop_drop(path);
    };
    for (const char *c = text;; ++c) {
        if (*c == '\n' || *c == '\r' || *c == 0) {
            take(line);
            line.clear();
            if (*c == 0) break;
        } else {
            line += *c;
        }
    }
}

void desktop_run() {
    while (!finish_emu) desktop_frame();
}

void desktop_shutdown() {
    // The Lynx window's size and place as they stand now, for the next
    // start: what the window manager or the user did to it that the loop
    // has not yet seen (an alert open since the start keeps the loop from
    // reading the window's events) is read first.
    if (display_window) {
        SDL_PumpEvents();
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(display_window, &x, &y);
        SDL_GetWindowSize(display_window, &w, &h);
        display_window_resized(w, h);
        display_window_moved(x, y);
    }
    // The views' windows where the user put them, for the next start.
    remember_window_places();
    // LibDsk puts what the controller wrote into the working images.
    for (int d = 0; d < DISK_DRIVES; ++d) kill_disk(d);
    close_gamepads();
    close_sound();
    close_display();
    gui_end();
}
