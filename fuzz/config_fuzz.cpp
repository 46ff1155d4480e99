// libFuzzer target for the settings file VELTCONF.CFG: arbitrary bytes as
// the file, read and applied through the setters as at start-up (ROM set 0
// is a ROM of NOPs here, the other sets have no ROM files, so a machine
// type starts a machine or is refused). Every setting must come out in its
// range, and the file the setters write back must load to the same
// settings (the volume, the gamepad's keys and the recent files too). The window and the sound device are the headless runner's.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_dir.h"
#include "keyboard/keyboard.h"
#include "keyboard/pad_map.h"
#include "machine/machine.h"
#include "machine/romsets.h"
#include "settings/config.h"
#include "settings/recent_files.h"
#include "settings/views.h"
#include "sound/sound.h"
#include "sound/sound_ring.h"
#include "tape/tape_signal.h"
#include "video/display.h"

namespace {

std::vector<int> settings_now() {
    std::vector<int> s = {speed.emu_speed, machine_run.mc_type, memmap_bankno, show_memmap, show_status,
                          show_sysvars, emu_display, get_display_w(), get_display_h(),
                          get_display_x(), get_display_y(), SoundEnable, key_mode,
                          sound_volume.load()};
    for (int key : pad_map) s.push_back(key);
    for (int kind = 0; kind < RECENT_KIND_COUNT; ++kind)
        for (const recent_file &f : recent_files(kind)) s.push_back(f.type);
    return s;
}

// The recent files' paths, list by list.
std::vector<std::string> recent_paths() {
    std::vector<std::string> paths;
    for (int kind = 0; kind < RECENT_KIND_COUNT; ++kind) {
        for (const recent_file &f : recent_files(kind)) paths.push_back(f.path);
        paths.push_back("");
    }
    return paths;
}

bool recent_in_range() {
    for (int kind = 0; kind < RECENT_KIND_COUNT; ++kind) {
        const std::vector<recent_file> &l = recent_files(kind);
        if (l.size() > size_t(RECENT_FILES_MAX)) return false;
        for (const recent_file &f : l)
            if (f.type < 0 || f.type > (kind == RECENT_TAPE ? 4 : 2) || f.path.empty() ||
                f.path[0] != '/')
                return false;
    }
    for (int key : pad_map)
        if (key < 0 || key >= pad_key_choice_count) return false;
    return sound_volume >= 0 && sound_volume <= SOUND_VOLUME_MAX;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    enter_fuzz_dir("config");
    const std::vector<uint8_t> nops(8192, 0x00);
    put_file("lynx48-1.rom", nops.data(), nops.size());
    put_file("lynx48-2.rom", nops.data(), nops.size());
    init_ROMsets();
    saveROMconfigfile();
    init_tapestuff();
    if (!set_machine(0)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Each input from the same start: no recent files left by the one before.
    clear_recent_files();
    put_file("VELTCONF.CFG", data, size);
    if (!loadconfigfile()) std::abort(); // a regular file is always read
    const std::vector<int> first = settings_now();
    const std::vector<std::string> first_paths = recent_paths();
    if (!recent_in_range()) std::abort();
    if (speed.emu_speed < 0 || speed.emu_speed > 9 || machine_run.mc_type < 0 || machine_run.mc_type > 7 || memmap_bankno < 0 ||
        memmap_bankno > 4 || (show_memmap | show_status | show_sysvars) > 1 ||
        show_memmap < 0 || show_status < 0 || show_sysvars < 0 || key_mode < 0 || key_mode > 1 ||
        get_display_w() < WINDOW_MIN_SIDE || get_display_w() > WINDOW_MAX_SIDE ||
        get_display_h() < WINDOW_MIN_SIDE || get_display_h() > WINDOW_MAX_SIDE ||
        get_display_x() < -WINDOW_MAX_PLACE || get_display_x() > WINDOW_MAX_PLACE ||
        get_display_y() < -WINDOW_MAX_PLACE || get_display_y() > WINDOW_MAX_PLACE)
        std::abort();
    // What the setters wrote loads to the same settings.
    saveconfigfile();
    if (!loadconfigfile() || settings_now() != first || recent_paths() != first_paths)
        std::abort();
    return 0;
}
