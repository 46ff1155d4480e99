// The settings file VELTCONF.CFG: the file each setter writes, the loader
// and its reading rules, first start, and files that cannot be read or
// written. Also the safe writes of the other settings and ROM files
// (VELTROM.CFG, CURRENT.ROM, the dummy ROM): a write that fails part way
// keeps the old file byte for byte.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "file_checks.h"
#include "large_files.h"
#include "keyboard/keyboard.h"
#include "keyboard/pad_map.h"
#include "machine/machine.h"
#include "machine/romsets.h"
#include "machine_fixture.h"
#include "settings/config.h"
#include "settings/folders.h"
#include "settings/recent_files.h"
#include "settings/views.h"
#include "sound/sound.h"
#include "sound/sound_ring.h"
#include "tape/tape_signal.h"
#include "test_host.h"
#include "video/display.h"

namespace fs = std::filesystem;

namespace {

const std::string rule(67, '=');

// Every value the file holds.
struct settings {
    int emu_speed, mc_type, memmap_bankno, show_memmap, show_status, show_sysvars, emu_display,
        display_w, display_h, display_x, display_y, SoundEnable, key_mode, fast_tape;
    bool operator==(const settings &) const = default;
};

void PrintTo(const settings &s, std::ostream *os) {
    *os << "speed " << s.emu_speed << ", type " << s.mc_type << ", bank " << s.memmap_bankno
        << ", memmap " << s.show_memmap << ", status " << s.show_status << ", sysvars "
        << s.show_sysvars << ", display " << s.emu_display << " (" << s.display_w << "x"
        << s.display_h << " at " << s.display_x << ", " << s.display_y << "), sound " << s.SoundEnable << ", key mode " << s.key_mode << ", fast tape " << s.fast_tape;
}

settings current_settings() {
    return {speed.emu_speed,    machine_run.mc_type,     memmap_bankno,   show_memmap,
            show_status,  show_sysvars, get_display_mode(), get_display_w(),
            get_display_h(), get_display_x(), get_display_y(), SoundEnable, key_mode, fast_tape};
}

// The program's first-start values (the 48K at 100 %, the 512 x 512 window
// near the screen's top-left corner, keys by character).
const settings first_start = {2, 0, 0, 0, 0, 0, 0, 512, 512, 20, 0, 0, 1, 1};

// The display window as at a first start.
void first_start_window() {
    set_display(0);
    set_display_w(512);
    set_display_h(512);
    set_display_x(20);
    set_display_y(0);
}

// The gamepad's keys at a first start, and the recent-files lists empty.
const std::string default_pad_line =
    "pad_map= up=UP down=DOWN left=LEFT right=RIGHT a=SPACE b=RETURN x=none y=none "
    "back=ESCAPE start=none lb=none rb=none\n";
const std::string no_recent_files =
    "recent_tape_1=\nrecent_tape_2=\nrecent_tape_3=\nrecent_tape_4=\nrecent_tape_5=\n"
    "recent_tape_6=\nrecent_tape_7=\nrecent_tape_8=\n"
    "recent_disk_1=\nrecent_disk_2=\nrecent_disk_3=\nrecent_disk_4=\nrecent_disk_5=\n"
    "recent_disk_6=\nrecent_disk_7=\nrecent_disk_8=\n";

// n right-aligned in six characters, as "%6d" writes it.
std::string field(int n) {
    std::string s = std::to_string(n);
    return std::string(s.size() < 6 ? 6 - s.size() : 0, ' ') + s;
}

// The file as the program must write it for these settings.
std::string file_for(const settings &s) {
    return rule + "\nRUDURAR configuration file\n" + rule + "\n" +
           "emu_speed= " + field(s.emu_speed) + "\t\t#emulator speed\n" +
           "mc_type= " + field(s.mc_type) + "\t\t#machine type\n" +
           // The views' windows, none moved yet.
           "view_places=\n" +
           "show_memmap= " + field(s.show_memmap) + "\n" +
           "show_status= " + field(s.show_status) + "\n" +
           "show_sysvars= " + field(s.show_sysvars) + "\n" +
           "memmap_bankno= " + field(s.memmap_bankno) + "\n" +
           "emu_display= " + field(s.emu_display) + "\n" +
           "display_w= " + field(s.display_w) + "\n" +
           "display_h= " + field(s.display_h) + "\n" +
           "display_x= " + field(s.display_x) + "\n" +
           "display_y= " + field(s.display_y) + "\n" +
           "SoundEnable= " + field(s.SoundEnable) + "\n" +
           "key_mode= " + field(s.key_mode) + "\n" +
           "fast_tape= " + field(s.fast_tape) + "\n" +
           // The volume and the gamepad's keys as at a first start.
           "sound_volume=    100\n" + default_pad_line +
           // The file dialogs' folders, none chosen yet.
           "tape_folder=\ndisk_folder=\nrom_folder=\npicture_folder=\n" + no_recent_files;
}

std::string text_of(const std::vector<uint8_t> &b) { return {b.begin(), b.end()}; }
std::vector<uint8_t> bytes_of(const std::string &s) { return {s.begin(), s.end()}; }
std::string config_file() { return text_of(read_file("VELTCONF.CFG")); }
void write_config(const std::string &text) { write_file("VELTCONF.CFG", bytes_of(text)); }

// The names in the working directory that are neither ROM files, the
// drives' working images nor the files the test expects: temporary files
// left behind would show here.
std::vector<std::string> stray_files(const std::vector<std::string> &expected) {
    std::vector<std::string> stray;
    for (const auto &e : fs::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".rom")) continue;
        // The drives' working images, made at start-up.
        if (name == "lynxdisk0" || name == "lynxdisk1") continue;
        if (std::find(expected.begin(), expected.end(), name) == expected.end())
            stray.push_back(name);
    }
    return stray;
}

