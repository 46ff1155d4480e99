// The control panel in a real X display (Xvfb): its windows and widgets as
// built, the setters and update functions moving the widgets, and each
// callback doing what its widget is for. One panel and one machine (the
// real 48K ROM) for the whole process; file dialogs and alerts are replaced
// by recorders so that nothing modal opens.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/z80/disassembler.h"
#include "debug/cpu_status.h"
#include "debug/view_texts.h"
#include "disk/disk_controller.h"
#include "disk/disk_images.h"
#include "gui/debug_views.h"
#include "gui/panel.h"
#include "gui/panel_widgets.h"
#include "gui/rom_files_window.h"
#include "keyboard/keyboard.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/romsets.h"
#include "machine/typing.h"
#include "memory/banks.h"
#include "settings/views.h"
#include "sound/sound.h"
#include "sound/sound_ring.h"
#include "tap_records.h"
#include "tape/raw_files.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"
#include "video/crtc.h"
#include "video/display.h"
#include "video/screen_text.h"
#include "work_dir.h"

namespace {

// Every dialog the panel asked for, and the answer the next one gives.
struct dialog_call {
    std::string title, pattern;
    bool save;
};
std::vector<dialog_call> dialogs;
std::string dialog_answer;

std::string recording_chooser(const char *title, const char *pattern, bool save, int) {
    dialogs.push_back({title, pattern, save});
    return dialog_answer;
}

std::vector<std::string> alerts;
void recording_alert(const char *text) { alerts.push_back(text); }

std::string file_text(const std::string &name) {
    const std::vector<uint8_t> bytes = read_file(name);
    return std::string(bytes.begin(), bytes.end());
}

std::string label_of(const Fl_Window *w) { return w->label() ? w->label() : ""; }

class Panel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!have_48k_roms() || !std::getenv("DISPLAY")) return;
        work = new TempWorkDir;
        copy_48k_roms();
        // Sound ticked opens the audio device: SDL's disk driver stands in.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (work->path() / "audio.raw").c_str(), 1);
        gui_alert = recording_alert;
        file_chooser = recording_chooser;
        machine_run.mc_type = 0;
        ::speed.emu_speed = 2;
        machine_run.run_emu = 1;
        init_gui();
        start_machine();
        for (int i = 0; i < 100; ++i) run_frame();
    }

    void SetUp() override {
        REQUIRE_48K_ROMS();
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
        ASSERT_NE(mainwind, nullptr);
        dialogs.clear();
        alerts.clear();
        dialog_answer.clear();
        finish_emu = 0;
    }

    static std::string path_in_work(const char *name) { return (work->path() / name).string(); }

    static TempWorkDir *work;
};

TempWorkDir *Panel::work = nullptr;

TEST_F(Panel, WindowsHaveTheirTitlesSizesAndPlaces) {
    struct window_case {
        Fl_Window *const *window;
        const char *title;
        int w, h, x, y; // x -1: placed by the toolkit
        bool shown;
    };
    const window_case cases[] = {
        {(Fl_Window *const *)&mainwind, "RUDURAR Control Panel", 337, 690, 550, 30, true},
        {(Fl_Window *const *)&statuswind, "VELT Status", 610, 369, -1, -1, false},
        // As tall as its lines need in the font given, 474 at least.
        {(Fl_Window *const *)&wndSysvars, "SysTem vArIAbLeS", 280, -1, -1, -1, false},
        {(Fl_Window *const *)&wndMemScan, "Memory Scanner", 436, 645, -1, -1, false},
        {(Fl_Window *const *)&wndAbout, "About VELT SDL", 250, 247, -1, -1, false},
        {(Fl_Window *const *)&wndROMbuilder, "ROM Builder", 458, 285, 400, 400, false},
        {(Fl_Window *const *)&window2, "Bank 0", MEMMAP_PICTURE_X + 128, 512, -1, -1, false},
        {(Fl_Window *const *)&window3, "Tape Monitor", 256, 128, -1, -1, false},
        {(Fl_Window *const *)&wndMore, "More", 290, 238, 890, 30, false},
    };
    for (const window_case &c : cases) {
        Fl_Window *w = *c.window;
        SCOPED_TRACE(c.title);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(label_of(w), c.title);
        EXPECT_EQ(w->w(), c.w);
        if (c.h >= 0)
            EXPECT_EQ(w->h(), c.h);
        else
            EXPECT_GE(w->h(), 474);
        if (c.x >= 0) {
            EXPECT_EQ(w->x(), c.x);
            EXPECT_EQ(w->y(), c.y);
        }
        EXPECT_EQ(bool(w->shown()), c.shown);
    }
    EXPECT_EQ(wndAbout->color(), Fl_Color(0xffffff00));
    // The memory map's children kept their places when the window shrank
    // to the picture.
    EXPECT_EQ(butMemMapBankPlus2->x(), 45);
    EXPECT_EQ(butMemMapBankPlus2->y(), 5);
    EXPECT_EQ(window2->child(0)->x(), MEMMAP_PICTURE_X);
    EXPECT_EQ(window2->child(0)->w(), 128);
    EXPECT_EQ(window2->child(0)->h(), 512);
    EXPECT_EQ(window2->children(), 10);
}

TEST_F(Panel, ChoicesHoldTheirItemsInOrder) {
    struct choice_case {
        Fl_Choice *const *choice;
        std::vector<std::string> items;
    };
    const choice_case cases[] = {
        {&chcLanguage, {"English", "Francais"}},
        {&chcSpeed,
         {"25%", "50%", "100%", "200%", "400%", "800%", "1000%", "Ninja (2K)", "WOW (5K)", "32K"}},
        {&chcMtype, {"48K", "96K", "128K", "96K Disk", "128K Disk", "USER1", "USER2"}},
        {&chcDisplay, {"Custom", "1x (Fast)", "2x"}},
        {&chcTtype, {"TAP Files", "LSF Files", "Level9 Files", "RAW Files", "WAV Files"}},
        {&chcDno, {"A", "B"}},
        {&chcDtype, {"RAW Files", "DSK Files", "YAZE Files", "Real Disks"}},
        {&chcMachine, {"48K", "96K", "128K", "96K Disk", "128K Disk", "USER1", "USER2"}},
        {&chcROMHardware, {"48K", "96K", "128K", "DuriruVavu", "Varnok"}},
        {&chcKeyMode, {"Keys by position", "Keys by character"}},
    };
    for (const choice_case &c : cases) {
        const Fl_Choice *ch = *c.choice;
        std::vector<std::string> items;
        for (int i = 0; i < ch->size() - 1; ++i) items.push_back(ch->menu()[i].label());
        EXPECT_EQ(items, c.items);
    }
}

TEST_F(Panel, StartValuesOfTheTapeAndLampWidgets) {
    EXPECT_STREQ(txtoRevisions->value(), "Rev: 1.32");
    EXPECT_DOUBLE_EQ(sldTapeAdjust->value(), 50);
    // The left end, 7, is "auto"; 8 to 248 a threshold by hand.
    EXPECT_DOUBLE_EQ(sldTapeThresh->minimum(), 7);
    EXPECT_DOUBLE_EQ(sldTapeThresh->maximum(), 248);
    EXPECT_DOUBLE_EQ(sldTapeThresh->value(), 7);
    EXPECT_STREQ(txtoTapeThresh->value(), "auto");
    EXPECT_EQ(chkFastTape->value(), 1);
    EXPECT_STREQ(chkFastTape->label(), "Fast tape");
    EXPECT_DOUBLE_EQ(sldTape->maximum(), 32768);
    EXPECT_DOUBLE_EQ(sldMemScanPosit->value(), 65280);
    // The 128K lamp groups stay hidden until the status view switches them.
    EXPECT_TRUE(grpVidlites4896->visible());
    EXPECT_TRUE(grpBanklites4896->visible());
    EXPECT_FALSE(grpVidlites128->visible());
    EXPECT_FALSE(grpBanklites128->visible());
    EXPECT_STREQ(liteVID7_4896->label(), "Frame Blanking");
    EXPECT_EQ(liteVID7_4896->y(), 35);
    EXPECT_STREQ(liteBANK0_128->label(), "RDEN4");
    EXPECT_EQ(liteBANK0_128->y(), 140);
    EXPECT_STREQ(txtBANKlites_4896->label(), "00");
}

TEST_F(Panel, ViewSettersShowOnlyForExactlyOne) {
    struct view_case {
        void (*set)(int);
        Fl_Window *const *window;
        Fl_Check_Button *const *check;
        int *flag;
    };
    const view_case cases[] = {
        {set_show_status, (Fl_Window *const *)&statuswind, &chkStatus, &show_status},
        {set_show_memmap, (Fl_Window *const *)&window2, &chkMemmap, &show_memmap},
        {set_show_sysvars, (Fl_Window *const *)&wndSysvars, &chkSysvars, &show_sysvars},
    };
    for (const view_case &c : cases) {
        c.set(1);
        EXPECT_TRUE((*c.window)->shown());
        EXPECT_EQ((*c.check)->value(), 1);
        EXPECT_EQ(*c.flag, 1);
        c.set(2);
        EXPECT_FALSE((*c.window)->shown());
        EXPECT_EQ((*c.check)->value(), 0);
        EXPECT_EQ(*c.flag, 0);
    }
    // The check buttons act through the same setters.
    chkSysvars->value(1);
    cb_chkSysvars(chkSysvars, nullptr);
    EXPECT_TRUE(wndSysvars->shown());
    EXPECT_EQ(show_sysvars, 1);
    chkSysvars->value(0);
    cb_chkSysvars(chkSysvars, nullptr);
    EXPECT_FALSE(wndSysvars->shown());
    EXPECT_EQ(show_sysvars, 0);
}

