// The sound ring and its player between two real threads, built with
// ThreadSanitizer: the recording thread writes a long known sequence of
// entries (reading the status text and how far the player is behind as the
// emulation thread does) while the player renders the ring by time in
// device-sized buffers, as the audio device's callback does. On purpose
// the run also drives the ring to both ends:
// - full: the player holds still between two buffers while the recorder
//   records until an entry is held back, and then more into the full ring,
//   whose time is added to that held entry;
// - empty: the recorder waits until the player has run the ring dry and
//   played silence before it records on.
// Every T-state recorded must be played, and the output must hold each
// level for its time (the time recorded into a full ring at the held
// entry's level); the run must have found the ring full and empty as often
// as it drove it there. Any data race the sanitizer sees ends the run with
// a failure, and a wait that never ends (a broken full or empty check)
// fails after a few seconds, saying which.
//
// A program of its own (not linked with the machine): returns 0 when all
// of that holds.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "sound/playback.h"
#include "sound/sound_ring.h"

namespace {

constexpr uint32_t ENTRIES = 700000;
// The entries at which the recorder drives the ring full, and empty.
constexpr uint32_t FULL_EVERY = 250007;
constexpr uint32_t EMPTY_EVERY = 29989;
constexpr uint32_t RATE = 48000;

// Never 0, so that the levels are told from the silence of an empty ring.
uint8_t level_of(uint32_t i) { return uint8_t(i % 251 + 1); }
// 0 to 599 T-states: from nothing to several samples.
uint32_t duration_of(uint32_t i) { return (i * 37u) % 600u; }

// A wait of either thread that lasts this long means the ring is stuck.
constexpr auto STUCK_AFTER = std::chrono::seconds(30);

[[noreturn]] void stuck(const char *what) {
    std::printf("FAILED: %s\n", what);
    std::fflush(stdout);
    std::_Exit(1);
}

template <typename Done> void wait_for(Done done, const char *what) {
    const auto give_up = std::chrono::steady_clock::now() + STUCK_AFTER;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) stuck(what);
        std::this_thread::yield();
    }
}

std::atomic<bool> recorder_done{false};
// The player's hold: the recorder asks (RUNNING to HOLD_ASKED), the player
// stops between buffers and says so (HOLDING), the recorder lets it go on
// (RUNNING).
enum : int { RUNNING, HOLD_ASKED, HOLDING };
std::atomic<int> hold{RUNNING};
// Buffers the player rendered while the ring was dry.
std::atomic<uint64_t> starved_buffers{0};

// What the recorder saw; read after the threads are joined.
double expected_level_time = 0; // sum of level x T-states, as the output must hold it
uint64_t expected_cycles = 0;
int full_rounds = 0, full_seen = 0, merged = 0;
int empty_rounds = 0;
uint64_t recorder_waits = 0;
uint8_t last_level = 0;

uint32_t ring_next(uint32_t i) { return (i + 1) % SOUND_RING_SIZE; }

// Record entry i; false when the ring was full and it went into the entry
// held back.
bool record(uint32_t i) {
    const bool was_pending = sound_ring.pending; // only this thread writes it
    const uint32_t a = sound_ring.ptr_a.load(std::memory_order_relaxed);
    sound_ring_record(level_of(i), duration_of(i));
    expected_cycles += duration_of(i);
    if (was_pending && sound_ring.ptr_a.load(std::memory_order_relaxed) == a) {
        // Added to the held entry, at its level.
        expected_level_time += double(last_level) * duration_of(i);
        ++merged;
        return false;
    }
    last_level = level_of(i);
    expected_level_time += double(last_level) * duration_of(i);
    return !sound_ring.pending;
}

