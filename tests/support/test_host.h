// The host side of the core for the tests: alerts are recorded instead of
// shown, host key presses, releases and text are events the test sends,
// ending the process throws, and the display calls are counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keyboard/keyboard.h"

namespace test_host {

// Every text passed to gui_error (and host_notice), in order, and to
// host_message.
extern std::vector<std::string> errors;
extern std::vector<std::string> messages;
// host_changed(CHANGED_TAPE_INFO) calls.
extern int tape_info_updates;
// Host input waiting for host_poll_event, which hands on one per pass as
// the desktop does: a key pressed (down 1) or released (0), or text typed.
void send_key(host_key k, int down);
void send_text(const std::string &utf8);
// A key pressed and released at once, both before the next pass.
void tap_key(host_key k);
// Events not yet handed on.
size_t pending_input();
// Counts of the host calls.
extern int polls, frames_presented, rows_updated, views_refreshed, tape_gui_updates,
    disk_gui_updates, volume_changes, pad_map_changes;
extern int gui_mtype, gui_speed, gui_display, gui_sound, gui_memmap_bank, gui_memscan_bank,
    gui_key_mode, gui_fast_tape;
// What host_changed last showed of each view's window (-1: nothing yet).
extern int gui_view_shown[3];
// Whether host_setting_changed writes the settings file as the desktop
// program does (saveconfigfile), for the tests of the settings file; off
// unless a test turns it on, and reset() leaves it as it is.
extern bool save_settings;

// Every window surface the core asked the host for, in order; the host
// refuses them while refuse_video_mode is set.
struct video_mode {
    int w, h, flags;
    bool operator==(const video_mode &) const = default;
};
extern std::vector<video_mode> video_modes;
extern bool refuse_video_mode;
// Every place the core moved the window to, in order.
struct window_move {
    int x, y;
    bool operator==(const window_move &) const = default;
};
extern std::vector<window_move> window_moves;
// The room for the window's client area that the host reports (none when
// w is 0: the host cannot tell).
struct area {
    int x, y, w, h;
};
extern area work_area;
// What the window must keep clear of (nothing when w is 0).
extern area keep_clear;

// Thrown by host_exit in place of ending the process.
struct exit_called {
    int status;
};

// Forget everything recorded, drop the waiting input and release every key
// (the core's key queue included).
void reset();

} // namespace test_host
