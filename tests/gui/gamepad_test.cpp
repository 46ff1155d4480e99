// Game controllers through SDL's game controller events, made here (no
// controller needs to be plugged in): the D-pad and the left stick as the
// four directions, the buttons as their pad inputs, a stick's two
// thresholds, and a controller unplugged letting go of everything.
#include <gtest/gtest.h>

#include <SDL.h>

#include "core/port_image.h"
#include "gui/gamepad.h"
#include "keyboard/key_queue.h"
#include "keyboard/pad_map.h"
#include "machine/machine.h"
#include "machine_fixture.h"
#include "test_host.h"

namespace {

SDL_Event button(int b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = uint8_t(b);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event axis(int a, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = uint8_t(a);
    e.caxis.value = int16_t(value);
    return e;
}

// Which of the pad's inputs are down, as "up b back" (in input order).
std::string inputs_down() {
    std::string s;
    for (int i = 0; i < PAD_INPUT_COUNT; ++i)
        if (pad_input_down(i)) s += std::string(s.empty() ? "" : " ") + pad_input_names[i];
    return s;
}

class Gamepad : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_machine(0);
        clear_host_keyboard();
        default_pad_map();
        release_pad_inputs();
        test_host::reset();
    }
    void TearDown() override { release_pad_inputs(); }
    static void send(const SDL_Event &e) { EXPECT_TRUE(gamepad_event(e)); }
};

TEST_F(Gamepad, ButtonsAreTheirPadInputs) {
    const struct {
        int sdl_button;
        const char *input;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, "a"},
        {SDL_CONTROLLER_BUTTON_B, "b"},
        {SDL_CONTROLLER_BUTTON_X, "x"},
        {SDL_CONTROLLER_BUTTON_Y, "y"},
        {SDL_CONTROLLER_BUTTON_BACK, "back"},
        {SDL_CONTROLLER_BUTTON_START, "start"},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "lb"},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "rb"},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, "up"},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "down"},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "left"},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "right"},
        {SDL_CONTROLLER_BUTTON_GUIDE, ""},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sdl_button);
        send(button(c.sdl_button, true));
        EXPECT_EQ(inputs_down(), c.input);
        send(button(c.sdl_button, false));
        EXPECT_EQ(inputs_down(), "");
    }
}

// By default A is SPACE: a press reaches the matrix at the keyboard scan.
TEST_F(Gamepad, APressIsSpaceInTheMatrix) {
    send(button(SDL_CONTROLLER_BUTTON_A, true));
    EXPECT_EQ(key_queue_length(), 1);
    CheckKeys();
    EXPECT_EQ(port_image.z80ports_in[0x0480] & 0x08, 0) << "SPACE (row 4, bit 3) pressed";
    EXPECT_EQ(port_image.z80ports_in[0x0980], 0xFF) << "nothing else";
}

TEST_F(Gamepad, StickPressesBeyondOneThresholdAndLetsGoInsideTheOther) {
    const struct {
        int value;
        const char *down; // the left/right inputs after the stick moves there
    } path[] = {
        {0, ""},
        {PAD_STICK_PRESS - 1, ""},
        {PAD_STICK_PRESS, "right"},
        {32767, "right"},
        {PAD_STICK_RELEASE + 1, "right"}, // between the two: still held
        {PAD_STICK_RELEASE, ""},
        {PAD_STICK_PRESS - 1, ""}, // between the two, coming out: not yet
        {-PAD_STICK_PRESS, "left"},
        {-PAD_STICK_RELEASE - 1, "left"},
        {-PAD_STICK_RELEASE, ""},
        {-32768, "left"},
        {32767, "right"}, // straight across
    };
    for (const auto &p : path) {
        send(axis(SDL_CONTROLLER_AXIS_LEFTX, p.value));
        EXPECT_EQ(inputs_down(), p.down) << "x " << p.value;
    }
    send(axis(SDL_CONTROLLER_AXIS_LEFTX, 0));
    // The Y axis: up is below the middle, as SDL gives it.
    send(axis(SDL_CONTROLLER_AXIS_LEFTY, -20000));
    EXPECT_EQ(inputs_down(), "up");
    send(axis(SDL_CONTROLLER_AXIS_LEFTY, 20000));
    EXPECT_EQ(inputs_down(), "down");
    send(axis(SDL_CONTROLLER_AXIS_LEFTY, 0));
    // The right stick and the triggers are not used.
    send(axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767));
    send(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767));
    EXPECT_EQ(inputs_down(), "");
}

// The D-pad and the stick give one set of directions: a direction is down
// while either holds it.
TEST_F(Gamepad, DpadAndStickHoldADirectionTogether) {
    send(button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true));
    send(axis(SDL_CONTROLLER_AXIS_LEFTX, -30000));
    send(button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false));
    EXPECT_EQ(inputs_down(), "left") << "the stick still holds it";
    send(axis(SDL_CONTROLLER_AXIS_LEFTX, 0));
    EXPECT_EQ(inputs_down(), "");
    // LEFT pressed once and let go once: two changes in the queue.
    EXPECT_EQ(key_queue_length(), 2);
}

// Unplugged while held: everything let go, said on the message line.
TEST_F(Gamepad, RemovedControllerLetsGoOfEverything) {
    send(button(SDL_CONTROLLER_BUTTON_B, true));
    send(axis(SDL_CONTROLLER_AXIS_LEFTY, 30000));
    ASSERT_EQ(inputs_down(), "down b");
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = 12345; // no controller of that id was opened
    send(removed);
    EXPECT_EQ(inputs_down(), "");
    ASSERT_FALSE(test_host::messages.empty());
    EXPECT_EQ(test_host::messages.back(), "Gamepad disconnected");
    // The stick coming back to the middle afterwards changes nothing.
    send(axis(SDL_CONTROLLER_AXIS_LEFTY, 0));
    EXPECT_EQ(inputs_down(), "");
}

TEST_F(Gamepad, OtherEventsAreNotTaken) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    EXPECT_FALSE(gamepad_event(key));
    SDL_Event joy{};
    joy.type = SDL_JOYBUTTONDOWN;
    EXPECT_FALSE(gamepad_event(joy));
    EXPECT_EQ(inputs_down(), "");
}

} // namespace