// Closing a view by its window's close box (FLTK calls the window's
// callback when the window manager asks it to close), or the status
// window's "Close": hidden, unticked, and saved so, as unticking the box is.
TEST_F(Panel, ClosingAViewUnticksItAndSavesThat) {
    struct close_case {
        const char *what;
        void (*set)(int);
        Fl_Window *const *window;
        Fl_Widget *const *closer; // null: the window's own close box
        Fl_Check_Button *const *check;
        int *flag;
    };
    const close_case cases[] = {
        {"status close box", set_show_status, (Fl_Window *const *)&statuswind, nullptr,
         &chkStatus, &show_status},
        {"status Close", set_show_status, (Fl_Window *const *)&statuswind,
         (Fl_Widget *const *)&butStatusClose, &chkStatus, &show_status},
        {"memory map close box", set_show_memmap, (Fl_Window *const *)&window2, nullptr,
         &chkMemmap, &show_memmap},
        {"system variables close box", set_show_sysvars, (Fl_Window *const *)&wndSysvars,
         nullptr, &chkSysvars, &show_sysvars},
    };
    for (const close_case &c : cases) {
        SCOPED_TRACE(c.what);
        c.set(1);
        const std::string open_settings = file_text("VELTCONF.CFG");
        ASSERT_TRUE((*c.window)->shown());
        if (c.closer)
            (*c.closer)->do_callback();
        else
            (*c.window)->do_callback();
        EXPECT_FALSE((*c.window)->shown());
        EXPECT_EQ((*c.check)->value(), 0);
        EXPECT_EQ(*c.flag, 0);
        // Saved: the settings file is as unticking the box leaves it.
        const std::string closed_settings = file_text("VELTCONF.CFG");
        EXPECT_NE(closed_settings, open_settings);
        c.set(1);
        c.set(0);
        EXPECT_EQ(file_text("VELTCONF.CFG"), closed_settings);
    }
}

// The machine's changes reach the panel's widgets without their callbacks
// running: the choice shows the new value and nothing is set again.
TEST_F(Panel, HostChangesSelectWithoutCallingBack) {
    const int speed = ::speed.emu_speed, machine = machine_run.mc_type, display = emu_display, keys = key_mode,
              sound = SoundEnable;
    const long frame_budget = machine_run.emu_cycles;
    const unsigned inits = machine_inits;
    const int display_w = get_display_w();
    ::speed.emu_speed = 4;
    host_changed(CHANGED_SPEED);
    EXPECT_EQ(chcSpeed->value(), 4);
    machine_run.mc_type = 3;
    host_changed(CHANGED_MACHINE_TYPE);
    EXPECT_EQ(chcMtype->value(), 3);
    emu_display = 2;
    host_changed(CHANGED_DISPLAY);
    EXPECT_EQ(chcDisplay->value(), 2);
    key_mode = 1;
    host_changed(CHANGED_KEY_MODE);
    EXPECT_EQ(chcKeyMode->value(), 1);
    SoundEnable = 5;
    host_changed(CHANGED_SOUND);
    EXPECT_EQ(chkSoundEnable->value(), 1);
    SoundEnable = 0;
    host_changed(CHANGED_SOUND);
    EXPECT_EQ(chkSoundEnable->value(), 0);
    // No setter ran: no budgets, machine start or window size changed.
    EXPECT_EQ(machine_run.emu_cycles, frame_budget);
    EXPECT_EQ(machine_inits, inits);
    EXPECT_EQ(get_display_w(), display_w);
    ::speed.emu_speed = speed;
    machine_run.mc_type = machine;
    emu_display = display;
    key_mode = keys;
    SoundEnable = sound;
    for (host_change c : {CHANGED_SPEED, CHANGED_MACHINE_TYPE, CHANGED_DISPLAY, CHANGED_KEY_MODE,
                          CHANGED_SOUND})
        host_changed(c);
}

TEST_F(Panel, ChoiceCallbacksSetWhatTheyName) {
    chcSpeed->value(3); // "200%"
    cb_chcSpeed(chcSpeed, nullptr);
    EXPECT_EQ(::speed.emu_speed, 3);
    chcSpeed->value(2);
    cb_chcSpeed(chcSpeed, nullptr);
    EXPECT_EQ(::speed.emu_speed, 2);

    chcMtype->value(0);
    cb_chcMtype(chcMtype, nullptr);
    EXPECT_EQ(machine_run.mc_type, 0);

    chcTtype->value(3);
    cb_chcTtype(chcTtype, nullptr);
    EXPECT_EQ(tap.tape_mode, 3u);
    chcTtype->value(0);
    cb_chcTtype(chcTtype, nullptr);
    EXPECT_EQ(tap.tape_mode, 0u);

    chcDno->value(1);
    cb_chcDno(chcDno, nullptr);
    EXPECT_EQ(drives.disk_number, 1);
    chcDtype->value(2);
    cb_chcDtype(chcDtype, nullptr);
    EXPECT_EQ(drives.disk_mode, 2);
    chcDno->value(0);
    cb_chcDno(chcDno, nullptr);
    chcDtype->value(0);
    cb_chcDtype(chcDtype, nullptr);

    chkSoundEnable->value(1);
    cb_chkSoundEnable(chkSoundEnable, nullptr);
    EXPECT_EQ(SoundEnable, 1);
    chkSoundEnable->value(0);
    cb_chkSoundEnable(chkSoundEnable, nullptr);
    EXPECT_EQ(SoundEnable, 0);

    chcKeyMode->value(1);
    cb_chcKeyMode(chcKeyMode, nullptr);
    EXPECT_EQ(key_mode, 1);
    chcKeyMode->value(0);
    cb_chcKeyMode(chcKeyMode, nullptr);
    EXPECT_EQ(key_mode, 0);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// A machine type whose ROM set cannot start (its ROM files are not here;
// "USER1" has none at all): the alerts say why, and the machine that runs
// stays, with its type shown in the choice.
TEST_F(Panel, MachineChoiceThatCannotStartKeepsTheRunningMachine) {
    ASSERT_EQ(machine_run.mc_type, 0);
    for (int i = 0; i < 50; ++i) run_frame();
    const std::vector<uint8_t> ram(memory.bank1, memory.bank1 + 65536);
    const unsigned inits = machine_inits;
    struct {
        int choice;
        std::vector<std::string> alerts;
        bool rom_files_window; // missing files: said in the window that helps
    } cases[] = {
        {1, {}, true},
        {5,
         {":( ROM set 5 has no ROM files: all its slots are \"none\"",
          "Couldn't open the working ROM"},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.choice);
        alerts.clear();
        chcMtype->value(c.choice);
        cb_chcMtype(chcMtype, nullptr);
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(rom_files_needed_shown(), c.rom_files_window);
        if (c.rom_files_window) {
            EXPECT_EQ(rom_files_needed_set(), c.choice);
            hide_rom_files_needed();
        }
        EXPECT_EQ(machine_run.mc_type, 0);
        EXPECT_EQ(hw_type, 0);
        EXPECT_EQ(chcMtype->value(), 0);
        EXPECT_EQ(machine_inits, inits);
        EXPECT_TRUE(std::equal(ram.begin(), ram.end(), memory.bank1));
    }
    alerts.clear();
}

TEST_F(Panel, FrancaisChangesNothing) {
    const std::string settings = file_text("VELTCONF.CFG");
    const int speed = ::speed.emu_speed, machine = machine_run.mc_type, display = emu_display;
    chcLanguage->value(1);
    chcLanguage->do_callback();
    EXPECT_EQ(::speed.emu_speed, speed);
    EXPECT_EQ(machine_run.mc_type, machine);
    EXPECT_EQ(emu_display, display);
    EXPECT_EQ(file_text("VELTCONF.CFG"), settings);
    EXPECT_TRUE(alerts.empty());
    chcLanguage->value(0);
}

TEST_F(Panel, RunControlButtons) {
    cb_butStopemu(butStopemu, nullptr);
    EXPECT_EQ(machine_run.run_emu, 0);
    cb_butSSemu(butSSemu, nullptr);
    EXPECT_EQ(machine_run.ss_emu, 1);
    cb_butStartemu(butStartemu, nullptr);
    EXPECT_EQ(machine_run.run_emu, 1);
    machine_run.ss_emu = 0;
    cb_butExit(butExit, nullptr);
    EXPECT_EQ(finish_emu, 1);
    finish_emu = 0;
    EXPECT_STREQ(butStopemu->label(), "@square");
    EXPECT_STREQ(butStartemu->label(), "@>");
}

TEST_F(Panel, ButtonsThatOpenAWindowOpenOnlyIt) {
    struct open_case {
        Fl_Callback *cb;
        Fl_Window *const *window;
    };
    const open_case cases[] = {
        {cb_butMemscan, (Fl_Window *const *)&wndMemScan},
        {cb_butHelp, (Fl_Window *const *)&wndHelp},
        {cb_butTapeMonitor, (Fl_Window *const *)&window3},
        {cb_butControlMore, (Fl_Window *const *)&wndMore},
        {cb_butROMbuilder, (Fl_Window *const *)&wndROMbuilder},
    };
    for (const open_case &c : cases) {
        c.cb(nullptr, nullptr);
        EXPECT_TRUE((*c.window)->shown()) << label_of(*c.window);
        EXPECT_TRUE(mainwind->shown());
        (*c.window)->hide();
    }
    cb_butROMbuilder(butROMbuilder, nullptr);
    cb_butROMclose(butROMclose, nullptr);
    EXPECT_FALSE(wndROMbuilder->shown());
}

TEST_F(Panel, ItoaMine) {
    struct itoa_case {
        int value, base;
        const char *text;
    };
    const itoa_case cases[] = {
        {0, 16, "00"},   {0, 10, "00"},   {0, 2, "00"},       {255, 16, "ff"},
        {-30, 10, "-30"}, {8, 16, "8"},   {200, 16, "c8"},    {5, 2, "101"},
        {2147483647, 10, "2147483647"},   {-2147483647 - 1, 10, "-2147483648"},
    };
    for (const itoa_case &c : cases) {
        char buffer[40];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(itoa_mine(c.value, buffer, c.base), buffer);
        EXPECT_STREQ(buffer, c.text) << c.value << " in base " << c.base;
    }
}

TEST_F(Panel, GuiErrorShowsTheTextVerbatimAndOnStandardError) {
    testing::internal::CaptureStderr();
    gui_error(":( 100% sure");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], ":( 100% sure");
    EXPECT_EQ(err, ":( 100% sure\n");
}