// The file's inode: a file replaced by another gets a new one.
ino_t inode_of(const char *name) {
    struct stat st {};
    stat(name, &st);
    return st.st_ino;
}

// The booted 48K (the real ROM in a temporary working directory) with every
// setting back at its first-start value, and no settings file yet.
class Settings : public Lynx48Test {
protected:
    Settings() { boot_frames = 0; }
    void SetUp() override {
        Lynx48Test::SetUp();
        if (IsSkipped()) return;
        test_host::save_settings = true;
        first_start_window();
        show_memmap = show_status = show_sysvars = 0;
        memmap_bankno = 0;
        SoundEnable = 0;
        key_mode = 1;
        fast_tape = 1;
        sound_volume = SOUND_VOLUME_MAX;
        default_pad_map();
        clear_recent_files();
        for (view_place &p : view_places) p = {};
        ASSERT_EQ(current_settings(), first_start);
        fs::remove("VELTCONF.CFG");
        test_host::reset();
    }
    void TearDown() override { test_host::save_settings = false; }

    // Set 5 becomes the real 48K ROM under other file names, so that a
    // machine type other than 0 can boot.
    void real_rom_as_set5() {
        std::vector<uint8_t> image(65536, 0xFF);
        const auto r1 = read_file("lynx48-1.rom"), r2 = read_file("lynx48-2.rom");
        std::copy(r1.begin(), r1.end(), image.begin());
        std::copy(r2.begin(), r2.end(), image.begin() + 0x2000);
        install_fixture_romset(5, 0, image);
    }
};

// ---------------------------------------------------------------- writing

TEST_F(Settings, FileIsWrittenByteForByte) {
    real_rom_as_set5();
    set_machine(5);
    set_speed(7);
    set_show_memmap(1);
    set_show_sysvars(1);
    set_memmap_bankno(3);
    set_display(2);
    set_SoundEnable(1);
    set_key_mode(0);
    set_fast_tape(0);
    set_sound_volume(35);
    set_pad_key(PAD_B, 46); // Z, the last of the keys
    set_file_folder(FOLDER_DISK, "/home/lynx/disks");
    add_recent_file(RECENT_TAPE, 0, "/home/lynx/tapes/A.TAP");
    add_recent_file(RECENT_TAPE, 4, "/home/lynx/tapes/B.WAV");
    add_recent_file(RECENT_DISK, 1, "/home/lynx/disks/CPM.DSK");
    ASSERT_TRUE(test_host::errors.empty()) << test_host::errors[0];
    const std::string want =
        "===================================================================\n"
        "RUDURAR configuration file\n"
        "===================================================================\n"
        "emu_speed=      7\t\t#emulator speed\n"
        "mc_type=      5\t\t#machine type\n"
        "view_places=\n"
        "show_memmap=      1\n"
        "show_status=      0\n"
        "show_sysvars=      1\n"
        "memmap_bankno=      3\n"
        "emu_display=      2\n"
        "display_w=   1024\n"
        "display_h=   1024\n"
        "display_x=     20\n"
        "display_y=      0\n"
        "SoundEnable=      1\n"
        "key_mode=      0\n"
        "fast_tape=      0\n"
        "sound_volume=     35\n"
        "pad_map= up=UP down=DOWN left=LEFT right=RIGHT a=SPACE b=Z x=none y=none "
        "back=ESCAPE start=none lb=none rb=none\n"
        "tape_folder=\n"
        "disk_folder= /home/lynx/disks\n"
        "rom_folder=\n"
        "picture_folder=\n"
        "recent_tape_1= 4 /home/lynx/tapes/B.WAV\n"
        "recent_tape_2= 0 /home/lynx/tapes/A.TAP\n"
        "recent_tape_3=\nrecent_tape_4=\nrecent_tape_5=\nrecent_tape_6=\nrecent_tape_7=\n"
        "recent_tape_8=\n"
        "recent_disk_1= 1 /home/lynx/disks/CPM.DSK\n"
        "recent_disk_2=\nrecent_disk_3=\nrecent_disk_4=\nrecent_disk_5=\nrecent_disk_6=\n"
        "recent_disk_7=\nrecent_disk_8=\n";
    EXPECT_EQ(config_file(), want);
    set_file_folder(FOLDER_DISK, "");
    EXPECT_EQ(stray_files({"VELTCONF.CFG", "VELTROM.CFG", "CURRENT.ROM", "none"}),
              std::vector<std::string>{});
}

// Each setter saves the whole file with its new value in it.
TEST_F(Settings, EverySetterSavesItsValue) {
    real_rom_as_set5();
    struct {
        const char *setter;
        std::function<void()> call;
        std::function<void(settings &)> change;
    } cases[] = {
        {"set_speed", [] { set_speed(5); }, [](settings &s) { s.emu_speed = 5; }},
        {"set_machine", [] { set_machine(5); }, [](settings &s) { s.mc_type = 5; }},
        {"set_memmap_bankno", [] { set_memmap_bankno(4); },
         [](settings &s) { s.memmap_bankno = 4; }},
        {"set_show_memmap", [] { set_show_memmap(1); }, [](settings &s) { s.show_memmap = 1; }},
        {"set_show_status", [] { set_show_status(1); }, [](settings &s) { s.show_status = 1; }},
        {"set_show_sysvars", [] { set_show_sysvars(1); },
         [](settings &s) { s.show_sysvars = 1; }},
        {"set_display", [] { set_display(2); },
         [](settings &s) { s.emu_display = 2, s.display_w = s.display_h = 1024; }},
        {"set_display_w", [] { set_display_w(700); }, [](settings &s) { s.display_w = 700; }},
        {"set_display_h", [] { set_display_h(600); }, [](settings &s) { s.display_h = 600; }},
        {"set_display_x", [] { set_display_x(-30); }, [](settings &s) { s.display_x = -30; }},
        {"set_display_y", [] { set_display_y(44); }, [](settings &s) { s.display_y = 44; }},
        {"set_SoundEnable", [] { set_SoundEnable(1); }, [](settings &s) { s.SoundEnable = 1; }},
        {"set_key_mode", [] { set_key_mode(0); }, [](settings &s) { s.key_mode = 0; }},
        {"set_fast_tape", [] { set_fast_tape(0); }, [](settings &s) { s.fast_tape = 0; }},
    };
    settings want = first_start;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setter);
        fs::remove("VELTCONF.CFG");
        c.call();
        c.change(want);
        EXPECT_EQ(current_settings(), want);
        EXPECT_EQ(config_file(), file_for(want));
    }
    EXPECT_TRUE(test_host::errors.empty());
}

