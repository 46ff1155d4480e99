// The host side of the core for the tests: alerts are recorded instead of
// shown, the host keyboard is an array the test sets, ending the process
// throws, and the display calls are counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/keyboard.h"

namespace test_host {

// Every text passed to gui_error, in order.
extern std::vector<std::string> errors;
// The host keys that host_read_keys reports held.
extern uint8_t keys[HOST_KEY_COUNT];
// Counts of the host calls.
extern int polls, frames_presented, rows_updated, views_refreshed;
extern int gui_mtype, gui_speed, gui_display, gui_sound, gui_memmap_bank, gui_key_mode;
// What host_show_view was last told for each view (-1: nothing yet).
extern int gui_view_shown[3];

// Every window surface the core asked the host for, in order; the host
// refuses them while refuse_video_mode is set.
struct video_mode {
    int w, h, flags;
    bool operator==(const video_mode &) const = default;
};
extern std::vector<video_mode> video_modes;
extern bool refuse_video_mode;

// Thrown by host_exit in place of ending the process.
struct exit_called {
    int status;
};

// Forget everything recorded and release every key.
void reset();

} // namespace test_host