TEST_F(Panel, RomBuilderEditsTheShownSet) {
    cb_butROMreset(butROMreset, nullptr);
    chcMachine->value(0);
    cb_chcMachine(chcMachine, nullptr);
    EXPECT_EQ(mach, 0);
    EXPECT_STREQ(txtoROM0->value(), "lynx48-1.rom");
    EXPECT_STREQ(txtoROM2->value(), "none");

    // A file in the working directory is kept by its own name.
    write_file("mine.rom", std::vector<uint8_t>(8192, 0x12));
    dialog_answer = path_in_work("mine.rom");
    cb_rb2(rb2, nullptr);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Load ROM");
    EXPECT_EQ(dialogs[0].pattern, "*.rom");
    EXPECT_FALSE(dialogs[0].save);
    EXPECT_STREQ(txtoROM2->value(), "mine.rom");
    EXPECT_STREQ(romset_files[2], "mine.rom");
    EXPECT_NE(file_text("VELTROM.CFG").find("SET0ROM2=mine.rom\n"), std::string::npos);

    // Cancelled: nothing changes.
    const std::string cfg = file_text("VELTROM.CFG");
    dialog_answer = "";
    cb_rb3(rb3, nullptr);
    EXPECT_STREQ(txtoROM3->value(), "none");
    EXPECT_STREQ(romset_files[3], "none");
    EXPECT_EQ(file_text("VELTROM.CFG"), cfg);

    // A name too long for a slot is refused; the slot and its box keep theirs.
    dialog_answer = path_in_work("a_rom_name_much_too_long_for_any_slot_of_a_set.rom");
    cb_rb2(rb2, nullptr);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_STREQ(txtoROM2->value(), "mine.rom");
    EXPECT_STREQ(romset_files[2], "mine.rom");
    EXPECT_STREQ(romset_files[3], "none");

    cb_xrb0(xrb0, nullptr);
    EXPECT_STREQ(txtoROM0->value(), "none");
    EXPECT_STREQ(romset_files[0], "none");
    EXPECT_NE(file_text("VELTROM.CFG").find("SET0ROM0=none\n"), std::string::npos);

    chcROMHardware->value(2);
    cb_chcROMHardware(chcROMHardware, nullptr);
    EXPECT_EQ(romset_hwtypes[0], 2);
    EXPECT_NE(file_text("VELTROM.CFG").find("HWTYPE0=2\n"), std::string::npos);

    // Another machine's set.
    chcMachine->value(1);
    cb_chcMachine(chcMachine, nullptr);
    EXPECT_EQ(mach, 1);
    EXPECT_STREQ(txtoROM0->value(), "lynx96-1.rom");
    EXPECT_EQ(chcROMHardware->value(), 1);

    // Reset: the sets are the defaults again, the boxes keep their text.
    chcMachine->value(0);
    cb_chcMachine(chcMachine, nullptr);
    cb_butROMreset(butROMreset, nullptr);
    EXPECT_STREQ(romset_files[0], "lynx48-1.rom");
    EXPECT_STREQ(romset_files[2], "none");
    EXPECT_EQ(romset_hwtypes[0], 0);
    EXPECT_STREQ(txtoROM0->value(), "none");
    EXPECT_STREQ(txtoROM2->value(), "mine.rom");
    EXPECT_NE(file_text("VELTROM.CFG").find("SET0ROM0=lynx48-1.rom\n"), std::string::npos);
    update_ROMfiles();
    EXPECT_STREQ(txtoROM0->value(), "lynx48-1.rom");
}

struct file_dialog_case {
    int mode;
    const char *title; // nullptr: no dialog
    const char *pattern;
};

// The one dialog the case asks for was shown (or, for none, no dialog).
void expect_dialog(const file_dialog_case &c, bool save) {
    if (!c.title) {
        EXPECT_TRUE(dialogs.empty());
        return;
    }
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, c.title);
    EXPECT_EQ(dialogs[0].pattern, c.pattern);
    EXPECT_EQ(dialogs[0].save, save);
}

TEST_F(Panel, TapeLoadAndSaveAskWithTheirTypesDialog) {
    const file_dialog_case loads[] = {{0, "Load TAP", "*.TAP"},
                                      {1, "Load LSF", "*.LSF"},
                                      {2, "Load LEVEL9", "*.TAP"},
                                      {3, "Load RAW", "*.{RAW,TAP}"},
                                      {4, "Load WAV", "*.{WAV,TAP}"}};
    const file_dialog_case saves[] = {{0, "Save TAP", "*.TAP"},
                                      {1, "Save LSF", "*.LSF"},
                                      {2, nullptr, nullptr},
                                      {3, "Save RAW", "*.RAW"},
                                      {4, "Save WAV", "*.WAV"}};
    for (bool save : {false, true})
        for (const file_dialog_case &c : save ? saves : loads) {
            SCOPED_TRACE(c.mode);
            tap.tape_mode = uint32_t(c.mode);
            dialogs.clear();
            (save ? save_tape : load_tape)();
            expect_dialog(c, save);
        }
    tap.tape_mode = 0;
    EXPECT_TRUE(alerts.empty()) << "a cancelled dialog loads or saves nothing";
}

// Every load and save that works says on the message line what it did
// and where the file is, by its full path.
TEST_F(Panel, SuccessfulLoadsAndSavesSayWhatAndWhere) {
    char bad = 0;
    ASSERT_EQ(type_text("NEW\r10 PRINT 6*7\r", &bad), 1);
    for (int i = 0; i < 5; ++i) run_frame();
    const uint16_t length = uint16_t(memory.bank1[EOB_ADDR] | memory.bank1[EOB_ADDR + 1] << 8) -
                            uint16_t(memory.bank1[SOB_ADDR] | memory.bank1[SOB_ADDR + 1] << 8) + 1;
    set_d_num(0);
    struct said_case {
        const char *what;
        int tape_type;          // -1: a disk or the panel's own button
        std::function<void()> act;
        const char *answer;     // the dialog's answer, in the working folder
        std::string message;    // the message line then
        const char *file;       // the file that must be there
    };
    const said_case cases[] = {
        {"TAP save", TAPE_TAP, save_tape, "P.TAP",
         "TAP: BASIC program \"P\" (" + std::to_string(length) + " bytes) saved in " +
             path_in_work("P.TAP"),
         "P.TAP"},
        {"TAP load", TAPE_TAP, load_tape, "P.TAP",
         "TAP: BASIC program \"P\" from " + path_in_work("P.TAP") + " loaded", "P.TAP"},
        {"LSF save", TAPE_LSF, save_tape, "S.LSF",
         "LSF: snapshot saved in " + path_in_work("S.LSF"), "S.LSF"},
        {"LSF load", TAPE_LSF, load_tape, "S.LSF",
         "LSF: snapshot " + path_in_work("S.LSF") + " resumed", "S.LSF"},
        {"WAV save", TAPE_WAV,
         [] {
             tape_deck.raw_position = 2205;
             save_tape();
         },
         "T.WAV", "", "T.WAV"},
        // ".LDF" added to the name, as the save adds it.
        {"disk save", -1, save_disk, "DISK1", "Disk: drive A saved in " + path_in_work("DISK1.LDF"),
         "DISK1.LDF"},
        {"disk load", -1, load_disk, "DISK1.LDF",
         "Disk: " + path_in_work("DISK1.LDF") + " in drive A", "DISK1.LDF"},
        {"screenshot", -1, [] { cb_butScreenshot(nullptr, nullptr); }, "pic.png",
         "Screenshot saved in " + path_in_work("pic.png"), "pic.png"},
        {"memory dump", -1, [] { cb_butMemdump(nullptr, nullptr); }, "",
         "Memory dump: banks 0 to 3 saved as mem0.dmp to mem3.dmp in " + work->path().string(),
         "mem3.dmp"},
    };
    for (const said_case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.tape_type >= 0 && tap.tape_mode != uint32_t(c.tape_type)) set_t_mode(c.tape_type);
        if (c.tape_type < 0) drives.disk_mode = DRIVE_RAW;
        txtoMessage->value("");
        alerts.clear();
        dialog_answer = c.answer[0] ? path_in_work(c.answer) : "";
        c.act();
        EXPECT_EQ(alerts, std::vector<std::string>{});
        EXPECT_TRUE(std::filesystem::exists(path_in_work(c.file)));
        const std::string message =
            c.message.empty() ? "WAV: the tape up to " + tape_time_text(2205) +
                                    " (2205 samples) saved in " + path_in_work("T.WAV")
                              : c.message;
        EXPECT_EQ(std::string(txtoMessage->value()), message);
    }
    set_t_mode(TAPE_TAP);
    tape_deck.raw_position = 0;
}

