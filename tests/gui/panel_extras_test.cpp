// What users of emulators look for, in the control panel in a real X
// display (Xvfb): the pause keys, the volume fader beside Sound, the
// recent-files menus beside the tape and disk Load buttons, the gamepad's
// keys in the More window, the sound recording of the More window, the Help
// window, and a tooltip on every control.
// One panel and one machine (the real 48K ROM) for the whole process; file
// dialogs and alerts are replaced by recorders so that nothing modal opens.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Valuator.H>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/host.h"
#include "core/z80/z80.h"
#include "disk/disk_images.h"
#include "disk/drives.h"
#include "gui/desktop.h"
#include "gui/dialogs.h"
#include "gui/help_window.h"
#include "gui/panel.h"
#include "gui/panel_widgets.h"
#include "gui/program_keys.h"
#include "gui/recent_files.h"
#include "gui/rom_files_window.h"
#include "keyboard/pad_map.h"
#include "machine/machine.h"
#include "settings/recent_files.h"
#include "sound/sdl_audio.h"
#include "sound/sound.h"
#include "sound/sound_ring.h"
#include "tap_records.h"
#include "tape/tap.h"
#include "work_dir.h"

namespace fs = std::filesystem;

namespace {

std::string dialog_answer;
std::string answering_chooser(const char *, const char *, bool, int) { return dialog_answer; }

std::vector<std::string> alerts;
void recording_alert(const char *text) { alerts.push_back(text); }

std::string file_text(const std::string &name) {
    const std::vector<uint8_t> bytes = read_file(name);
    return std::string(bytes.begin(), bytes.end());
}

class PanelExtras : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!have_48k_roms() || !std::getenv("DISPLAY")) return;
        work = new TempWorkDir;
        copy_48k_roms();
        gui_alert = recording_alert;
        file_chooser = answering_chooser;
        machine_run.mc_type = 0;
        speed.emu_speed = 2;
        machine_run.run_emu = 1;
        init_gui();
        start_machine();
        for (int i = 0; i < 100; ++i) run_frame();
    }

    void SetUp() override {
        REQUIRE_48K_ROMS();
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
        ASSERT_NE(mainwind, nullptr);
        alerts.clear();
        dialog_answer.clear();
        start_emu();
    }

    static std::string path_in_work(const char *name) { return (work->path() / name).string(); }

    static TempWorkDir *work;
};

TempWorkDir *PanelExtras::work = nullptr;

// The widgets of `group` and of the groups in it.
void all_widgets(Fl_Group *group, std::vector<Fl_Widget *> *out) {
    for (int i = 0; group && i < group->children(); ++i) {
        Fl_Widget *w = group->child(i);
        out->push_back(w);
        if (Fl_Group *g = w->as_group()) all_widgets(g, out);
    }
}

// A widget that takes the user's clicks or keys: a button, a choice or
// menu, a slider, a text box that takes typing, a list.
bool is_control(Fl_Widget *w) {
    if (dynamic_cast<Fl_Output *>(w)) return false; // shows text only
    // A part of the list or text it scrolls.
    if (dynamic_cast<Fl_Scrollbar *>(w)) return false;
    return dynamic_cast<Fl_Button *>(w) || dynamic_cast<Fl_Menu_ *>(w) ||
           dynamic_cast<Fl_Valuator *>(w) || dynamic_cast<Fl_Input_ *>(w) ||
           dynamic_cast<Fl_Browser_ *>(w);
}

std::string name_of(Fl_Widget *w) {
    return std::string(w->label() ? w->label() : "(no label)") + " at " + std::to_string(w->x()) +
           "," + std::to_string(w->y());
}

} // namespace