// ---------------------------------------------------------------- reading

TEST_F(Settings, LoadAppliesEveryValueThroughItsSetter) {
    real_rom_as_set5();
    const settings saved = {6, 5, 2, 1, 1, 1, 2, 900, 700, 33, 44, 1, 0, 0};
    write_config(file_for(saved));
    test_host::reset();
    EXPECT_EQ(loadconfigfile(), 1);
    EXPECT_EQ(current_settings(), saved);
    EXPECT_TRUE(test_host::errors.empty());
    // Each value reached the panel through its setter.
    EXPECT_EQ(test_host::gui_speed, 6);
    EXPECT_EQ(test_host::gui_mtype, 5);
    EXPECT_EQ(test_host::gui_memmap_bank, 2);
    EXPECT_EQ(test_host::gui_view_shown[VIEW_MEMMAP], 1);
    EXPECT_EQ(test_host::gui_view_shown[VIEW_STATUS], 1);
    EXPECT_EQ(test_host::gui_view_shown[VIEW_SYSVARS], 1);
    EXPECT_EQ(test_host::gui_display, 2);
    EXPECT_EQ(test_host::gui_sound, 1);
    EXPECT_EQ(test_host::gui_key_mode, 0);
    // The machine was re-initialised for the type, and its budgets follow
    // the speed (1000 %).
    EXPECT_EQ(machine_run.emu_cycles_lineblank, 880);
    EXPECT_EQ(machine_run.emu_cycles_scanline, 2560);
    EXPECT_EQ(machine_run.emu_cycles, 136000);
    // The last setter left the file holding what was loaded.
    EXPECT_EQ(config_file(), file_for(saved));
}

