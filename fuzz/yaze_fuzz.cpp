// Fuzz target of the YAZE loader: arbitrary bytes as a YAZE file. The
// header and size check must refuse it with a reason, or take it as a 40-
// or 80-track disk behind the 128-byte header; a disk it takes is loaded
// through the loader itself and the drive must then hold exactly the bytes
// after the header (up to the disk's size), and a YAZE save of that drive
// must be the fixed header and those bytes. The alerts of refused files are
// left out (the check gives their reasons).
#include <vector>

#include "disk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int tracks = 0;
    size_t offset = 0;
    std::string why;
    // The file in a buffer of its own size, so that reading past it is caught.
    const std::vector<uint8_t> file(data, data + size);
    if (!check_yaze_image(file.data(), file.size(), &tracks, &offset, &why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    const size_t image = tracks == 40 ? DISK_40_BYTES : DISK_80_BYTES;
    if (offset != YAZE_HEADER_BYTES || size < offset + image || size > DISK_STAGING_BYTES ||
        std::memcmp(data, "<CPM", 4) != 0)
        std::abort();
    const std::string path = disk_fuzz::write_input("in.yaz", data, size);
    if (load_ydisk(1, path.c_str()) != 0) std::abort();
    disk_fuzz::expect_drive_holds(1, data + offset, image);
    const std::string out = disk_fuzz::path_of("out.yaz");
    if (save_ydisk(1, out.c_str()) != 1) std::abort();
    FILE *f = std::fopen(out.c_str(), "rb");
    std::vector<uint8_t> saved(YAZE_HEADER_BYTES + image + 1);
    const size_t got = f ? std::fread(saved.data(), 1, saved.size(), f) : 0;
    if (f) std::fclose(f);
    if (got != YAZE_HEADER_BYTES + image ||
        std::memcmp(saved.data(), yazeheader, YAZE_HEADER_BYTES) != 0 ||
        std::memcmp(saved.data() + YAZE_HEADER_BYTES, data + offset, image) != 0)
        std::abort();
    return 0;
}
