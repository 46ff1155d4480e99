// TAP records turned into the cassette signal that the Lynx 48K ROM writes
// for them, for the ROM's own LOAD and MLOAD to read from the raw tape.
//
// How the ROM writes a tape (its byte writer at 0x0D67, called through the
// vector at 0x62A6): each byte goes out bit by bit, the most significant
// first, and each bit is one wave of an 80-level sine table (0x0D09 to
// 0x0D58, ended by a zero) sent level by level to the sound port: the whole
// table for a 1 bit, every other level for a 0 bit, at the start-up speed
// (TAPE 0), each level held until the next is written: 103 T-states within
// a wave, 185 from a bit's last level to the next bit's first, some 370 to
// 410 from a byte's to the next byte's (682 between the name block and the
// record's leader), as the ROM's own loops take on the 48K's 4 MHz clock. The recorder keeps the level, times four,
// at the tape's sample rate. A block is a leader of 3 x 256 zero bytes,
// the sync byte 0xA5 and the block's bytes; SAVE writes the quoted name as
// one block and the program as a second, MSAVE the same with its
// machine-code block. The ROM's reader waits out the low half of each wave
// and counts the high half, against 0x50 polls at TAPE 0, so these waves
// read as the bits they carry. (A few of the ROM's gaps between the bytes
// of a record's head and tail are some 30 T-states shorter than the ones
// kept here: far below what its reader tells.)
//
// Reading a signal back goes only as far as the first record's name and
// type (for the ROM's own LOAD "NAME" or MLOAD "NAME" to be typed).
//
// Left out: the other TAPE speeds, the 128K ROM's tape routines, and the
// data ('A') records, which no routine of the 48K ROM writes or reads.
#include "tape/tap_signal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "core/host.h"
#include "core/safe_file.h"
#include "tape/tape_signal.h"

