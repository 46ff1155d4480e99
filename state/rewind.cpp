// The rewind history (state/rewind.h): the newest snapshot kept whole, each
// older one as its XOR against its newer neighbour, run-length coded: runs
// of bytes that did not change cost a few bytes, the bytes that did are
// kept as they are. Winding back one snapshot is undoing one XOR; the
// oldest snapshot leaves without touching the others.
// Left out: anything of the host (the sound already played, the panel).
#include "state/rewind.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "state/state_file.h"

namespace {

// An older snapshot: its length and the run-length code of its bytes XOR
// its newer neighbour's (bytes past the neighbour's end taken as 0). The
// code is a list of (zero run, literal run, literal bytes), each run's
// length as a little-endian base-128 number.
struct snapshot_delta {
    uint32_t size = 0;
    int frames = 0; // the machine's frames from this snapshot to its newer neighbour
    std::vector<uint8_t> code;
};

using host_clock = std::chrono::steady_clock;

struct rewind_history {
    std::vector<uint8_t> newest;        // whole; empty when the history is empty
    std::deque<snapshot_delta> older;   // oldest first
    int frames_since_newest = 0;        // frames the machine ran since `newest`
    long frames_in_deltas = 0;          // the deltas' frames together
    size_t delta_bytes = 0;             // the codes' bytes together
    bool space_by_host_time = true;
    host_clock::time_point snapshot_done; // when the newest was taken
    host_clock::duration snapshot_cost{}; // what taking it cost
    unsigned inits_seen = 0;            // machine_inits when the history began
    std::vector<uint8_t> scratch;       // where a code is written before it is kept
};

rewind_history history;

// What one kept delta costs besides its code (the deque's entry).
constexpr size_t DELTA_OVERHEAD = sizeof(snapshot_delta);

void put_count(std::vector<uint8_t> &out, size_t n) {
    while (n >= 0x80) {
        out.push_back(uint8_t(n | 0x80));
        n >>= 7;
    }
    out.push_back(uint8_t(n));
}

size_t get_count(const uint8_t *&p, const uint8_t *end) {
    size_t n = 0;
    for (int shift = 0; p < end; shift += 7) {
        const uint8_t b = *p++;
        n |= size_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return n;
}

// The code of `older` against `newer`, into `out` (cleared first).
void encode_delta(const std::vector<uint8_t> &older, const std::vector<uint8_t> &newer,
                  std::vector<uint8_t> &out) {
    out.clear();
    const size_t n = older.size(), m = std::min(n, newer.size());
    const uint8_t *a = older.data(), *b = newer.data();
    auto x = [&](size_t i) -> uint8_t { return uint8_t(a[i] ^ (i < m ? b[i] : 0)); };
    size_t i = 0;
    while (i < n) {
        // The bytes that did not change, eight at a time where both have them.
        const size_t zero_from = i;
        while (i + 8 <= m) {
            uint64_t u, v;
            std::memcpy(&u, a + i, 8);
            std::memcpy(&v, b + i, 8);
            if (u != v) break;
            i += 8;
        }
        while (i < n && x(i) == 0) ++i;
        // Then those that did, until eight unchanged ones in a row (fewer
        // are cheaper kept in the literal run) or the end.
        const size_t literal_from = i;
        while (i < n) {
            if (x(i) != 0) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < n && j - i < 8 && x(j) == 0) ++j;
            if (j == n || j - i >= 8) break;
            i = j;
        }
        put_count(out, literal_from - zero_from);
        put_count(out, i - literal_from);
        for (size_t k = literal_from; k < i; ++k) out.push_back(x(k));
    }
}

// `older` rebuilt from its code and its newer neighbour.
std::vector<uint8_t> decode_delta(const snapshot_delta &d, const std::vector<uint8_t> &newer) {
    std::vector<uint8_t> older(d.size);
    const size_t m = std::min<size_t>(d.size, newer.size());
    const uint8_t *p = d.code.data(), *end = p + d.code.size();
    size_t i = 0;
    while (p < end && i < d.size) {
        const size_t zeros = std::min(get_count(p, end), d.size - i);
        for (const size_t stop = i + zeros; i < stop; ++i) older[i] = i < m ? newer[i] : 0;
        const size_t literal = std::min(get_count(p, end), d.size - i);
        for (const size_t stop = i + literal; i < stop && p < end; ++i)
            older[i] = uint8_t(*p++ ^ (i < m ? newer[i] : 0));
    }
    for (; i < d.size; ++i) older[i] = i < m ? newer[i] : 0;
    return older;
}

void drop_oldest() {
    history.delta_bytes -= history.older.front().code.size() + DELTA_OVERHEAD;
    history.frames_in_deltas -= history.older.front().frames;
    history.older.pop_front();
}

// The newest snapshot dropped; the next older one becomes the newest.
void drop_newest() {
    std::vector<uint8_t> next = decode_delta(history.older.back(), history.newest);
    history.delta_bytes -= history.older.back().code.size() + DELTA_OVERHEAD;
    history.frames_in_deltas -= history.older.back().frames;
    history.older.pop_back();
    history.newest.swap(next);
}

void take_snapshot(host_clock::time_point start) {
    std::vector<uint8_t> state = encode_state(false);
    if (!history.newest.empty()) {
        encode_delta(history.newest, state, history.scratch);
        snapshot_delta d;
        d.size = uint32_t(history.newest.size());
        d.frames = history.frames_since_newest;
        d.code.assign(history.scratch.begin(), history.scratch.end());
        history.delta_bytes += d.code.size() + DELTA_OVERHEAD;
        history.frames_in_deltas += d.frames;
        history.older.push_back(std::move(d));
    }
    history.newest.swap(state);
    history.frames_since_newest = 0;
    while (!history.older.empty() && (history.frames_in_deltas > REWIND_FRAMES_KEPT ||
                                      rewind_memory() > REWIND_MEMORY_LIMIT))
        drop_oldest();
    history.snapshot_done = host_clock::now();
    history.snapshot_cost = history.snapshot_done - start;
}

// Whether the next snapshot is due: enough frames since the last, and (when
// spacing by the host's time) enough host time that the last one's cost
// is within its share.
bool snapshot_due(host_clock::time_point now) {
    if (history.newest.empty()) return true;
    if (history.frames_since_newest < REWIND_FRAMES_PER_SNAPSHOT) return false;
    if (!history.space_by_host_time) return true;
    return double(history.snapshot_cost.count()) <=
           REWIND_HOST_SHARE * double((now - history.snapshot_done).count());
}

} // namespace

