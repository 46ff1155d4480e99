/*
 * Stands in for the host, so the core's calls land in plain variables that a test can read back.
 * Input runs the other way: a test queues key and text events, and each host_poll_event call hands
 * at most one to the core, in the order queued. This state is global and outlives a test, so
 * reset() has to run between tests.
 */
#include "test_host.h"

#include <deque>

#include "core/host.h"
#include "keyboard/key_queue.h"

namespace test_host {
std::vector<std::string> errors;

namespace {
struct input_event {
    bool text;
    host_key key;
    int down;
    std::string utf8;
};
std::deque<input_event> input;
} // namespace

void send_key(host_key k, int down) { input.push_back({false, k, down, {}}); }
// HOST_KEY_COUNT only fills the key field; delivery never reads it for a text event.
void send_text(const std::string &utf8) { input.push_back({true, HOST_KEY_COUNT, 0, utf8}); }
void tap_key(host_key k) {
    send_key(k, 1);
    send_key(k, 0);
}
size_t pending_input() { return input.size(); }
int polls, frames_presented, rows_updated, views_refreshed, tape_gui_updates, disk_gui_updates;
int gui_mtype = -1, gui_speed = -1, gui_display = -1, gui_sound = -1, gui_memmap_bank = -1,
    gui_memscan_bank = -1,
    gui_key_mode = -1;
int gui_view_shown[3] = {-1, -1, -1};
std::vector<video_mode> video_modes;
bool refuse_video_mode;

void reset() {
    errors.clear();
    input.clear();
    clear_host_keyboard();
    polls = frames_presented = rows_updated = views_refreshed = tape_gui_updates =
        disk_gui_updates = 0;
    gui_mtype = gui_speed = gui_display = gui_sound = gui_memmap_bank = gui_memscan_bank =
        gui_key_mode = -1;
    for (int &v : gui_view_shown) v = -1;
    video_modes.clear();
    refuse_video_mode = false;
}
} // namespace test_host

using namespace test_host;

void gui_error(const char *text) { errors.emplace_back(text); }
void host_poll_event() {
    ++polls;
    if (input.empty()) return;
    // Copied, not referenced: pop_front destroys the element before its text is delivered.
    const input_event e = input.front();
    input.pop_front();
    if (e.text)
        text_event(e.utf8.c_str());
    else
        key_event(e.key, e.down);
}
void host_collect_input() {}
int host_set_video_mode(int w, int h, int flags) {
    // A refused request returns 0 and is not recorded, so video_modes holds only granted ones.
    if (refuse_video_mode) return 0;
    video_modes.push_back({w, h, flags});
    return 1;
}
void host_frame_views() { ++views_refreshed; }
// Adds up rows, not calls: updates of 10 and 5 rows leave 15.
void host_update_rows(int, int count) { rows_updated += count; }
void host_present_frame() { ++frames_presented; }
void update_gui_mtype(int mc) { gui_mtype = mc; }
void update_gui_speed(int speed) { gui_speed = speed; }
void update_gui_display(int mode) { gui_display = mode; }
// The view indexes a three-element array unchecked, so it must be 0 to 2.
void host_show_view(int view, int shown) { gui_view_shown[view] = shown; }
void update_gui_sound(int on) { gui_sound = on; }
void update_gui_memmap_bank(int bank) { gui_memmap_bank = bank; }
void update_gui_memscan_bank(int bank) { gui_memscan_bank = bank; }
void update_gui_key_mode(int mode) { gui_key_mode = mode; }
void update_tape_gui() { ++tape_gui_updates; }
void update_disk_gui() { ++disk_gui_updates; }
void host_exit(int status) { throw exit_called{status}; }