// Every control of every window of the panel says in its tooltip what it
// does: X (reset), R (record), the tape buttons, the slots of the ROM
// builder, the lamps...
TEST_F(PanelExtras, EveryControlHasATooltip) {
    show_help();
    show_rom_files_needed(0, "lynx48-1.rom is missing");
    Fl_Window *rom_files = nullptr;
    for (Fl_Window *w = Fl::first_window(); w; w = Fl::next_window(w))
        if (w->label() && std::strcmp(w->label(), "ROM files needed") == 0) rom_files = w;
    const struct {
        Fl_Window *window;
        const char *name;
    } windows[] = {{mainwind, "panel"},      {statuswind, "status"},   {wndSysvars, "sysvars"},
                   {wndMemScan, "memscan"},  {wndAbout, "about"},      {wndROMbuilder, "ROM builder"},
                   {window2, "memory map"},  {window3, "tape monitor"}, {wndMore, "More"},
                   {wndHelp, "Help"},        {rom_files, "ROM files needed"}};
    int controls = 0;
    for (const auto &win : windows) {
        ASSERT_NE(win.window, nullptr) << win.name;
        std::vector<Fl_Widget *> widgets;
        all_widgets(win.window, &widgets);
        for (Fl_Widget *w : widgets) {
            if (!is_control(w)) continue;
            ++controls;
            EXPECT_TRUE(w->tooltip() && *w->tooltip())
                << "no tooltip: " << name_of(w) << " in the " << win.name << " window";
        }
    }
    EXPECT_GT(controls, 100) << "the walk reached the windows' controls";
    // The ones users asked about, and the pause keys where they act.
    EXPECT_NE(std::string(butReset->tooltip()).find("Reset"), std::string::npos);
    EXPECT_NE(std::string(butTapeRecord->tooltip()).find("Record"), std::string::npos);
    EXPECT_NE(std::string(butMemScanStartUpdate->tooltip()).find("address"), std::string::npos);
    for (Fl_Widget *w : {(Fl_Widget *)butStopemu, (Fl_Widget *)butStartemu})
        EXPECT_NE(std::string(w->tooltip()).find("Pause or F6"), std::string::npos) << name_of(w);
    EXPECT_NE(std::string(butHelp->tooltip()).find("F1"), std::string::npos);
    // The state keys where their controls are.
    for (const char *key : {"F2", "F3", "F4"}) {
        EXPECT_NE(std::string(butControlMore->tooltip()).find(key), std::string::npos) << key;
        EXPECT_NE((std::string(butSaveState->tooltip()) + butLoadState->tooltip()).find(key),
                  std::string::npos)
            << key;
    }
    wndHelp->hide();
    rom_files->hide();
}

// The Help window names every key of the program, every control of the
// panel and of the More window (by the label it shows), and the working
// folder with the files in it.
TEST_F(PanelExtras, HelpListsTheKeysTheControlsAndWhereTheFilesAre) {
    const std::string folder = "/home/lynx/a folder & more";
    const std::string text = help_text(folder);
    // The names in bold: each row's, split where it lists several.
    std::set<std::string> names;
    for (size_t at = 0; (at = text.find("<b>", at)) != std::string::npos;) {
        const size_t end = text.find("</b>", at);
        std::string bold = text.substr(at + 3, end - at - 3);
        at = end;
        for (const char *from : {"&lt;", "&gt;", "&amp;"}) {
            const char *to = from[1] == 'l' ? "<" : from[1] == 'g' ? ">" : "&";
            for (size_t p; (p = bold.find(from)) != std::string::npos;)
                bold.replace(p, std::strlen(from), to);
        }
        size_t from = 0;
        for (;;) {
            const size_t comma = bold.find(", ", from);
            std::string name = bold.substr(from, comma == std::string::npos ? comma : comma - from);
            if (const size_t paren = name.find(" ("); paren != std::string::npos)
                name.erase(paren);
            names.insert(name);
            if (comma == std::string::npos) break;
            from = comma + 2;
        }
    }
    for (const char *key : {"Pause or F6", "F1", "F2", "F3", "F4", "F7", "F8", "F9", "F11",
                            "F12", "Escape", "Gamepad"})
        EXPECT_TRUE(names.count(key)) << key;
    for (Fl_Window *window : {(Fl_Window *)mainwind, (Fl_Window *)wndMore}) {
        std::vector<Fl_Widget *> widgets;
        all_widgets(window, &widgets);
        for (Fl_Widget *w : widgets) {
            if (!is_control(w) || !w->label() || !*w->label() || std::strcmp(w->label(), " ") == 0)
                continue;
            std::string label = w->label();
            if (label == "@square") label = "Stop";
            if (label == "@>") label = "Start";
            EXPECT_TRUE(names.count(label)) << "not in Help: " << name_of(w);
        }
    }
    // The controls without a label of their own.
    for (const char *name : {"Volume", "Arrow beside tape Load", "Arrow beside disk Load",
                             "A / B", "The slider below them"})
        EXPECT_TRUE(names.count(name)) << name;
    EXPECT_NE(text.find("/home/lynx/a folder &amp; more"), std::string::npos);
    EXPECT_NE(text.find("~/.local/share/rudurar"), std::string::npos);
    for (const char *file : {"VELTCONF.CFG", "VELTROM.CFG", "CURRENT.ROM", "lynxdisk0", "mem0.dmp"})
        EXPECT_NE(text.find(file), std::string::npos) << file;

    // The window shows it, naming the folder the program works in.
    cb_butHelp(butHelp, nullptr);
    ASSERT_NE(wndHelp, nullptr);
    EXPECT_TRUE(wndHelp->shown());
    EXPECT_TRUE(mainwind->shown());
    wndHelp->hide();
}

