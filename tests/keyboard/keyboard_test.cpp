// The keyboard matrix: host key presses and releases queued and applied as
// the machine reads its keyboard, held for the same machine time at every
// speed, the function keys, keys by character and pasted text, typed
// input, and the key-delay variable.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/z80/z80.h"
#include "keyboard/key_queue.h"
#include "keyboard/keyboard.h"
#include "keyboard/pad_map.h"
#include "keyboard/rom_keys.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/typing.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "memory/models.h"
#include "test_host.h"
#include "typing_texts.h"
#include "video/display.h"
#include "video/screen_text.h"

namespace {

// The ten rows as the Z80 reads them.
std::vector<uint8_t> rows() {
    std::vector<uint8_t> r;
    for (int row = 0; row < 10; ++row) r.push_back(port_image.z80ports_in[0x0080 + 256 * row]);
    return r;
}

std::vector<uint8_t> released() { return std::vector<uint8_t>(10, 0xFF); }

std::vector<uint8_t> with_pressed(std::initializer_list<key_pos> keys) {
    auto r = released();
    for (key_pos k : keys) r[k.row] &= uint8_t(~(1 << k.bit));
    return r;
}

// Every host key and its place in the Lynx matrix.
const struct {
    host_key key;
    key_pos pos;
} host_keys[] = {
    {HK_1, {0, 0}}, {HK_UP, {0, 4}}, {HK_DOWN, {0, 5}}, {HK_ESCAPE, {0, 6}}, {HK_LSHIFT, {0, 7}},
    {HK_RSHIFT, {0, 7}}, {HK_3, {1, 0}}, {HK_4, {1, 1}}, {HK_E, {1, 2}}, {HK_X, {1, 3}},
    {HK_D, {1, 4}}, {HK_C, {1, 5}}, {HK_2, {2, 0}}, {HK_Q, {2, 1}}, {HK_W, {2, 2}},
    {HK_Z, {2, 3}}, {HK_S, {2, 4}}, {HK_A, {2, 5}}, {HK_LCTRL, {2, 6}}, {HK_RCTRL, {2, 6}},
    {HK_5, {3, 0}}, {HK_R, {3, 1}}, {HK_T, {3, 2}}, {HK_V, {3, 3}}, {HK_G, {3, 4}},
    {HK_F, {3, 5}}, {HK_6, {4, 0}}, {HK_Y, {4, 1}}, {HK_H, {4, 2}}, {HK_SPACE, {4, 3}},
    {HK_N, {4, 4}}, {HK_B, {4, 5}}, {HK_7, {5, 0}}, {HK_8, {5, 1}}, {HK_U, {5, 2}},
    {HK_M, {5, 3}}, {HK_J, {5, 5}}, {HK_9, {6, 0}}, {HK_I, {6, 1}}, {HK_O, {6, 2}},
    {HK_COMMA, {6, 3}}, {HK_K, {6, 5}}, {HK_0, {7, 0}}, {HK_P, {7, 1}}, {HK_L, {7, 2}},
    {HK_PERIOD, {7, 3}}, {HK_SEMICOLON, {7, 5}}, {HK_MINUS, {8, 0}}, {HK_EQUALS, {8, 1}},
    {HK_LEFTBRACKET, {8, 2}}, {HK_SLASH, {8, 3}}, {HK_QUOTE, {8, 5}}, {HK_BACKSPACE, {9, 0}},
    {HK_RIGHTBRACKET, {9, 1}}, {HK_LEFT, {9, 2}}, {HK_RETURN, {9, 3}}, {HK_RIGHT, {9, 5}},
};

// Selects the 48K's RAM, then forever: ANDs each keyboard row into the
// bytes at 0x7000 + row (so a 0 bit there means "was pressed at some
// point") and counts the rounds in the word at 0x7100. 655 T-states a round.
const std::vector<uint8_t> key_recorder = {
    0x3E, 0x00,             // LD A,0
    0xD3, 0x7F,             // OUT (0x7F),A    RAM readable at 0x6000-0x9FFF
    0x21, 0x00, 0x70,       // loop: LD HL,0x7000
    0x01, 0x80, 0x00,       // LD BC,0x0080
    0xED, 0x78,             // row: IN A,(C)
    0xA6,                   // AND (HL)
    0x77,                   // LD (HL),A
    0x23,                   // INC HL
    0x04,                   // INC B
    0x78,                   // LD A,B
    0xFE, 0x0A,             // CP 10
    0x20, 0xF5,             // JR NZ,row
    0x2A, 0x00, 0x71,       // LD HL,(0x7100)
    0x23,                   // INC HL
    0x22, 0x00, 0x71,       // LD (0x7100),HL
    0x18, 0xE6,             // JR loop
};
constexpr int recorder_round = 655;

// Host keys by position: each acts on its own place in the matrix.
class Keyboard : public ::testing::Test {
protected:
    TempWorkDir work;
    void SetUp() override {
        key_mode = KEY_MODE_POSITION;
        install_fixture_romset(5, 0, rom_image(key_recorder));
        boot_fixture(5, 2);
        z80_emulate(100); // the latch is set
        forget_keys();
    }
    void forget_keys() {
        for (int row = 0; row < 10; ++row) memory.bank1[0x7000 + row] = 0xFF;
    }
    std::vector<uint8_t> recorded() {
        return std::vector<uint8_t>(memory.bank1 + 0x7000, memory.bank1 + 0x700A);
    }
    int rounds() { return memory.bank1[0x7100] | memory.bank1[0x7101] << 8; }
};

// Frames until every queued key change has been applied (at most `limit`).
void drain(int limit = 200) {
    for (int i = 0; i < limit && (key_queue_length() || test_host::pending_input()); ++i)
        run_frame();
}

TEST_F(Keyboard, EveryHostKeyReachesItsMatrixPosition) {
    for (const auto &k : host_keys) {
        test_host::reset();
        key_event(k.key, 1);
        CheckKeys();
        EXPECT_EQ(rows(), with_pressed({k.pos})) << "host key " << k.key;
    }
}

TEST_F(Keyboard, KeysCombineAndShiftKeepsThePosition) {
    for (host_key k : {HK_LSHIFT, HK_RSHIFT, HK_2, HK_RETURN}) test_host::send_key(k, 1);
    drain();
    EXPECT_EQ(rows(), with_pressed({{0, 7}, {2, 0}, {9, 3}}));
    for (host_key k : {HK_LSHIFT, HK_RSHIFT, HK_2, HK_RETURN}) test_host::send_key(k, 0);
    drain();
    EXPECT_EQ(rows(), released());
}

TEST_F(Keyboard, KeysWithoutPositionDoNothing) {
    key_event(HK_F10, 1);
    CheckKeys();
    EXPECT_EQ(rows(), released());
    EXPECT_TRUE(test_host::video_modes.empty());
}

TEST_F(Keyboard, F7AndF8SwitchTheDisplay) {
    const int mode = emu_display;
    key_event(HK_F7, 1);
    key_event(HK_F8, 1);
    key_event(HK_Q, 1);
    CheckKeys();
    // F7 first (full screen), then F8 (back to the window as it was).
    const std::vector<test_host::video_mode> expected = {
        {512, 512, VIDEO_FULLSCREEN}, {get_display_w(), get_display_h(), VIDEO_RESIZABLE}};
    EXPECT_EQ(test_host::video_modes, expected);
    EXPECT_EQ(emu_display, mode);
    EXPECT_EQ(rows(), with_pressed({{2, 1}}));
}

TEST_F(Keyboard, F9ReinitialisesTheMachineWithTheMatrixReleased) {
    memory.bank1[0x8000] = 0x12;
    key_event(HK_F9, 1);
    key_event(HK_A, 1);
    CheckKeys();
    EXPECT_EQ(rows(), released());
    EXPECT_EQ(memory.bank1[0x8000], 0xFF);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0);
}

