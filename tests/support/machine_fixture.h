// Test fixtures for a whole machine: a fresh temporary working directory
// (the machine reads its ROM files, VELTROM.CFG and CURRENT.ROM there), the
// real Lynx ROM images copied into it, and a booted machine.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_data.h"
#include "work_dir.h"


// A machine in a temporary working directory holding the real 48K ROM,
// started as a program without a window starts it (VELTROM.CFG written from
// the defaults, ROM set 0 at 100 %, no TAP file in the tape) and run for
// `boot_frames` frames.
class Lynx48Test : public ::testing::Test {
protected:
    void SetUp() override;
    // Frames to run after start-up; override before SetUp runs.
    int boot_frames = 150;
    TempWorkDir work;
};

// Type `text` on the running machine through the ROM's keyboard tables; a
// test failure when a character has no key.
void type(const std::string &text);
// Run `n` frames.
void frames(int n);
// Run frames until the machine has used the tape (playing or recording)
// and left it stopped for a second (the ROM stops the motor for a moment
// between the parts of a file, and while it prints a name found, too),
// `each_frame` called after every frame. False when that did not happen
// within `limit` frames.
bool run_tape_to_end(int limit = 3000, const std::function<void()> &each_frame = {});
// The screen's text, a row a line.
std::string screen();
// The little-endian word at `addr` of main RAM (bank1).
uint16_t word1(uint16_t addr);

// Make ROM set `set` a fixture: the 64 KiB `image` split into eight slot
// files "fixture<set>-<slot>.rom" in the working directory, with hardware
// type `hw`. The ROM set table is changed in memory only.
void install_fixture_romset(int set, int hw, const std::vector<uint8_t> &image);

// Boot ROM set `set` at speed index `speed` (machine initialised, budgets
// set), with the run flags and the test host reset.
void boot_fixture(int set, int speed = 2);

// A 64 KiB image of 0xFF with `code` placed at `at`.
std::vector<uint8_t> rom_image(const std::vector<uint8_t> &code, uint16_t at = 0);

// A machine of hardware type hw just after a reset, without a ROM: every
// bank 0xFF, ports, latches, 6845 registers and device stand-ins cleared,
// the model's map installed (for hw 0 to 2) and the CPU reset.
void fresh_machine(int hw);
