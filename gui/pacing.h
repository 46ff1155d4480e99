// Real-time pacing of the desktop program, and the frame meter of the
// panel's FPS box. The CPU time that the loop
// counts into speaker.sound_cycles (sound_clock) is the machine's clock: the audio
// device plays it back at SOUND_CLOCK_HZ (182 x 22,050) T-states a second,
// the Lynx's 4 MHz to within 0.33 %, at whatever rate it samples. At speed p the loop waits at frame ends so that this clock runs
// at p/100 x 182 x 22,050 T-states per host second: at 100 % the sound ring
// neither drains nor fills. A speed the host cannot reach runs flat out.
#pragma once

#include <cstdint>
#include <string>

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
// monotonic clock. While the audio device plays the sound at 100 %, the
// reckoning follows the device's clock: see audio_pace_shift.
void pace_frame();

// Pacing by the audio clock. The audio device plays the machine's time at
// its own clock, which runs a little faster or slower than the host's; so
// that the sound waiting for it neither grows nor runs dry, each frame end
// moves the reckoning by a little: later when more than AUDIO_PACE_TARGET_NS
// of sound waits beyond the frame just made (`waiting` T-states, the
// frame `frame` T-states), earlier when less; a quarter of the
// difference, at most a millisecond a frame. Returns nanoseconds.
constexpr int64_t AUDIO_PACE_TARGET_NS = 5'000'000;
int64_t audio_pace_shift(uint64_t waiting, uint64_t frame);
// Move the reckoning by `ns` (later when positive).
void pace_shift(int64_t ns);

// The panel's FPS box: frames counted at frame ends and measured against
// the host clock once a second. (The speed sets the T-states a frame holds:
// paced, frames come about 40 times a second at every speed reached.) `cycles` is the machine's clock
// (sound_clock); the speed reached is that clock's rate in per cent of the
// Lynx's own, as the Speed choice counts it.
struct frame_meter {
    bool started = false;
    int64_t start_ns = 0;
    uint64_t start_cycles = 0;
    long frames = 0;
};

// Count one frame end at host time `now_ns`. Once a second has passed
// since the count began, *text becomes the reading and the count starts
// again; returns true then. The reading is "N fps" (frames a second,
// rounded), followed by " P%" (the speed reached) when that falls short of
// the chosen speed `speed` by more than 5 %; "stopped" while the CPU is
// stopped (`running` false).
bool frame_meter_tick(frame_meter *m, int64_t now_ns, uint64_t cycles, int speed, bool running,
                      std::string *text);
