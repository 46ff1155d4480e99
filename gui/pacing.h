// Real-time pacing of the desktop program. The CPU time that the loop
// counts into sound_cycles (sound_clock) is the machine's clock: the audio
// device plays it back at 182 T-states a sample, 22,050 samples a second,
// which is the Lynx's 4 MHz. At speed p the loop waits at frame ends so that this clock runs
// at p/100 x 182 x 22,050 T-states per host second: at 100 % the sound ring
// neither drains nor fills. A speed the host cannot reach runs flat out.
#pragma once

#include <cstdint>

// T-states per host second at 100 %.
constexpr double PACE_RATE_100 = 182.0 * 22050.0;

// Forget the past: the next frame end starts a new reckoning.
void pace_reset();

// How long (nanoseconds, 0 or more) to wait at a frame end when the
// machine's clock reads `cycles` and the host clock `now_ns`, at speed
// index `speed`. A change of speed starts a new reckoning; so does falling
// more than a few frames behind, so that a slow host or a pause (a dialog,
// a suspended process) is never made up by running fast afterwards.
int64_t pace_delay(uint64_t cycles, int speed, int64_t now_ns);

// Frame end of the desktop loop: wait as pace_delay says, on the host's
// monotonic clock.
void pace_frame();
