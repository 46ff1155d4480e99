// The keyboard matrix: the host keyboard scan with its function keys, typed
// input, and the key-delay variable that follows the speed.
#include <gtest/gtest.h>

#include "core/keyboard.h"
#include "core/machine.h"
#include "core/ports.h"
#include "core/z80.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "test_host.h"
#include "video/display.h"

namespace {

// The ten rows as the Z80 reads them.
std::vector<uint8_t> rows() {
    std::vector<uint8_t> r;
    for (int row = 0; row < 10; ++row) r.push_back(z80ports_in[0x0080 + 256 * row]);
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

class Keyboard : public ::testing::Test {
protected:
    TempWorkDir work;
    void SetUp() override {
        install_fixture_romset(5, 0, rom_image(key_recorder));
        boot_fixture(5, 2);
        z80_emulate(100); // the latch is set
        forget_keys();
    }
    void forget_keys() {
        for (int row = 0; row < 10; ++row) bank1[0x7000 + row] = 0xFF;
    }
    std::vector<uint8_t> recorded() {
        return std::vector<uint8_t>(bank1 + 0x7000, bank1 + 0x700A);
    }
    int rounds() { return bank1[0x7100] | bank1[0x7101] << 8; }
};

TEST_F(Keyboard, EveryHostKeyReachesItsMatrixPosition) {
    for (const auto &k : host_keys) {
        test_host::reset();
        test_host::keys[k.key] = 1;
        CheckKeys();
        EXPECT_EQ(rows(), with_pressed({k.pos})) << "host key " << k.key;
    }
}

TEST_F(Keyboard, KeysCombineAndShiftKeepsThePosition) {
    test_host::keys[HK_LSHIFT] = 1;
    test_host::keys[HK_RSHIFT] = 1;
    test_host::keys[HK_2] = 1;
    test_host::keys[HK_RETURN] = 1;
    CheckKeys();
    EXPECT_EQ(rows(), with_pressed({{0, 7}, {2, 0}, {9, 3}}));
    test_host::reset();
    CheckKeys(); // nothing held: the matrix is rebuilt from nothing
    EXPECT_EQ(rows(), released());
}

TEST_F(Keyboard, KeysWithoutPositionDoNothing) {
    test_host::keys[HK_F10] = 1;
    CheckKeys();
    EXPECT_EQ(rows(), released());
    EXPECT_TRUE(test_host::video_modes.empty());
}

TEST_F(Keyboard, F7AndF8SwitchTheDisplay) {
    test_host::keys[HK_F7] = 1;
    test_host::keys[HK_F8] = 1;
    test_host::keys[HK_Q] = 1;
    CheckKeys();
    // F7 first (full screen), then F8 (back to the fixed 512 x 512 window).
    const std::vector<test_host::video_mode> expected = {
        {800, 600, VIDEO_FULLSCREEN}, {512, 512, VIDEO_FULLSCREEN}, {512, 512, 0}};
    EXPECT_EQ(test_host::video_modes, expected);
    EXPECT_EQ(emu_display, 1);
    EXPECT_EQ(rows(), with_pressed({{2, 1}}));
}

TEST_F(Keyboard, F9ReinitialisesTheMachineWithTheMatrixReleased) {
    bank1[0x8000] = 0x12;
    test_host::keys[HK_F9] = 1;
    test_host::keys[HK_A] = 1;
    CheckKeys();
    EXPECT_EQ(rows(), released());
    EXPECT_EQ(bank1[0x8000], 0xFF);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0);
}

TEST_F(Keyboard, F11ResetsOnlyTheCpu) {
    bank1[0x8000] = 0x12;
    z80_set_reg(Z80_REG_PC, 0x0020);
    test_host::keys[HK_F11] = 1;
    test_host::keys[HK_A] = 1;
    CheckKeys();
    EXPECT_EQ(rows(), released());
    EXPECT_EQ(bank1[0x8000], 0x12);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0);
}

TEST_F(Keyboard, F12EndsTheProcessWithStatus1) {
    test_host::keys[HK_F12] = 1;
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

TEST_F(Keyboard, PumpKeyHoldsFortySlicesAndWaitsForty) {
    const int before = rounds();
    pump_key('?');
    const double expected = 80.0 * 13600 / recorder_round;
    EXPECT_NEAR(uint16_t(rounds() - before), expected, 2.0);
}

TEST_F(Keyboard, PumpStringTypesEachCharacterThenRunsOn) {
    int before = rounds();
    pump_string("");
    EXPECT_NEAR(uint16_t(rounds() - before), 100.0 * 13600 / recorder_round, 2.0);
    before = rounds();
    pump_string("q1");
    EXPECT_NEAR(uint16_t(rounds() - before), 260.0 * 13600 / recorder_round, 2.0);
    EXPECT_EQ(recorded(), with_pressed({{2, 1}, {0, 0}}));
}

TEST_F(Keyboard, HostKeyHeldDuringTypedInputStaysPressedUntilRelease) {
    test_host::keys[HK_Z] = 1;
    CheckKeys();
    forget_keys();
    pump_key('w');
    EXPECT_EQ(recorded(), with_pressed({{2, 3}, {2, 2}}));
    EXPECT_EQ(rows(), released());
}

TEST_F(Keyboard, KeyDelayFollowsTheSpeedAtEveryFrame) {
    const struct {
        int speed;
        uint16_t kdel;
    } cases[] = {{0, 0x0800}, {2, 0x0800}, {3, 4096}, {4, 6144}, {9, 2048 * 8}};
    for (auto c : cases) {
        set_speed(c.speed);
        bank1[0x6233] = bank1[0x6234] = 0;
        run_frame();
        EXPECT_EQ(bank1[0x6233] | bank1[0x6234] << 8, c.kdel) << "speed " << c.speed;
    }
    hw_type = 3; // no model: nothing written
    bank1[0x6233] = bank1[0x6234] = 0x11;
    update_keyrate();
    EXPECT_EQ(bank1[0x6233], 0x11);
    EXPECT_EQ(bank1[0x6234], 0x11);
}

} // namespace
