// The tape type's ROM patches: TAP mode cuts the ROM's cassette routines off
// the tape interface, every other tape type writes back the bytes of the ROM
// the machine was started with, whatever ROM that is.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/rom_dir.h"
#include "machine/machine.h"
#include "machine/romsets.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "tape/tap.h"
#include "test_host.h"

namespace {

struct patch_row {
    uint16_t addr;
    std::vector<uint8_t> tap;     // TAP mode
    std::vector<uint8_t> rom_48k; // the real 48K ROM's bytes there (48K table)
};

const std::vector<patch_row> rows_48_96 = {
    {0x0D67, {0xED, 0x00, 0xC9}, {0xF5, 0xE5, 0xD5}},
    {0x0B65, {0xC9}, {0xC5}},
    {0x0CD4, {0xC3, 0xD4, 0x0C}, {0x01, 0x80, 0x00}},
    {0x0C95, {0xC3, 0x95, 0x0C}, {0xCD, 0x65, 0x0B}},
    {0x3F62, {0xC3, 0x62, 0x3F}, {0x2A, 0xEE, 0x61}},
    {0x0BCB,
     {0x20, 0xF4, 0x01, 0x93, 0x00, 0xED, 0x79, 0x00, 0x00},
     {0xCD, 0xB4, 0x0B, 0x13, 0x1A, 0x21, 0x00, 0x00, 0xE5}},
};

// The 128K table: the TAP bytes only.
const std::vector<patch_row> rows_128 = {
    {0x0D3D, {0xED, 0x00, 0xC9}, {}},
    {0x0B65, {0xC9}, {}},
    {0x0D76, {0xED, 0x01, 0xC9}, {}},
    {0x0C92, {0xC3, 0x92, 0x0C}, {}},
    {0x5F2A, {0xC3, 0x2A, 0x5F}, {}},
    {0x0BCB, {0x20, 0xF4, 0x01, 0x93, 0x00, 0xED, 0x79, 0x00, 0x00}, {}},
    {0x1746, {0x07, 0x67}, {}},
};

std::vector<uint8_t> bank0_copy() { return {memory.bank0, memory.bank0 + 65536}; }

// A user's own ROM installed as the working ROM: bytes 0x40 to 0x5E (plus
// `salt`), a range that no patch byte falls in and that is not the 48K ROM,
// so every byte a row writes shows.
std::vector<uint8_t> install_user_rom(int salt = 0) {
    std::vector<uint8_t> image(65536);
    for (int i = 0; i < 65536; ++i) image[i] = uint8_t(0x40 + (i * 5 + (i >> 8) + salt) % 0x1F);
    install_rom(image.data());
    return image;
}

// `image` with the TAP bytes of every row written over it.
std::vector<uint8_t> with_tap_rows(std::vector<uint8_t> image, const std::vector<patch_row> &rows) {
    for (const auto &r : rows) std::copy(r.tap.begin(), r.tap.end(), image.begin() + r.addr);
    return image;
}

std::string hex(const std::vector<uint8_t> &b) {
    std::string s;
    char h[4];
    for (uint8_t v : b) {
        std::snprintf(h, sizeof h, "%02X ", v);
        s += h;
    }
    return s;
}

// Compare a whole bank; on a difference name the first address.
void expect_bank0(const std::vector<uint8_t> &want) {
    auto got = bank0_copy();
    for (size_t a = 0; a < got.size(); ++a) {
        if (got[a] != want[a]) {
            ADD_FAILURE() << "bank0 differs first at 0x" << std::hex << a << ": 0x"
                          << int(got[a]) << ", expected 0x" << int(want[a]);
            return;
        }
    }
}

class TapePatch : public ::testing::Test {
protected:
    void SetUp() override {
        test_host::reset();
        tap.tape_mode = 0;
    }
    void TearDown() override { hw_type = 0; }
};

struct table_case {
    int hw;
    const std::vector<patch_row> *rows;
};
const table_case table_cases[] = {
    {0, &rows_48_96}, {1, &rows_48_96}, {2, &rows_128}, {3, &rows_128}, {4, &rows_128},
};

TEST_F(TapePatch, TapModeWritesThePatchesOfTheHardware) {
    for (const auto &c : table_cases) {
        SCOPED_TRACE("hw_type " + std::to_string(c.hw));
        hw_type = c.hw;
        auto before = install_user_rom();
        tap.tape_mode = 3;
        set_t_mode(0);
        EXPECT_EQ(tap.tape_mode, 0u);
        expect_bank0(with_tap_rows(before, *c.rows));
        for (const auto &r : *c.rows) {
            SCOPED_TRACE(r.addr);
            EXPECT_EQ(hex({memory.bank0 + r.addr, memory.bank0 + r.addr + r.tap.size()}), hex(r.tap));
        }
    }
}

// Leaving TAP mode gives every patched address the working ROM's own bytes
// back, on a user's ROM as on the Lynx's: none of another ROM's bytes.
TEST_F(TapePatch, OtherModesGiveTheRomItsOwnBytesBack) {
    for (const auto &c : table_cases) {
        for (int mode : {1, 2, 3, 4}) {
            SCOPED_TRACE("hw_type " + std::to_string(c.hw) + ", mode " + std::to_string(mode));
            hw_type = c.hw;
            auto before = install_user_rom(mode);
            set_t_mode(0);
            set_t_mode(mode);
            EXPECT_EQ(tap.tape_mode, uint32_t(mode));
            expect_bank0(before);
        }
    }
}

TEST_F(TapePatch, OtherModesLeaveAnUnpatchedRomAsItIs) {
    for (const auto &c : table_cases) {
        SCOPED_TRACE("hw_type " + std::to_string(c.hw));
        hw_type = c.hw;
        auto before = install_user_rom();
        set_t_mode(1);
        expect_bank0(before);
    }
}

// A ROM installed while TAP mode was on (another set started) is the one
// whose bytes come back, not the ROM that was patched before it.
TEST_F(TapePatch, TheLatestInstalledRomIsTheOneRestored) {
    hw_type = 0;
    install_user_rom(1);
    set_t_mode(0);
    auto second = install_user_rom(2);
    set_t_mode(0);
    set_t_mode(3);
    expect_bank0(second);
}

TEST_F(TapePatch, TapModeTwiceIsTheSameAsOnce) {
    hw_type = 0;
    auto before = install_user_rom();
    set_t_mode(0);
    set_t_mode(0);
    expect_bank0(with_tap_rows(before, rows_48_96));
}

TEST_F(TapePatch, HardwareWithoutATableIsLeftAlone) {
    for (int hw : {5, 6, 7, 255, -1}) {
        for (int mode : {0, 1, 4}) {
            SCOPED_TRACE("hw_type " + std::to_string(hw) + ", mode " + std::to_string(mode));
            hw_type = hw;
            auto before = install_user_rom();
            set_t_mode(mode);
            EXPECT_EQ(tap.tape_mode, uint32_t(mode));
            expect_bank0(before);
        }
    }
}

// On the real 48K ROM the patched addresses hold the ROM's cassette code,
// and leaving TAP mode gives the ROM back exactly as it came.
TEST_F(TapePatch, TheReal48KRomComesBackWhole) {
    REQUIRE_48K_ROMS();
    TempWorkDir work;
    copy_48k_roms();
    std::strcpy(rompath, ".");
    init_ROMsets();
    load_romset(0);
    ASSERT_EQ(load_lynx_rom(), 1);
    ASSERT_EQ(hw_type, 0);
    auto rom = bank0_copy();

    for (const auto &r : rows_48_96) {
        SCOPED_TRACE(r.addr);
        EXPECT_EQ(hex({rom.begin() + r.addr, rom.begin() + long(r.addr + r.rom_48k.size())}),
                  hex(r.rom_48k));
    }

    for (int hw : {0, 1}) {
        SCOPED_TRACE("hw_type " + std::to_string(hw));
        hw_type = hw;
        set_t_mode(0);
        expect_bank0(with_tap_rows(rom, rows_48_96));
        set_t_mode(1);
        expect_bank0(rom); // the ROM exactly as it came
    }
    EXPECT_TRUE(test_host::errors.empty());
}

} // namespace
