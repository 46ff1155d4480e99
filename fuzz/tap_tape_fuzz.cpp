// Fuzz target of the TAP tape's reader: arbitrary bytes as a TAP file of
// several records, with the start of BASIC taken from the first two bytes.
// An accepted file must hold at least one record, each within the file, in
// order and not overlapping the one before; put in the tape, its listing
// has a line for each record and marks exactly one as next. A refusal
// always says why and leaves the tape as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tape/tap_tape.h"
#include "tape_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const uint16_t sob = uint16_t(data[0] | data[1] << 8);
    tape_fuzz::write_input(data + 2, size - 2);
    const size_t before = current_tap_tape().records.size();
    tap_tape tape;
    std::string why;
    if (!read_tap_tape(tape_fuzz::input_path().c_str(), sob, &tape, &why)) {
        if (why.empty() || current_tap_tape().records.size() != before) std::abort();
        return 0;
    }
    if (tape.records.empty() || tape.records.size() != tape.record_at.size()) std::abort();
    size_t end = 0;
    for (size_t i = 0; i < tape.records.size(); ++i) {
        const tap_record &r = tape.records[i];
        if (tape.record_at[i] < end || r.data < tape.record_at[i] ||
            r.data + r.length > tape.bytes.size() || r.after > tape.bytes.size() ||
            r.load + r.length > 0x10000)
            std::abort();
        end = r.after;
    }
    const size_t count = tape.records.size();
    insert_tap_tape(std::move(tape), count > 1 ? 1 : 0);
    const std::vector<std::string> lines = tap_tape_list();
    if (lines.size() != count) std::abort();
    size_t marked = 0;
    for (const std::string &l : lines) marked += l.rfind("> ", 0) == 0;
    if (marked != 1) std::abort();
    clear_tap_tape();
    return 0;
}