namespace {

// The ROM's wave table (0x0D09): one period of the levels it writes to the
// sound port, starting just below the middle level 0x20 and going down
// first.
constexpr uint8_t wave_levels[80] = {
    0x1D, 0x1B, 0x18, 0x16, 0x14, 0x12, 0x10, 0x0E, 0x0C, 0x0A, 0x09, 0x07, 0x06, 0x05,
    0x04, 0x03, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
    0x09, 0x0A, 0x0C, 0x0E, 0x10, 0x12, 0x14, 0x16, 0x18, 0x1B, 0x1D, 0x20, 0x22, 0x24,
    0x27, 0x29, 0x2B, 0x2D, 0x2F, 0x31, 0x33, 0x35, 0x36, 0x38, 0x39, 0x3A, 0x3B, 0x3C,
    0x3D, 0x3D, 0x3D, 0x3E, 0x3D, 0x3D, 0x3D, 0x3C, 0x3B, 0x3A, 0x39, 0x38, 0x36, 0x35,
    0x33, 0x31, 0x2F, 0x2D, 0x2B, 0x29, 0x27, 0x24, 0x22, 0x20};

// The sample the recorder keeps for a sound-port level on the 48K and 96K.
constexpr uint8_t recorded(uint8_t level) { return uint8_t(level * 4); }

// Steps through the table for a 1 bit and for a 0 bit at TAPE 0.
constexpr unsigned STEP_ONE = 1, STEP_ZERO = 2;

static_assert(LEVELS_ONE_BIT == std::size(wave_levels) / STEP_ONE);
static_assert(LEVELS_ZERO_BIT == std::size(wave_levels) / STEP_ZERO);

// T-states from one level written to the next, as the ROM's SAVE takes them
// on the 48K and 96K (4 MHz): within a wave, and from a bit's last level to
// the next bit's first. A gap before a 1 bit is one T-state longer (the
// ROM steps its table by a different path).
constexpr uint32_t T_WITHIN_WAVE = 103, T_NEXT_BIT = 185;
// From a byte's last level to the next byte's first, by where the byte is:
// in a leader (and after each 256 bytes of it, and before the sync byte),
// the sync byte, the name's opening quote, a character of the name, its
// closing quote (before the record's leader), a byte of the record.
constexpr uint32_t T_LEADER_BYTE = 371, T_LEADER_CHUNK = 411, T_BEFORE_SYNC = 391;
constexpr uint32_t T_AFTER_SYNC = 395, T_NAME_BYTE = 390, T_NEXT_BLOCK = 682;
constexpr uint32_t T_RECORD_BYTE = 397;
constexpr uint32_t SAVE_CPU_HZ = 4000000;
// The last level is held as long as after any bit, then the motor stops.
constexpr uint32_t T_LAST = T_NEXT_BIT;

// The gap after byte i (of n) of a block structure whose name block's
// closing quote is at name_end: the record block's leader follows it.
uint32_t byte_gap(size_t i, size_t name_end) {
    const size_t second_leader = name_end + 1;
    const bool first_block = i <= name_end;
    const size_t block_start = first_block ? 0 : second_leader;
    const size_t k = i - block_start; // the byte's place in its block
    if (k < TAPE_LEADER_BYTES) {
        if (k + 1 == TAPE_LEADER_BYTES) return T_BEFORE_SYNC;
        return (k + 1) % 256 == 0 ? T_LEADER_CHUNK : T_LEADER_BYTE;
    }
    if (k == TAPE_LEADER_BYTES) return T_AFTER_SYNC;
    if (first_block && k == TAPE_LEADER_BYTES + 1) return T_LEADER_BYTE; // the opening quote
    if (first_block) return i == name_end ? T_NEXT_BLOCK : T_NAME_BYTE;
    return T_RECORD_BYTE;
}

// Each level the ROM writes for `tape_bytes`, in order, with the T-states it
// is held: on(level, t_start, t_end). Returns the T-states of the whole.
template <typename F>
uint64_t walk_levels(const std::vector<uint8_t> &tape_bytes, F on) {
    uint64_t t = 0;
    const size_t n = tape_bytes.size();
    // The name block is the leader, the sync byte and the quoted name: the
    // record's leader follows the name's closing quote.
    size_t name_end = n;
    size_t quotes = 0;
    for (size_t i = TAPE_LEADER_BYTES + 1; i < n && quotes < 2; ++i)
        if (tape_bytes[i] == '"' && ++quotes == 2) name_end = i;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = tape_bytes[i];
        for (int bit = 7; bit >= 0; --bit) {
            const unsigned step = (b >> bit & 1) ? STEP_ONE : STEP_ZERO;
            // The bit after this one: the next of this byte, or the first
            // of the next byte.
            const bool next_one = bit > 0 ? (b >> (bit - 1) & 1) != 0
                                          : i + 1 < n && (tape_bytes[i + 1] & 0x80) != 0;
            for (unsigned k = 0; k < std::size(wave_levels); k += step) {
                uint32_t held = T_WITHIN_WAVE;
                if (k + step >= std::size(wave_levels)) {
                    if (i + 1 == n && bit == 0)
                        held = T_LAST;
                    else
                        held = (bit > 0 ? T_NEXT_BIT : byte_gap(i, name_end)) + (next_one ? 1 : 0);
                }
                on(recorded(wave_levels[k]), t, t + held);
                t += held;
            }
        }
    }
    return t;
}

// The sample of time t (T-states from the signal's start) at `rate` Hz.
uint64_t sample_at(uint64_t t, uint32_t rate) { return t * rate / SAVE_CPU_HZ; }

void put16(std::vector<uint8_t> &v, unsigned w) {
    v.push_back(uint8_t(w));
    v.push_back(uint8_t(w >> 8));
}

// A leader and the sync byte: where every block begins.
void leader(std::vector<uint8_t> &v) {
    v.insert(v.end(), TAPE_LEADER_BYTES, 0);
    v.push_back(TAP_SYNC);
}

} // namespace

std::vector<uint8_t> tap_tape_bytes(const tap_record &rec, const uint8_t *bytes) {
    std::vector<uint8_t> v;
    if (rec.type != TAP_BASIC && rec.type != TAP_CODE) return v;
    // The name block: the name between its quotes.
    leader(v);
    v.push_back('"');
    v.insert(v.end(), rec.name.begin(), rec.name.end());
    v.push_back('"');
    // The record block.
    leader(v);
    v.push_back(rec.type);
    put16(v, rec.length);
    if (rec.type == TAP_CODE) put16(v, rec.load);
    v.insert(v.end(), bytes + rec.data, bytes + rec.data + rec.length);
    if (rec.type == TAP_CODE) {
        // The file's own checksum, so that a damaged record reads as one.
        v.push_back(bytes[rec.data + rec.length]);
        v.push_back(TAPE_LAST_BLOCK);
    }
    // The ROM writes the high byte of the run address a second time: the
    // last bit read then still has a wave after it to end its count.
    put16(v, rec.run);
    v.push_back(uint8_t(rec.run >> 8));
    return v;
}