// The fader beside Sound sets the volume (saved), and shows the volume set
// elsewhere (the settings file); the top is the loudest.
TEST_F(PanelExtras, VolumeFaderSetsAndShowsTheVolume) {
    EXPECT_EQ(sldVolume->minimum(), SOUND_VOLUME_MAX) << "loudest at the top";
    EXPECT_EQ(sldVolume->maximum(), 0);
    EXPECT_EQ(sldVolume->x(), chkSoundEnable->x() + chkSoundEnable->w() + 2) << "beside Sound";
    sldVolume->value(40);
    sldVolume->do_callback();
    EXPECT_EQ(sound_volume.load(), 40);
    EXPECT_NE(file_text("VELTCONF.CFG").find("\nsound_volume=     40\n"), std::string::npos);
    set_sound_volume(75);
    EXPECT_EQ(sldVolume->value(), 75);
    set_sound_volume(SOUND_VOLUME_MAX);
    EXPECT_TRUE(alerts.empty());
}

// The More window's gamepad row: the button chosen shows its key, a key
// chosen becomes that button's (saved).
TEST_F(PanelExtras, GamepadKeysAreChosenInMore) {
    default_pad_map();
    chcPadInput->value(PAD_B);
    chcPadInput->do_callback();
    EXPECT_STREQ(chcPadKey->text(), "RETURN");
    chcPadKey->value(46); // Z
    chcPadKey->do_callback();
    EXPECT_STREQ(pad_key_choices[pad_map[PAD_B]].name, "Z");
    EXPECT_NE(file_text("VELTCONF.CFG").find(" b=Z "), std::string::npos);
    chcPadInput->value(PAD_A);
    chcPadInput->do_callback();
    EXPECT_STREQ(chcPadKey->text(), "SPACE");
    default_pad_map();
    host_changed(CHANGED_PAD_MAP);
}