TEST_F(Keyboard, F11ResetsOnlyTheCpu) {
    memory.bank1[0x8000] = 0x12;
    z80_set_reg(Z80_REG_PC, 0x0020);
    key_event(HK_F11, 1);
    key_event(HK_A, 1);
    CheckKeys();
    EXPECT_EQ(rows(), released());
    EXPECT_EQ(memory.bank1[0x8000], 0x12);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0);
}

TEST_F(Keyboard, F12EndsTheProcessWithStatus1) {
    key_event(HK_F12, 1);
    try {
        CheckKeys();
        FAIL() << "F12 did not end the process";
    } catch (const test_host::exit_called &e) {
        EXPECT_EQ(e.status, 1);
    }
}

TEST_F(Keyboard, PumpKeyPressesTheCharactersPosition) {
    const struct {
        char c;
        std::vector<key_pos> keys;
    } cases[] = {
        {'A', {{2, 5}}},          // upper case types the lower-case key, no SHIFT
        {'a', {{2, 5}}},
        {'"', {{0, 7}, {2, 0}}},  // SHIFT with 2
        {'\r', {{9, 3}}},
        {'(', {{8, 2}}},
        {')', {{9, 1}}},
        {':', {{8, 5}}},
        {' ', {{4, 3}}},
        {'?', {}},                // no position: nothing pressed
    };
    for (const auto &c : cases) {
        forget_keys();
        pump_key(c.c);
        std::vector<uint8_t> want = released();
        for (key_pos k : c.keys) want[k.row] &= uint8_t(~(1 << k.bit));
        EXPECT_EQ(recorded(), want) << "character '" << c.c << "'";
        EXPECT_EQ(rows(), released()) << "left pressed after '" << c.c << "'";
    }
}

