// Fuzz target of the LDF loader: arbitrary bytes as an LDF file. The size
// check must refuse it with a reason, or take it as a 40- or 80-track disk;
// a disk it takes is loaded through the loader itself (the file read whole,
// the working image replaced) and the drive must then hold exactly the
// file's first 204,800 or 819,200 bytes, and nothing past them. The alerts
// of refused files are left out (the check gives their reasons).
#include "disk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int tracks = 0;
    std::string why;
    if (!check_ldf_image(size, &tracks, &why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    if ((tracks == 40 && size < DISK_40_BYTES) || (tracks == 80 && size < DISK_80_BYTES) ||
        size > LDF_FILE_MAX)
        std::abort();
    const std::string path = disk_fuzz::write_input("in.ldf", data, size);
    if (load_ldisk(0, path.c_str()) != 0) std::abort();
    disk_fuzz::expect_drive_holds(0, data, tracks == 40 ? DISK_40_BYTES : DISK_80_BYTES);
    return 0;
}
