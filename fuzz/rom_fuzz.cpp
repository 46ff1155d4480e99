// libFuzzer target for ROM files and CURRENT.ROM: arbitrary bytes as the
// slot files of a ROM set, built into CURRENT.ROM and started as a machine,
// and as a CURRENT.ROM read on its own. The first byte chooses the hardware
// (bits 0 and 1: 48K, 96K, 128K, 48K) and whether each slot file is padded
// to its 8 KiB with 0xFF (bit 7), so that sets that build and sets that are
// refused are both reached; the rest is cut into 8 KiB slot files (slots
// past the end are "none"). A set that builds must give CURRENT.ROM exactly
// the assembled image, and bank0 the same with the tape type's ROM patches;
// its code then runs for a frame
// (every device meeting whatever the ROM does); a set that is refused must
// leave the machine and CURRENT.ROM as they were. A CURRENT.ROM of other
// than 65,536 bytes or more must be refused, bank0 untouched.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_dir.h"
#include "machine/machine.h"
#include "machine/romsets.h"
#include "memory/banks.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"

namespace {

constexpr size_t SLOT = 8192, IMAGE = 65536;

std::vector<uint8_t> file_bytes(const char *name) {
    std::vector<uint8_t> out;
    FILE *f = std::fopen(name, "rb");
    if (!f) return out;
    uint8_t buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

std::vector<uint8_t> bank0_now() { return {memory.bank0, memory.bank0 + IMAGE}; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    enter_fuzz_dir("rom");
    // A machine running a ROM of NOPs, without TAP patches in its ROM.
    const std::vector<uint8_t> nops(SLOT, 0x00);
    put_file("nop.rom", nops.data(), nops.size());
    init_ROMsets();
    for (int slot = 0; slot < ROMSET_SLOTS; ++slot) std::strcpy(romset_files[slot], "nop.rom");
    tap.tape_mode = 1;
    init_tapestuff();
    if (!set_machine(0)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const int hw = data[0] & 3;
    const bool pad = data[0] & 0x80;
    const uint8_t *rom = data + 1;
    const size_t rom_size = size - 1;

    // The slot files of set 7 and the image they must build.
    std::vector<uint8_t> image(IMAGE, 0xFF);
    bool builds = true;
    for (int slot = 0; slot < ROMSET_SLOTS; ++slot) {
        const size_t at = size_t(slot) * SLOT;
        if (at >= rom_size && slot > 0) {
            std::strcpy(romset_files[7 * ROMSET_SLOTS + slot], "none");
            continue;
        }
        const size_t n = at < rom_size ? std::min(SLOT, rom_size - at) : 0;
        std::vector<uint8_t> file(rom + (n ? at : 0), rom + (n ? at : 0) + n);
        if (pad) file.resize(SLOT, 0xFF);
        if (file.size() < SLOT) builds = false;
        // (std::copy_n: an empty slot file's data() may be null.)
        std::copy_n(file.begin(), std::min(file.size(), SLOT), image.begin() + long(at));
        const std::string name = "slot" + std::to_string(slot) + ".rom";
        put_file(name.c_str(), file.data(), file.size());
        std::strcpy(romset_files[7 * ROMSET_SLOTS + slot], name.c_str());
    }
    romset_hwtypes[7] = uint8_t(hw == 3 ? 0 : hw);

    const std::vector<uint8_t> old_bank0 = bank0_now(), old_image = file_bytes("CURRENT.ROM");
    const int old_hw = hw_type, old_mc = machine_run.mc_type;
    if (set_machine(7)) {
        // bank0 holds the image as set_t_mode leaves it for the tape
        // type: the image itself outside TAP mode.
        const std::vector<uint8_t> started = bank0_now();
        std::memcpy(memory.bank0, image.data(), IMAGE);
        set_t_mode(int(tap.tape_mode));
        const std::vector<uint8_t> patched = bank0_now();
        std::memcpy(memory.bank0, started.data(), IMAGE);
        if (!builds || started != patched || file_bytes("CURRENT.ROM") != image ||
            hw_type != romset_hwtypes[7] || machine_run.mc_type != 7)
            std::abort();
        run_frame();
    } else {
        if (builds || bank0_now() != old_bank0 || file_bytes("CURRENT.ROM") != old_image ||
            hw_type != old_hw || machine_run.mc_type != old_mc)
            std::abort();
    }

    // The input as CURRENT.ROM on its own.
    put_file("CURRENT.ROM", rom, rom_size);
    const std::vector<uint8_t> before = bank0_now();
    std::vector<uint8_t> read(IMAGE, 0xA5);
    const int got = read_lynx_rom(read.data());
    if (got != (rom_size >= IMAGE) || bank0_now() != before) std::abort();
    if (got && std::memcmp(read.data(), rom, IMAGE) != 0) std::abort();
    return 0;
}