// Recorder rounds (each reads the whole keyboard) while a typed key is
// held and after its release: the hold and release times of reading.
double typed_key_rounds() {
    return double(key_settle_cycles(1) + key_settle_cycles(0)) / recorder_round;
}

TEST_F(Keyboard, PumpKeyHoldsUntilReadLongEnoughThenWaits) {
    int before = rounds();
    pump_key('w');
    EXPECT_NEAR(uint16_t(rounds() - before), typed_key_rounds(), 3.0);
    // A character without a key types nothing and takes no time.
    before = rounds();
    pump_key('?');
    EXPECT_EQ(rounds(), before);
}

TEST_F(Keyboard, PumpStringTypesEachCharacterThenRunsOn) {
    // After the text, 100 end-of-frame budgets at 100 % (13,600 T-states).
    int before = rounds();
    pump_string("");
    EXPECT_NEAR(uint16_t(rounds() - before), 100.0 * 13600 / recorder_round, 2.0);
    before = rounds();
    pump_string("q1");
    EXPECT_NEAR(uint16_t(rounds() - before), 2 * typed_key_rounds() + 100.0 * 13600 / recorder_round,
                4.0);
    EXPECT_EQ(recorded(), with_pressed({{2, 1}, {0, 0}}));
}

// Typing takes the same machine time at every speed: a slice of typing is
// machine time, not a share of the speed's frame.
TEST_F(Keyboard, TypingTakesTheSameMachineTimeAtEverySpeed) {
    for (int speed = 0; speed < 10; ++speed) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        set_speed(speed);
        const int before = rounds();
        pump_string("q1");
        EXPECT_NEAR(uint16_t(rounds() - before),
                    2 * typed_key_rounds() + 100.0 * 13600 / recorder_round, 6.0);
    }
    set_speed(2);
}

TEST_F(Keyboard, HostKeyHeldDuringTypedInputStaysPressedUntilRelease) {
    key_event(HK_Z, 1);
    CheckKeys();
    forget_keys();
    pump_key('w');
    EXPECT_EQ(recorded(), with_pressed({{2, 3}, {2, 2}}));
    EXPECT_EQ(rows(), with_pressed({{2, 3}})) << "Z is still held";
    key_event(HK_Z, 0);
    drain();
    EXPECT_EQ(rows(), released());
}

// The ROM's key repeat delay is written at every frame, the same at every
// speed: a held key repeats at the ROM's own rate in the machine's time.
TEST_F(Keyboard, KeyDelayIsTheSameAtEverySpeed) {
    for (int speed = 0; speed < 10; ++speed) {
        set_speed(speed);
        memory.bank1[0x6233] = memory.bank1[0x6234] = 0;
        run_frame();
        EXPECT_EQ(memory.bank1[0x6233] | memory.bank1[0x6234] << 8, 0x0800) << "speed " << speed;
    }
    set_speed(2);
    hw_type = 3; // no model: nothing written
    memory.bank1[0x6233] = memory.bank1[0x6234] = 0x11;
    update_keyrate();
    EXPECT_EQ(memory.bank1[0x6233], 0x11);
    EXPECT_EQ(memory.bank1[0x6234], 0x11);
}

