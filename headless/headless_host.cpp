// The host side of a machine without a window (the headless runner, the
// benchmarks): alerts and messages go to standard error and the machine
// carries on, each failure counted for the exit status; there is no window,
// no panel and no host keyboard.
#include "headless/headless_host.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/host.h"
#include "sound/audio_recording.h"

namespace {
int failures = 0;
} // namespace

int failures_reported() { return failures; }

void gui_error(const char *text) {
    ++failures;
    std::fprintf(stderr, "%s\n", text);
}
// No failure of the run: said, not counted.
void host_notice(const char *text) { std::fprintf(stderr, "%s\n", text); }
void host_message(const char *text) { std::fprintf(stderr, "%s\n", text); }
void host_poll_event() {}
void host_collect_input() {}
int host_set_video_mode(int, int, int) { return 1; }
void host_move_window(int, int) {}
int host_work_area(int *, int *, int *, int *) { return 0; }
int host_keep_clear(int *, int *, int *, int *) { return 0; }
// A frame end: the sound recorded so far (--record-audio) written out; a
// recording that cannot be written is reported and ends.
void host_frame_views() {
    std::string why;
    if (!sound_recording_frame(&why)) gui_error((":( " + why).c_str());
}
void host_update_rows(int, int) {}
void host_present_frame() {}
void host_changed(host_change) {}
void host_roms_missing(int, const char *text) { gui_error(text); }
// The runner never keeps the desktop's settings file.
void host_setting_changed() {}
void host_exit(int status) {
    std::fflush(stdout);
    std::exit(status);
}

