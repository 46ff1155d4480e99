// libFuzzer target for the ROM set file VELTROM.CFG: arbitrary bytes as the
// file over the default table. Whatever is read, every name must fit the
// table, and saving the table and reading the file back must give the very
// same table (read, save, read).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_dir.h"
#include "machine/romsets.h"

namespace {
char files[ROMSET_COUNT * ROMSET_SLOTS][ROM_NAME_MAX + 1];
uint8_t hwtypes[ROMSET_COUNT];
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    enter_fuzz_dir("romsets");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    put_file("VELTROM.CFG", data, size);
    init_ROMsets();
    if (!loadROMconfigfile()) std::abort(); // a regular file is always read
    for (const auto &name : romset_files)
        if (std::memchr(name, 0, sizeof name) == nullptr) std::abort();
    std::memcpy(files, romset_files, sizeof files);
    std::memcpy(hwtypes, romset_hwtypes, sizeof hwtypes);
    saveROMconfigfile();
    init_ROMsets();
    if (!loadROMconfigfile()) std::abort();
    for (int i = 0; i < ROMSET_COUNT * ROMSET_SLOTS; ++i)
        if (std::strcmp(files[i], romset_files[i]) != 0) std::abort();
    if (std::memcmp(hwtypes, romset_hwtypes, sizeof hwtypes) != 0) std::abort();
    return 0;
}