// A function key acts while held and a tap shorter than a frame acts once.
TEST_F(Keyboard, FunctionKeysActWhileHeldAndATapActsOnce) {
    key_event(HK_F11, 1);
    for (int scan = 0; scan < 3; ++scan) {
        z80_set_reg(Z80_REG_PC, 0x0020);
        CheckKeys();
        EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0) << "scan " << scan;
    }
    key_event(HK_F11, 0);
    z80_set_reg(Z80_REG_PC, 0x0020);
    CheckKeys();
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0020) << "acts after release";

    key_event(HK_F11, 1);
    key_event(HK_F11, 0);
    CheckKeys();
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0) << "a tap within one frame is lost";
    z80_set_reg(Z80_REG_PC, 0x0020);
    CheckKeys();
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0020) << "a tap acts more than once";

    key_event(HK_F12, 1);
    key_event(HK_F12, 0);
    EXPECT_THROW(CheckKeys(), test_host::exit_called);
}

// Selects the 48K's RAM, then forever: reads keyboard row 2 and, while Q
// is down, counts the round in the word at 0x7102. Both paths take 70
// T-states a round, one read each.
const std::vector<uint8_t> press_timer = {
    0x3E, 0x00,       // LD A,0
    0xD3, 0x7F,       // OUT (0x7F),A
    0x21, 0x00, 0x00, // LD HL,0
    0x01, 0x80, 0x02, // loop: LD BC,0x0280       10
    0xED, 0x78,       // IN A,(C)                 12
    0xE6, 0x02,       // AND 2                     7
    0x20, 0x06,       // JR NZ,up               7/12
    0x23,             // INC HL                    6
    0x22, 0x02, 0x71, // LD (0x7102),HL           16
    0x18, 0xF1,       // JR loop                  12
    0x3A, 0x00, 0x71, // up: LD A,(0x7100)        13
    0x00,             // NOP                       4
    0x18, 0xEB,       // JR loop                  12
};
constexpr int press_timer_round = 70;

// A press stays in the matrix for the hold time, counted in the machine's
// time while it reads its keyboard, whatever the speed: applied and taken
// back at the keyboard reads that complete the times, inside a frame if
// need be. Q tapped twice is down for two hold times, to a round.
TEST_F(Keyboard, AChangeStaysUntilTheMachineHasReadItLongEnough) {
    install_fixture_romset(6, 0, rom_image(press_timer));
    for (int speed = 0; speed < 10; ++speed) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        boot_fixture(6, speed);
        run_frame();
        memory.bank1[0x7102] = memory.bank1[0x7103] = 0;
        for (int i = 0; i < 2; ++i) test_host::tap_key(HK_Q);
        for (int f = 0; f < 5000 && (!key_queue_settled() || test_host::pending_input()); ++f)
            run_frame();
        ASSERT_TRUE(key_queue_settled()) << "the taps were not typed";
        const int down = memory.bank1[0x7102] | memory.bank1[0x7103] << 8;
        const double hold = double(key_settle_cycles(1)) / press_timer_round;
        EXPECT_NEAR(down, 2 * hold, 3.0);
    }
}

// While the machine does not read its keyboard (here: stopped) the changes
// wait; the first one, after a long quiet spell, is applied at once.
TEST_F(Keyboard, ChangesWaitWhileTheMachineDoesNotReadItsKeyboard) {
    stop_emu();
    test_host::tap_key(HK_W);
    test_host::tap_key(HK_E);
    for (int f = 0; f < 20; ++f) run_frame();
    EXPECT_EQ(rows(), with_pressed({{2, 2}}));
    EXPECT_EQ(key_queue_length(), 3);
    start_emu();
    forget_keys();
    drain();
    run_frame();
    EXPECT_EQ(rows(), released());
    EXPECT_EQ(recorded(), with_pressed({{2, 2}, {1, 2}}));
}

