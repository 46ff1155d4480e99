// The sound player's figures: what it costs to play the ring by time at
// 48,000 Hz (processor time per second of sound, as the audio device's
// callback asks for it in 5 ms buffers) for the sounds the Lynx makes,
// from silence to the busiest the sound port allows; how little of a
// square wave's energy folds back as aliases, from 1 to 8 kHz; and the
// latency from a change of level to the device under the desktop's pacing
// by the audio clock (simulated: frames of the 48K made at once at each
// paced frame end, the device taking its buffers by a clock of its own).
//
//   build/bench/sound_bench [runs]
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "bench_stats.h"
#include "gui/pacing.h"
#include "sound/playback.h"
#include "sound/sound_ring.h"

namespace {

constexpr uint32_t RATE = 48000;
constexpr int BUFFER = 240;
constexpr uint32_t FRAME = 102008; // the 48K's frame at 100 %, T-states

// A second of the machine's sound: level changes every `step` T-states
// (0: none, one entry a frame as the frame ends give), recorded a frame at
// a time and played as the device plays it. Returns processor seconds.
double play_second(uint32_t step) {
    sound_ring_reset();
    sound_playback p;
    playback_init(&p, RATE, SOUND_CLOCK_HZ);
    std::vector<int16_t> out(BUFFER);
    uint64_t recorded = 0, made = 0;
    uint8_t level = 0;
    double cpu = 0;
    while (recorded < SOUND_CLOCK_HZ) {
        // A frame's records (not timed: the emulation thread's work).
        uint32_t left = FRAME;
        while (left > 0) {
            const uint32_t d = step ? std::min(step, left) : left;
            sound_ring_record(level, d);
            if (step) level ^= 0xFC;
            left -= d;
        }
        recorded += FRAME;
        // The device's buffers for that time (timed).
        const double t0 = thread_cpu_seconds();
        while ((made + BUFFER) * SOUND_CLOCK_HZ <= recorded * RATE) {
            playback_render(&p, out.data(), BUFFER);
            made += BUFFER;
        }
        cpu += thread_cpu_seconds() - t0;
    }
    return cpu * double(SOUND_CLOCK_HZ) / double(recorded);
}

void fft(std::vector<std::complex<double>> &a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * M_PI / double(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// dB of the energy from 50 Hz to 20 kHz (0.42 of the rate at most) that
// lies away from the odd harmonics of a square wave of `half` T-states a
// half period, played at `rate`; and the same sampled plainly.
void alias_figures(uint32_t half, uint32_t rate, double *ours, double *plain) {
    sound_ring_reset();
    sound_playback p;
    playback_init(&p, rate, SOUND_CLOCK_HZ);
    const size_t n = 65536;
    const uint32_t halves = uint32_t(double(n + 4000) * SOUND_CLOCK_HZ / rate / half) + 2;
    for (uint32_t i = 0; i < halves; ++i) sound_ring_record(i % 2 ? 0 : 0xFC, half);
    std::vector<int16_t> out(n + 4000);
    playback_render(&p, out.data(), int(out.size()));
    const double f0 = double(SOUND_CLOCK_HZ) / (2.0 * half);
    const double top = std::min(20000.0, 0.42 * rate);
    for (int which = 0; which < 2; ++which) {
        std::vector<std::complex<double>> a(n);
        double mean = 0;
        for (size_t i = 0; i < n; ++i) {
            const double t = (double(i) + 2000) * SOUND_CLOCK_HZ / rate;
            a[i] = which == 0 ? double(out[i + 2000]) : (uint64_t(t / half) % 2 ? -1.0 : 1.0);
            mean += a[i].real();
        }
        mean /= double(n);
        for (size_t i = 0; i < n; ++i) {
            const double x = 2 * M_PI * double(i) / double(n - 1);
            const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
            a[i] = (a[i] - mean) * w;
        }
        fft(a);
        const double bin = double(rate) / double(n);
        double harmonic = 0, other = 0;
        for (size_t k = size_t(50 / bin); k < n / 2 && double(k) * bin < top; ++k) {
            const double f = double(k) * bin, h = std::round(f / f0);
            const bool near = int64_t(h) % 2 == 1 && std::fabs(f - h * f0) <= 5 * bin;
            (near ? harmonic : other) += std::norm(a[k]);
        }
        (which == 0 ? *ours : *plain) = 10 * std::log10(other / harmonic);
    }
}

// The desktop at 100 % for ten minutes, simulated: the most and the mean
// of the sound waiting for the device just after each frame is made (the
// latency of the frame's last change), and the buffers the device found
// dry.
void latency(double drift, double *most_ms, double *mean_ms, int *dry) {
    pace_reset();
    const double device_period_ns = BUFFER / double(RATE) * 1e9 / (1 + drift);
    const double per_buffer = double(BUFFER) * SOUND_CLOCK_HZ / RATE;
    uint64_t clock = 0;
    double recorded = 0, played = 0, next = 0, sum = 0;
    int64_t now = 0;
    *most_ms = 0;
    *dry = 0;
    const int frames = 10 * 60 * 40;
    for (int f = 0; f < frames; ++f) {
        clock += FRAME;
        recorded += FRAME;
        const double waiting = (recorded - played) * 1e3 / SOUND_CLOCK_HZ;
        if (f > 40) {
            *most_ms = std::max(*most_ms, waiting);
            sum += waiting;
        }
        pace_shift(audio_pace_shift(uint64_t(recorded - played), FRAME));
        const int64_t until = now + pace_delay(clock, 2, now) + 200'000;
        while (next < double(until)) {
            if (recorded - played < per_buffer) {
                if (f > 40) ++*dry;
                played = recorded;
            } else {
                played += per_buffer;
            }
            next += device_period_ns;
        }
        now = until;
    }
    *mean_ms = sum / (frames - 41);
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? parse_runs("sound_bench", argv[1]) : 5;
    if (runs == 0) return 2;

    std::printf("Playback at %u Hz in buffers of %d samples: processor time per second of sound\n", RATE,
                BUFFER);
    const struct {
        const char *what;
        uint32_t step;
    } sounds[] = {{"silence (an entry a frame)", 0},
                  {"a square wave of 3 kHz (669 T-states a half)", 669},
                  {"the ROM's SAVE (a step every 103 T-states)", 103},
                  {"the busiest (a change every 11 T-states)", 11}};
    for (const auto &s : sounds) {
        std::vector<double> ms;
        for (int r = 0; r < runs; ++r) ms.push_back(play_second(s.step) * 1000);
        std::printf("  %-46s ", s.what);
        print_spread(spread_of(ms), 3);
        std::printf(" ms (%.3f %% of a core)\n", spread_of(ms).median / 10);
    }

    std::printf("Square waves: energy from 50 Hz to 20 kHz away from the harmonics\n");
    for (uint32_t rate : {44100u, 48000u})
        for (uint32_t half : {2007u, 669u, 401u, 251u}) {
            double ours = 0, plain = 0;
            alias_figures(half, rate, &ours, &plain);
            std::printf("  %5u Hz, %6.0f Hz square: %6.1f dB (sampled plainly: %6.1f dB)\n", rate,
                        double(SOUND_CLOCK_HZ) / (2.0 * half), ours, plain);
        }

    std::printf("Latency from a change of level to the device at 100 %% (10 minutes simulated)\n");
    for (double drift : {-0.001, 0.0, 0.001, -0.02, 0.02}) {
        double most, mean;
        int dry;
        latency(drift, &most, &mean, &dry);
        std::printf("  device clock %+5.1f %%: at most %.1f ms, mean %.1f ms, %d buffers dry\n", drift * 100,
                    most, mean, dry);
    }
    return 0;
}
