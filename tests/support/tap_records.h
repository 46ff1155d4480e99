// TAP records for tests, laid out byte for byte as the format has them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tape/tap.h"

inline void put16(std::vector<uint8_t> &v, unsigned w) {
    v.push_back(uint8_t(w));
    v.push_back(uint8_t(w >> 8));
}

// One record: quote, name, quote, an optional sync byte, the type, its
// length and address fields in the type's order, the data, the checksum and
// spare byte of 'M' and 'A' (`checksum` -1: the right one), the run address
// of 'B' and 'M'.
inline std::vector<uint8_t> record(const std::string &name, uint8_t type, uint16_t load,
                                   const std::vector<uint8_t> &data, uint16_t run,
                                   bool sync = false, int checksum = -1) {
    std::vector<uint8_t> f;
    f.reserve(name.size() + data.size() + 12);
    f.push_back('"');
    for (char c : name) f.push_back(uint8_t(c));
    f.push_back('"');
    if (sync) f.push_back(TAP_SYNC);
    f.push_back(type);
    if (type == 'B') {
        put16(f, unsigned(data.size()));
    } else if (type == 'M') {
        put16(f, unsigned(data.size()));
        put16(f, load);
    } else {
        put16(f, load);
        put16(f, unsigned(data.size()));
    }
    f.insert(f.end(), data.begin(), data.end());
    if (type == 'M' || type == 'A') {
        uint8_t sum = 0;
        for (uint8_t b : data) sum = uint8_t(sum + b);
        f.push_back(checksum < 0 ? sum : uint8_t(checksum));
        f.push_back(0);
    }
    if (type == 'B' || type == 'M') put16(f, run);
    return f;
}