TEST_F(Keyboard, ByCharacterTheTypingKeysActOnlyWithControl) {
    set_key_mode(KEY_MODE_CHARACTER);
    // Keys that type on the host are left to their text...
    for (host_key k : {HK_C, HK_1, HK_EQUALS, HK_SPACE, HK_LSHIFT}) test_host::send_key(k, 1);
    drain();
    EXPECT_EQ(rows(), released());
    for (host_key k : {HK_C, HK_1, HK_EQUALS, HK_SPACE, HK_LSHIFT}) test_host::send_key(k, 0);
    // ...the others act as keys...
    for (host_key k : {HK_RETURN, HK_BACKSPACE, HK_ESCAPE, HK_UP, HK_LEFT}) test_host::send_key(k, 1);
    drain();
    EXPECT_EQ(rows(), with_pressed({{9, 3}, {9, 0}, {0, 6}, {0, 4}, {9, 2}}));
    for (host_key k : {HK_RETURN, HK_BACKSPACE, HK_ESCAPE, HK_UP, HK_LEFT}) test_host::send_key(k, 0);
    drain();
    // ...and with CONTROL held a letter is a key again, its release too,
    // whenever CONTROL goes up; text typed meanwhile is not typed.
    test_host::send_key(HK_RCTRL, 1);
    test_host::send_key(HK_C, 1);
    test_host::send_text("c");
    drain();
    EXPECT_EQ(rows(), with_pressed({{2, 6}, {1, 5}}));
    test_host::send_key(HK_RCTRL, 0);
    test_host::send_key(HK_C, 0);
    drain();
    EXPECT_EQ(rows(), released());
    set_key_mode(KEY_MODE_POSITION);
    test_host::send_key(HK_C, 1);
    drain();
    EXPECT_EQ(rows(), with_pressed({{1, 5}}));
}

// ---------------------------------------------------------------- the gamepad

// The pad's inputs press the keys of the map by their place, in both
// keyboard modes (SPACE too, which by character the host keyboard leaves to
// its text); the inputs without a key press nothing.
TEST_F(Keyboard, PadInputsPressTheirKeysInEitherKeyboardMode) {
    const struct {
        int input;
        std::vector<uint8_t> shown;
    } cases[] = {
        {PAD_UP, with_pressed({{0, 4}})},    {PAD_DOWN, with_pressed({{0, 5}})},
        {PAD_LEFT, with_pressed({{9, 2}})},  {PAD_RIGHT, with_pressed({{9, 5}})},
        {PAD_A, with_pressed({{4, 3}})},     {PAD_B, with_pressed({{9, 3}})},
        {PAD_BACK, with_pressed({{0, 6}})},  {PAD_X, released()},
        {PAD_Y, released()},                 {PAD_START, released()},
        {PAD_LEFT_SHOULDER, released()},     {PAD_RIGHT_SHOULDER, released()},
    };
    default_pad_map();
    for (int mode : {KEY_MODE_POSITION, KEY_MODE_CHARACTER}) {
        set_key_mode(mode);
        for (const auto &c : cases) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << pad_input_names[c.input]);
            pad_input_changed(c.input, 1);
            drain();
            EXPECT_EQ(rows(), c.shown);
            pad_input_changed(c.input, 0);
            drain();
            EXPECT_EQ(rows(), released());
        }
    }
    set_key_mode(KEY_MODE_POSITION);
}

// A key stays pressed while anything holds it: two inputs mapped to it, or
// an input and the host key; repeats of an input's state change nothing.
TEST_F(Keyboard, PadKeyHeldUntilEveryInputAndTheKeyboardLetGo) {
    default_pad_map();
    set_pad_key(PAD_START, 6); // RETURN, as B
    const std::vector<uint8_t> return_down = with_pressed({{9, 3}});
    pad_input_changed(PAD_B, 1);
    pad_input_changed(PAD_START, 1);
    pad_input_changed(PAD_START, 1);
    drain();
    EXPECT_EQ(rows(), return_down);
    pad_input_changed(PAD_B, 0);
    drain();
    EXPECT_EQ(rows(), return_down) << "Start still holds RETURN";
    pad_input_changed(PAD_START, 0);
    drain();
    EXPECT_EQ(rows(), released());

    // The host keyboard and the pad on one key, let go in either order.
    for (bool keyboard_first : {true, false}) {
        SCOPED_TRACE(keyboard_first ? "keyboard let go first" : "pad let go first");
        test_host::send_key(HK_RETURN, 1);
        pad_input_changed(PAD_B, 1);
        drain();
        EXPECT_EQ(rows(), return_down);
        if (keyboard_first) test_host::send_key(HK_RETURN, 0);
        else pad_input_changed(PAD_B, 0);
        drain();
        EXPECT_EQ(rows(), return_down);
        if (keyboard_first) pad_input_changed(PAD_B, 0);
        else test_host::send_key(HK_RETURN, 0);
        drain();
        EXPECT_EQ(rows(), released());
    }
    default_pad_map();
}

