// The latency from a change of level to the audio device, measured on the
// desktop's own audio path: the SDL device (SDL_AUDIODRIVER picks the
// driver: a sound card, or "dummy", which takes its buffers by SDL's timer
// as a card would), the player in its callback and the desktop's pacing by
// the audio clock (pace_frame). Frames of the 48K at 100 % (102,008
// T-states of a 3 kHz square wave) are recorded into the ring at once, as
// the machine makes them, and a watching thread notes when the device has
// taken the frame's first and last change (the player's count of T-states
// played, which it publishes after each buffer it hands the device).
//
//   SDL_AUDIODRIVER=dummy build/bench/sound_latency_bench [seconds]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "gui/pacing.h"
#include "machine/machine.h"
#include "sound/sdl_audio.h"
#include "sound/sound_ring.h"

namespace {

using steady = std::chrono::steady_clock;
constexpr uint32_t FRAME = 102008;

struct mark {
    uint64_t at;          // T-state of the ring's time
    steady::time_point made;
};

std::mutex marks_lock;
std::deque<mark> marks;
std::vector<double> first_ms, last_ms; // latency of each frame's first and last change
std::atomic<bool> done{false};

void watch() {
    while (!done.load()) {
        const uint64_t played = sound_ring.played_cycles.load(std::memory_order_acquire);
        const auto now = steady::now();
        {
            std::lock_guard<std::mutex> g(marks_lock);
            while (!marks.empty() && marks.front().at < played) {
                const double ms = std::chrono::duration<double, std::milli>(now - marks.front().made).count();
                (marks.size() % 2 == 0 ? first_ms : last_ms).push_back(ms);
                marks.pop_front();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

} // namespace

int main(int argc, char **argv) {
    const long seconds = argc > 1 ? parse_count("sound_latency_bench", argv[1], "seconds", 3600) : 20;
    if (seconds == 0) return 2;
    std::string why;
    if (!init_sound(&why)) {
        std::fprintf(stderr, "sound_latency_bench: no audio device: %s\n", why.c_str());
        return 1;
    }
    std::printf("device: %s at %d Hz\n", SDL_GetCurrentAudioDriver(), sound_device_rate());
    speed.emu_speed = 2;
    std::thread watcher(watch);
    uint64_t recorded = 0;
    uint8_t level = 0;
    const long frames = seconds * 39;
    for (long f = 0; f < frames; ++f) {
        const auto made = steady::now();
        uint32_t left = FRAME;
        while (left > 0) {
            const uint32_t d = left < 669 ? left : 669;
            sound_ring_record(level, d);
            level ^= 0xFC;
            left -= d;
        }
        {
            std::lock_guard<std::mutex> g(marks_lock);
            if (f >= 40) { // once the pacing has settled
                marks.push_back({recorded, made});
                marks.push_back({recorded + FRAME - 669, made});
            }
        }
        recorded += FRAME;
        machine_run.sound_clock += FRAME;
        pace_frame();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    done.store(true);
    watcher.join();
    const uint64_t lost = sound_lost_cycles();
    close_sound();
    const uint64_t dry = sound_device_starved_samples();
    std::printf("%zu frames: a frame's first change reaches the device after ", first_ms.size());
    print_spread(spread_of(first_ms), 1);
    std::printf(" ms,\n  its last change after ");
    print_spread(spread_of(last_ms), 1);
    std::printf(" ms; time lost %.1f ms; %llu samples played dry (from the start)\n",
                double(lost) * 1000.0 / SOUND_CLOCK_HZ, (unsigned long long)dry);
    return 0;
}