uint64_t tape_signal_length(const std::vector<uint8_t> &tape_bytes, uint32_t rate) {
    return sample_at(walk_levels(tape_bytes, [](uint8_t, uint64_t, uint64_t) {}), rate);
}

void write_tape_signal(const std::vector<uint8_t> &tape_bytes, uint32_t rate, uint8_t *out) {
    // As the recorder keeps them: each level from the sample of its start to
    // the sample of the next level's.
    walk_levels(tape_bytes, [&](uint8_t level, uint64_t start, uint64_t end) {
        for (uint64_t k = sample_at(start, rate); k < sample_at(end, rate); ++k) out[k] = level;
    });
}

bool is_tap_name(const char *path) {
    const size_t n = std::strlen(path);
    return n >= 4 && strcasecmp(path + n - 4, ".tap") == 0;
}

int load_tap_signal(const char *path) {
    char text[600];
    std::string reason;
    // A TAP file holds one record; like the TAP loader, only its first
    // TAP_BUFFER_SIZE bytes are read.
    std::vector<uint8_t> bytes(TAP_BUFFER_SIZE);
    size_t size = 0;
    const file_read_result read = read_regular_file(path, bytes.data(), bytes.size(), &size, &reason);
    if (read == FILE_NOT_OPENED || read == FILE_NOT_A_FILE) {
        std::snprintf(text, sizeof text, "Couldn't Open TAP file %s: %s", path, reason.c_str());
        gui_error(text);
        return 0;
    }
    auto refuse = [&](const std::string &why) {
        std::snprintf(text, sizeof text, ":( Can't load TAP file %s as a tape signal: %s", path,
                      why.c_str());
        gui_error(text);
        return 0;
    };
    if (read == FILE_READ_FAILED) return refuse(reason);
    tap_record rec;
    std::string why;
    // A BASIC record goes wherever the ROM's LOAD puts it then; here it is
    // only checked against the whole address space.
    if (!check_lynx_tap(bytes.data(), size, 0, &rec, &why)) return refuse(why);
    const std::vector<uint8_t> tape_bytes = tap_tape_bytes(rec, bytes.data());
    if (tape_bytes.empty()) {
        std::snprintf(text, sizeof text,
                      "a record of type '%c' (0x%02x) has no tape form the Lynx ROM reads; only "
                      "BASIC ('B') and machine-code ('M') records can be played",
                      rec.type >= 0x20 && rec.type < 0x7F ? char(rec.type) : '?',
                      unsigned(rec.type));
        return refuse(text);
    }
    if (!tape_deck.raw_tape) return refuse("there is no tape buffer");
    const uint64_t length = tape_signal_length(tape_bytes, tape_deck.raw_sample_rate);
    if (length > tape_deck.raw_buflen) {
        std::snprintf(text, sizeof text, "its signal takes %llu samples, more than the tape's %u",
                      static_cast<unsigned long long>(length), unsigned(tape_deck.raw_buflen));
        return refuse(text);
    }
    tape_deck.tape_pace = TAPE_PACE_REAL_TIME;
    write_tape_signal(tape_bytes, tape_deck.raw_sample_rate, tape_deck.raw_tape);
    tape_deck.raw_samples = uint32_t(length);
    tape_deck.tape_end = tape_deck.raw_samples;
    rewind_raw();
    return int(length);
}

namespace {

// The waves of a signal, each told by the length of its high half: what the
// ROM's bit reader counts.
class wave_reader {
public:
    wave_reader(const uint8_t *samples, size_t count, uint8_t threshold)
        : s_(samples), n_(count), threshold_(threshold) {
        // The reader finds its footing at the first low half.
        while (k_ < n_ && s_[k_] > threshold_) ++k_;
    }

    // The length of the next wave's high half; 0 when the signal ends
    // before that high half does.
    size_t next_high() {
        while (k_ < n_ && s_[k_] <= threshold_) ++k_;
        size_t high = 0;
        while (k_ < n_ && s_[k_] > threshold_) ++k_, ++high;
        return k_ < n_ ? high : 0;
    }