void recorder() {
    char txt[SOUND_STATUS_TEXT_SIZE], txt2[SOUND_STATUS_TEXT_SIZE];
    for (uint32_t i = 0; i < ENTRIES; ++i) {
        if (i % FULL_EVERY == FULL_EVERY - 1) {
            // With the player held, record until the ring holds an entry
            // back, then three more into the full ring.
            ++full_rounds;
            hold.store(HOLD_ASKED, std::memory_order_release);
            wait_for([] { return hold.load(std::memory_order_acquire) == HOLDING; }, "stuck waiting for the player to hold");
            uint32_t recorded = 0;
            while (i < ENTRIES && record(i)) {
                ++i;
                if (++recorded > SOUND_RING_SIZE) stuck("the ring took every entry without becoming full");
            }
            if (i < ENTRIES) {
                ++full_seen;
                const uint32_t a = sound_ring.ptr_a.load(std::memory_order_relaxed);
                const uint32_t b = sound_ring.ptr_b.load(std::memory_order_acquire);
                if (ring_next(a) != b) stuck("a full ring had room");
                for (int k = 0; k < 3 && i + 1 < ENTRIES; ++k)
                    if (record(++i)) stuck("the full ring published an entry");
            }
            hold.store(RUNNING, std::memory_order_release);
            continue;
        }
        if (i % EMPTY_EVERY == EMPTY_EVERY - 1) {
            // Let the player run the ring dry before going on.
            ++empty_rounds;
            const uint64_t before = starved_buffers.load(std::memory_order_acquire);
            wait_for([before] { return starved_buffers.load(std::memory_order_acquire) > before; },
                     "stuck waiting for the ring to run empty");
        }
        // Otherwise keep clear of a full ring: wait while fewer than 16
        // entries are free.
        wait_for(
            [] {
                const uint32_t a = sound_ring.ptr_a.load(std::memory_order_relaxed);
                const uint32_t b = sound_ring.ptr_b.load(std::memory_order_acquire);
                if ((b + SOUND_RING_SIZE - a) % SOUND_RING_SIZE >= 16) return true;
                ++recorder_waits;
                return false;
            },
            "stuck waiting for room in the ring");
        record(i);
        // Now and then the status view, and how far behind the player is
        // (the desktop's pacing asks that at every frame end).
        if (i % 997 == 0) {
            get_sound_status(txt, txt2);
            (void)sound_ring_waiting_cycles();
            (void)sound_lost_cycles();
        }
    }
    // The time of a held entry is published by one more record, of none.
    wait_for([] { return !sound_ring.pending || ring_next(sound_ring.ptr_a.load()) != sound_ring.ptr_b.load(); },
             "stuck waiting for room for the held entry");
    sound_ring_record(0, 0);
    recorder_done.store(true, std::memory_order_release);
}

sound_playback pb;
double heard_level_time = 0;

void player() {
    playback_init(&pb, RATE, SOUND_CLOCK_HZ);
    std::vector<int16_t> buffer(256);
    const double cycles_per_sample = double(SOUND_CLOCK_HZ) / RATE;
    for (;;) {
        if (hold.load(std::memory_order_acquire) == HOLD_ASKED) {
            hold.store(HOLDING, std::memory_order_release);
            wait_for([] { return hold.load(std::memory_order_acquire) != HOLDING; }, "stuck waiting for the recorder to let go");
        }
        const bool done = recorder_done.load(std::memory_order_acquire);
        const uint64_t starved = pb.starved_samples;
        playback_render(&pb, buffer.data(), int(buffer.size()));
        for (int16_t s : buffer) heard_level_time += (double(s) / PLAYBACK_SCALE + 128.0) * cycles_per_sample;
        if (pb.starved_samples != starved) starved_buffers.fetch_add(1, std::memory_order_release);
        // Two whole buffers dry after the last record: all is heard.
        if (done && pb.starved_samples - starved >= buffer.size()) {
            playback_render(&pb, buffer.data(), int(buffer.size()));
            for (int16_t s : buffer) heard_level_time += (double(s) / PLAYBACK_SCALE + 128.0) * cycles_per_sample;
            return;
        }
        if (pb.starved_samples != starved) std::this_thread::yield();
    }
}

int fail(const char *what) {
    std::printf("FAILED: %s\n", what);
    return 1;
}

} // namespace

int main() {
    sound_ring_reset();
    sound_ring.listened = true;

    std::thread play_thread(player);
    std::thread record_thread(recorder);
    record_thread.join();
    play_thread.join();

    const uint64_t played = sound_ring.played_cycles.load();
    if (played != expected_cycles) {
        std::printf("FAILED: played %llu T-states, recorded %llu\n", (unsigned long long)played,
                    (unsigned long long)expected_cycles);
        return 1;
    }
    if (std::fabs(heard_level_time - expected_level_time) > 1e-5 * expected_level_time + 1000) {
        std::printf("FAILED: the output holds %.0f level-T-states, the records %.0f\n", heard_level_time,
                    expected_level_time);
        return 1;
    }
    const int planned_full = int(ENTRIES / FULL_EVERY);
    if (full_rounds != planned_full || full_seen != full_rounds)
    {
        std::printf("full rounds %d seen %d planned %d\n", full_rounds, full_seen, planned_full);
        return fail("the ring was not found full each time it was driven full");
    }
    if (merged < full_rounds * 3) return fail("records into a full ring were not added to the held entry");
    if (empty_rounds == 0 || starved_buffers.load() == 0) return fail("the ring never ran empty");
    std::printf("PASSED: %u entries, %llu T-states played with each level's time; ring full %d times "
                "(%d records added to a held entry), run empty %d times, recorder waited %llu times\n",
                unsigned(ENTRIES), (unsigned long long)played, full_seen, merged, empty_rounds,
                (unsigned long long)recorder_waits);
    return 0;
}
