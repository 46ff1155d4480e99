// The emulation speed: an index into the table of speeds in per cent of the
// real machine. The machine sets it (set_speed, machine/machine.h); the
// devices whose timing follows it (the ROM's key delay, the key queue) and
// the host's pacing read it.
#pragma once

constexpr int SPEED_COUNT = 10;
// 25, 50, 100, 200, 400, 800, 1000, 2000, 5000 and 32000 per cent.
extern const float emuspeeds[SPEED_COUNT];
// The index of the 100 % entry.
constexpr int SPEED_100 = 2;

struct speed_state {
    // The speed index, 0 to SPEED_COUNT - 1.
    int emu_speed = SPEED_100;
};

// The speed.
extern speed_state speed;
