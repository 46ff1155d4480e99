#include "test_host.h"

#include <cstring>

#include "core/host.h"

namespace test_host {
std::vector<std::string> errors;
uint8_t keys[HOST_KEY_COUNT];
int polls, frames_presented, rows_updated, views_refreshed;
int fullscreen_calls, last_fullscreen = -1;
int gui_mtype = -1, gui_speed = -1;

void reset() {
    errors.clear();
    std::memset(keys, 0, sizeof keys);
    polls = frames_presented = rows_updated = views_refreshed = 0;
    fullscreen_calls = 0;
    last_fullscreen = -1;
    gui_mtype = gui_speed = -1;
}
} // namespace test_host

using namespace test_host;

void gui_error(const char *text) { errors.emplace_back(text); }
void host_poll_event() { ++polls; }
void host_read_keys(uint8_t *held) { std::memcpy(held, keys, sizeof keys); }
void video_fullscreen(int on) {
    ++fullscreen_calls;
    last_fullscreen = on;
}
void host_frame_views() { ++views_refreshed; }
void host_update_rows(int, int count) { rows_updated += count; }
void host_present_frame() { ++frames_presented; }
void update_gui_mtype(int mc) { gui_mtype = mc; }
void update_gui_speed(int speed) { gui_speed = speed; }
void host_exit(int status) { throw exit_called{status}; }