// The tape's Load of a recording in the RAW type (here a TAP file played
// as its signal) does what opening it by its kind does: the tape rewound,
// the ROM's LOAD "NAME" typed, and the BASIC program RUN once loaded. With
// a program running, nothing is typed and the message line says what to
// type.
// The Lynx screen's text, a line per row.
std::string lynx_screen() {
    std::string s;
    for (const std::string &l : screen_text()) s += l + "\n";
    return s;
}

TEST_F(Panel, TapeLoadOfARecordingLoadsAndRunsIt) {
    char bad = 0;
    ASSERT_EQ(type_text("NEW\r10 PRINT 6*7\r", &bad), 1);
    set_t_mode(TAPE_TAP);
    dialog_answer = path_in_work("Q.TAP");
    save_tape();
    ASSERT_EQ(type_text("NEW\rCLS\r", &bad), 1);
    for (int i = 0; i < 5; ++i) run_frame();
    set_t_mode(TAPE_RAW);
    load_tape();
    EXPECT_EQ(alerts, std::vector<std::string>{});
    EXPECT_EQ(std::string(txtoMessage->value()),
              "RAW: " + path_in_work("Q.TAP") +
                  " on the tape, rewound, LOAD \"Q\" typed, RUN once loaded");
    EXPECT_EQ(tape_deck.raw_motor, 1u);
    EXPECT_LT(tape_deck.raw_position, 22050u) << "played from its start";
    set_speed(9);
    for (int f = 0; f < 60 && lynx_screen().find(" 42\n") == std::string::npos; ++f) run_frame();
    set_speed(2);
    const std::string s = lynx_screen();
    EXPECT_NE(s.find(">RUN\n 42\n"), std::string::npos) << s;

    // Busy: a program runs and reads no keys.
    ASSERT_EQ(type_text("10 GOTO 10\rRUN\r", &bad), 1);
    for (int i = 0; i < 5; ++i) run_frame();
    load_tape();
    EXPECT_EQ(std::string(txtoMessage->value()),
              "RAW: " + path_in_work("Q.TAP") +
                  " on the tape, rewound: type LOAD \"Q\" at the Lynx's prompt");
    for (int i = 0; i < 5; ++i) run_frame();
    EXPECT_EQ(lynx_screen().rfind("LOAD"), s.rfind("LOAD")) << lynx_screen();
    ASSERT_EQ(type_text(std::string(1, TYPED_ESCAPE), &bad), 1);
    for (int i = 0; i < 5; ++i) run_frame();
    EXPECT_EQ(alerts, std::vector<std::string>{});
    set_t_mode(TAPE_TAP);
}

TEST_F(Panel, TapeLoadsThatFailSayWhyInTheInfoAndCancelKeepsTheCounter) {
    txtoTapeInfo->value("before");
    tap.tape_mode = 0;
    dialog_answer = path_in_work("GAME.TAP");
    load_tape();
    ASSERT_EQ(alerts.size(), 1u); // no such file: said so, and in Tape Info too
    EXPECT_EQ(std::string(txtoTapeInfo->value()), alerts[0]);

    tape_deck.raw_position = 1234;
    for (uint32_t mode : {3u, 4u}) {
        tap.tape_mode = mode;
        dialog_answer = "";
        load_tape();
        EXPECT_EQ(tape_deck.raw_position, 1234u);
        EXPECT_STREQ(txtoTapeCounter->value(), "1234  0:00.0");
    }
    tap.tape_mode = 0;
    tape_deck.raw_position = 0;
    update_tape_gui();
}

TEST_F(Panel, TapeInfoShowsTheTapesRecordsAndWhatALoadWaitsFor) {
    tap.tape_mode = 0;
    // Two machine-code records that return to BASIC (RET), no run address.
    std::vector<uint8_t> pair = record("C1", 'M', 0x7000, {0xC9}, 0);
    const std::vector<uint8_t> second = record("C2", 'M', 0x7000, {0xC9}, 0);
    pair.insert(pair.end(), second.begin(), second.end());
    write_file(path_in_work("PAIR.TAP"), pair);
    dialog_answer = path_in_work("PAIR.TAP");
    load_tape();
    EXPECT_TRUE(alerts.empty());
    std::string info = txtoTapeInfo->value();
    EXPECT_EQ(info.rfind("PAIR.TAP\n  1 M \"C1\" 0x7000-0x7000\n> 2 M \"C2\" 0x7000-0x7000\n\n"
                         "Loaded PAIR.TAP:\nName: C1 \n",
                         0),
              0u)
        << info;

    // A LOAD waiting in vain: Tape Info and the message line say for what.
    for (int i = 0; i < 5; ++i) run_frame();
    char bad = 0;
    ASSERT_EQ(type_text("LOAD \"NOPE\"\r", &bad), 1);
    for (int i = 0; i < 5; ++i) run_frame();
    info = txtoTapeInfo->value();
    EXPECT_EQ(info.rfind("LOAD waits for \"NOPE\":\nno NOPE.TAP in " + work->path().string() +
                             " (Escape returns to BASIC)\n\nPAIR.TAP\n",
                         0),
              0u)
        << info;
    EXPECT_EQ(std::string(txtoMessage->value()).rfind("LOAD waits for \"NOPE\": no NOPE.TAP", 0),
              0u);
    // Escape ends the wait, and the box forgets it.
    ASSERT_EQ(type_text(std::string(1, TYPED_ESCAPE), &bad), 1);
    for (int i = 0; i < 5; ++i) run_frame();
    EXPECT_EQ(std::string(txtoTapeInfo->value()).rfind("PAIR.TAP\n", 0), 0u);
    EXPECT_TRUE(alerts.empty());

    // The reset button: the tape stays in, what was loaded is forgotten.
    cb_butReset(butReset, nullptr);
    info = txtoTapeInfo->value();
    EXPECT_EQ(info.rfind("PAIR.TAP\n", 0), 0u) << info;
    EXPECT_EQ(info.find("Loaded"), std::string::npos) << info;
    // Another tape type: the box is empty, and stays so back in TAP mode.
    chcTtype->value(TAPE_RAW);
    cb_chcTtype(chcTtype, nullptr);
    EXPECT_STREQ(txtoTapeInfo->value(), "");
    chcTtype->value(TAPE_TAP);
    cb_chcTtype(chcTtype, nullptr);
    EXPECT_STREQ(txtoTapeInfo->value(), "");
    for (int i = 0; i < 100; ++i) run_frame();
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Panel, DiskLoadAndSaveAskWithTheirTypesDialog) {
    const file_dialog_case loads[] = {{0, "Load RAW", "*.LDF"},
                                      {1, "Load DSK", "*.DSK"},
                                      {2, "Load YAZE", "*.*"},
                                      {3, nullptr, nullptr}};
    const file_dialog_case saves[] = {{0, "Save RAW", "*.LDF"},
                                      {1, "Save DSK", "*.DSK"},
                                      {2, "Save YAZE", "*.*"},
                                      {3, nullptr, nullptr}};
    for (bool save : {false, true})
        for (const file_dialog_case &c : save ? saves : loads) {
            SCOPED_TRACE(c.mode);
            drives.disk_mode = c.mode;
            dialogs.clear();
            txtoDrivesize->value("");
            alerts.clear();
            (save ? save_disk : load_disk)();
            // Load refreshes the drive size text whatever happened: drive
            // A's blank 40-track image, whose first sector does not say.
            EXPECT_STREQ(txtoDrivesize->value(), save ? "" : "400k");
            expect_dialog(c, save);
            // A cancelled dialog does nothing; a real drive has nothing to
            // save and says so.
            if (save && c.mode == 3) {
                ASSERT_EQ(alerts.size(), 1u);
                EXPECT_EQ(alerts[0], ":( Drive A is a real disk drive: there is no disk image to save");
            } else {
                EXPECT_TRUE(alerts.empty());
            }
        }
    drives.disk_mode = 0;
}

