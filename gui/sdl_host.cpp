// The host side of the core in the desktop program: the SDL2 event queue,
// the host keyboard's presses, releases and text, the program's own keys
// (Pause, F6, F1 to F4), game controllers, alerts and ending the process.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "core/host.h"
#include "gui/desktop.h"
#include "gui/gamepad.h"
#include "gui/program_keys.h"
#include "gui/panel.h"
#include "keyboard/key_queue.h"
#include "keyboard/keyboard.h"
#include "machine/machine.h"
#include "video/display.h"
#include "video/sdl_display.h"

namespace {

// The host key of each Lynx key, by its place on the host keyboard (SDL
// scancodes), so that a key acts the same whatever the host's layout would
// print on it: host Shift+2 is Lynx SHIFT+2.
constexpr SDL_Scancode key_scancodes[HOST_KEY_COUNT] = {
    SDL_SCANCODE_0, SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4,
    SDL_SCANCODE_5, SDL_SCANCODE_6, SDL_SCANCODE_7, SDL_SCANCODE_8, SDL_SCANCODE_9,
    SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C, SDL_SCANCODE_D, SDL_SCANCODE_E,
    SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H, SDL_SCANCODE_I, SDL_SCANCODE_J,
    SDL_SCANCODE_K, SDL_SCANCODE_L, SDL_SCANCODE_M, SDL_SCANCODE_N, SDL_SCANCODE_O,
    SDL_SCANCODE_P, SDL_SCANCODE_Q, SDL_SCANCODE_R, SDL_SCANCODE_S, SDL_SCANCODE_T,
    SDL_SCANCODE_U, SDL_SCANCODE_V, SDL_SCANCODE_W, SDL_SCANCODE_X, SDL_SCANCODE_Y,
    SDL_SCANCODE_Z,
    SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
    SDL_SCANCODE_ESCAPE, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL,
    SDL_SCANCODE_RCTRL,
    SDL_SCANCODE_SPACE, SDL_SCANCODE_COMMA, SDL_SCANCODE_PERIOD, SDL_SCANCODE_SEMICOLON,
    SDL_SCANCODE_MINUS, SDL_SCANCODE_EQUALS,
    SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_SLASH,
    SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_RETURN,
    SDL_SCANCODE_F7, SDL_SCANCODE_F8, SDL_SCANCODE_F9, SDL_SCANCODE_F10, SDL_SCANCODE_F11,
    SDL_SCANCODE_F12,
};
static_assert(sizeof key_scancodes / sizeof key_scancodes[0] == HOST_KEY_COUNT);

// The host key at a scancode, or HOST_KEY_COUNT for none.
host_key key_at(SDL_Scancode code) {
    for (int k = 0; k < HOST_KEY_COUNT; ++k)
        if (key_scancodes[k] == code) return host_key(k);
    return HOST_KEY_COUNT;
}

} // namespace

void host_poll_event() {
    // One event per pass, without asking the window system for more: the
    // keyboard scan collects new events once per frame (host_collect_input).
    SDL_Event event;
    if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) return;
    switch (event.type) {
    case SDL_WINDOWEVENT:
        // The window's size and place as the user (or the window manager)
        // gave them; the core keeps them, except the screen's in full
        // screen.
        if (SDL_GetWindowFlags(display_window) & SDL_WINDOW_FULLSCREEN) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit_emu();
        } else if (event.window.event == SDL_WINDOWEVENT_RESIZED)
            display_window_resized(event.window.data1, event.window.data2);
        else if (event.window.event == SDL_WINDOWEVENT_MOVED)
            display_window_moved(event.window.data1, event.window.data2);
        else if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            quit_emu();
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Each press and release in order, so that none is lost between two
        // frame ends; the Lynx ROM repeats held keys itself.
        if (event.key.repeat) break;
        if (event.type == SDL_KEYDOWN && program_key_down(event.key.keysym.scancode)) break;
        if (event.type == SDL_KEYUP && program_key_up(event.key.keysym.scancode)) break;
        if (const host_key k = key_at(event.key.keysym.scancode); k != HOST_KEY_COUNT)
            key_event(k, event.type == SDL_KEYDOWN);
        break;
    case SDL_DROPFILE:
        // A file dropped on the Lynx window: opened by its kind at the next
        // frame end.
        if (event.drop.file) {
            desktop_drop(event.drop.file);
            SDL_free(event.drop.file);
        }
        break;
    case SDL_TEXTINPUT:
        // Taken in the keys-by-character mode only (the core decides).
        text_event(event.text.text);
        break;
    case SDL_QUIT:
        // Closing the display window ends the emulator like the panel's Exit.
        quit_emu();
        break;
    default:
        // A game controller's button, stick or plugging in.
        gamepad_event(event);
        break;
    }
}

void host_collect_input() { SDL_PumpEvents(); }

void host_exit(int status) {
    // SDL gives the screen back as it was (full screen, a changed mode).
    SDL_Quit();
    std::fflush(stdout);
    std::exit(status);
}