TEST_F(Settings, LoaderRules) {
    using change = std::function<void(settings &)>;
    const change none = [](settings &) {};
    struct {
        const char *what;
        std::string text;
        change apply;
        std::vector<std::string> errors_containing = {}; // in order
    } cases[] = {
        {"a key glued to other text", "xemu_speed=  3\n", [](settings &s) { s.emu_speed = 3; }},
        {"white space and signs", "show_status=\t +1\nSoundEnable=-1 # on\n",
         [](settings &s) { s.show_status = 1, s.SoundEnable = -1; }},
        {"two keys on one line", "SoundEnable= 1 emu_speed= 4\n",
         [](settings &s) { s.SoundEnable = 1, s.emu_speed = 4; }},
        // The refusals come in the fixed key order, not in the line's order.
        {"keys applied in the fixed order", "key_mode= 5\tmemmap_bankno= 9\temu_speed= 11\n", none,
         {"Speed", "Memory bank", "Keyboard mode"}},
        {"fast tape off", "fast_tape= 0\n", [](settings &s) { s.fast_tape = 0; }},
        {"fast tape out of range", "fast_tape= 2\n", none, {"Fast tape 2 is out of range"}},
        {"a key twice: the last wins", "emu_speed= 3\nshow_memmap= 1\nemu_speed= 5\n",
         [](settings &s) { s.emu_speed = 5, s.show_memmap = 1; }},
        {"a key twice on one line: the first counts", "emu_speed= 3 emu_speed= 5\n",
         [](settings &s) { s.emu_speed = 3; }},
        {"keys without numbers", "emu_speed= x\nmc_type=\nkey_mode= -\nSoundEnable=\n", none},
        {"a number too big for an int", "emu_speed= 99999999999999999999\n", none},
        {"header and comments only", rule + "\nRUDURAR configuration file\n# emu_speed\n", none},
        {"the window's size and place", "display_w= 100\ndisplay_h=   70\ndisplay_y= -9\n",
         [](settings &s) { s.display_w = 100, s.display_h = 70, s.display_y = -9; }},
        {"a window too small", "display_w= 63\n", none, {"Window width 63 is out of range"}},
        {"a place off every screen", "display_x= 20000\n", none,
         {"Window place across 20000 is out of range"}},
        // Lines are read whole, however long: a key or its number is never
        // cut in two, and no part of a line is read as a line of its own.
        {"a key after the 199th character", std::string(199, 'x') + "emu_speed= 6\n",
         [](settings &s) { s.emu_speed = 6; }},
        {"a key far into a long line", std::string(100000, 'y') + "key_mode= 0\n",
         [](settings &s) { s.key_mode = 0; }},
        {"a key across the 199th character", std::string(195, 'x') + "emu_speed= 6\n",
         [](settings &s) { s.emu_speed = 6; }},
        {"a number across the 199th character", std::string(187, 'x') + "emu_speed= 12345\n",
         none, {"Speed 12345 is out of range"}},
        {"a line of exactly 199 characters", std::string(187, ' ') + "emu_speed= 6\n",
         [](settings &s) { s.emu_speed = 6; }},
        {"CR LF line ends", "show_sysvars= 1\r\nemu_speed= 1\r\n",
         [](settings &s) { s.show_sysvars = 1, s.emu_speed = 1; }},
        {"last line without a line end", "show_sysvars= 1\nkey_mode= 0",
         [](settings &s) { s.show_sysvars = 1, s.key_mode = 0; }},
        {"empty file", "", none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        set_speed(2);
        show_memmap = show_status = show_sysvars = 0;
        SoundEnable = 0;
        key_mode = 1;
        fast_tape = 1;
        first_start_window();
        ASSERT_EQ(current_settings(), first_start);
        test_host::reset();
        write_config(c.text);
        EXPECT_EQ(loadconfigfile(), 1);
        settings want = first_start;
        c.apply(want);
        EXPECT_EQ(current_settings(), want);
        ASSERT_EQ(test_host::errors.size(), c.errors_containing.size());
        for (size_t i = 0; i < c.errors_containing.size(); ++i)
            EXPECT_NE(test_host::errors[i].find(c.errors_containing[i]), std::string::npos)
                << test_host::errors[i];
        // The window was asked for a new size only when the file gave one.
        EXPECT_EQ(test_host::video_modes.empty(), want.display_w == 512 && want.display_h == 512);
    }
}

// The window comes back at its size and place, after the display mode
// (which sets a size of its own).
TEST_F(Settings, WindowSizeAndPlaceAreAppliedAfterTheMode) {
    write_config("emu_display= 2\ndisplay_w= 640\ndisplay_h= 480\ndisplay_x= 100\n"
                 "display_y= 50\n");
    test_host::reset();
    EXPECT_EQ(loadconfigfile(), 1);
    EXPECT_EQ(test_host::video_modes,
              (std::vector<test_host::video_mode>{{1024, 1024, VIDEO_RESIZABLE},
                                                  {640, 1024, VIDEO_RESIZABLE},
                                                  {640, 480, VIDEO_RESIZABLE}}));
    EXPECT_EQ(test_host::window_moves.back(), (test_host::window_move{100, 50}));
    settings want = first_start;
    want.emu_display = 2, want.display_w = 640, want.display_h = 480;
    want.display_x = 100, want.display_y = 50;
    EXPECT_EQ(current_settings(), want);
    EXPECT_EQ(config_file(), file_for(want));
}

// Without speed and machine type the start-up budgets stay in force.
TEST_F(Settings, FileWithoutSpeedAndTypeKeepsTheInitialBudgets) {
    machine_run.emu_cycles_lineblank = 88;
    machine_run.emu_cycles_scanline = 256;
    machine_run.emu_cycles = 13000;
    write_config("show_status= 1\nSoundEnable= 1\nkey_mode= 0\n");
    EXPECT_EQ(loadconfigfile(), 1);
    EXPECT_EQ(speed.emu_speed, 2);
    EXPECT_EQ(machine_run.mc_type, 0);
    EXPECT_EQ(machine_run.emu_cycles_lineblank, 88);
    EXPECT_EQ(machine_run.emu_cycles_scanline, 256);
    EXPECT_EQ(machine_run.emu_cycles, 13000);
    EXPECT_EQ(show_status, 1);
    EXPECT_EQ(SoundEnable, 1);
    EXPECT_EQ(key_mode, 0);
}

// A file written before the keyboard mode was kept loads as before.
TEST_F(Settings, FileWithoutKeyModeKeepsTheKeyboardMode) {
    const std::string old_file = rule + "\nRUDURAR configuration file\n" + rule + "\n" +
                                 "emu_speed=      4\t\t#emulator speed\n"
                                 "mc_type=      0\t\t#machine type\n"
                                 "show_memmap=      0\n"
                                 "show_status=      1\n"
                                 "show_sysvars=      0\n"
                                 "memmap_bankno=      1\n"
                                 "emu_display=      1\n"
                                 "display_w=    512\n"
                                 "display_h=    512\n"
                                 "SoundEnable=      1\n";
    key_mode = 0;
    write_config(old_file);
    EXPECT_EQ(loadconfigfile(), 1);
    const settings want = {4, 0, 1, 0, 1, 0, 1, 512, 512, 20, 0, 1, 0, 1};
    EXPECT_EQ(current_settings(), want);
    EXPECT_EQ(config_file(), file_for(want));
    EXPECT_TRUE(test_host::errors.empty());
}

// The views' window places: what the file holds, and what it refuses.
TEST_F(Settings, ViewPlacesReadBackAndBadTextsChangeNothing) {
    set_view_place(PLACE_MEMSCAN, 700, -40);
    EXPECT_EQ(view_places_text(), "- - - 700,-40 -");
    EXPECT_NE(config_file().find("\nview_places= - - - 700,-40 -\n"), std::string::npos)
        << config_file();
    set_view_places_text("1,2 - 3,4 - 16384,-16384");
    EXPECT_EQ(view_places_text(), "1,2 - 3,4 - 16384,-16384");
    test_host::reset();
    for (const char *bad : {"1,2", "1,2 - - - - -", "x - - - -", "1,2,3 - - - -",
                            "16385,0 - - - -", "1, - - - -", "1,2x - - - -"}) {
        SCOPED_TRACE(bad);
        set_view_places_text(bad);
        EXPECT_EQ(view_places_text(), "1,2 - 3,4 - 16384,-16384");
    }
    EXPECT_EQ(test_host::errors.size(), 7u);
    EXPECT_NE(test_host::errors[0].find("are not five X,Y or -"), std::string::npos)
        << test_host::errors[0];
    set_view_place(PLACE_STATUS, 16385, 0);
    EXPECT_EQ(view_places_text(), "1,2 - 3,4 - 16384,-16384");
    for (view_place &p : view_places) p = {};
    EXPECT_EQ(view_places_text(), "");
}

// ---------------------------------------------------------------- first start

TEST_F(Settings, MissingFileLoadsSilentlyAndWritesNothing) {
    EXPECT_EQ(loadconfigfile(), 0);
    EXPECT_TRUE(test_host::errors.empty());
    EXPECT_FALSE(fs::exists("VELTCONF.CFG"));
    EXPECT_EQ(current_settings(), first_start);
}

TEST_F(Settings, FirstStartWritesTheFileSilentlyAndReadsItBack) {
    load_settings();
    EXPECT_TRUE(test_host::errors.empty()) << test_host::errors[0];
    EXPECT_EQ(config_file(), file_for(first_start));
    EXPECT_EQ(current_settings(), first_start);
    // Read back through the setters.
    EXPECT_EQ(test_host::gui_speed, 2);
    EXPECT_EQ(test_host::gui_key_mode, 1);

    // The next start reads what the first one wrote.
    set_SoundEnable(1);
    SoundEnable = 0;
    test_host::reset();
    load_settings();
    EXPECT_EQ(SoundEnable, 1);
    EXPECT_TRUE(test_host::errors.empty());
}

// ---------------------------------------------------------------- failures

TEST_F(Settings, UnreadableFileIsReportedAndChangesNothing) {
    fs::create_directory("VELTCONF.CFG"); // opens, but cannot be read
    show_status = 1;
    EXPECT_EQ(loadconfigfile(), 0);
    EXPECT_EQ(test_host::errors, std::vector<std::string>{"could not open COnfig for reading"});
    settings want = first_start;
    want.show_status = 1;
    EXPECT_EQ(current_settings(), want);
    EXPECT_EQ(test_host::gui_view_shown[VIEW_STATUS], -1);

    // At start-up: it cannot be written either, and stays as it is.
    test_host::reset();
    load_settings();
    EXPECT_EQ(test_host::errors,
              (std::vector<std::string>{"could not open COnfig for reading",
                                        "Cannot open VELT Configuration File for writing",
                                        "could not open COnfig for reading"}));
    EXPECT_EQ(current_settings(), want);
    EXPECT_TRUE(fs::is_directory("VELTCONF.CFG"));
    EXPECT_TRUE(fs::is_empty("VELTCONF.CFG"));
}

// A file far larger than any settings file is refused by its size, before
// a byte of it is read: at once, in little memory, with an alert naming
// it, its size and the limit; the settings stay as they were. The start-up
// that follows (the machine started, the window placed and sized by the
// window manager, the views' places kept) leaves the file as it is; a
// setting the user changes replaces it.
TEST_F(Settings, HugeFileIsRefusedByItsSizeAndKept) {
    const uint64_t huge = 2 * GiB;
    ASSERT_TRUE(sparse_file("VELTCONF.CFG", bytes_of("emu_speed= 5\nshow_memmap= 1\n"), huge));
    const ino_t inode = inode_of("VELTCONF.CFG");
    const std::string refused =
        ":( VELTCONF.CFG is 2147483648 bytes, over the 1048576-byte limit of a settings file - "
        "not read; the settings stay as they were, and the file is kept until a setting is "
        "changed";
    // Where its memory cannot grow by 256 MiB, the process carries on.
    ASSERT_EQ(run_with_memory_room(256 * MiB, [] { return loadconfigfile() == -1 ? 0 : 1; }), 0);

    show_status = 1;
    int result = 0;
    const work_cost cost = cost_of([&] { result = loadconfigfile(); });
    EXPECT_EQ(result, -1);
    EXPECT_LT(cost.bytes_read, 1 * MiB);
    EXPECT_LT(cost.seconds, 5.0);
    EXPECT_EQ(test_host::errors, std::vector<std::string>{refused});
    settings want = first_start;
    want.show_status = 1;
    EXPECT_EQ(current_settings(), want);

    // The desktop's start-up.
    test_host::reset();
    load_settings();
    set_machine(machine_run.mc_type);
    display_window_resized(600, 400);
    display_window_moved(100, 50);
    set_view_place(VIEW_STATUS, 300, 200);
    EXPECT_EQ(test_host::errors, std::vector<std::string>{refused});
    EXPECT_EQ(fs::file_size("VELTCONF.CFG"), huge);
    EXPECT_EQ(inode_of("VELTCONF.CFG"), inode);

    // The user's choice.
    set_speed(4);
    want.emu_speed = 4;
    want.display_w = 600;
    want.display_h = 400;
    want.display_x = 100;
    want.display_y = 50;
    EXPECT_EQ(current_settings(), want);
    EXPECT_LT(fs::file_size("VELTCONF.CFG"), 1 * MiB);
    // The file as written for these settings, the views' places aside.
    const auto without_view_places = [](std::string text) {
        const size_t at = text.find("view_places=");
        return at == std::string::npos ? text : text.erase(at, text.find('\n', at) + 1 - at);
    };
    EXPECT_EQ(without_view_places(config_file()), without_view_places(file_for(want)));
    // From then on every change is written again.
    set_speed(2);
    EXPECT_NE(config_file().find("emu_speed=      2"), std::string::npos) << config_file();
    EXPECT_EQ(test_host::errors, std::vector<std::string>{refused});
}

TEST_F(Settings, FailedWriteKeepsTheOldFileAndTheSettings) {
    set_speed(3);
    const auto old_file = read_file("VELTCONF.CFG");
    ASSERT_EQ(text_of(old_file), file_for({3, 0, 0, 0, 0, 0, 0, 512, 512, 20, 0, 0, 1, 1}));
    test_host::reset();
    {
        file_size_limit limit(100); // the file needs some 500 bytes
        set_SoundEnable(1);
        set_speed(4);
    }
    EXPECT_EQ(read_file("VELTCONF.CFG"), old_file);
    ASSERT_EQ(test_host::errors.size(), 2u);
    for (const auto &e : test_host::errors)
        EXPECT_EQ(e,
                  ":( Couldn't write the VELT Configuration File VELTCONF.CFG: File too large "
                  "- the old file is kept");
    // The settings stay in memory, and the next save writes them.
    EXPECT_EQ(SoundEnable, 1);
    EXPECT_EQ(speed.emu_speed, 4);
    EXPECT_EQ(stray_files({"VELTCONF.CFG", "VELTROM.CFG", "CURRENT.ROM", "none"}),
              std::vector<std::string>{});
    saveconfigfile();
    EXPECT_EQ(config_file(), file_for({4, 0, 0, 0, 0, 0, 0, 512, 512, 20, 0, 1, 1, 1}));
}

TEST_F(Settings, DirectoryInPlaceOfTheFileIsReported) {
    fs::create_directory("VELTCONF.CFG");
    set_SoundEnable(1);
    EXPECT_EQ(test_host::errors,
              std::vector<std::string>{"Cannot open VELT Configuration File for writing"});
    EXPECT_EQ(SoundEnable, 1);
    EXPECT_TRUE(fs::is_empty("VELTCONF.CFG"));
    EXPECT_EQ(stray_files({"VELTCONF.CFG", "VELTROM.CFG", "CURRENT.ROM", "none"}),
              std::vector<std::string>{});
}

// The file's reader and writer are one table: every key of it is written
// with the value its getter gives and read back through its setter.
TEST_F(Settings, EveryKeyOfTheTableIsWrittenAndReadBack) {
    real_rom_as_set5();
    // A value for each key other than its first-start one. The folders are
    // texts, and may hold what looks like another key.
    const struct {
        const char *key;
        int value;
        const char *text;
    } values[] = {{"emu_speed=", 5, nullptr},      {"mc_type=", 5, nullptr},
                  {"view_places=", 0, "- 700,40 -16384,16384 - 5,6"},
                  {"show_memmap=", 1, nullptr},    {"show_status=", 1, nullptr},
                  {"show_sysvars=", 1, nullptr},   {"memmap_bankno=", 3, nullptr},
                  {"emu_display=", 2, nullptr},    {"display_w=", 800, nullptr},
                  {"display_h=", 600, nullptr},    {"display_x=", -30, nullptr},
                  {"display_y=", 40, nullptr},     {"SoundEnable=", 1, nullptr},
                  {"key_mode=", 0, nullptr},       {"fast_tape=", 0, nullptr},
                  {"sound_volume=", 64, nullptr},
                  {"pad_map=", 0, "up=W down=S left=A right=D a=SPACE b=RETURN x=none y=none "
                                  "back=ESCAPE start=RETURN lb=SHIFT rb=CONTROL"},
                  {"tape_folder=", 0, "/home/lynx/tapes"},
                  {"disk_folder=", 0, "/media/disks with spaces"},
                  {"rom_folder=", 0, "/roms/emu_speed= 9"},
                  {"picture_folder=", 0, "pictures"},
                  {"recent_tape_1=", 0, "4 /tapes/one.wav"},
                  {"recent_tape_2=", 0, "0 /tapes/two words.TAP"},
                  {"recent_tape_3=", 0, "1 /tapes/3.LSF"},
                  {"recent_tape_4=", 0, "2 /tapes/mc_type= 5.TAP"},
                  {"recent_tape_5=", 0, "3 /tapes/5.RAW"},
                  {"recent_tape_6=", 0, "0 /tapes/6.TAP"},
                  {"recent_tape_7=", 0, "0 /tapes/7.TAP"},
                  {"recent_tape_8=", 0, "0 /tapes/8.TAP"},
                  {"recent_disk_1=", 0, "0 /disks/1.LDF"},
                  {"recent_disk_2=", 0, "1 /disks/2.DSK"},
                  {"recent_disk_3=", 0, "2 /disks/3.YAZ"},
                  {"recent_disk_4=", 0, "0 /disks/4.LDF"},
                  {"recent_disk_5=", 0, "0 /disks/5.LDF"},
                  {"recent_disk_6=", 0, "0 /disks/6.LDF"},
                  {"recent_disk_7=", 0, "0 /disks/7.LDF"},
                  {"recent_disk_8=", 0, "0 /disks/8.LDF"}};
    ASSERT_EQ(size_t(config_key_count), std::size(values));
    for (int i = 0; i < config_key_count; ++i) {
        ASSERT_STREQ(config_keys[i].key, values[i].key) << "the file's order";
        if (values[i].text)
            config_keys[i].set_text(values[i].text);
        else
            config_keys[i].set(values[i].value);
    }
    saveconfigfile();
    const std::string written = config_file();
    for (const auto &v : values)
        EXPECT_NE(written.find(std::string(v.key) + " " + (v.text ? v.text : field(v.value))),
                  std::string::npos)
            << v.key << " in\n" << written;

    // Back to the first start (the file left alone), then the file read.
    test_host::save_settings = false;
    first_start_window();
    set_machine(0);
    set_speed(2);
    show_memmap = show_status = show_sysvars = 0;
    memmap_bankno = 0;
    SoundEnable = 0;
    key_mode = 1;
    fast_tape = 1;
    sound_volume = SOUND_VOLUME_MAX;
    default_pad_map();
    clear_recent_files();
    for (int kind = 0; kind < FOLDER_KIND_COUNT; ++kind) set_file_folder(kind, "");
    for (view_place &p : view_places) p = {};
    ASSERT_EQ(current_settings(), first_start);
    ASSERT_EQ(config_file(), written);
    test_host::save_settings = true;
    ASSERT_EQ(loadconfigfile(), 1);
    for (int i = 0; i < config_key_count; ++i) {
        if (values[i].text)
            EXPECT_EQ(config_keys[i].get_text(), values[i].text) << config_keys[i].key;
        else
            EXPECT_EQ(config_keys[i].get(), values[i].value) << config_keys[i].key;
    }
    EXPECT_EQ(config_file(), written);
    EXPECT_TRUE(test_host::errors.empty());
    set_machine(0);
    for (int kind = 0; kind < FOLDER_KIND_COUNT; ++kind) set_file_folder(kind, "");
}

// The machine never writes the settings file: its setters only tell the
// host, and a host that does not keep the file (the runner's, this one's
// unless asked) writes nothing.
TEST_F(Settings, SettersWithoutTheDesktopWriteNothing) {
    set_speed(3);
    const auto old_file = read_file("VELTCONF.CFG");
    test_host::save_settings = false;
    set_speed(5);
    set_SoundEnable(1);
    set_key_mode(0);
    EXPECT_EQ(read_file("VELTCONF.CFG"), old_file);
    fs::remove("VELTCONF.CFG");
    set_show_status(1);
    set_machine(0);
    set_display(1);
    set_memmap_bankno(2);
    EXPECT_FALSE(fs::exists("VELTCONF.CFG"));
    EXPECT_EQ(speed.emu_speed, 5);
    EXPECT_EQ(show_status, 1);
    EXPECT_TRUE(test_host::errors.empty());
}

// ---------------------------------------------------------------- the ROM files

TEST_F(Settings, FailedRomConfigWriteKeepsTheOldFile) {
    const auto old_file = read_file("VELTROM.CFG"); // written by the start-up
    ASSERT_GT(old_file.size(), 1000u);
    {
        file_size_limit limit(300);
        set_romset_hwtype(6, 2);
    }
    EXPECT_EQ(read_file("VELTROM.CFG"), old_file);
    EXPECT_EQ(test_host::errors,
              std::vector<std::string>{":( Couldn't write the ROM Config file VELTROM.CFG: File "
                                       "too large - the old file is kept"});
    EXPECT_EQ(romset_hwtypes[6], 2); // kept in memory; the next save writes it
    EXPECT_EQ(stray_files({"VELTROM.CFG", "CURRENT.ROM", "none"}), std::vector<std::string>{});
    test_host::reset();
    saveROMconfigfile();
    EXPECT_NE(text_of(read_file("VELTROM.CFG")).find("\nHWTYPE6=2\n"), std::string::npos);
}

TEST_F(Settings, FailedImageWriteKeepsTheOldImageAndDummyRom) {
    // Files that differ from what the build makes, so both are written.
    write_file("CURRENT.ROM", std::vector<uint8_t>(65536, 0x12));
    write_file("none", std::vector<uint8_t>(8192, 0x34));
    const auto old_image = read_file("CURRENT.ROM");
    const auto old_dummy = read_file("none");
    const ino_t dummy_inode = inode_of("none"), image_inode = inode_of("CURRENT.ROM");
    int built;
    {
        file_size_limit limit(4096);
        built = load_romset(0);
    }
    // The machine boots from the image in memory: the set is built.
    EXPECT_EQ(built, 1);
    EXPECT_EQ(read_file("CURRENT.ROM"), old_image);
    // Not replaced at all: still the same files.
    EXPECT_EQ(read_file("none"), old_dummy);
    EXPECT_EQ(inode_of("none"), dummy_inode);
    EXPECT_EQ(inode_of("CURRENT.ROM"), image_inode);
    EXPECT_EQ(test_host::errors,
              (std::vector<std::string>{":( Couldnt write the Dummy ROM file - duh!",
                                        ":( Couldnt write the CURRENT.ROM file - duh!"}));
    EXPECT_EQ(stray_files({"VELTROM.CFG", "CURRENT.ROM", "none"}), std::vector<std::string>{});
}

TEST_F(Settings, FailedBuildKeepsThePreviousImage) {
    const auto old_image = read_file("CURRENT.ROM");
    ASSERT_EQ(old_image.size(), 65536u);
    fs::remove("lynx48-2.rom");
    EXPECT_EQ(load_romset(0), 0);
    EXPECT_EQ(test_host::errors, std::vector<std::string>{
                                     ":( Sorry, couldn't find ROM number 1 - lynx48-2.rom"});
    EXPECT_EQ(read_file("CURRENT.ROM"), old_image);
    EXPECT_EQ(stray_files({"VELTROM.CFG", "CURRENT.ROM", "none"}), std::vector<std::string>{});
}

} // namespace