TEST_F(Panel, DiskLoadAndSaveGoThroughTheDialogsAndShowTheDriveSize) {
    // A 40-track disk whose first sector says so, and an 80-track one.
    std::vector<uint8_t> disk40(204800), disk80(819200);
    for (size_t i = 0; i < disk40.size(); ++i) disk40[i] = uint8_t(i / 512 + i);
    for (size_t i = 0; i < disk80.size(); ++i) disk80[i] = uint8_t(i / 512 * 3 + i);
    disk40[5] = 0x81;
    disk80[5] = 0x8C;
    write_file("PANEL40.LDF", disk40);
    std::vector<uint8_t> yaze(128 + disk80.size(), 0);
    std::memcpy(yaze.data(), "<CPM_Disk>", 10);
    std::copy(disk80.begin(), disk80.end(), yaze.begin() + 128);
    write_file("PANEL80.YAZ", yaze);

    chcDno->value(1); // drive B
    cb_chcDno(chcDno, nullptr);
    drives.disk_mode = 0;
    dialog_answer = path_in_work("PANEL40.LDF");
    load_disk();
    EXPECT_STREQ(txtoDrivesize->value(), "400k");
    uint8_t sector[512];
    ASSERT_EQ(disk_read_sector(1, 3, 0, 4, sector), 0);
    EXPECT_EQ(std::memcmp(sector, &disk40[(3 * 10 + 3) * 512], 512), 0);

    // Saved as a DSK file: ".DSK" added, the file LibDsk's DSK driver wrote.
    drives.disk_mode = 1;
    dialog_answer = path_in_work("PANELOUT");
    save_disk();
    const std::vector<uint8_t> dsk = read_file("PANELOUT.DSK");
    ASSERT_EQ(dsk.size(), 256u + 40 * (256 + 5120));
    EXPECT_EQ(std::string(dsk.begin(), dsk.begin() + 8), "MV - CPC");

    drives.disk_mode = 2;
    dialog_answer = path_in_work("PANEL80.YAZ");
    load_disk();
    EXPECT_STREQ(txtoDrivesize->value(), "800k");
    // A cancelled dialog loads nothing but refreshes the text.
    dialog_answer.clear();
    txtoDrivesize->value("");
    load_disk();
    EXPECT_STREQ(txtoDrivesize->value(), "800k");
    EXPECT_EQ(alerts, std::vector<std::string>{});

    // "Real Disks": no drive here to open; Load asks nothing, Save says
    // there is nothing to save.
    if (!std::filesystem::exists("/dev/fd1")) {
        chcDtype->value(3);
        cb_chcDtype(chcDtype, nullptr);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], "VELT Disk REAL (OPEN) ERROR");
        dialogs.clear();
        load_disk();
        EXPECT_TRUE(dialogs.empty());
        EXPECT_STREQ(txtoDrivesize->value(), "Unknown");
        save_disk();
        EXPECT_TRUE(dialogs.empty());
        ASSERT_EQ(alerts.size(), 2u);
        EXPECT_EQ(alerts[1], ":( Drive B is a real disk drive: there is no disk image to save");
        // Back to files: the disk is still in the working image.
        chcDtype->value(0);
        cb_chcDtype(chcDtype, nullptr);
        dialog_answer.clear();
        load_disk();
        EXPECT_STREQ(txtoDrivesize->value(), "800k");
        EXPECT_EQ(alerts.size(), 2u);
    }
    chcDno->value(0);
    cb_chcDno(chcDno, nullptr);
    chcDtype->value(0);
    cb_chcDtype(chcDtype, nullptr);
}

TEST_F(Panel, SlidersShowTheirValues) {
    sldTapeAdjust->value(20);
    cb_sldTapeAdjust(sldTapeAdjust, nullptr);
    EXPECT_STREQ(txtoTapeAdjust->value(), "-30");
    EXPECT_EQ(tape_deck.tape_spd_adjust, -30);
    sldTapeAdjust->value(50);
    cb_sldTapeAdjust(sldTapeAdjust, nullptr);
    EXPECT_STREQ(txtoTapeAdjust->value(), "00");

    sldTapeThresh->value(200.7);
    cb_sldTapeThresh(sldTapeThresh, nullptr);
    EXPECT_STREQ(txtoTapeThresh->value(), "c8");
    EXPECT_EQ(tape_deck.raw_threshold, 200);
    EXPECT_EQ(tape_deck.tape_auto_threshold, 0);
    sldTapeThresh->value(0x70);
    cb_sldTapeThresh(sldTapeThresh, nullptr);
    EXPECT_STREQ(txtoTapeThresh->value(), "70");
    // The left end: the automatic threshold, the hand-set one kept.
    sldTapeThresh->value(7);
    cb_sldTapeThresh(sldTapeThresh, nullptr);
    EXPECT_STREQ(txtoTapeThresh->value(), "auto");
    EXPECT_EQ(tape_deck.tape_auto_threshold, 1);
    EXPECT_EQ(tape_deck.raw_threshold, 0x70);
}

// The More window's "Fast tape" sets and saves the setting; the setting
// changed elsewhere ticks the box.
TEST_F(Panel, FastTapeCheckFollowsTheSetting) {
    chkFastTape->value(0);
    cb_chkFastTape(chkFastTape, nullptr);
    EXPECT_EQ(fast_tape, 0);
    set_fast_tape(1);
    EXPECT_EQ(chkFastTape->value(), 1);
    set_fast_tape(0);
    EXPECT_EQ(chkFastTape->value(), 0);
    set_fast_tape(1);
}

TEST_F(Panel, TapeTextsFollowPositionMotorAndOverride) {
    struct override_case {
        int override_state;
        Fl_Color colour;
    };
    const override_case cases[] = {{2, Fl_Color(0x2dff1400)},
                                   {1, Fl_Color(0xffffff00)},
                                   {3, Fl_Color(0xff323a00)},
                                   {0, Fl_Color(0x62e3ff00)},
                                   {7, Fl_Color(0x62e3ff00)}};
    for (const override_case &c : cases) {
        tape_deck.tape_override = c.override_state;
        update_tape_gui();
        EXPECT_EQ(txtoMotor->color(), c.colour) << c.override_state;
    }
    // The position in samples and as time at the tape's rate.
    tape_deck.raw_position = 12999;
    tape_deck.raw_motor = 1;
    update_tape_gui();
    EXPECT_STREQ(txtoTapeCounter->value(), "12999  0:00.5");
    tape_deck.raw_sample_rate = 44100;
    tape_deck.raw_position = 44100 * 75 + 4410;
    update_tape_gui();
    EXPECT_STREQ(txtoTapeCounter->value(), "3311910  1:15.1");
    tape_deck.raw_sample_rate = 22050;
    tape_deck.raw_position = 12999;
    update_tape_gui();
    EXPECT_STREQ(txtoMotor->value(), "ON");
    EXPECT_DOUBLE_EQ(sldTape->value(), 12);
    tape_deck.raw_motor = 0;

    // The transport buttons refresh the texts at once.
    cb_butTapePlay(butTapePlay, nullptr);
    EXPECT_EQ(tape_deck.tape_override, 2);
    EXPECT_EQ(txtoMotor->color(), Fl_Color(0x2dff1400));
    EXPECT_STREQ(txtoMotor->value(), "OFF");
    cb_butTapeRewind(butTapeRewind, nullptr);
    EXPECT_STREQ(txtoTapeCounter->value(), "0  0:00.0");
    cb_butTapePause(butTapePause, nullptr);
    EXPECT_EQ(txtoMotor->color(), Fl_Color(0xffffff00));
    cb_butTapeRecord(butTapeRecord, nullptr);
    EXPECT_EQ(txtoMotor->color(), Fl_Color(0xff323a00));
    cb_butTapeAuto(butTapeAuto, nullptr);
    EXPECT_EQ(txtoMotor->color(), Fl_Color(0x62e3ff00));
    tape_deck.tape_operation = 0;

    // A recording that ran to the end of the tape: "FULL" whatever the
    // motor does, with a tooltip saying what to do, until wound back.
    tape_deck.tape_full = 1;
    tape_deck.raw_motor = 1;
    update_tape_gui();
    EXPECT_STREQ(txtoMotor->value(), "FULL");
    ASSERT_NE(txtoMotor->tooltip(), nullptr);
    EXPECT_NE(std::string(txtoMotor->tooltip()).find("The tape is full"), std::string::npos);
    tape_deck.raw_motor = 0;
    update_tape_gui();
    EXPECT_STREQ(txtoMotor->value(), "FULL");
    cb_butTapeRewind(butTapeRewind, nullptr);
    EXPECT_EQ(tape_deck.tape_full, 0);
    EXPECT_STREQ(txtoMotor->value(), "OFF");
    EXPECT_EQ(txtoMotor->tooltip(), nullptr);
}

