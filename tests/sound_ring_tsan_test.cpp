// The sound ring between two real threads, built with ThreadSanitizer: the
// recorder writes a long known sequence of entries while the player drains
// the ring in device-sized buffers, and the status text is read alongside.
// Every entry must be heard, in order, for exactly its number of samples;
// any data race the sanitizer sees ends the run with a failure.
//
// A program of its own (not linked with the machine): returns 0 when the
// samples match.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "sound/sound_ring.h"

namespace {

constexpr uint32_t ENTRIES = 100000;

// Never 0, so the level-0 samples of an empty ring are told apart.
uint8_t level_of(uint32_t i) { return uint8_t(i % 251 + 1); }
// 0 to 599 cycles: one to four samples, with remainders carried on.
uint32_t duration_of(uint32_t i) { return (i * 37u) % 600u; }

// The samples the entries give, without the level-0 gaps: an entry of
// duration d, with c cycles carried in, plays while more than 182 remain
// and carries the rest on.
std::vector<uint8_t> expected_samples() {
    std::vector<uint8_t> out;
    uint32_t carry = 0;
    for (uint32_t i = 0; i < ENTRIES; ++i) {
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

std::atomic<bool> recorder_done{false};
// How often the recorder had to wait for room, and how many level-0
// samples the player gave while the ring ran empty: both should be above 0
// for the run to have tried the full and the empty ring.
uint64_t recorder_waits = 0;
uint64_t gap_samples = 0;

void recorder() {
    char txt[SOUND_STATUS_TEXT_SIZE], txt2[SOUND_STATUS_TEXT_SIZE];
    for (uint32_t i = 0; i < ENTRIES; ++i) {
        // Keep clear of a full ring, where a record would replace the
        // newest entry: wait while fewer than 16 entries are free.
        for (;;) {
            const uint32_t a = sound_ptr_a.load(std::memory_order_relaxed);
            const uint32_t b = sound_ptr_b.load(std::memory_order_acquire);
            if ((b + SOUND_RING_SIZE - a) % SOUND_RING_SIZE >= 16) break;
            ++recorder_waits;
            std::this_thread::yield();
        }
        sound_ring_record(level_of(i), duration_of(i));
        // Now and then the status view, and a pause that lets the ring run
        // empty.
        if (i % 997 == 0) get_sound_status(txt, txt2);
        if (i % 5000 == 0) std::this_thread::yield();
    }
    recorder_done.store(true, std::memory_order_release);
}

// Buffers played after the recorder finished without a single sample of
// level other than 0, before giving up.
constexpr int IDLE_BUFFERS_AFTER_DONE = 100;

void player(std::vector<uint8_t> &heard, size_t wanted) {
    std::vector<uint8_t> buffer(SOUND_BUFFER_SAMPLES);
    int idle = 0;
    while (heard.size() < wanted && idle < IDLE_BUFFERS_AFTER_DONE) {
        const bool done = recorder_done.load(std::memory_order_acquire);
        my_audio_callback(nullptr, buffer.data(), int(buffer.size()));
        bool any = false;
        for (uint8_t s : buffer)
            if (s != 0) {
                heard.push_back(s);
                any = true;
            } else if (!heard.empty() && heard.size() < wanted) {
                ++gap_samples;
            }
        if (done && !any) ++idle;
        if (!any) std::this_thread::yield();
    }
}

} // namespace

int main() {
    sound_ring_reset();
    const std::vector<uint8_t> expected = expected_samples();
    std::vector<uint8_t> heard;
    heard.reserve(expected.size() + SOUND_BUFFER_SAMPLES);

    std::thread play_thread(player, std::ref(heard), expected.size());
    std::thread record_thread(recorder);
    record_thread.join();
    play_thread.join();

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
    std::printf("PASSED: %u entries, %zu samples heard in order (recorder waited %llu times, "
                "%llu samples of empty ring between them)\n",
                unsigned(ENTRIES), heard.size(), (unsigned long long)recorder_waits,
                (unsigned long long)gap_samples);
    return 0;
}
