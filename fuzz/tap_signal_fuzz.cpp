// Fuzz target of TAP files made into cassette signals: arbitrary bytes as a
// TAP file. An accepted BASIC or machine-code record must give the bytes the
// ROM writes for it (leaders, sync bytes, the quoted name, the record); the
// bytes after the leaders must give a signal of exactly the measured length
// (written into a buffer of that size, where AddressSanitizer sees any
// sample past it), and that signal
// must read back as those bytes when it is read the way the ROM reads a
// tape: from the first low half on, wait while the level is at or below the
// threshold, count the samples above it, a high half longer than 0.8 ms a
// 1 bit (the ROM's 1 bit lasts 2.1 ms, its 0 bit 1.07 ms, high and low
// halves alike, in real time at any rate). Other record types must
// give no signal. Playing it through the ROM itself needs the ROM and is
// left out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tape/tap.h"
#include "tape/tap_signal.h"
#include "tape/tape_signal.h"

namespace {

// The bytes a signal carries, read as the 48K ROM's bit reader reads them.
std::vector<uint8_t> read_back(const std::vector<uint8_t> &signal, uint32_t rate) {
    constexpr uint8_t threshold = 0x70; // the tape's threshold at start
    const double one_bit_count = rate * 0.0008;
    std::vector<uint8_t> bytes;
    size_t k = 0;
    unsigned byte = 0, bits = 0;
    // The first wave begins just above the threshold: the reader finds its
    // footing at the first low half.
    while (k < signal.size() && signal[k] > threshold) ++k;
    while (k < signal.size()) {
        while (k < signal.size() && signal[k] <= threshold) ++k; // low half
        unsigned high = 0;
        while (k < signal.size() && signal[k] > threshold) ++k, ++high;
        if (high == 0) break;
        byte = byte << 1 | (high > one_bit_count ? 1 : 0);
        if (++bits == 8) {
            bytes.push_back(uint8_t(byte));
            byte = bits = 0;
        }
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The file in a buffer of its own size, so that reading past it is caught.
    const std::vector<uint8_t> file(data, data + size);
    tap_record rec;
    std::string why;
    if (!check_lynx_tap(file.data(), file.size(), 0, &rec, &why)) return 0;
    const std::vector<uint8_t> tape = tap_tape_bytes(rec, file.data());
    if (rec.type != TAP_BASIC && rec.type != TAP_CODE) {
        if (!tape.empty()) std::abort();
        return 0;
    }
    // Leader, sync, quoted name, leader, sync, type, length, the data...
    const size_t name_block = TAPE_LEADER_BYTES + 1 + rec.name.size() + 2;
    const size_t head =
        name_block + TAPE_LEADER_BYTES + 1 + 1 + 2 + (rec.type == TAP_CODE ? 2 : 0);
    const size_t tail = (rec.type == TAP_CODE ? 2 : 0) + 3;
    if (tape.size() != head + rec.length + tail) std::abort();
    if (tape[TAPE_LEADER_BYTES] != TAP_SYNC || tape[name_block + TAPE_LEADER_BYTES] != TAP_SYNC ||
        tape[name_block + TAPE_LEADER_BYTES + 1] != rec.type)
        std::abort();
    for (size_t i = 0; i < rec.length; ++i)
        if (tape[head + i] != file[rec.data + i]) std::abort();

    for (size_t i = 0; i < TAPE_LEADER_BYTES; ++i)
        if (tape[i] != 0 || tape[name_block + i] != 0) std::abort();

    // The signal of the bytes after the leaders (a leader is only zero bytes,
    // and its million samples would make every run slow).
    std::vector<uint8_t> bytes(tape.begin() + TAPE_LEADER_BYTES, tape.begin() + name_block);
    bytes.insert(bytes.end(), tape.begin() + name_block + TAPE_LEADER_BYTES, tape.end());
    const uint64_t length = tape_signal_length(bytes, TAPE_BASE_RATE);
    std::vector<uint8_t> signal(length);
    write_tape_signal(bytes, TAPE_BASE_RATE, signal.data());
    if (read_back(signal, TAPE_BASE_RATE) != bytes) std::abort();
    // At another rate: exactly the measured length too.
    const uint32_t rate = 22050 + uint32_t(size % 7) * 4321;
    std::vector<uint8_t> other(tape_signal_length(bytes, rate));
    write_tape_signal(bytes, rate, other.data());
    if (read_back(other, rate) != bytes) std::abort();
    return 0;
}