TEST_F(Panel, DiskStatusShowsTheRegistersUnsigned) {
    fdc.comreg = int8_t(0xC8);
    fdc.datareg = 7;
    fdc.statusreg = int8_t(0x80);
    fdc.sectreg = 10;
    fdc.drive = 1;
    fdc.trackreg[0] = 3;
    fdc.trackreg[1] = 40;
    fdc.head = 1;
    fdc.motor = 1;
    fdc.step125 = 1;
    fdc.rom_enabled = 0;
    update_disk_gui();
    EXPECT_STREQ(txtoDcommand->value(), "200");
    EXPECT_STREQ(txtoDdata->value(), "7");
    EXPECT_STREQ(txtoDstatus->value(), "128");
    EXPECT_STREQ(txtoDsector->value(), "10");
    EXPECT_STREQ(txtoDdrive->value(), "1");
    EXPECT_STREQ(txtoDtrack->value(), "40");
    EXPECT_STREQ(txtoDhead->value(), "1");
    EXPECT_STREQ(txtoDmotor->value(), "1");
    EXPECT_STREQ(txtoDsteprate->value(), "125ns");
    EXPECT_STREQ(txtoDepromenable->value(), "Disabled");
    fdc.step125 = 0;
    fdc.rom_enabled = 1;
    fdc.drive = 0;
    update_disk_gui();
    EXPECT_STREQ(txtoDtrack->value(), "3");
    EXPECT_STREQ(txtoDsteprate->value(), "250ns");
    EXPECT_STREQ(txtoDepromenable->value(), "Enabled");
}

// The status block follows the machine's writes to the controller ports;
// drives 2 and 3 have no track register and show track 0.
TEST_F(Panel, DiskStatusFollowsThePorts) {
    outp(0x0058, 0x01);
    outp(0x0055, 7);
    EXPECT_STREQ(txtoDtrack->value(), "7");
    outp(0x0058, 0x93);
    EXPECT_STREQ(txtoDoptions->value(), "147");
    EXPECT_STREQ(txtoDdrive->value(), "3");
    EXPECT_STREQ(txtoDtrack->value(), "0");
    EXPECT_STREQ(txtoDepromenable->value(), "Disabled");
    EXPECT_STREQ(txtoDsteprate->value(), "125ns");
    EXPECT_STREQ(txtoDmotor->value(), "1");
    outp(0x0056, 0xC8);
    EXPECT_STREQ(txtoDsector->value(), "200");
    outp(0x0058, 0x01);
    EXPECT_STREQ(txtoDtrack->value(), "7");
    outp(0x0055, 0);
    outp(0x0056, 0);
    outp(0x0058, 0x00);
    EXPECT_STREQ(txtoDoptions->value(), "0");
}

TEST_F(Panel, MemoryMapBankButtonsStayWithinTheBanks) {
    set_memmap_bankno(0);
    cb_butMemMapBankMinus2(butMemMapBankMinus2, nullptr);
    EXPECT_EQ(memmap_bankno, 0);
    EXPECT_EQ(label_of(window2), "Bank 0");
    for (int step = 1; step <= 5; ++step) {
        cb_butMemMapBankPlus2(butMemMapBankPlus2, nullptr);
        const int bank = step < 4 ? step : 4;
        EXPECT_EQ(memmap_bankno, bank);
        EXPECT_EQ(label_of(window2), "Bank " + std::to_string(bank));
    }
    cb_butMemMapBankMinus2(butMemMapBankMinus2, nullptr);
    EXPECT_EQ(label_of(window2), "Bank 3");
    set_memmap_bankno(0);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Panel, ScreenshotSavesAPngWhereChosen) {
    dialog_answer = "";
    cb_butScreenshot(butScreenshot, nullptr);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Save screenshot");
    EXPECT_EQ(dialogs[0].pattern, "*.png");
    EXPECT_TRUE(dialogs[0].save);
    EXPECT_FALSE(std::filesystem::exists(work->path() / "shot.png"));

    dialog_answer = path_in_work("shot.png");
    cb_butScreenshot(butScreenshot, nullptr);
    const std::vector<uint8_t> png = read_file("shot.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Panel, FramesPumpThePanelOutsideFullScreen) {
    // A queued callback of the toolkit runs at a frame end, but not while
    // the display is full screen.
    static int ran;
    ran = 0;
    Fl::add_timeout(0.0, [](void *) { ++ran; });
    const int display = emu_display;
    emu_display = 3;
    for (int i = 0; i < 5; ++i) run_frame();
    EXPECT_EQ(ran, 0);
    emu_display = display;
    // The pump comes at most 200 times a second of host time: frames for up
    // to a second, however fast they run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!ran && std::chrono::steady_clock::now() < until) run_frame();
    EXPECT_EQ(ran, 1);
}

// Screen rows holding `text`.
int rows_with(const std::string &text) {
    int n = 0;
    for (const std::string &row : screen_text()) n += row.find(text) != std::string::npos;
    return n;
}

std::string screen_dump() {
    std::string s;
    for (const std::string &row : screen_text()) s += "|" + row + "\n";
    return s;
}

TEST_F(Panel, RunAndListTypeTheirCommands) {
    for (int i = 0; i < 200; ++i) run_frame(); // to the prompt
    pump_string("10 print 50-8\r");
    for (int i = 0; i < 20; ++i) run_frame();
    ASSERT_EQ(rows_with("42"), 0) << screen_dump();
    cb_butRunprogram(butRunprogram, nullptr);
    for (int i = 0; i < 20; ++i) run_frame();
    EXPECT_EQ(rows_with("42"), 1) << screen_dump();
    const int listed = rows_with("50-8");
    cb_LIST(nullptr, nullptr);
    for (int i = 0; i < 20; ++i) run_frame();
    EXPECT_EQ(rows_with("50-8"), listed + 1) << screen_dump();
}

// ---- The debugging views ------------------------------------------------------

// The lamps of one group, bit 0 first.
struct lamp_set {
    Fl_Group *group;
    std::vector<Fl_Button *> lamps;
    Fl_Box *value;
};

TEST_F(Panel, LampsFollowTheLatchesAndTheGroupsSwitchByHardware) {
    const lamp_set vid4896{grpVidlites4896,
                           {liteVID0_4896, liteVID1_4896, liteVID2_4896, liteVID3_4896,
                            liteVID4_4896, liteVID5_4896, liteVID6_4896, liteVID7_4896},
                           txtVIDlites_4896};
    const lamp_set bank4896{grpBanklites4896,
                            {liteBANK0_4896, liteBANK1_4896, liteBANK2_4896, liteBANK3_4896,
                             liteBANK4_4896, liteBANK5_4896, liteBANK6_4896, liteBANK7_4896},
                            txtBANKlites_4896};
    const lamp_set vid128{grpVidlites128,
                          {liteVID0_128, liteVID1_128, liteVID2_128, liteVID3_128, liteVID4_128,
                           liteVID5_128, liteVID6_128, liteVID7_128},
                          txtVIDlites_128};
    const lamp_set bank128{grpBanklites128,
                           {liteBANK0_128, liteBANK1_128, liteBANK2_128, liteBANK3_128,
                            liteBANK4_128, liteBANK5_128, liteBANK6_128, liteBANK7_128},
                           txtBANKlites_128};
    struct latch_case {
        int hw;
        uint8_t video, bank;
        const char *video_text, *bank_text;
    };
    const latch_case cases[] = {
        {0, 0x00, 0xA0, "00", "a0"}, {1, 0x05, 0xFF, "5", "ff"}, {2, 0x81, 0x00, "81", "00"},
        {2, 0xA0, 0x7E, "a0", "7e"}, {0, 0x7E, 0x01, "7e", "1"},
    };
    const int hw = hw_type;
    const uint8_t video = latches.video_latch, bank = latches.bank_latch;
    for (const latch_case &c : cases) {
        SCOPED_TRACE("hw " + std::to_string(c.hw) + " video " + std::to_string(c.video));
        hw_type = c.hw;
        latches.video_latch = c.video;
        latches.bank_latch = c.bank;
        update_status();
        const bool big = c.hw == 2;
        EXPECT_EQ(bool(vid4896.group->visible()), !big);
        EXPECT_EQ(bool(bank4896.group->visible()), !big);
        EXPECT_EQ(bool(vid128.group->visible()), big);
        EXPECT_EQ(bool(bank128.group->visible()), big);
        const lamp_set &v = big ? vid128 : vid4896, &b = big ? bank128 : bank4896;
        for (int bit = 0; bit < 8; ++bit) {
            EXPECT_EQ(v.lamps[bit]->color(), c.video >> bit & 1 ? Fl_Color(0xff000000) : FL_BLACK)
                << "video bit " << bit;
            EXPECT_EQ(b.lamps[bit]->color(), c.bank >> bit & 1 ? Fl_Color(0xff000000) : FL_BLACK)
                << "bank bit " << bit;
        }
        EXPECT_STREQ(v.value->label(), c.video_text);
        EXPECT_STREQ(b.value->label(), c.bank_text);
    }
    // Each box keeps pointing at its own buffer: the texts stay apart.
    EXPECT_NE(vid128.value->label(), bank128.value->label());
    EXPECT_NE(vid4896.value->label(), vid128.value->label());
    hw_type = hw;
    latches.video_latch = video;
    latches.bank_latch = bank;
    update_status();
}

// The listing the pane shows for the disassembler's `listing`: its first
// lines, as many as the pane shows whole in its font, the PC's among them.
void expect_listing_shown(const char *listing) {
    const std::string all = listing, shown = txtoDisas->value();
    EXPECT_EQ(all.rfind(shown, 0), 0u) << shown;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), '\n');
    EXPECT_NE(shown.find("->"), std::string::npos) << shown;
    const int lines = int(std::count(shown.begin(), shown.end(), '\n'));
    fl_font(txtoDisas->textfont(), txtoDisas->textsize());
    const int room = txtoDisas->h() - Fl::box_dh(txtoDisas->box());
    EXPECT_LE(lines * fl_height(), room) << lines << " lines";
    if (shown.size() < all.size()) {
        EXPECT_GT((lines + 1) * fl_height(), room) << lines << " lines";
    }
}

