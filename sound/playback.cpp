// The player of the sound ring: levels by time, band-limited steps, 16-bit
// samples at the output's rate (see playback.h).
#include "sound/playback.h"

#include <atomic>
#include <cmath>
#include <vector>

#include "sound/sound_ring.h"

namespace {

constexpr int H = PLAYBACK_STEP_HALF;
constexpr uint64_t BUILD_MASK = PLAYBACK_BUILD - 1;
static_assert((PLAYBACK_BUILD & (PLAYBACK_BUILD - 1)) == 0 && PLAYBACK_BUILD > 2 * H + 2,
              "the build ring holds the step's whole width");

// The step is the integral of a Kaiser-windowed sinc (beta 8) cut off at
// 0.44 of the output rate, tabulated at this many points per sample.
constexpr int PHASES = 256;
constexpr double CUTOFF = 0.44;
constexpr double KAISER_BETA = 8.0;

double bessel_i0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// residue[i]: the step's residue at x = -H + i / PHASES.
const std::vector<float> &residue_table() {
    static const std::vector<float> table = [] {
        const int n = 2 * H * PHASES + 1;
        std::vector<double> kernel(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double x = -H + double(i) / PHASES;
            const double sinc = x == 0 ? 1.0 : std::sin(M_PI * 2 * CUTOFF * x) / (M_PI * 2 * CUTOFF * x);
            const double r = x / H;
            const double w = bessel_i0(KAISER_BETA * std::sqrt(std::max(0.0, 1 - r * r))) / bessel_i0(KAISER_BETA);
            kernel[size_t(i)] = sinc * w;
        }
        // Integrate (trapezoids) and scale so that the step ends at 1.
        std::vector<double> step(size_t(n), 0.0);
        for (int i = 1; i < n; ++i)
            step[size_t(i)] = step[size_t(i - 1)] + (kernel[size_t(i - 1)] + kernel[size_t(i)]) / 2;
        const double total = step[size_t(n - 1)];
        std::vector<float> t(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double x = -H + double(i) / PHASES;
            t[size_t(i)] = float(step[size_t(i)] / total - (x >= 0 ? 1.0 : 0.0));
        }
        t[size_t(n - 1)] = 0;
        return t;
    }();
    return table;
}

constexpr uint32_t ring_next(uint32_t i) { return (i + 1) % SOUND_RING_SIZE; }

template <typename T> void relaxed_store(T &x, T v) { std::atomic_ref<T>(x).store(v, std::memory_order_relaxed); }

// A change of level by delta at the playing position.
void step(sound_playback *p, float delta) {
    if (delta == 0) return;
    const double frac = double(p->pos) / double(p->clock_hz);
    // The plain step's sample at the change itself already holds the old
    // level: a change exactly on a sample's time belongs to that sample.
    if (p->pos == 0) p->build[p->made & BUILD_MASK] += delta;
    const uint64_t first = p->made >= uint64_t(H) ? p->made - H : 0;
    for (uint64_t k = first < p->handed ? p->handed : first; k <= p->made + H; ++k) {
        const double x = double(int64_t(k - p->made)) - frac;
        p->build[k & BUILD_MASK] += delta * playback_step_residue(x);
    }
}

// The next entry of the ring, if there is one: the played one cleared and
// handed back, the new one playing (a step to its level when `sounded`).
bool take_entry(sound_playback *p, bool sounded) {
    const uint32_t b = sound_ring.ptr_b.load(std::memory_order_relaxed);
    const uint32_t next = ring_next(b);
    if (next == sound_ring.ptr_a.load(std::memory_order_acquire)) return false;
    relaxed_store(sound_ring.linbuf[b], uint8_t(0));
    relaxed_store(sound_ring.timings[b], uint32_t(0));
    const float level = float(sound_ring.linbuf[next]);
    p->entry_left = uint64_t(sound_ring.timings[next]) * p->rate;
    sound_ring.ptr_b.store(next, std::memory_order_release);
    if (sounded) step(p, level - p->level);
    p->level = level;
    return true;
}

// Play on to the next sample's time. Where the ring runs dry: with
// may_starve the rest of the sample is level 0; without, false (the time
// played so far kept).
bool advance(sound_playback *p, bool may_starve) {
    for (;;) {
        const uint64_t need = p->clock_hz - p->pos;
        if (p->entry_left >= need) {
            p->entry_left -= need;
            p->taken_ticks += need;
            break;
        }
        p->pos += p->entry_left;
        p->taken_ticks += p->entry_left;
        p->entry_left = 0;
        if (!p->holding && take_entry(p, true)) {
            p->starved = false;
            continue;
        }
        // Played to the end of the ring: the entry is used up, cleared.
        const uint32_t b = sound_ring.ptr_b.load(std::memory_order_relaxed);
        relaxed_store(sound_ring.linbuf[b], uint8_t(0));
        if (!may_starve) return false;
        step(p, -p->level);
        p->level = 0;
        p->starved = true;
        ++p->starved_samples;
        break;
    }
    ++p->made;
    p->pos = 0;
    p->build[p->made & BUILD_MASK] += p->level;
    return true;
}

// T-states of the ring's time skipped, the level jumping once.
void skip(sound_playback *p, uint64_t cycles) {
    uint64_t ticks = cycles * p->rate;
    const float before = p->level;
    uint64_t skipped = 0;
    while (ticks > 0) {
        if (p->entry_left >= ticks) {
            p->entry_left -= ticks;
            skipped += ticks;
            break;
        }
        ticks -= p->entry_left;
        skipped += p->entry_left;
        p->entry_left = 0;
        if (!take_entry(p, false)) break;
    }
    p->taken_ticks += skipped;
    sound_ring.skipped_cycles.store(sound_ring.skipped_cycles.load(std::memory_order_relaxed) + skipped / p->rate,
                                    std::memory_order_relaxed);
    const float after = p->level;
    p->level = before;
    step(p, after - before);
    p->level = after;
}

int16_t sample_out(sound_playback *p, float gain) {
    float &v = p->build[p->handed & BUILD_MASK];
    const long s = std::lround((v * gain - 128.0f) * float(PLAYBACK_SCALE));
    v = 0;
    ++p->handed;
    return int16_t(s < -32768 ? -32768 : s > 32767 ? 32767 : s);
}

float volume_gain() {
    const float v = float(sound_volume.load(std::memory_order_relaxed)) / SOUND_VOLUME_MAX;
    return v * v;
}

// What the player tells the emulation thread: how far it has played, and
// what is left of the playing entry (the status view).
void publish(sound_playback *p) {
    sound_ring.played_cycles.store(p->taken_ticks / p->rate, std::memory_order_release);
    const uint32_t b = sound_ring.ptr_b.load(std::memory_order_relaxed);
    const uint64_t left = p->entry_left / p->rate;
    relaxed_store(sound_ring.timings[b], uint32_t(left > 0xFFFFFFFFu ? 0xFFFFFFFFu : left));
}

} // namespace