// A new key for an input that is held: the old key goes up, the new one
// down, and letting go of the input lets go of the new one.
TEST_F(Keyboard, PadKeyChangedWhileHeld) {
    default_pad_map();
    pad_input_changed(PAD_A, 1);
    drain();
    ASSERT_EQ(rows(), with_pressed({{4, 3}}));
    test_host::reset();
    set_pad_key(PAD_A, 46); // Z
    EXPECT_EQ(test_host::pad_map_changes, 1);
    drain();
    EXPECT_EQ(rows(), with_pressed({{2, 3}}));
    pad_input_changed(PAD_A, 0);
    drain();
    EXPECT_EQ(rows(), released());
    // Out of range: refused, the map as it was.
    set_pad_key(PAD_INPUT_COUNT, 1);
    set_pad_key(PAD_A, pad_key_choice_count);
    EXPECT_EQ(test_host::errors.size(), 2u);
    EXPECT_STREQ(pad_key_choices[pad_map[PAD_A]].name, "Z");
    default_pad_map();
}

// The real 48K ROM at the BASIC prompt.
class LynxKeys : public Lynx48Test {
protected:
    void TearDown() override { key_mode = KEY_MODE_CHARACTER; }
};

// The text after the last prompt on the screen.
std::string prompt_line() {
    std::string last;
    for (const std::string &l : screen_text())
        if (l.rfind(" >", 0) == 0) last = l.substr(2);
    return last;
}

// The screen rows from the last one that is `from` (margin dropped).
std::vector<std::string> rows_after(const std::string &from) {
    std::vector<std::string> text = screen_text();
    for (std::string &l : text) l = l.empty() ? l : l.substr(1);
    size_t at = text.size();
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == from) at = i;
    return at == text.size() ? std::vector<std::string>{}
                             : std::vector<std::string>(text.begin() + long(at), text.end());
}

std::string screen_dump() {
    std::string s;
    for (const std::string &l : screen_text()) s += "|" + l + "\n";
    return s;
}

// Run until the queue has been typed, then a little longer for the ROM.
void settle() {
    drain(3000);
    for (int i = 0; i < 30; ++i) run_frame();
}

// Host key events, each press and its release sent at once (quicker than a
// frame), in keys-by-position mode.
TEST_F(LynxKeys, TapsQuickerThanAFrameTypeEveryKeyInOrder) {
    set_key_mode(KEY_MODE_POSITION);
    const struct {
        std::vector<host_key> keys;
        const char *line;
    } cases[] = {
        {{HK_Q}, "Q"},
        {{HK_A, HK_B}, "AB"},
        {{HK_B, HK_A}, "BA"},
        {{HK_Q, HK_Q}, "QQ"},
        {{HK_P, HK_R, HK_I, HK_N, HK_T, HK_SPACE, HK_6, HK_MINUS, HK_2, HK_SEMICOLON, HK_7,
          HK_7, HK_7, HK_SLASH, HK_8},
         "PRINT 6-2;777/8"},
    };
    for (const auto &c : cases) {
        for (host_key k : c.keys) test_host::tap_key(k);
        settle();
        EXPECT_EQ(prompt_line(), c.line) << screen_dump();
        test_host::tap_key(HK_ESCAPE); // a fresh line
        test_host::tap_key(HK_RETURN);
        settle();
    }
}

TEST_F(LynxKeys, ABurstWithShiftAndReturnRunsTheCommand) {
    set_key_mode(KEY_MODE_POSITION);
    // PRINT "Q"+"Q" typed with host Shift held around the 2 key.
    for (host_key k : {HK_P, HK_R, HK_I, HK_N, HK_T, HK_SPACE}) test_host::tap_key(k);
    for (int i = 0; i < 2; ++i) {
        if (i) test_host::tap_key(HK_SEMICOLON);
        test_host::send_key(HK_LSHIFT, 1);
        test_host::tap_key(HK_2);
        test_host::send_key(HK_LSHIFT, 0);
        test_host::tap_key(HK_Q);
        test_host::send_key(HK_RSHIFT, 1);
        test_host::tap_key(HK_2);
        test_host::send_key(HK_RSHIFT, 0);
    }
    test_host::tap_key(HK_RETURN);
    settle();
    const auto rows = rows_after(">PRINT \"Q\";\"Q\"");
    ASSERT_GE(rows.size(), 2u) << screen_dump();
    EXPECT_EQ(rows[1], "QQ") << screen_dump();
}

