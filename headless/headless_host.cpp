// The host side of a machine without a window (the headless runner, the
// benchmarks): alerts go to standard error and the machine carries on;
// there is no window, no panel and no host keyboard.
#include <cstdio>
#include <cstdlib>

#include "core/host.h"

void gui_error(const char *text) { std::fprintf(stderr, "%s\n", text); }
void host_poll_event() {}
void host_collect_input() {}
int host_set_video_mode(int, int, int) { return 1; }
void host_frame_views() {}
void host_update_rows(int, int) {}
void host_present_frame() {}
void update_gui_mtype(int) {}
void update_gui_speed(int) {}
void update_gui_display(int) {}
void host_show_view(int, int) {}
void update_gui_sound(int) {}
void update_gui_memmap_bank(int) {}
void update_gui_memscan_bank(int) {}
void update_gui_key_mode(int) {}
void update_tape_gui() {}
void update_disk_gui() {}
void host_exit(int status) {
    std::fflush(stdout);
    std::exit(status);
}