// ---------------------------------------------------------------- volume, gamepad, recent files

// A value the setters refuse, in the file: said in a message naming the
// setting and its range, and the setting keeps its first-start value.
TEST_F(Settings, OutOfRangeVolumeInTheFileIsSaidAndTheDefaultKept) {
    for (const char *bad : {"250", "-1", "101"}) {
        SCOPED_TRACE(bad);
        test_host::reset();
        sound_volume = SOUND_VOLUME_MAX;
        write_config(std::string("sound_volume= ") + bad + "\nemu_speed= 3\n");
        ASSERT_EQ(loadconfigfile(), 1);
        EXPECT_EQ(sound_volume.load(), SOUND_VOLUME_MAX);
        EXPECT_EQ(speed.emu_speed, 3) << "the rest of the file still applies";
        EXPECT_EQ(test_host::errors,
                  std::vector<std::string>{std::string(":( Volume ") + bad +
                                           " is out of range (0 to 100)"});
    }
    write_config("sound_volume= 0\n");
    ASSERT_EQ(loadconfigfile(), 1);
    EXPECT_EQ(sound_volume.load(), 0);
}

TEST_F(Settings, GamepadKeysFromTheFile) {
    // Before each line is read, X presses A (not its default): a line read
    // whole sets it, one that does not name X keeps it, one refused brings
    // back the defaults.
    const struct {
        const char *name, *line;
        const char *up, *a, *x, *start; // the keys they then press
        bool refused;
    } cases[] = {
        {"every input named", "pad_map= up=W down=S left=A right=D a=Q b=E x=none y=none "
                              "back=ESCAPE start=RETURN lb=SHIFT rb=CONTROL",
         "W", "Q", "none", "RETURN", false},
        {"some named, the others kept", "pad_map= a=RETURN start=SPACE", "UP", "RETURN", "A",
         "SPACE", false},
        {"an input that is not one", "pad_map= up=W jump=SPACE", "UP", "SPACE", "none", "none",
         true},
        {"a key that is not one", "pad_map= a=FIRE", "UP", "SPACE", "none", "none", true},
        {"no equals sign", "pad_map= a SPACE", "UP", "SPACE", "none", "none", true},
        {"a key in lower case", "pad_map= b=return", "UP", "SPACE", "none", "none", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        default_pad_map();
        set_pad_key(PAD_X, 21); // A
        test_host::reset();
        write_config(std::string(c.line) + "\n");
        ASSERT_EQ(loadconfigfile(), 1);
        if (c.refused) {
            ASSERT_EQ(test_host::errors.size(), 1u);
            EXPECT_EQ(test_host::errors[0].rfind(":( Gamepad keys: \"", 0), 0u)
                << test_host::errors[0];
            EXPECT_NE(test_host::errors[0].find("default keys"), std::string::npos);
        } else {
            EXPECT_TRUE(test_host::errors.empty()) << test_host::errors[0];
        }
        EXPECT_STREQ(pad_key_choices[pad_map[PAD_UP]].name, c.up);
        EXPECT_STREQ(pad_key_choices[pad_map[PAD_A]].name, c.a);
        EXPECT_STREQ(pad_key_choices[pad_map[PAD_X]].name, c.x);
        EXPECT_STREQ(pad_key_choices[pad_map[PAD_START]].name, c.start);
        // What is in force is what the file now holds.
        EXPECT_NE(config_file().find("pad_map= " + pad_map_text() + "\n"), std::string::npos);
    }
    default_pad_map();
}

TEST_F(Settings, RecentFilesAreMostRecentFirstOnceEachAndAtMostEight) {
    fs::create_directories("tapes");
    std::vector<std::string> made;
    for (int i = 0; i < 10; ++i) {
        made.push_back(fs::absolute("tapes/T" + std::to_string(i) + ".TAP").string());
        write_file(made.back(), {1});
    }
    for (int i = 0; i < 10; ++i) add_recent_file(RECENT_TAPE, 0, made[size_t(i)]);
    // Opened again: to the front, not twice; by a relative name too.
    add_recent_file(RECENT_TAPE, 4, "tapes/T5.TAP");
    const std::vector<recent_file> &l = recent_files(RECENT_TAPE);
    ASSERT_EQ(l.size(), 8u);
    const int want[8] = {5, 9, 8, 7, 6, 4, 3, 2};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(l[size_t(i)].path, made[size_t(want[i])]) << i;
    EXPECT_EQ(l[0].type, 4) << "the type it was opened as this time";
    EXPECT_TRUE(recent_files(RECENT_DISK).empty()) << "the lists are apart";

    // Files that went are dropped, the host told once, and the file saved.
    fs::remove(made[9]);
    fs::remove(made[3]);
    test_host::reset();
    EXPECT_EQ(drop_missing_recent_files(RECENT_TAPE), 2);
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[1].path, made[8]);
    EXPECT_EQ(config_file().find(made[9]), std::string::npos);
    EXPECT_NE(config_file().find("recent_tape_2= 0 " + made[8] + "\n"), std::string::npos);
    EXPECT_EQ(drop_missing_recent_files(RECENT_TAPE), 0);
    // A folder where a file was is no file to open.
    fs::create_directories(made[3]);
    add_recent_file(RECENT_TAPE, 0, made[3]);
    EXPECT_EQ(drop_missing_recent_files(RECENT_TAPE), 1);
}