// The menus beside Load: what was loaded, most recent first, with its
// type; choosing one opens it as its Load did, in that type; a file that
// went is dropped.
TEST_F(PanelExtras, RecentTapesReopenWithTheirType) {
    clear_recent_files();
    refresh_recent_menu(RECENT_TAPE);
    ASSERT_EQ(butRecentTapes->size(), 2); // an item and the end
    EXPECT_STREQ(butRecentTapes->menu()[0].label(), "No tape opened yet");
    EXPECT_FALSE(butRecentTapes->menu()[0].active());

    write_file(path_in_work("ONE.TAP"), record("ONE", 'M', 0x7000, {0xC9}, 0));
    write_file(path_in_work("TWO.TAP"), record("TWO", 'M', 0x7000, {0xC9}, 0));
    tap.tape_mode = TAPE_TAP;
    for (const char *name : {"ONE.TAP", "TWO.TAP"}) {
        dialog_answer = path_in_work(name);
        load_tape();
        for (int i = 0; i < 5; ++i) run_frame();
    }
    ASSERT_TRUE(alerts.empty()) << alerts[0];
    refresh_recent_menu(RECENT_TAPE);
    ASSERT_EQ(butRecentTapes->size(), 3);
    EXPECT_EQ(std::string(butRecentTapes->menu()[0].label()).rfind("TWO.TAP   (TAP, in ", 0), 0u)
        << butRecentTapes->menu()[0].label();
    EXPECT_EQ(std::string(butRecentTapes->menu()[1].label()).rfind("ONE.TAP", 0), 0u);
    EXPECT_NE(file_text("VELTCONF.CFG").find("\nrecent_tape_2= 0 " + path_in_work("ONE.TAP") + "\n"),
              std::string::npos);

    // Chosen with another tape type in the panel: back to TAP, loaded, first.
    chcTtype->value(TAPE_WAV);
    cb_chcTtype(chcTtype, nullptr);
    const Fl_Menu_Item *one = &butRecentTapes->menu()[1];
    one->do_callback(butRecentTapes);
    EXPECT_EQ(tap.tape_mode, uint32_t(TAPE_TAP));
    EXPECT_EQ(chcTtype->value(), TAPE_TAP);
    EXPECT_NE(std::string(txtoTapeInfo->value()).find("Loaded ONE.TAP"), std::string::npos)
        << txtoTapeInfo->value();
    // Said as the tape's Load says it.
    EXPECT_EQ(std::string(txtoMessage->value()).find("TAP: "), 0u) << txtoMessage->value();
    EXPECT_NE(std::string(txtoMessage->value()).find(" from " + path_in_work("ONE.TAP") + " loaded"),
              std::string::npos)
        << txtoMessage->value();
    EXPECT_EQ(recent_files(RECENT_TAPE)[0].path, path_in_work("ONE.TAP"));

    // A file that went: dropped as the menu opens; chosen, said and dropped.
    fs::remove(path_in_work("TWO.TAP"));
    EXPECT_EQ(open_recent_file(RECENT_TAPE, 1), 0);
    EXPECT_EQ(std::string(txtoMessage->value()),
              path_in_work("TWO.TAP") + " is no longer there: taken off the recent files");
    EXPECT_EQ(recent_files(RECENT_TAPE).size(), 1u);
    EXPECT_EQ(butRecentTapes->size(), 2);
    EXPECT_TRUE(alerts.empty());
    for (int i = 0; i < 5; ++i) run_frame();
}

TEST_F(PanelExtras, RecentDisksGoIntoTheDriveChosenWithTheirType) {
    clear_recent_files();
    std::vector<uint8_t> disk(204800, 0xE5);
    disk[5] = 0x81;
    disk[600] = 0x42;
    write_file(path_in_work("R.LDF"), disk);
    chcDtype->value(DRIVE_RAW);
    cb_chcDtype(chcDtype, nullptr);
    dialog_answer = path_in_work("R.LDF");
    load_disk();
    ASSERT_TRUE(alerts.empty()) << alerts[0];
    ASSERT_EQ(recent_files(RECENT_DISK).size(), 1u);
    EXPECT_EQ(recent_files(RECENT_DISK)[0].type, DRIVE_RAW);
    // A failed load is no recent file.
    dialog_answer = path_in_work("NOT-THERE.LDF");
    load_disk();
    EXPECT_EQ(alerts.size(), 1u);
    alerts.clear();
    EXPECT_EQ(recent_files(RECENT_DISK).size(), 1u);

    // Drive B and the DSK type chosen: R.LDF goes into B as a raw image.
    chcDno->value(1);
    cb_chcDno(chcDno, nullptr);
    chcDtype->value(DRIVE_DSK);
    cb_chcDtype(chcDtype, nullptr);
    refresh_recent_menu(RECENT_DISK);
    EXPECT_EQ(std::string(butRecentDisks->menu()[0].label()).rfind("R.LDF   (RAW (LDF), in ", 0),
              0u);
    butRecentDisks->menu()[0].do_callback(butRecentDisks);
    EXPECT_TRUE(alerts.empty()) << alerts[0];
    EXPECT_EQ(drives.disk_mode, DRIVE_RAW);
    EXPECT_EQ(chcDtype->value(), DRIVE_RAW);
    EXPECT_EQ(read_file(working_disk_name(1)), disk);
    EXPECT_STREQ(txtoDrivesize->value(), "400k");
    EXPECT_EQ(std::string(txtoMessage->value()), "Disk: " + path_in_work("R.LDF") + " in drive B");
    chcDno->value(0);
    cb_chcDno(chcDno, nullptr);
}

