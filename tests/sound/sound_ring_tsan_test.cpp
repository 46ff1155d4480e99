// The sound ring between two real threads, built with ThreadSanitizer: the
// recorder writes a long known sequence of entries while the player drains
// the ring in device-sized buffers, and the status text is read alongside.
// On purpose the run also drives the ring to both ends:
// - full: the player holds still between two buffers while the recorder
//   records until an entry is not published (the index stays), and once
//   more into the full ring, where that newest entry is replaced;
// - empty: the recorder waits until the player has played the silence of an
//   empty ring before it records on.
// Every published entry must be heard, in order, for exactly its number of
// samples, and every unpublished one never; the run must have found the
// ring full (with 1,023 entries waiting) and empty as often as it drove it
// there. Any data race the sanitizer sees ends the run with a failure, and
// a wait that never ends (a broken full or empty check) fails after a few
// seconds, saying which.
//
// A program of its own (not linked with the machine): returns 0 when all
// of that holds.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "sound/sound_ring.h"

namespace {

constexpr uint32_t ENTRIES = 100000;
// The entries at which the recorder drives the ring full, and empty.
constexpr uint32_t FULL_EVERY = 20011;
constexpr uint32_t EMPTY_EVERY = 9973;

// Never 0, so the level-0 samples of an empty ring are told apart.
uint8_t level_of(uint32_t i) { return uint8_t(i % 251 + 1); }
// 0 to 599 cycles: one to four samples, with remainders carried on.
uint32_t duration_of(uint32_t i) { return (i * 37u) % 600u; }

// The samples the published entries give, without the level-0 gaps: an
// entry of duration d, with c cycles carried in, plays while more than 182
// remain and carries the rest on (also across an empty ring).
std::vector<uint8_t> expected_samples(const std::vector<bool> &published) {
    std::vector<uint8_t> out;
    uint32_t carry = 0;
    for (uint32_t i = 0; i < ENTRIES; ++i) {
        if (!published[i]) continue;
        uint32_t t = duration_of(i) + carry;
        out.push_back(level_of(i));
        while (t > SOUND_CYCLES_PER_SAMPLE) {
            t -= SOUND_CYCLES_PER_SAMPLE;
            out.push_back(level_of(i));
        }
        carry = t;
    }
    return out;
}

// A wait of either thread that lasts this long means the ring is stuck.
constexpr auto STUCK_AFTER = std::chrono::seconds(20);

template <typename Done> void wait_for(Done done, const char *what) {
    const auto give_up = std::chrono::steady_clock::now() + STUCK_AFTER;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) {
            std::printf("FAILED: stuck waiting for %s\n", what);
            std::fflush(stdout);
            std::_Exit(1);
        }
        std::this_thread::yield();
    }
}

std::atomic<bool> recorder_done{false};
// The player's hold: the recorder asks (RUNNING to HOLD_ASKED), the player
// stops between buffers and says so (HOLDING), the recorder lets it go on
// (RUNNING). Asked again before the player saw RUNNING, it holds again.
enum : int { RUNNING, HOLD_ASKED, HOLDING };
std::atomic<int> hold{RUNNING};
// Level-0 samples the player gave after the first sound, while the ring ran
// empty.
std::atomic<uint64_t> empty_samples{0};

// What the recorder saw; read after the threads are joined.
std::vector<bool> published(ENTRIES, false);
int full_rounds = 0, full_seen = 0, full_with_1023_waiting = 0;
int empty_rounds = 0;
uint64_t recorder_waits = 0;

uint32_t ring_next(uint32_t i) { return (i + 1) % SOUND_RING_SIZE; }

// Record entry i; false when the ring was full and it was not published.
bool record(uint32_t i) {
    const uint32_t a =
        sound_ring.ptr_a.load(std::memory_order_relaxed); // only this thread writes it
    sound_ring_record(level_of(i), duration_of(i));
    published[i] = sound_ring.ptr_a.load(std::memory_order_relaxed) != a;
    return published[i];
}

