// libFuzzer target for the state file reader: arbitrary bytes as a state
// file, put into a machine without a ROM (the machine as it starts). Two
// kinds of input: a file beginning with the state magic is given as it is;
// any other input is a list of changes to a good state of that machine
// (each a 4-byte offset and a byte), after which its checksum is made
// right again, so that the checks behind the checksum are reached too.
// The reader must refuse or take every input without reading or writing
// outside its buffers, and a state it takes must be what the machine then
// is: encoded again it is taken again and encodes the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_dir.h"
#include "state/state_file.h"

namespace {
std::vector<uint8_t> good;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    enter_fuzz_dir("state");
    good = encode_state(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> file;
    if (is_state_file(data, size)) {
        file.assign(data, data + size);
    } else {
        file = good;
        for (size_t i = 0; i + 5 <= size; i += 5) {
            uint32_t at = 0;
            std::memcpy(&at, data + i, 4);
            file[at % file.size()] = data[i + 4];
        }
        if (file.size() >= 12) {
            const uint32_t crc = crc32_of(file.data(), file.size() - 12);
            for (int k = 0; k < 4; ++k) file[file.size() - 4 + size_t(k)] = uint8_t(crc >> (8 * k));
        }
    }
    std::string why;
    if (!decode_state(file.data(), file.size(), why)) {
        if (why.empty()) std::abort(); // a refusal says why
        return 0;
    }
    const std::vector<uint8_t> again = encode_state(false);
    if (!decode_state(again.data(), again.size(), why) || encode_state(false) != again)
        std::abort();
    // Back to the machine the good state describes, for the next input.
    if (!decode_state(good.data(), good.size(), why)) std::abort();
    return 0;
}