// Pause and F6 (in the Lynx window as in the panel) stop the machine and
// run it on, saying so; F1 opens Help; other keys are left to the Lynx.
TEST_F(PanelExtras, PauseKeysStopAndRunTheMachine) {
    ASSERT_EQ(machine_run.run_emu, 1);
    EXPECT_TRUE(program_key_down(SDL_SCANCODE_PAUSE));
    EXPECT_EQ(machine_run.run_emu, 0);
    EXPECT_EQ(std::string(txtoMessage->value()), "Paused: Pause or F6 (or Start) runs the Lynx on");
    // Stopped, frames go on without the Z80.
    const uint64_t clock = z80_get_total_cycles();
    for (int i = 0; i < 3; ++i) run_frame();
    EXPECT_EQ(z80_get_total_cycles(), clock);
    EXPECT_TRUE(program_key_down(SDL_SCANCODE_F6));
    EXPECT_EQ(machine_run.run_emu, 1);
    EXPECT_STREQ(txtoMessage->value(), "Running");
    for (SDL_Scancode other : {SDL_SCANCODE_F5, SDL_SCANCODE_F10, SDL_SCANCODE_A, SDL_SCANCODE_ESCAPE})
        EXPECT_FALSE(program_key_down(other)) << other;
    EXPECT_EQ(machine_run.run_emu, 1);

    // The panel's keys: a shortcut no widget takes.
    for (int key : {FL_Pause, FL_F + 6}) {
        const int was = machine_run.run_emu;
        Fl::e_keysym = key;
        Fl::e_text = const_cast<char *>("");
        Fl::e_length = 0;
        EXPECT_TRUE(Fl::handle(FL_SHORTCUT, mainwind)) << key;
        EXPECT_EQ(machine_run.run_emu, 1 - was) << key;
    }
    EXPECT_EQ(machine_run.run_emu, 1);
    Fl::e_keysym = FL_F + 1;
    Fl::handle(FL_SHORTCUT, mainwind);
    ASSERT_NE(wndHelp, nullptr);
    EXPECT_TRUE(wndHelp->shown());
    wndHelp->hide();
    EXPECT_TRUE(alerts.empty());
}

// A file opened by its kind (the command line, a drop) is a recent file
// too, in the list of its kind; one that could not be opened is not.
TEST_F(PanelExtras, FilesOpenedByTheirKindAreRecentFiles) {
    clear_recent_files();
    std::vector<uint8_t> disk(204800, 0xE5);
    disk[5] = 0x81;
    write_file(path_in_work("KIND.LDF"), disk);
    write_file(path_in_work("KIND.TAP"), record("KIND", 'M', 0x7000, {0xC9}, 0));
    write_file(path_in_work("EMPTY.TAP"), {});
    desktop_open(path_in_work("KIND.LDF"));
    desktop_open(path_in_work("KIND.TAP"));
    for (int i = 0; i < 5; ++i) run_frame();
    desktop_open(path_in_work("EMPTY.TAP"));
    alerts.clear();
    ASSERT_EQ(recent_files(RECENT_DISK).size(), 1u);
    EXPECT_EQ(recent_files(RECENT_DISK)[0].path, path_in_work("KIND.LDF"));
    EXPECT_EQ(recent_files(RECENT_DISK)[0].type, DRIVE_RAW);
    ASSERT_EQ(recent_files(RECENT_TAPE).size(), 1u);
    EXPECT_EQ(recent_files(RECENT_TAPE)[0].path, path_in_work("KIND.TAP"));
    EXPECT_EQ(recent_files(RECENT_TAPE)[0].type, TAPE_TAP);
    for (int i = 0; i < 5; ++i) run_frame();
}

