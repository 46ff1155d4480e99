// Fuzz target of the DSK reader: arbitrary bytes as a DSK file, read
// through LibDsk's DSK drivers (standard and extended). The reader must
// refuse it with a reason, or give a 40- or 80-track image of the Lynx's
// shape; an image it gives must load into a drive sector for sector, and
// the DSK file saved from that drive must read back as the same image.
// LibDsk itself is the system's library, not instrumented here: a fault
// inside it shows as a crash, not as an AddressSanitizer report.
#include <vector>

#include "disk_fuzz.h"

namespace {
std::vector<uint8_t> image(DISK_80_BYTES), again(DISK_80_BYTES);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = disk_fuzz::write_input("in.dsk", data, size);
    int tracks = 0;
    std::string why;
    if (!read_dsk_image(path.c_str(), image.data(), &tracks, &why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    if (tracks != 40 && tracks != 80) std::abort();
    const size_t bytes = tracks == 40 ? DISK_40_BYTES : DISK_80_BYTES;
    if (load_dsk_disk(0, path.c_str()) != 0) std::abort();
    disk_fuzz::expect_drive_holds(0, image.data(), bytes);
    const std::string out = disk_fuzz::path_of("out.dsk");
    if (save_dsk_disk(0, out.c_str()) != 1) std::abort();
    int tracks_again = 0;
    if (!read_dsk_image(out.c_str(), again.data(), &tracks_again, &why) || tracks_again != tracks ||
        std::memcmp(image.data(), again.data(), bytes) != 0)
        std::abort();
    return 0;
}