TEST_F(LynxKeys, ByCharacterTextTypesAsOnTheHost) {
    set_key_mode(KEY_MODE_CHARACTER);
    // As the host sends it: each key's press, its text, its release; the
    // key events alone type nothing in this mode.
    test_host::tap_key(HK_Q);
    settle();
    EXPECT_EQ(prompt_line(), "") << screen_dump();
    const std::string text = "PRINT \"Ab=*\";2*3";
    for (char c : text) {
        test_host::send_key(HK_LSHIFT, 1);
        test_host::send_text(std::string(1, c));
        test_host::send_key(HK_LSHIFT, 0);
    }
    settle();
    EXPECT_EQ(prompt_line(), text) << screen_dump();
    test_host::tap_key(HK_RETURN);
    settle();
    const auto rows = rows_after(">" + text);
    ASSERT_GE(rows.size(), 2u) << screen_dump();
    EXPECT_EQ(rows[1], "Ab=*6") << screen_dump();
    // Characters the Lynx has no key for are dropped, the rest typed.
    test_host::send_text("\xC3\xA9x{\t");
    settle();
    EXPECT_EQ(prompt_line(), "x") << screen_dump();
}

// Every character the Lynx keyboard has, typed by character, comes out on
// the screen as itself: each stretch of them is read back from the prompt
// line before Return (which then only draws a syntax error).
TEST_F(LynxKeys, ByCharacterEveryCharacterOfTheKeyboardTypesAsItself) {
    set_key_mode(KEY_MODE_CHARACTER);
    const std::string all = rom_keyboard_characters();
    // Both cases of the 26 letters, the ten digits, the signs and a space.
    ASSERT_GE(all.size(), 76u) << all;
    for (size_t at = 0; at < all.size(); at += 20) {
        const std::string stretch = all.substr(at, 20);
        test_host::send_text(stretch);
        settle();
        EXPECT_EQ(prompt_line(), stretch) << screen_dump();
        test_host::tap_key(HK_RETURN);
        settle();
    }
}

TEST_F(LynxKeys, PastedLinesRunAndCharactersWithoutAKeyAreCounted) {
    // Three line ends of the three kinds; a tab and a two-byte character
    // that the Lynx cannot type.
    const char *program = "10 PRINT \"x\"\n20 PRINT 7*6\r\n30 PRINT \"A\tB\xC3\xA9\"\rRUN\n";
    EXPECT_EQ(paste_text(program), 2);
    settle();
    const auto rows = rows_after(">RUN");
    const std::vector<std::string> want = {">RUN", "x", "42", "AB", ">"};
    ASSERT_GE(rows.size(), want.size()) << screen_dump();
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 5), want) << screen_dump();
    // A first start writes VELTROM.CFG without a word; nothing else is said.
    EXPECT_EQ(test_host::errors, std::vector<std::string>{});
}

// The typing table at every speed, 25 % to 32000 %: the keys reach the
// machine as its ROM reads them, so each comes out exactly once, and a key
// held repeats as the ROM repeats it, in the Lynx's own time.
class TypingAtEverySpeed : public LynxKeys, public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override {
        set_speed(SPEED_100);
        LynxKeys::TearDown();
    }
};

// The number of times host key Q pressed for `frames` frames (each 20 ms
// of the host's time when paced) comes out at the prompt.
size_t held_key_count(int frames) {
    // A fresh line on a clear screen (the Lynx does not scroll: its text
    // starts at the top again below the last row).
    test_host::tap_key(HK_ESCAPE);
    for (host_key k : {HK_C, HK_L, HK_S, HK_RETURN}) test_host::tap_key(k);
    settle();
    test_host::send_key(HK_Q, 1);
    for (int f = 0; f < frames; ++f) run_frame();
    test_host::send_key(HK_Q, 0);
    settle();
    const std::string line = prompt_line();
    EXPECT_EQ(line.find_first_not_of('Q'), std::string::npos) << screen_dump();
    return line.size();
}

