// Fuzz target of the TAP reader: arbitrary bytes as a TAP file, with the
// start of BASIC taken from the first two bytes so that records near the
// top of memory are reached too. An accepted record must lie within the
// file and the 64 KiB address space (it is stored into a bank-sized buffer
// here, where AddressSanitizer sees any byte past it), and its information
// text must fit its buffer; a record whose checksum is wrong is judged
// damaged, with a reason. Typing the load command and the registers need
// the ROM and are left out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tape/tap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const uint16_t sob = uint16_t(data[0] | data[1] << 8);
    // The file in a buffer of its own size, so that reading past it is caught.
    std::vector<uint8_t> file(data + 2, data + size);
    tap_record rec;
    std::string why;
    if (!check_lynx_tap(file.data(), file.size(), sob, &rec, &why)) {
        if (why.empty()) std::abort(); // a refusal always says why
        return 0;
    }
    if (rec.length == 0 || rec.load + rec.length > 0x10000 ||
        rec.data + rec.length > file.size())
        std::abort();
    if (rec.type == TAP_BASIC && rec.load != sob) std::abort();
    // The checksum's verdict reads the byte after the data, within the
    // file, and a damaged record is refused with a reason.
    why.clear();
    if (tap_record_intact(rec, file.data(), &why) != (!rec.has_checksum || rec.checksum_ok) ||
        (rec.has_checksum && !rec.checksum_ok && why.empty()))
        std::abort();
    std::vector<uint8_t> bank(0x10000);
    std::memcpy(bank.data() + rec.load, file.data() + rec.data, rec.length);
    std::vector<char> info(TAP_INFO_SIZE);
    tap_info_text(rec, info.data());
    if (std::strlen(info.data()) >= TAP_INFO_SIZE) std::abort();
    return 0;
}
