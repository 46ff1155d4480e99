/*
 * Brings up the emulated machine for tests and drives it frame by frame. Lynx48Test::SetUp boots
 * the real 48K ROM, install_fixture_romset followed by boot_fixture boots a made-up 64 KiB image,
 * and fresh_machine resets the devices and the CPU without booting a ROM. These paths work on the
 * core's global variables, so each sets the speed and other state it depends on instead of relying
 * on what an earlier test left.
 */
#include "machine_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "machine/machine.h"
#include "machine/typing.h"
#include "memory/banks.h"
#include "settings/config.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"
#include "tape/tap_tape.h"
#include "test_host.h"
#include "video/screen_text.h"

// Running, no step or quit pending, at this speed and tape type.
static void reset_run_state(int speed_index, uint32_t tape) {
    machine_run.run_emu = 1;
    machine_run.ss_emu = 0;
    finish_emu = 0;
    speed.emu_speed = speed_index;
    tap.tape_mode = tape;
}

void type(const std::string &text) {
    // A failed assertion returns from this helper only; the calling test carries on with the
    // failure recorded.
    char bad = 0;
    ASSERT_EQ(type_text(text, &bad), 1) << "cannot type '" << bad << "'";
}

void frames(int n) {
    for (int i = 0; i < n; ++i) run_frame();
}

bool run_tape_to_end(int limit, const std::function<void()> &each_frame) {
    bool used = false;
    int stopped = 0;
    for (int f = 0; f < limit; ++f) {
        run_frame();
        if (each_frame) each_frame();
        if (tape_deck.tape_operation != TAPE_IDLE) used = true;
        // The count starts only once the tape has been busy, and a frame with the tape or motor
        // active puts it back to 0: a pause of 30 frames does not end the wait, 50 in a row do.
        stopped = used && tape_deck.tape_operation == TAPE_IDLE && tape_deck.raw_motor == 0
                      ? stopped + 1
                      : 0;
        if (stopped == 50) return true;
    }
    return false;
}

std::string screen() {
    std::string s;
    for (const std::string &l : screen_text()) s += l + "\n";
    return s;
}

// The index wraps at 16 bits, so the word at 0xFFFF takes its high byte from address 0.
uint16_t word1(uint16_t addr) { return uint16_t(memory.bank1[addr] | memory.bank1[uint16_t(addr + 1)] << 8); }

void Lynx48Test::SetUp() {
    REQUIRE_48K_ROMS();
    test_host::reset();
    copy_48k_roms();
    machine_run.mc_type = 0;
    reset_run_state(2, 0);
    clear_tap_tape(); // a program starts with no TAP file in the tape
    start_machine();
    for (int i = 0; i < boot_frames; ++i) run_frame();
}

#include <cstring>

#include "core/z80/z80.h"
#include "machine/ports.h"
#include "machine/romsets.h"
#include "memory/banks.h"
#include "sound/sound.h"
#include "tape/tape_signal.h"
#include "video/crtc.h"

void install_fixture_romset(int set, int hw, const std::vector<uint8_t> &image) {
    static bool table_ready = false;
    // Set up once per process and before names are written, so later calls keep the sets already
    // installed.
    if (!table_ready) {
        init_ROMsets();
        table_ready = true;
    }
    for (int slot = 0; slot < 8; ++slot) {
        const std::string name =
            "fixture" + std::to_string(set) + "-" + std::to_string(slot) + ".rom";
        // Slot 3 of set 2 gets image bytes 0x6000 to 0x7FFF, file fixture2-3.rom and table entry
        // 19; the image must hold all 65,536 bytes.
        write_file(name, std::vector<uint8_t>(image.begin() + slot * 0x2000,
                                              image.begin() + (slot + 1) * 0x2000));
        std::snprintf(romset_files[set * 8 + slot], sizeof romset_files[0], "%s", name.c_str());
    }
    romset_hwtypes[set] = uint8_t(hw);
}

void boot_fixture(int set, int speed) {
    test_host::reset();
    test_host::save_settings = false; // the setters below save nothing here
    reset_run_state(speed, 1); // no TAP patches in fixture ROMs
    ASSERT_EQ(set_machine(set), 1);
    machine_run.scanline = 0;
    speaker.sound_cycles = 0;
    machine_run.sound_clock = 0;
    // Drops what the boot itself recorded, so a test counts only its own host calls.
    test_host::reset();
}

std::vector<uint8_t> rom_image(const std::vector<uint8_t> &code, uint16_t at) {
    std::vector<uint8_t> image(65536, 0xFF);
    std::memcpy(image.data() + at, code.data(), code.size());
    return image;
}

void fresh_machine(int hw) {
    test_host::reset();
    test_host::save_settings = false; // setters called by the tests save nothing
    hw_type = hw;
    speed.emu_speed = 2;
    reset_devices();
    // The panel's settings that these tests rely on.
    tape_deck.tape_override = 0;
    tape_deck.raw_threshold = 0;
    tape_deck.tape_auto_threshold = 0;
    SoundEnable = 0;
    if (hw >= 0 && hw <= 2) initmem();
    z80_reset();
}