void rewind_frame_ended() {
    if (history.inits_seen != machine_inits) {
        rewind_clear();
        history.inits_seen = machine_inits;
    }
    if (!history.newest.empty()) ++history.frames_since_newest;
    if (history.newest.empty() || history.frames_since_newest >= REWIND_FRAMES_PER_SNAPSHOT) {
        const host_clock::time_point now = host_clock::now();
        if (snapshot_due(now)) take_snapshot(now);
    }
}

void rewind_space_by_host_time(bool on) { history.space_by_host_time = on; }

bool rewind_step_back() {
    if (history.newest.empty()) return false;
    if (history.frames_since_newest == 0) {
        // The machine stands at the newest: the one before it.
        if (history.older.empty()) return false;
        drop_newest();
    }
    std::string why;
    if (!decode_state(history.newest.data(), history.newest.size(), why)) {
        // A snapshot of this very machine is always taken back; should one
        // not be, the history is of no use.
        rewind_clear();
        return false;
    }
    history.frames_since_newest = 0;
    return true;
}

void rewind_clear() {
    history.newest.clear();
    history.newest.shrink_to_fit();
    history.older.clear();
    history.older.shrink_to_fit();
    history.delta_bytes = 0;
    history.frames_in_deltas = 0;
    history.frames_since_newest = 0;
    history.scratch.clear();
    history.scratch.shrink_to_fit();
    history.inits_seen = machine_inits;
}

int rewind_snapshots() { return history.newest.empty() ? 0 : int(history.older.size()) + 1; }

long rewind_frames_held() {
    if (history.newest.empty()) return 0;
    return history.frames_in_deltas + history.frames_since_newest;
}

long rewind_frames_since_snapshot() { return history.frames_since_newest; }

size_t rewind_memory() {
    return history.newest.capacity() + history.scratch.capacity() + history.delta_bytes;
}