float playback_step_residue(double x) {
    if (x <= -H || x >= H) return 0;
    const std::vector<float> &t = residue_table();
    const double f = (x + H) * PHASES;
    const size_t i = size_t(f);
    if (i + 1 >= t.size()) return 0;
    const float w = float(f - double(i));
    // Across the step itself the table jumps by 1: interpolate on the
    // side x is on.
    if (x < 0 && double(i + 1) / PHASES - H >= 0) return t[i];
    return t[i] + (t[i + 1] - t[i]) * w;
}

void playback_init(sound_playback *p, uint32_t rate, uint32_t clock_hz) {
    *p = sound_playback{};
    p->rate = rate;
    p->clock_hz = clock_hz;
    // The output starts with the step's half width of level 0, so that a
    // change at the very start has its whole band-limited step too.
    p->made = H;
    (void)residue_table();
}

void playback_render(sound_playback *p, int16_t *out, int n) {
    p->holding = p->resume_at && p->starved && sound_ring_waiting_cycles() < p->resume_at;
    if (p->max_behind) {
        const uint64_t waiting = sound_ring_waiting_cycles();
        if (waiting > p->max_behind) skip(p, waiting - p->behind);
    }
    const float gain = volume_gain();
    for (int i = 0; i < n; ++i) {
        while (p->handed + H > p->made) advance(p, true);
        out[i] = sample_out(p, gain);
    }
    publish(p);
}

int playback_render_available(sound_playback *p, int16_t *out, int n) {
    const float gain = volume_gain();
    int count = 0;
    while (count < n) {
        bool more = true;
        while (p->handed + H > p->made)
            if (!(more = advance(p, false))) break;
        if (!more) break;
        out[count++] = sample_out(p, gain);
    }
    publish(p);
    return count;
}

int playback_flush(sound_playback *p, int16_t *out, int n) {
    const float gain = volume_gain();
    // The samples up to the one the time played has reached (that one when
    // at least half of it is played).
    const uint64_t end = p->made + (2 * p->pos >= p->clock_hz ? 1 : 0);
    int count = 0;
    while (p->handed < end && count < n) out[count++] = sample_out(p, gain);
    return count;
}
