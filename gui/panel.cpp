#include "gui/panel.h"

#include <SDL.h>

#include "video/sdl_display.h"

void init_gui() {}

void post_init_gui() {
    if (g_hwnd) SDL_SetWindowTitle(g_hwnd, "RuduRAR");
}

void gui_loop() {}

void gui_loop_more() {}

void gui_end() { SDL_Quit(); }