    // Wait for a leader and its sync byte; false at the end of the signal.
    // The leader's mean high half is kept for the bits that follow.
    bool find_sync() {
        uint64_t sum = 0, waves = 0;
        for (;;) {
            const size_t high = next_high();
            if (high == 0) return false;
            if (waves >= MIN_LEADER_WAVES) {
                zero_ = double(sum) / double(waves);
                if (bit_of(high) == 1) {
                    // The first bit of the sync byte: seven more.
                    int byte = 1;
                    for (int i = 1; i < 8 && byte >= 0; ++i) {
                        const int bit = bit_of(next_high());
                        byte = bit < 0 ? -1 : byte << 1 | bit;
                    }
                    if (byte == TAP_SYNC) return true;
                    sum = waves = 0; // not a block: look for the next leader
                    continue;
                }
            }
            // A wave unlike the leader's so far starts a new leader.
            if (waves > 0) {
                const double mean = double(sum) / double(waves);
                if (double(high) < 0.7 * mean || double(high) > 1.3 * mean) sum = waves = 0;
            }
            sum += high;
            ++waves;
        }
    }

    // The next byte of a block, the most significant bit first; -1 when a
    // wave is no bit or the signal ends.
    int next_byte() {
        int byte = 0;
        for (int i = 0; i < 8; ++i) {
            const int bit = bit_of(next_high());
            if (bit < 0) return -1;
            byte = byte << 1 | bit;
        }
        return byte;
    }

private:
    // Waves of 0 bits a leader has before its sync byte counts (the ROM
    // writes 768 bytes of them).
    static constexpr uint64_t MIN_LEADER_WAVES = 256;

    // 0 for a high half about as long as the leader's, 1 for one about
    // twice as long, -1 for anything else (or the end of the signal).
    int bit_of(size_t high) const {
        const double h = double(high);
        if (high == 0 || h < 0.5 * zero_ || h > 3.0 * zero_) return -1;
        return h < 1.5 * zero_ ? 0 : 1;
    }

    const uint8_t *s_;
    size_t n_;
    uint8_t threshold_;
    size_t k_ = 0;
    double zero_ = 0; // the mean high half of the last leader's waves
};

// The longest name read, and how many bytes before its opening quote are
// skipped (the ROM writes none).
constexpr size_t HEADER_NAME_MAX = 255;
constexpr int HEADER_SKIP_MAX = 16;

} // namespace

namespace {

// A BASIC record's length, program and run address, after its type byte.
void read_basic_rest(wave_reader &tape, tape_header *out) {
    const int lo = tape.next_byte(), hi = lo < 0 ? -1 : tape.next_byte();
    if (hi < 0) return;
    const unsigned length = unsigned(lo | hi << 8);
    for (unsigned i = 0; i < length; ++i)
        if (tape.next_byte() < 0) return;
    const int run_lo = tape.next_byte(), run_hi = run_lo < 0 ? -1 : tape.next_byte();
    if (run_hi < 0) return;
    out->length = uint16_t(length);
    out->run = uint16_t(run_lo | run_hi << 8);
    out->whole = true;
}

} // namespace

bool read_tape_header(const uint8_t *samples, size_t count, uint8_t threshold, tape_header *out) {
    wave_reader tape(samples, count, threshold);
    while (tape.find_sync()) {
        // The name block: up to its opening quote, then to its closing one.
        int c = tape.next_byte();
        for (int skipped = 0; c >= 0 && c != '"' && skipped < HEADER_SKIP_MAX; ++skipped)
            c = tape.next_byte();
        if (c != '"') continue;
        std::string name;
        while ((c = tape.next_byte()) >= 0 && c != '"' && name.size() < HEADER_NAME_MAX)
            name += char(c);
        if (c != '"') continue;
        out->name = name;
        // The record block's type byte, its first.
        out->type = 0;
        out->whole = false;
        out->length = out->run = 0;
        if (tape.find_sync()) {
            const int type = tape.next_byte();
            if (type > 0) out->type = uint8_t(type);
            if (type == TAP_BASIC) read_basic_rest(tape, out);
        }
        return true;
    }
    return false;
}