TEST_F(Panel, StatusTextsComeFromTheMachineAndTheListingOnlyWhenWide) {
    show_disas = 1; // wide: the listing is made
    update_status();
    char line[STATUS_LINE_SIZE], line2[STATUS_LINE_SIZE];
    get_statusregs(line);
    EXPECT_STREQ(txtoStatusregs->value(), line);
    EXPECT_EQ(std::string(line).substr(0, 3), "PC:");
    get_statusstack(line);
    EXPECT_STREQ(txtoStatusStack->value(), line);
    query_6845(line, line2);
    EXPECT_STREQ(txtoStatus68451->value(), line);
    EXPECT_STREQ(txtoStatus68452->value(), line2);
    EXPECT_NE(std::string(txtoPort84->value()), "");
    char listing[LISTING_TEXT_SIZE];
    disassemble(listing, 0, disas_bank);
    expect_listing_shown(listing);
    // Never written by a refresh.
    EXPECT_STREQ(txtoScanline->value(), "");
    // The sound's time lost, as the sound ring counts it.
    char lost[48];
    get_sound_lost_text(lost, sizeof lost);
    EXPECT_STREQ(txtoStatusSound->value(), lost);
    EXPECT_EQ(std::string(lost).substr(0, 5), "Lost ");

    show_disas = 0;
    txtoDisas->value("left alone");
    update_status();
    EXPECT_STREQ(txtoDisas->value(), "left alone");
    show_disas = 1;
    update_status();
    EXPECT_STRNE(txtoDisas->value(), "left alone");
}

TEST_F(Panel, StatusMoreNarrowsAndWidensTheWindowOnly) {
    // Wide, as built (it opened narrow where only that fits beside the panel).
    statuswind->size(610, statuswind->h());
    show_disas = 1;
    const int h = statuswind->h();
    for (int width : {469, 609}) {
        cb_butStatusMore1(butStatusMore1, nullptr);
        EXPECT_EQ(statuswind->w(), width);
        EXPECT_EQ(statuswind->h(), h);
        EXPECT_EQ(show_disas, width == 469 ? 0 : 1);
        // The widgets keep their places: the narrow window cuts the listing off.
        EXPECT_EQ(txtoDisas->x(), 470);
        EXPECT_EQ(txtoDisas->w(), 140);
        EXPECT_EQ(butStatusMore1->x(), 435);
    }
    statuswind->size(610, h);
}

TEST_F(Panel, DisassemblyBankButtonsStayWithinTheBanks) {
    ASSERT_EQ(disas_bank, 0);
    cb_butDisasMinus(butDisasMinus, nullptr);
    EXPECT_EQ(disas_bank, 0);
    EXPECT_STREQ(txtoDisasBank->value(), "0");
    for (int step = 1; step <= 5; ++step) {
        cb_butDisasPlus(butDisasPlus, nullptr);
        EXPECT_EQ(disas_bank, std::min(step, 4));
        EXPECT_EQ(std::string(txtoDisasBank->value()), std::to_string(std::min(step, 4)));
    }
    cb_butDisasMinus(butDisasMinus, nullptr);
    EXPECT_EQ(disas_bank, 3);
    // The listing reads the bank chosen.
    update_status();
    char listing[LISTING_TEXT_SIZE];
    disassemble(listing, 0, 3);
    expect_listing_shown(listing);
    while (disas_bank > 0) cb_butDisasMinus(butDisasMinus, nullptr);
}

TEST_F(Panel, MemoryScannerButtonsAndSliderMoveTheStart) {
    ASSERT_EQ(memscan_start, 0u);
    cb_butMemScanStartMinus(butMemScanStartMinus, nullptr);
    EXPECT_EQ(memscan_start, 0xFF00u);
    cb_butMemScanStartPlus(butMemScanStartPlus, nullptr);
    EXPECT_EQ(memscan_start, 0x0000u);
    cb_butMemScanStartPlus(butMemScanStartPlus, nullptr);
    EXPECT_EQ(memscan_start, 0x0100u);
    EXPECT_DOUBLE_EQ(sldMemScanPosit->value(), 65280) << "the buttons moved the slider";

    struct slider_case {
        double value;
        unsigned start;
    };
    // The slider's value is cut to a whole number first (its step of 8 gives
    // whole numbers anyway).
    for (const slider_case c : {slider_case{65280, 0}, {0, 0xFF00}, {65280 - 0xFE08, 0xFE08},
                                {1000.5, 64280}}) {
        sldMemScanPosit->value(c.value);
        cb_sldMemScanPosit(sldMemScanPosit, nullptr);
        EXPECT_EQ(memscan_start, c.start) << c.value;
    }
    // 0xFE08 with the slider, then "+": the 31st line is FFF8, the 32nd 0000.
    sldMemScanPosit->value(65280 - 0xFE08);
    cb_sldMemScanPosit(sldMemScanPosit, nullptr);
    cb_butMemScanStartPlus(butMemScanStartPlus, nullptr);
    EXPECT_EQ(memscan_start, 0xFF08u);
    update_memscan();
    const std::string hex = txtoMemScan->value();
    EXPECT_NE(hex.find("\nFFF8 - "), std::string::npos);
    EXPECT_EQ(hex.find("\nFFF8 - ") + 7 + 24 + 1, hex.find("\n0000 - "));

    for (unsigned want : {1u, 2u, 3u, 4u, 0u, 1u}) {
        cb_butMemScanBank(butMemScanBank, nullptr);
        EXPECT_EQ(memscan_bno, want);
        EXPECT_EQ(std::string(txtoMemScanBank->value()), std::to_string(want));
    }
    // The view shows the bank and start chosen, as the core's texts say.
    memory.bank1[0xFF08] = 'L';
    update_memscan();
    std::string want_hex, want_chars;
    memscan_texts(1, 0xFF08, &want_hex, &want_chars);
    EXPECT_EQ(std::string(txtoMemScan->value()), want_hex);
    EXPECT_EQ(std::string(txtoMemScanAsc->value()), want_chars);
    EXPECT_EQ(want_chars[1], 'L');

    sldMemScanPosit->value(65280);
    set_memscan_start(0);
    set_memscan_bno(0);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Panel, SystemVariablesShowTheCoreColumns) {
    update_sysvar();
    std::string first, second;
    sysvar_texts(&first, &second);
    EXPECT_EQ(std::string(txtoSysvar1->value()), first);
    EXPECT_EQ(std::string(txtoSysvar2->value()), second);
}

// The refresh limit over a second of host time.
int refreshes(const std::vector<int64_t> &times_ns, int64_t period) {
    int64_t next = 0;
    int n = 0;
    for (int64_t t : times_ns) n += refresh_due(t, &next, period);
    return n;
}

TEST_F(Panel, ViewsAreRefreshedAtMost60TimesASecondButEveryFrameAt100Percent) {
    const int64_t start = 5'000'000'000; // a host clock already running
    std::vector<int64_t> fast; // 32000 %: about 15,000 frames a second
    for (int i = 0; i < 15000; ++i) fast.push_back(start + int64_t(i) * 1'000'000'000 / 15000);
    const int n = refreshes(fast, VIEWS_PERIOD_NS);
    EXPECT_GE(n, 59);
    EXPECT_LE(n, 64);
    EXPECT_LE(refreshes(fast, PUMP_PERIOD_NS), 204);

    // 100 %: 50 frames a second, paced unevenly (15 to 25 ms apart).
    std::vector<int64_t> paced;
    int64_t t = start;
    for (int i = 0; i < 500; ++i) {
        t += (i % 3 == 0 ? 15 : i % 3 == 1 ? 25 : 20) * 1'000'000;
        paced.push_back(t);
    }
    EXPECT_EQ(refreshes(paced, VIEWS_PERIOD_NS), 500);
    EXPECT_EQ(refreshes(paced, PUMP_PERIOD_NS), 500);
}

TEST_F(Panel, FramesRefreshOnlyTheViewsThatAreOpen) {
    set_show_sysvars(0);
    set_show_status(0);
    wndMemScan->hide();
    txtoSysvar1->value("");
    txtoStatusregs->value("");
    txtoMemScan->value("");
    const auto second_later = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < second_later) run_frame();
    EXPECT_STREQ(txtoSysvar1->value(), "");
    EXPECT_STREQ(txtoStatusregs->value(), "");
    EXPECT_STREQ(txtoMemScan->value(), "");

    set_show_sysvars(1);
    set_show_status(1);
    wndMemScan->show();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < until &&
           (!*txtoSysvar1->value() || !*txtoStatusregs->value() || !*txtoMemScan->value()))
        run_frame();
    EXPECT_STRNE(txtoSysvar1->value(), "");
    EXPECT_STRNE(txtoStatusregs->value(), "");
    EXPECT_STRNE(txtoMemScan->value(), "");

    // Not in full screen.
    txtoSysvar1->value("");
    const int display = emu_display;
    emu_display = 3;
    const auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < later) run_frame();
    emu_display = display;
    EXPECT_STREQ(txtoSysvar1->value(), "");
    set_show_sysvars(0);
    set_show_status(0);
    wndMemScan->hide();
}

} // namespace

