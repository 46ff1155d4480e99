// Real-time pacing: how long the desktop loop waits at a frame end so that
// the machine's clock keeps the speed chosen, and the frame meter of the
// FPS box (see gui/pacing.h).
#include "gui/pacing.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "machine/machine.h"
#include "sound/sound_ring.h"

namespace {

bool anchored = false;
int anchor_speed = 0;
uint64_t anchor_cycles = 0;
int64_t anchor_ns = 0;

// Behind by more than this and the reckoning starts afresh (about five
// frames at 100 %).
constexpr int64_t max_lag_ns = 100'000'000;

int64_t host_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void pace_reset() { anchored = false; }

int64_t pace_delay(uint64_t cycles, int speed, int64_t now_ns) {
    if (!anchored || speed != anchor_speed || cycles < anchor_cycles) {
        anchored = true;
        anchor_speed = speed;
        anchor_cycles = cycles;
        anchor_ns = now_ns;
        return 0;
    }
    const double rate = PACE_RATE_100 * emuspeeds[speed] / 100.0;
    const int64_t due_ns =
        anchor_ns + int64_t(double(cycles - anchor_cycles) * 1e9 / rate);
    const int64_t delay = due_ns - now_ns;
    if (delay < -max_lag_ns) {
        anchor_cycles = cycles;
        anchor_ns = now_ns;
        return 0;
    }
    return delay > 0 ? delay : 0;
}

int64_t audio_pace_shift(uint64_t waiting, uint64_t frame) {
    const double ahead_ns = (double(waiting) - double(frame)) * 1e9 / SOUND_CLOCK_HZ;
    const double shift = (ahead_ns - double(AUDIO_PACE_TARGET_NS)) / 4;
    constexpr double most = 1'000'000;
    return int64_t(shift > most ? most : shift < -most ? -most : shift);
}

void pace_shift(int64_t ns) {
    if (anchored) anchor_ns += ns;
}

void pace_frame() {
    // At 100 % with the device playing (it alone listens to the ring on
    // the desktop), the sound it has yet to play.
    static uint64_t clock_before = 0;
    const uint64_t frame = machine_run.sound_clock - clock_before;
    clock_before = machine_run.sound_clock;
    if (speed.emu_speed == 2 && sound_ring.listened.load(std::memory_order_relaxed) &&
        frame < uint64_t(SOUND_CLOCK_HZ))
        pace_shift(audio_pace_shift(sound_ring_waiting_cycles(), frame));
    const int64_t delay = pace_delay(machine_run.sound_clock, speed.emu_speed, host_now_ns());
    if (delay > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(delay));
}

bool frame_meter_tick(frame_meter *m, int64_t now_ns, uint64_t cycles, int speed, bool running,
                      std::string *text) {
    if (!m->started || cycles < m->start_cycles || now_ns < m->start_ns) {
        *m = frame_meter{true, now_ns, cycles, 0};
        return false;
    }
    ++m->frames;
    const int64_t elapsed = now_ns - m->start_ns;
    if (elapsed < 1'000'000'000) return false;
    const double seconds = double(elapsed) / 1e9;
    const long fps = std::lround(double(m->frames) / seconds);
    const double reached = double(cycles - m->start_cycles) / seconds / PACE_RATE_100 * 100.0;
    *m = frame_meter{true, now_ns, cycles, 0};
    if (!running) {
        *text = "stopped";
        return true;
    }
    *text = std::to_string(fps) + " fps";
    if (reached < 0.95 * double(emuspeeds[speed]))
        *text += " " + std::to_string(std::lround(reached)) + "%";
    return true;
}