void recorder() {
    char txt[SOUND_STATUS_TEXT_SIZE], txt2[SOUND_STATUS_TEXT_SIZE];
    for (uint32_t i = 0; i < ENTRIES; ++i) {
        if (i % FULL_EVERY == FULL_EVERY - 1) {
            // With the player held, record until the ring refuses an entry,
            // then once more into the full ring.
            ++full_rounds;
            hold.store(HOLD_ASKED, std::memory_order_release);
            wait_for([] { return hold.load(std::memory_order_acquire) == HOLDING; }, "the player to hold");
            uint32_t recorded = 0;
            while (i < ENTRIES && record(i)) {
                ++i;
                if (++recorded > SOUND_RING_SIZE) {
                    std::printf("FAILED: the ring took %u entries without becoming full\n", recorded);
                    std::fflush(stdout);
                    std::_Exit(1);
                }
            }
            if (i < ENTRIES) {
                ++full_seen;
                const uint32_t a = sound_ring.ptr_a.load(std::memory_order_relaxed);
                const uint32_t b = sound_ring.ptr_b.load(std::memory_order_acquire);
                if (ring_next(a) == b) ++full_with_1023_waiting;
                if (i + 1 < ENTRIES && record(i + 1)) {
                    std::printf("FAILED: the full ring published entry %u\n", i + 1);
                    std::fflush(stdout);
                    std::_Exit(1);
                }
                ++i;
            }
            hold.store(RUNNING, std::memory_order_release);
            continue;
        }
        if (i % EMPTY_EVERY == EMPTY_EVERY - 1) {
            // Let the player run the ring dry before going on.
            ++empty_rounds;
            const uint64_t before = empty_samples.load(std::memory_order_acquire);
            wait_for([before] { return empty_samples.load(std::memory_order_acquire) > before; },
                     "the ring to run empty");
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
            "room in the ring");
        if (!record(i)) {
            std::printf("FAILED: entry %u not published with room in the ring\n", i);
            std::fflush(stdout);
            std::_Exit(1);
        }
        // Now and then the status view.
        if (i % 997 == 0) get_sound_status(txt, txt2);
    }
    recorder_done.store(true, std::memory_order_release);
}

void player(std::vector<uint8_t> &heard) {
    std::vector<uint8_t> buffer(SOUND_BUFFER_SAMPLES);
    for (;;) {
        if (hold.load(std::memory_order_acquire) == HOLD_ASKED) {
            hold.store(HOLDING, std::memory_order_release);
            wait_for([] { return hold.load(std::memory_order_acquire) != HOLDING; }, "the recorder to let go");
        }
        const bool done = recorder_done.load(std::memory_order_acquire);
        my_audio_callback(nullptr, buffer.data(), int(buffer.size()));
        bool any = false;
        for (uint8_t s : buffer)
            if (s != 0) {
                heard.push_back(s);
                any = true;
            } else if (!heard.empty()) {
                empty_samples.fetch_add(1, std::memory_order_release);
            }
        // A whole buffer of silence after the last record: all is heard.
        if (done && !any) return;
        if (!any) std::this_thread::yield();
    }
}

int fail(const char *what) {
    std::printf("FAILED: %s\n", what);
    return 1;
}

} // namespace

int main() {
    sound_ring_reset();
    std::vector<uint8_t> heard;

    std::thread play_thread(player, std::ref(heard));
    std::thread record_thread(recorder);
    record_thread.join();
    play_thread.join();

    const std::vector<uint8_t> expected = expected_samples(published);
    if (heard.size() != expected.size()) {
        std::printf("FAILED: heard %zu samples of level other than 0, expected %zu\n", heard.size(),
                    expected.size());
        return 1;
    }
    for (size_t i = 0; i < expected.size(); ++i)
        if (heard[i] != expected[i]) {
            std::printf("FAILED: sample %zu is %02X, expected %02X\n", i, unsigned(heard[i]),
                        unsigned(expected[i]));
            return 1;
        }
    const int planned_full = int(ENTRIES / FULL_EVERY);
    if (full_rounds != planned_full || full_seen != full_rounds)
        return fail("the ring was not found full each time it was driven full");
    if (full_with_1023_waiting != full_rounds)
        return fail("a full ring did not hold 1,023 entries");
    if (empty_rounds == 0 || empty_samples.load() == 0) return fail("the ring never ran empty");
    size_t dropped = 0;
    for (bool p : published) dropped += !p;
    if (dropped != size_t(full_rounds) * 2)
        return fail("entries other than those recorded into a full ring went unpublished");
    std::printf("PASSED: %u entries (%zu recorded into a full ring), %zu samples heard in order; "
                "ring full %d times, run empty %d times (%llu samples of silence), recorder "
                "waited %llu times\n",
                unsigned(ENTRIES), dropped, heard.size(), full_seen, empty_rounds,
                (unsigned long long)empty_samples.load(), (unsigned long long)recorder_waits);
    return 0;
}
