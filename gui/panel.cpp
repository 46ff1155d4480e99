#include "gui/panel.h"

#include <SDL.h>

#include <cstdio>

#include "core/host.h"
#include "video/display.h"
#include "video/sdl_display.h"

void init_gui() {}

void post_init_gui() {
    if (display_window) SDL_SetWindowTitle(display_window, "RuduRAR");
}

void gui_loop() {}

void gui_loop_more() {}

void gui_end() { SDL_Quit(); }

void gui_error(const char *text) { std::fprintf(stderr, "%s\n", text); }

void host_frame_views() {
    if (emu_display == 3) return; // full screen: the panel waits for F8
    gui_loop();
}

void update_gui_mtype(int) {}
void update_gui_speed(int) {}
void update_gui_display(int) {}
void host_show_view(int, int) {}
void update_gui_sound(int) {}
void update_gui_memmap_bank(int) {}
void update_gui_key_mode(int) {}
