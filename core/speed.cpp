// The emulation speed table and the speed index.
#include "core/speed.h"

const float emuspeeds[SPEED_COUNT] = {25, 50, 100, 200, 400, 800, 1000, 2000, 5000, 32000};
speed_state speed;