TEST_P(TypingAtEverySpeed, EachCharacterOnceABurstWholeAHeldKeyRepeats) {
    set_key_mode(KEY_MODE_CHARACTER);
    set_speed(GetParam());
    // Every printable character the Lynx keyboard has, in stretches that
    // fit the prompt line.
    const std::string all = rom_keyboard_characters();
    for (size_t at = 0; at < all.size(); at += 20) {
        const std::string stretch = all.substr(at, 20);
        test_host::send_text(stretch);
        settle();
        EXPECT_EQ(prompt_line(), stretch) << screen_dump();
        test_host::tap_key(HK_ESCAPE);
        test_host::tap_key(HK_RETURN);
        settle();
    }
    // A burst of 40 keys, sent at once, with its Return: the command runs
    // and prints what it would without a key lost or doubled (its line is
    // longer than the screen's, so its result is what is read).
    const std::string burst = "PRINT \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\";123*3";
    ASSERT_EQ(burst.size(), 40u);
    test_host::send_text(burst);
    test_host::tap_key(HK_RETURN);
    settle();
    const auto text = screen_text();
    EXPECT_EQ(std::count(text.begin(), text.end(), " ABCDEFGHIJKLMNOPQRSTUVWXYZ369"), 1)
        << screen_dump();
    // A host key pressed in one frame and released in the next, as a quick
    // tap often is, types once: at 32000 % the frame is 6.4 s of Lynx time,
    // which the ROM would repeat were the key shown pressed all along.
    set_key_mode(KEY_MODE_POSITION);
    EXPECT_EQ(held_key_count(1), 1u);
    // Held for a second of the host's time (of the Lynx's, where that is
    // longer: the ROM's repeat delay is in its own time), it repeats as the
    // ROM repeats.
    EXPECT_GE(held_key_count(int(50 * std::max(1.0f, 100.0f / emuspeeds[GetParam()]))), 2u);
}

INSTANTIATE_TEST_SUITE_P(Speeds, TypingAtEverySpeed, ::testing::Range(0, SPEED_COUNT));

// Host text that finds the key queue full (the Lynx not reading its
// keyboard) is not queued, and what was dropped is said; a host key press
// likewise.
TEST_F(LynxKeys, TextBeyondTheQueuesRoomIsDroppedAndSaid) {
    test_host::reset();
    text_event(std::string(KEY_QUEUE_SIZE / 2 - 1, 'A').c_str());
    EXPECT_TRUE(test_host::messages.empty());
    text_event("BCDE\x01"); // the last has no key: neither typed nor counted
    EXPECT_EQ(key_queue_length(), KEY_QUEUE_SIZE);
    ASSERT_EQ(test_host::messages.size(), 1u);
    EXPECT_EQ(test_host::messages[0].rfind("3 typed characters were dropped: the key queue is "
                                           "full",
                                           0),
              0u)
        << test_host::messages[0];
    set_key_mode(KEY_MODE_POSITION);
    key_event(HK_A, 1);
    ASSERT_EQ(test_host::messages.size(), 2u);
    EXPECT_EQ(test_host::messages[1].rfind("A key press was dropped", 0), 0u)
        << test_host::messages[1];
    key_event(HK_A, 0);
    clear_host_keyboard();
}

// A key held whose release finds the queue full is let go at once, and
// the count of keys held goes down with it: a count left behind would keep
// the queue looking at keys no longer held.
TEST_F(LynxKeys, AReleaseThatFindsTheQueueFullLetsTheKeyGoAndCountsIt) {
    set_key_mode(KEY_MODE_POSITION);
    key_event(HK_A, 1);
    run_frames(10);
    ASSERT_TRUE(key_queue.held[HK_A]);
    ASSERT_EQ(key_queue.held_count, 1);
    set_key_mode(KEY_MODE_CHARACTER);
    text_event(std::string(KEY_QUEUE_SIZE / 2, 'B').c_str());
    ASSERT_EQ(key_queue_length(), KEY_QUEUE_SIZE);
    set_key_mode(KEY_MODE_POSITION);
    ASSERT_TRUE(key_queue.held[HK_A]);
    key_event(HK_A, 0);
    EXPECT_FALSE(key_queue.held[HK_A]);
    EXPECT_EQ(key_queue.held_count, 0);
    clear_host_keyboard();
}

TEST_F(LynxKeys, TooLongAPasteIsRefusedWhole) {
    const size_t errors = test_host::errors.size();
    EXPECT_EQ(paste_text(std::string(KEY_QUEUE_SIZE / 2 + 1, 'A').c_str()), 0);
    ASSERT_EQ(test_host::errors.size(), errors + 1);
    EXPECT_NE(test_host::errors.back().find(":( Too much to paste"), std::string::npos);
    EXPECT_EQ(key_queue_length(), 0);
    EXPECT_EQ(paste_text(""), 0);
    EXPECT_EQ(paste_text(nullptr), 0);
    EXPECT_EQ(key_queue_length(), 0);
}

} // namespace
