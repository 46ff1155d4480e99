/*
 * Stands in for the desktop that the core calls into, and records those calls in global variables
 * for tests to read. Input goes the other way: send_key, send_text and tap_key queue events, and
 * host_poll_event hands the oldest one to the core. host_changed copies the core's current
 * settings or bumps a counter. The records last for the whole process, so a test calls reset()
 * before the actions it wants to measure.
 */
#include "test_host.h"

#include <deque>

#include "core/host.h"
#include "core/speed.h"
#include "keyboard/key_queue.h"
#include "machine/machine.h"
#include "settings/config.h"
#include "settings/views.h"
#include "sound/sound.h"
#include "tape/tape_signal.h"
#include "video/display.h"

namespace test_host {
std::vector<std::string> errors;
std::vector<std::string> messages;
int tape_info_updates;

namespace {
// The text flag selects the fields in use: utf8 when true, key and down when false.
struct input_event {
    bool text;
    host_key key;
    int down;
    std::string utf8;
};
std::deque<input_event> input;
} // namespace

void send_key(host_key k, int down) { input.push_back({false, k, down, {}}); }
void send_text(const std::string &utf8) { input.push_back({true, HOST_KEY_COUNT, 0, utf8}); }
void tap_key(host_key k) {
    send_key(k, 1);
    send_key(k, 0);
}
size_t pending_input() { return input.size(); }
int polls, frames_presented, rows_updated, views_refreshed, tape_gui_updates, disk_gui_updates,
    volume_changes, pad_map_changes;
int gui_mtype = -1, gui_speed = -1, gui_display = -1, gui_sound = -1, gui_memmap_bank = -1,
    gui_memscan_bank = -1,
    gui_key_mode = -1, gui_fast_tape = -1;
int gui_view_shown[3] = {-1, -1, -1};
bool save_settings = false;
std::vector<video_mode> video_modes;
bool refuse_video_mode;
std::vector<window_move> window_moves;
area work_area;
area keep_clear;

void reset() {
    errors.clear();
    messages.clear();
    tape_info_updates = 0;
    input.clear();
    clear_host_keyboard();
    polls = frames_presented = rows_updated = views_refreshed = tape_gui_updates =
        disk_gui_updates = volume_changes = pad_map_changes = 0;
    // -1 tells a setting not yet reported from one reported as 0, such as sound turned off.
    gui_mtype = gui_speed = gui_display = gui_sound = gui_memmap_bank = gui_memscan_bank =
        gui_key_mode = gui_fast_tape = -1;
    for (int &v : gui_view_shown) v = -1;
    video_modes.clear();
    refuse_video_mode = false;
    window_moves.clear();
    work_area = {};
    keep_clear = {};
}
} // namespace test_host

using namespace test_host;

void gui_error(const char *text) { errors.emplace_back(text); }
void host_message(const char *text) { messages.emplace_back(text); }
// Recorded with the failures, as the desktop shows it.
void host_notice(const char *text) { errors.emplace_back(text); }
void host_poll_event() {
    ++polls;
    if (input.empty()) return;
    // Copied and removed before it is handed on, so the handler may queue or clear events without
    // invalidating it.
    const input_event e = input.front();
    input.pop_front();
    if (e.text)
        text_event(e.utf8.c_str());
    else
        key_event(e.key, e.down);
}
void host_collect_input() {}
int host_set_video_mode(int w, int h, int flags) {
    // A refused request is not recorded, so video_modes lists only the granted ones.
    if (refuse_video_mode) return 0;
    video_modes.push_back({w, h, flags});
    return 1;
}
void host_move_window(int x, int y) { window_moves.push_back({x, y}); }
int host_work_area(int *x, int *y, int *w, int *h) {
    // The outputs stay untouched when 0 is returned, so the caller must check the result before
    // using them.
    if (work_area.w == 0) return 0;
    *x = work_area.x;
    *y = work_area.y;
    *w = work_area.w;
    *h = work_area.h;
    return 1;
}
int host_keep_clear(int *x, int *y, int *w, int *h) {
    if (keep_clear.w == 0) return 0;
    *x = keep_clear.x;
    *y = keep_clear.y;
    *w = keep_clear.w;
    *h = keep_clear.h;
    return 1;
}
void host_frame_views() { ++views_refreshed; }
// Adds up rows, not calls: updates of 10 and 5 rows give 15.
void host_update_rows(int, int count) { rows_updated += count; }
void host_present_frame() { ++frames_presented; }
void host_changed(host_change what) {
    // Values are read from the core at the time of the call, so the core has to change a setting
    // before it reports it, or the old value is recorded here.
    switch (what) {
    case CHANGED_MACHINE_TYPE: gui_mtype = machine_run.mc_type; break;
    case CHANGED_SPEED: gui_speed = speed.emu_speed; break;
    case CHANGED_DISPLAY: gui_display = emu_display; break;
    case CHANGED_SOUND: gui_sound = SoundEnable != 0; break;
    case CHANGED_KEY_MODE: gui_key_mode = key_mode; break;
    case CHANGED_STATUS_VIEW: gui_view_shown[VIEW_STATUS] = show_status; break;
    case CHANGED_MEMMAP_VIEW: gui_view_shown[VIEW_MEMMAP] = show_memmap; break;
    case CHANGED_SYSVARS_VIEW: gui_view_shown[VIEW_SYSVARS] = show_sysvars; break;
    case CHANGED_MEMMAP_BANK: gui_memmap_bank = memmap_bankno; break;
    case CHANGED_MEMSCAN_BANK: gui_memscan_bank = int(memscan_bno); break;
    case CHANGED_TAPE: ++tape_gui_updates; break;
    case CHANGED_TAPE_INFO: ++tape_info_updates; break;
    case CHANGED_DISK: ++disk_gui_updates; break;
    case CHANGED_FAST_TAPE: gui_fast_tape = fast_tape; break;
    case CHANGED_VOLUME: ++volume_changes; break;
    case CHANGED_PAD_MAP: ++pad_map_changes; break;
    }
}
void host_roms_missing(int, const char *text) { errors.emplace_back(text); }
void host_setting_changed() {
    if (save_settings) saveconfigfile();
}
// The exception unwinds through the core up to the test, which can catch it and compare the
// status.
void host_exit(int status) { throw exit_called{status}; }
