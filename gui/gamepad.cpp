// Game controllers on SDL2: the devices opened as they come, their events
// turned into pad inputs (keyboard/pad_map.h). The D-pad and the left stick
// both give the four directions: a direction is down while either holds it.
#include "gui/gamepad.h"

#include <string>

#include "core/host.h"
#include "keyboard/pad_map.h"

namespace {

// The directions as the D-pad and the stick hold them.
bool dpad[4], stick[4];

void direction(int dir, bool *source, bool down) {
    source[dir] = down;
    pad_input_changed(PAD_UP + dir, dpad[dir] || stick[dir]);
}

// A stick axis at `value`: the direction below the middle (up or left) and
// the one above it (down or right).
void axis(int low, int high, int value) {
    const bool low_down = stick[low] ? value < -PAD_STICK_RELEASE : value <= -PAD_STICK_PRESS;
    const bool high_down = stick[high] ? value > PAD_STICK_RELEASE : value >= PAD_STICK_PRESS;
    direction(low, stick, low_down);
    direction(high, stick, high_down);
}

// The pad input of an SDL button; -1 for one not mapped.
int button_input(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return PAD_A;
    case SDL_CONTROLLER_BUTTON_B: return PAD_B;
    case SDL_CONTROLLER_BUTTON_X: return PAD_X;
    case SDL_CONTROLLER_BUTTON_Y: return PAD_Y;
    case SDL_CONTROLLER_BUTTON_BACK: return PAD_BACK;
    case SDL_CONTROLLER_BUTTON_START: return PAD_START;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PAD_LEFT_SHOULDER;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PAD_RIGHT_SHOULDER;
    default: return -1;
    }
}

// The direction (0 up, 1 down, 2 left, 3 right) of a D-pad button, or -1.
int dpad_direction(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return 0;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return 1;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return 2;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return 3;
    default: return -1;
    }
}

void let_go_all() {
    for (int d = 0; d < 4; ++d) dpad[d] = stick[d] = false;
    release_pad_inputs();
}

} // namespace

int init_gamepads() {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return 1;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        host_message((std::string("No gamepads: ") + SDL_GetError()).c_str());
        return 0;
    }
    return 1;
}

bool gamepad_event(const SDL_Event &event) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController *pad = SDL_GameControllerOpen(event.cdevice.which)) {
            const char *name = SDL_GameControllerName(pad);
            host_message((std::string("Gamepad connected: ") + (name ? name : "(no name)") +
                          " (its keys in More)")
                             .c_str());
        }
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (SDL_GameController *pad = SDL_GameControllerFromInstanceID(event.cdevice.which))
            SDL_GameControllerClose(pad);
        // What it held is let go, whichever controller held it.
        let_go_all();
        host_message("Gamepad disconnected");
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
        if (const int d = dpad_direction(event.cbutton.button); d >= 0)
            direction(d, dpad, down);
        else if (const int input = button_input(event.cbutton.button); input >= 0)
            pad_input_changed(input, down);
        return true;
    }
    case SDL_CONTROLLERAXISMOTION:
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) axis(2, 3, event.caxis.value);
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) axis(0, 1, event.caxis.value);
        return true;
    default: return false;
    }
}

void close_gamepads() {
    let_go_all();
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}