// "Record sound…" in the More window: without an audio device it says so;
// with one (SDL's disk driver standing in) it asks for a file, records what
// the device plays until pressed again, and says where the file is. A file
// that cannot be made is said and nothing starts; one that cannot be
// written as it goes (a full disk: /dev/full) is said, and the recording
// stops cleanly, the button ready to start another.
TEST_F(PanelExtras, RecordSoundWritesWhatTheDevicePlays) {
    ASSERT_NE(butRecordSound, nullptr);
    EXPECT_STREQ(butRecordSound->label(), RECORD_SOUND_LABEL);
    auto frames_in_real_time = [](int n) {
        for (int i = 0; i < n; ++i) {
            run_frame();
            Fl::check();
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    };
    const bool had_device = sound_open();
    if (!had_device) {
        dialog_answer = path_in_work("never.wav");
        butRecordSound->do_callback();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], ":( Sound is off: tick Sound to record what it plays");
        EXPECT_FALSE(fs::exists(dialog_answer));
        EXPECT_STREQ(butRecordSound->label(), RECORD_SOUND_LABEL);
        alerts.clear();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path_in_work("device.raw").c_str(), 1);
        set_SoundEnable(1);
        ASSERT_TRUE(sound_open());
    }

    // A file that cannot be made.
    dialog_answer = path_in_work("no such folder/sound.wav");
    butRecordSound->do_callback();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find(":( cannot create " + dialog_answer), std::string::npos) << alerts[0];
    EXPECT_STREQ(butRecordSound->label(), RECORD_SOUND_LABEL);
    alerts.clear();

    // A recording of a second of the machine at its prompt.
    dialog_answer = path_in_work("sound.wav");
    butRecordSound->do_callback();
    EXPECT_TRUE(alerts.empty());
    EXPECT_STREQ(butRecordSound->label(), STOP_RECORDING_LABEL);
    frames_in_real_time(40);
    butRecordSound->do_callback();
    EXPECT_TRUE(alerts.empty()) << alerts[0];
    EXPECT_STREQ(butRecordSound->label(), RECORD_SOUND_LABEL);
    EXPECT_NE(std::string(txtoMessage->value()).find("Sound recorded in " + dialog_answer), std::string::npos)
        << txtoMessage->value();
    const std::vector<uint8_t> wav = read_file(dialog_answer);
    ASSERT_GT(wav.size(), 44u + 2u * 4800u) << "less than a tenth of a second";
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    const uint32_t rate = wav[24] | wav[25] << 8 | wav[26] << 16 | uint32_t(wav[27]) << 24;
    EXPECT_EQ(rate, uint32_t(sound_device_rate()));
    const uint32_t data = wav[40] | wav[41] << 8 | wav[42] << 16 | uint32_t(wav[43]) << 24;
    EXPECT_EQ(size_t(data) + 44, wav.size());

    // A disk that fills up.
    dialog_answer = "/dev/full";
    butRecordSound->do_callback();
    EXPECT_STREQ(butRecordSound->label(), STOP_RECORDING_LABEL);
    for (int i = 0; i < 80 && alerts.empty(); ++i) frames_in_real_time(1);
    ASSERT_EQ(alerts.size(), 1u) << "the full disk was not said";
    EXPECT_NE(alerts[0].find(":( The sound recording stopped: "), std::string::npos) << alerts[0];
    EXPECT_NE(alerts[0].find("No space left"), std::string::npos) << alerts[0];
    EXPECT_STREQ(butRecordSound->label(), RECORD_SOUND_LABEL);
    EXPECT_FALSE(device_recording());
    alerts.clear();

    if (!had_device) {
        set_SoundEnable(0);
        close_sound();
    }
}