TEST_F(Settings, RecentFileLinesThatAreNotATypeAndAPathAreSaidAndLeftOut) {
    write_config("recent_tape_1= 4 /t/ONE.WAV\n"
                 "recent_tape_2= 9 /t/NINE.TAP\n"  // no such tape type
                 "recent_tape_3= 0 relative.TAP\n" // not absolute
                 "recent_tape_4= /t/NOTYPE.TAP\n"
                 "recent_tape_5= 0 /t/TWO.TAP\n"
                 "recent_tape_6= 0 /t/CR\r.TAP\n"
                 "recent_disk_1= 3 /dev/fd0\n" // a real drive has no file
                 "recent_disk_2= 2 /d/IMAGE.YAZ\n"
                 "recent_disk_3= 2 /d/IMAGE.YAZ\n"); // once only
    ASSERT_EQ(loadconfigfile(), 1);
    ASSERT_EQ(test_host::errors.size(), 5u);
    EXPECT_EQ(test_host::errors[0],
              ":( recent_tape_2= \"9 /t/NINE.TAP\" is not a type (0 to 4), a space and an "
              "absolute path without control codes: that entry of the recent files is left out");
    EXPECT_EQ(test_host::errors[4].rfind(":( recent_disk_1= \"3 /dev/fd0\" is not a type (0 to 2)", 0),
              0u);
    const std::vector<recent_file> &tapes = recent_files(RECENT_TAPE);
    ASSERT_EQ(tapes.size(), 2u);
    EXPECT_EQ(tapes[0].path, "/t/ONE.WAV");
    EXPECT_EQ(tapes[0].type, 4);
    EXPECT_EQ(tapes[1].path, "/t/TWO.TAP");
    ASSERT_EQ(recent_files(RECENT_DISK).size(), 1u);
    EXPECT_EQ(recent_files(RECENT_DISK)[0].type, 2);
}