namespace {

// The control of that label in `group` or below it (null: none).
Fl_Widget *control_labelled(Fl_Group *group, const char *label) {
    for (int i = 0; i < group->children(); ++i) {
        Fl_Widget *w = group->child(i);
        if (w->label() && std::strcmp(w->label(), label) == 0) return w;
        if (Fl_Group *g = w->as_group())
            if (Fl_Widget *found = control_labelled(g, label)) return found;
    }
    return nullptr;
}

// Whether the text fits the output's inside in its own font.
bool text_fits(const Fl_Input_ *o, const char *text) {
    fl_font(o->textfont(), o->textsize());
    int w = 0, h = 0;
    fl_measure(text, w, h, 0);
    // The box's border and the few pixels Fl_Input_ keeps at each side.
    return w <= o->w() - Fl::box_dw(o->box()) - 6;
}

} // namespace

// Controls without anything behind them are greyed, take no clicks, and
// say why in their tooltips.
TEST_F(Panel, ControlsThatAreNotBuiltAreInactiveAndSaySo) {
    struct control_case {
        Fl_Group *window;
        const char *label;
    };
    const control_case cases[] = {
        {mainwind, "CPM"},      {mainwind, "Printer"},    {mainwind, "Z80-TAP"},
        {mainwind, "TapeRead"}, {mainwind, "Language"},   {mainwind, "x"},
        {statuswind, "dev stuff"},
    };
    for (const control_case &c : cases) {
        SCOPED_TRACE(c.label);
        Fl_Widget *w = control_labelled(c.window, c.label);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->active());
        ASSERT_NE(w->tooltip(), nullptr);
        EXPECT_STREQ(w->tooltip(), "Not built in this emulator");
    }
    // Every other button of the main window does something.
    for (int i = 0; i < mainwind->children(); ++i) {
        Fl_Button *b = dynamic_cast<Fl_Button *>(mainwind->child(i));
        if (!b || !b->active()) continue;
        SCOPED_TRACE(b->label() ? b->label() : "");
        EXPECT_NE(b->callback(), Fl_Widget::default_callback);
    }
}

TEST_F(Panel, FpsShowsTheFramesOfTheLastSecond) {
    txtoFPS->value("");
    // Flat out: the chosen speed reached (and passed), no per cent.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < until && !*txtoFPS->value()) run_frame();
    const std::string shown = txtoFPS->value();
    ASSERT_NE(shown, "");
    EXPECT_EQ(shown.find(" fps"), shown.size() - 4) << shown;
    EXPECT_GT(std::stol(shown), 0) << shown;
    // The longest readings: a speed far out of reach, and frames flat out.
    EXPECT_TRUE(text_fits(txtoFPS, "39 fps 31999%"));
    EXPECT_TRUE(text_fits(txtoFPS, "99999 fps"));
    // Stopped, it says so.
    stop_emu();
    txtoFPS->value("");
    const auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < later && !*txtoFPS->value()) run_frame();
    start_emu();
    EXPECT_STREQ(txtoFPS->value(), "stopped");
}

// Every line of the status window is shown whole: the live texts, and the
// widest the register line can be, fit their boxes in their fonts.
TEST_F(Panel, StatusTextsFitTheirBoxes) {
    set_show_status(1);
    update_status();
    for (Fl_Output *o : {txtoStatusregs, txtoStatusStack, txtoStatus68451, txtoStatus68452,
                         txtoPort84, txtoPort84timings}) {
        SCOPED_TRACE(o->label() ? o->label() : "");
        ASSERT_GT(std::strlen(o->value()), 20u);
        EXPECT_TRUE(text_fits(o, o->value())) << o->value();
        // Inside the window even when it is narrowed.
        EXPECT_LE(o->x() + o->w(), 469);
    }
    EXPECT_TRUE(text_fits(txtoStatusregs, "PC:DDDD IR: DD AF:DDDD HL:DDDD DE:DDDD BC:DDDD "
                                          "SP:DDDD IX:DDDD IY:DDDD"));
    EXPECT_TRUE(text_fits(txtoStatus68451, "H TOT: dd H DISP: dd HS Pos: dd HS Wid: dd V TOT: "
                                           "dd VT Adj: dd V Disp: dd VS Pos: dd"));
    EXPECT_TRUE(text_fits(txtoStatus68452, "IntSkew: dd MRastAddr: dd CRS Start: dd CRS End: dd "
                                           "START: dddd CRS Addr: dddd LP: dddd"));
    set_show_status(0);
}

// Start takes an address with Return (the input's callback) while the
// machine runs and while it is stopped; a bad entry is said and changes
// nothing.
TEST_F(Panel, MemoryScannerStartTakesHexAndDecimal) {
    struct start_case {
        const char *typed;
        int start; // -1: refused
    };
    const start_case cases[] = {
        {"694D", 0x694D},  {"694d", 0x694D},   {"0x694D", 0x694D}, {"0X694D", 0x694D},
        {"$694D", 0x694D}, {"&694D", 0x694D},  {"#26957", 26957},  {"26957.", 26957},
        {" 10 ", 0x10},    {"FFFF", 0xFFFF},   {"#65535", 65535},  {"0", 0},
        {"", -1},          {"xyz", -1},        {"10000", -1},      {"#65536", -1},
        {"12.5", -1},      {"#", -1},          {"0x", -1},         {"#1A", -1},
        {"26957", -1},
    };
    wndMemScan->show();
    for (int running : {1, 0}) {
        machine_run.run_emu = running;
        for (const start_case &c : cases) {
            SCOPED_TRACE(std::string(running ? "running, " : "stopped, ") + "\"" + c.typed + "\"");
            set_memscan_start(0x1234);
            txtiMemScanStart->value(c.typed);
            txtiMemScanStart->do_callback();
            const std::string note = txtoMemScanNote->label();
            if (c.start < 0) {
                EXPECT_EQ(memscan_start, 0x1234u);
                if (std::string(c.typed) == "26957") {
                    EXPECT_EQ(note, "Start not changed: \"26957\" is above FFFF; in decimal "
                                    "write #26957");
                }
                EXPECT_EQ(note.rfind("Start not changed: ", 0), 0u) << note;
                EXPECT_EQ(txtoMemScanNote->labelcolor(), FL_RED);
            } else {
                EXPECT_EQ(memscan_start, unsigned(c.start));
                EXPECT_EQ(note, MEMSCAN_START_NOTE);
                char first[16];
                std::snprintf(first, sizeof first, "\n%04X - ", unsigned(c.start) & 0xFFFF);
                EXPECT_EQ(std::string(txtoMemScan->value()).rfind(first, 0), 0u);
            }
            for (int i = 0; i < 3; ++i) run_frame();
        }
    }
    machine_run.run_emu = 1;
    EXPECT_TRUE(alerts.empty());
    // The note and every refusal fit below the scanner.
    for (const char *text : {MEMSCAN_START_NOTE,
                             "Start not changed: \"#65536\" is above the last address, FFFF "
                             "(65535)",
                             "Start not changed: \"65535\" is above FFFF; in decimal write "
                             "#65535"}) {
        fl_font(txtoMemScanNote->labelfont(), txtoMemScanNote->labelsize());
        int w = 0, h = 0;
        fl_measure(text, w, h, 0);
        EXPECT_LE(w, txtoMemScanNote->w()) << text;
    }
    ASSERT_NE(txtiMemScanStart->tooltip(), nullptr);
    set_memscan_start(0);
    wndMemScan->hide();
}

// The 48K's variables in a fixed-width font: no 128K heading.
TEST_F(Panel, SystemVariablesOfThe48KLineUp) {
    update_sysvar();
    for (Fl_Multiline_Output *o : {txtoSysvar1, txtoSysvar2}) {
        EXPECT_EQ(o->textfont(), FL_COURIER);
        const std::string text = o->value();
        EXPECT_EQ(text.find("128"), std::string::npos) << text;
        // Each line fits the column, and every line fits its height.
        size_t at = 0, lines = 0;
        for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1, ++lines)
            EXPECT_TRUE(text_fits(o, text.substr(at, end - at).c_str()));
        fl_font(o->textfont(), o->textsize());
        EXPECT_LE(int(lines) * fl_height(), o->h() - Fl::box_dh(o->box())) << lines << " lines";
        EXPECT_LE(o->y() + o->h(), wndSysvars->h() + 1);
    }
}
