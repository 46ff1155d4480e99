// The control panel's behaviour: start-up and the per-frame pump, alerts,
// file dialogs, what each widget's callback does, the texts the panel keeps
// up to date, and the host functions of the core that belong to the panel.
// The debugging views and their controls are in gui/debug_views.cpp.
#include "gui/panel.h"

#include <FL/Fl.H>
#include <SDL.h>

#include <clocale>
#include <cstdio>

#include "core/full_path.h"
#include "core/host.h"
#include "disk/disk_controller.h"
#include "disk/disk_images.h"
#include "gui/debug_views.h"
#include "gui/dialogs.h"
#include "gui/help_window.h"
#include "gui/panel_widgets.h"
#include "gui/program_keys.h"
#include "gui/recent_files.h"
#include "gui/tooltips.h"
#include "gui/rom_files_window.h"
#include "gui/states.h"
#include "gui/window_places.h"
#include "keyboard/key_queue.h"
#include "keyboard/keyboard.h"
#include "keyboard/pad_map.h"
#include "loaders/lsf.h"
#include "loaders/open_file.h"
#include "loaders/tape_files.h"
#include "machine/machine.h"
#include "machine/romsets.h"
#include "machine/typing.h"
#include "memory/banks.h"
#include "settings/config.h"
#include "settings/folders.h"
#include "settings/views.h"
#include "sound/sdl_audio.h"
#include "sound/sound.h"
#include "sound/sound_ring.h"
#include "tape/raw_files.h"
#include "tape/tap.h"
#include "tape/tap_tape.h"
#include "tape/tape_signal.h"
#include "video/display.h"
#include "video/png_writer.h"
#include "video/renderer.h"
#include "video/sdl_display.h"

int mach = 0;

namespace {
// The file the More window's sound recording goes into.
std::string recording_path;

// A frame end: what the audio device played since goes into the sound
// recording. One that cannot be written is said, and has stopped with the
// file closed; one that stopped because the device closed (Sound
// unticked) is finished and said too.
void drain_sound_recording() {
    if (!butRecordSound || recording_path.empty()) return;
    std::string why;
    if (!device_recording()) {
        if (!stop_device_recording(&why))
            gui_error((":( The sound recording stopped: " + why).c_str());
        else
            panel_message(("Sound recorded in " + full_path(recording_path)).c_str());
        recording_path.clear();
        butRecordSound->label(RECORD_SOUND_LABEL);
        return;
    }
    if (!drain_device_recording(&why)) {
        gui_error((":( The sound recording stopped: " + why).c_str());
        recording_path.clear();
        butRecordSound->label(RECORD_SOUND_LABEL);
    }
}
} // namespace

namespace {


// The index chosen in a choice, the state of a check button, a slider's
// value cut toward zero.
int chosen(Fl_Widget *w) { return static_cast<Fl_Choice *>(w)->value(); }
int ticked(Fl_Widget *w) { return static_cast<Fl_Check_Button *>(w)->value() ? 1 : 0; }
int slider_value(Fl_Widget *w) { return int(static_cast<Fl_Slider *>(w)->value()); }

// Show an unsigned register value in decimal.
void show_number(Fl_Output *o, unsigned v) {
    char text[12];
    std::snprintf(text, sizeof text, "%u", v);
    o->value(text);
}

Fl_Output *rom_box(int slot) {
    Fl_Output *const boxes[8] = {txtoROM0, txtoROM1, txtoROM2, txtoROM3,
                                 txtoROM4, txtoROM5, txtoROM6, txtoROM7};
    return boxes[slot];
}

// ROM builder slot k: choose a file for it, or empty it.
void choose_rom_slot(int slot) {
    const std::string path = choose_file("Load ROM", "*.rom", false, FOLDER_ROM);
    if (path.empty()) return;
    if (set_rom_slot_file(mach, slot, path.c_str()))
        rom_box(slot)->value(romset_files[mach * ROMSET_SLOTS + slot]);
}

void clear_slot(int slot) {
    clear_rom_slot(mach, slot);
    rom_box(slot)->value("none");
}

// Show or hide a debugging view's window and tick or untick its check
// button.
void show_view(Fl_Window *window, Fl_Check_Button *check, int shown) {
    if (!window) return;
    check->value(shown ? 1 : 0);
    if (shown)
        show_placed(window);
    else
        window->hide();
}

void update_gui_memmap_bank(int bank) {
    if (!window2) return;
    char title[16];
    std::snprintf(title, sizeof title, "Bank %d", bank);
    window2->copy_label(title); // the window keeps its own copy
}

void update_gui_memscan_bank(int bank) {
    char text[12];
    std::snprintf(text, sizeof text, "%d", bank);
    txtoMemScanBank->value(text);
}

} // namespace

void (*gui_alert)(const char *text) = alert_box;
std::string (*file_chooser)(const char *, const char *, bool, int) = file_dialog;

std::string choose_file(const char *title, const char *pattern, bool save, int folder_kind) {
    return file_chooser(title, pattern, save, folder_kind);
}

// ---- Start-up, pump, shutdown, alerts ------------------------------------

void init_gui() {
    // Built once; a program that starts the machine again only shows the
    // panel again.
    const bool first = !mainwind;
    if (first) {
        make_window();
        for (Fl_Double_Window *w :
             {mainwind, statuswind, wndSysvars, wndMemScan, wndAbout, wndROMbuilder})
            fit_label_boxes(w);
    }
    mainwind->position(550, 30);
    get_revisions();
    wndROMbuilder->position(400, 400);
    // The debugging views find their places when they first open
    // (gui/window_places.h).
    mainwind->show();
    // Sent to the X server now, so that the display window, opened next,
    // comes up on top of the panel rather than under it.
    Fl::flush();
    if (first) {
        make_memmap_window();
        make_tape_monitor_window();
        make_more_window();
        for (Fl_Double_Window *w : {window2, window3, wndMore}) fit_label_boxes(w);
        give_tooltips();
        install_program_keys();
    }
}

void post_init_gui() {
    if (!display_window) return;
    // FLTK has put the program in the user's locale; SDL would then type
    // the window's WM_NAME by that locale's character set, which programs
    // reading WM_NAME as a plain text property cannot decode. The caption
    // is ASCII: set it in the C locale, so WM_NAME is a plain STRING.
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    SDL_SetWindowTitle(display_window, "RuduRAR");
    std::setlocale(LC_CTYPE, locale.c_str());
}

void gui_loop() { Fl::wait(0); }

void gui_loop_more() { Fl::wait(1.0); }

void gui_end() {
    while (Fl_Window *w = Fl::first_window()) w->hide();
    Fl::flush();
    SDL_Quit();
}

void gui_error(const char *text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    gui_alert(text);
}

// On the desktop a notice is an alert, like a failure.
void host_notice(const char *text) { gui_error(text); }

void get_revisions() {
    char text[32];
    std::snprintf(text, sizeof text, "Rev: %.2f", double(get_velt_rev()));
    txtoRevisions->value(text);
}

char *itoa_mine(int value, char *buffer, int base) {
    static const char digits[] = "0123456789abcdef";
    if (value == 0) {
        buffer[0] = buffer[1] = '0';
        buffer[2] = '\0';
        return buffer;
    }
    // The magnitude as unsigned, so that the most negative int has one too.
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    char reversed[33];
    int n = 0;
    while (magnitude) {
        reversed[n++] = digits[magnitude % unsigned(base)];
        magnitude /= unsigned(base);
    }
    char *p = buffer;
    if (value < 0) *p++ = '-';
    while (n) *p++ = reversed[--n];
    *p = '\0';
    return buffer;
}

// ---- The core's host functions that belong to the panel -------------------

// A frame end: the views, and the sound recorded meanwhile written out.
void host_frame_views() {
    frame_views();
    drain_sound_recording();
}

void host_changed(host_change what) {
    switch (what) {
    case CHANGED_MACHINE_TYPE:
        if (chcMtype) chcMtype->value(machine_run.mc_type);
        break;
    case CHANGED_SPEED:
        if (chcSpeed) chcSpeed->value(speed.emu_speed);
        break;
    case CHANGED_DISPLAY:
        // Full screen has no item: the choice is left as it is.
        if (chcDisplay) chcDisplay->value(emu_display);
        break;
    case CHANGED_SOUND:
        // The audio device is opened when sound is first wanted. Without
        // one the program says so where it does not stop anything, and the
        // box goes back to unticked (and is saved so).
        if (SoundEnable && !sound_open()) {
            std::string why;
            if (!init_sound(&why)) {
                panel_message(("Sound is off: no audio device could be opened (" + why + ")")
                                  .c_str());
                SoundEnable = 0;
            }
        }
        if (chkSoundEnable) chkSoundEnable->value(SoundEnable ? 1 : 0);
        break;
    case CHANGED_KEY_MODE:
        if (chcKeyMode) chcKeyMode->value(key_mode);
        break;
    case CHANGED_STATUS_VIEW: show_view(statuswind, chkStatus, show_status); break;
    case CHANGED_MEMMAP_VIEW: show_view(window2, chkMemmap, show_memmap); break;
    case CHANGED_SYSVARS_VIEW: show_view(wndSysvars, chkSysvars, show_sysvars); break;
    case CHANGED_MEMMAP_BANK: update_gui_memmap_bank(memmap_bankno); break;
    case CHANGED_MEMSCAN_BANK: update_gui_memscan_bank(int(memscan_bno)); break;
    case CHANGED_TAPE: update_tape_gui(); break;
    case CHANGED_TAPE_INFO: update_tape_info(); break;
    case CHANGED_DISK: update_disk_gui(); break;
    case CHANGED_FAST_TAPE:
        if (chkFastTape) chkFastTape->value(fast_tape);
        break;
    case CHANGED_VOLUME:
        if (sldVolume) sldVolume->value(sound_volume.load());
        break;
    case CHANGED_PAD_MAP:
        if (chcPadKey) chcPadKey->value(pad_map[chcPadInput->value()]);
        break;
    }
}

void host_message(const char *text) { panel_message(text); }

// The desktop keeps the settings file: every changed setting is written at
// once, as the user expects a choice to come back at the next start.
void host_setting_changed() { saveconfigfile(); }

void host_roms_missing(int set, const char *text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    show_rom_files_needed(set, text);
}

// ---- Tape and disk ---------------------------------------------------------

void update_tape_gui() {
    // The position in samples and as time at the tape's rate.
    const std::string counter =
        std::to_string(tape_deck.raw_position) + "  " + tape_time_text(tape_deck.raw_position);
    txtoTapeCounter->value(counter.c_str());
    // A recording that reached the end of the tape: the tape records no
    // more until it is wound back.
    txtoMotor->value(tape_deck.tape_full ? "FULL" : tape_deck.raw_motor ? "ON" : "OFF");
    txtoMotor->textsize(tape_deck.tape_full ? 10 : FL_NORMAL_SIZE);
    txtoMotor->copy_tooltip(tape_deck.tape_full
                                ? "The tape is full: wind it back (<<) or erase it to record"
                                : nullptr);
    switch (tape_deck.tape_override) {
    case TAPE_FORCED_PLAY: txtoMotor->color(Fl_Color(0x2dff1400)); break;
    case TAPE_PAUSE: txtoMotor->color(Fl_Color(0xffffff00)); break;
    case TAPE_FORCED_RECORD: txtoMotor->color(Fl_Color(0xff323a00)); break;
    default: txtoMotor->color(Fl_Color(0x62e3ff00)); break; // automatic
    }
    // The box alone: its label, beside it, stays as it is. (The group has no
    // box to clear its background with: drawn again, it would draw every
    // label over itself, bolder and smeared each time.)
    txtoMotor->redraw();
    sldTape->value(double(tape_deck.raw_position / 1000));
}

void update_tape_info() {
    if (!txtoTapeInfo) return;
    const std::string info = tap_tape_info();
    txtoTapeInfo->value(info.c_str());
    // The box is narrow: the whole text also as its tooltip.
    txtoTapeInfo->copy_tooltip(info.empty() ? nullptr : info.c_str());
}

void refresh_media_choices() {
    if (chcTtype && tap.tape_mode < TAPE_KIND_COUNT) chcTtype->value(int(tap.tape_mode));
    if (chcDno) chcDno->value(drives.disk_number);
    if (chcDtype) chcDtype->value(drives.disk_mode);
}

namespace {

// What the tape Load of a TAP file took: its first record.
std::string first_record_text() {
    const tap_tape &t = current_tap_tape();
    if (t.records.empty()) return "no record";
    const tap_record &r = t.records[0];
    char where[40];
    std::snprintf(where, sizeof where, " at %04X", unsigned(r.load));
    switch (r.type) {
    case TAP_BASIC: return "BASIC program \"" + std::string(r.name.c_str()) + "\"";
    case TAP_CODE: return "machine code \"" + std::string(r.name.c_str()) + "\"" + where;
    default: return std::string("data block") + where;
    }
}

} // namespace

int load_tape_file(const std::string &path) {
    char info[400] = "";
    if (!tape_load_file(path.c_str(), info)) return 0; // said why
    const std::string where = full_path(path);
    std::string done;
    switch (tap.tape_mode) {
    case TAPE_TAP:
        // Only a TAP tape has an information text for "Tape Info".
        update_tape_info();
        done = "TAP: " + first_record_text() + " from " + where + " loaded";
        break;
    case TAPE_LSF: done = "LSF: snapshot " + where + " resumed"; break;
    case TAPE_LEVEL9: done = "Level 9: " + where + " loaded"; break;
    default:
        // A recording plays to the ROM's own load, as when it is opened by
        // its kind.
        play_recording_for_lynx(path.c_str(), &done);
        break;
    }
    panel_message(done.c_str());
    remember_tape_file(path);
    update_tape_gui();
    return 1;
}

void load_tape() {
    struct tape_load {
        const char *title, *pattern;
    };
    static const tape_load dialogs[] = {{"Load TAP", "*.TAP"}, {"Load LSF", "*.LSF"},
                                        {"Load LEVEL9", "*.TAP"}, {"Load RAW", "*.{RAW,TAP}"},
                                        {"Load WAV", "*.{WAV,TAP}"}};
    if (tap.tape_mode < TAPE_KIND_COUNT) {
        const std::string path =
            choose_file(dialogs[tap.tape_mode].title, dialogs[tap.tape_mode].pattern, false, FOLDER_TAPE);
        if (!path.empty()) load_tape_file(path);
    }
    update_tape_gui();
}

void save_tape() {
    struct tape_save {
        const char *title, *pattern; // no title: no dialog, nothing saved
    };
    static const tape_save dialogs[] = {{"Save TAP", "*.TAP"}, {"Save LSF", "*.LSF"},
                                        {nullptr, nullptr},    {"Save RAW", "*.RAW"},
                                        {"Save WAV", "*.WAV"}};
    if (tap.tape_mode >= TAPE_KIND_COUNT || !dialogs[tap.tape_mode].title) return;
    const std::string path =
        choose_file(dialogs[tap.tape_mode].title, dialogs[tap.tape_mode].pattern, true, FOLDER_TAPE);
    if (path.empty()) return;
    // The length of a recording saved: the tape up to the counter.
    const uint32_t upto = tape_deck.raw_position;
    if (!tape_save_file(path.c_str())) return; // said why
    const std::string where = full_path(path);
    switch (tap.tape_mode) {
    case TAPE_TAP: break; // the record said where it went
    case TAPE_LSF: panel_message(("LSF: snapshot saved in " + where).c_str()); break;
    default:
        panel_message((std::string(tap.tape_mode == TAPE_RAW ? "RAW" : "WAV") + ": the tape up to " +
                       tape_time_text(upto) + " (" + std::to_string(upto) +
                       " samples) saved in " + where)
                          .c_str());
        break;
    }
}

int load_disk_file(const std::string &path) {
    if (!disk_load_file(path.c_str())) return 0; // said why
    panel_message(("Disk: " + full_path(path) + " in drive " + char('A' + drives.disk_number)).c_str());
    remember_disk_file(path);
    txtoDrivesize->value(drivesize_text(get_drivesize(drives.disk_number)));
    return 1;
}

void load_disk() {
    struct disk_load {
        const char *title, *pattern; // no title: no dialog, nothing loaded
    };
    static const disk_load dialogs[] = {
        {"Load RAW", "*.LDF"}, {"Load DSK", "*.DSK"}, {"Load YAZE", "*.*"}, {nullptr, nullptr}};
    if (drives.disk_mode >= 0 && drives.disk_mode < 4 && dialogs[drives.disk_mode].title) {
        const std::string path =
            choose_file(dialogs[drives.disk_mode].title, dialogs[drives.disk_mode].pattern, false, FOLDER_DISK);
        if (!path.empty()) load_disk_file(path);
    }
    txtoDrivesize->value(drivesize_text(get_drivesize(drives.disk_number)));
}

void save_disk() {
    struct disk_save {
        const char *title, *pattern;
    };
    static const disk_save dialogs[] = {
        {"Save RAW", "*.LDF"}, {"Save DSK", "*.DSK"}, {"Save YAZE", "*.*"}, {nullptr, nullptr}};
    if (drives.disk_mode < 0 || drives.disk_mode >= 4) return;
    // A real drive has no image: no dialog, and the save says so.
    if (!dialogs[drives.disk_mode].title) {
        disk_save_file(nullptr);
        return;
    }
    const std::string path =
        choose_file(dialogs[drives.disk_mode].title, dialogs[drives.disk_mode].pattern, true, FOLDER_DISK);
    if (path.empty()) return;
    if (disk_save_file(path.c_str()))
        panel_message(("Disk: drive " + std::string(1, char('A' + drives.disk_number)) + " saved in " +
                       full_path(disk_save_path(path.c_str())))
                          .c_str());
}

void update_disk_gui() {
    show_number(txtoDcommand, uint8_t(fdc.comreg));
    show_number(txtoDdata, uint8_t(fdc.datareg));
    show_number(txtoDstatus, uint8_t(fdc.statusreg));
    show_number(txtoDoptions, fdc.options);
    txtoDepromenable->value(fdc.rom_enabled == 1 ? "Enabled" : "Disabled");
    show_number(txtoDmotor, fdc.motor);
    show_number(txtoDprecomp, fdc.precomp);
    txtoDsteprate->value(fdc.step125 == 1 ? "125ns" : "250ns");
    show_number(txtoDdrive, uint8_t(fdc.drive));
    show_number(txtoDhead, unsigned(fdc.head));
    show_number(txtoDtrack, uint8_t(disk_selected_track()));
    show_number(txtoDsector, uint8_t(fdc.sectreg));
}

// ---- ROM builder -------------------------------------------------------------

void update_ROMfiles() {
    for (int k = 0; k < ROMSET_SLOTS; ++k) rom_box(k)->value(romset_files[mach * ROMSET_SLOTS + k]);
    chcROMHardware->value(romset_hwtypes[mach]);
}

void cb_chcMachine(Fl_Widget *w, void *) {
    mach = chosen(w);
    update_ROMfiles();
}

void cb_chcROMHardware(Fl_Widget *w, void *) { set_romset_hwtype(mach, chosen(w)); }

void cb_rb0(Fl_Widget *, void *) { choose_rom_slot(0); }
void cb_rb1(Fl_Widget *, void *) { choose_rom_slot(1); }
void cb_rb2(Fl_Widget *, void *) { choose_rom_slot(2); }
void cb_rb3(Fl_Widget *, void *) { choose_rom_slot(3); }
void cb_rb4(Fl_Widget *, void *) { choose_rom_slot(4); }
void cb_rb5(Fl_Widget *, void *) { choose_rom_slot(5); }
void cb_rb6(Fl_Widget *, void *) { choose_rom_slot(6); }
void cb_rb7(Fl_Widget *, void *) { choose_rom_slot(7); }
void cb_xrb0(Fl_Widget *, void *) { clear_slot(0); }
void cb_xrb1(Fl_Widget *, void *) { clear_slot(1); }
void cb_xrb2(Fl_Widget *, void *) { clear_slot(2); }
void cb_xrb3(Fl_Widget *, void *) { clear_slot(3); }
void cb_xrb4(Fl_Widget *, void *) { clear_slot(4); }
void cb_xrb5(Fl_Widget *, void *) { clear_slot(5); }
void cb_xrb6(Fl_Widget *, void *) { clear_slot(6); }
void cb_xrb7(Fl_Widget *, void *) { clear_slot(7); }

// The file boxes keep their text until the next update_ROMfiles.
void cb_butROMreset(Fl_Widget *, void *) { reset_romsets(); }

void cb_butROMclose(Fl_Widget *, void *) { wndROMbuilder->hide(); }

// ---- Main window -------------------------------------------------------------

void cb_chkMemmap(Fl_Widget *w, void *) { set_show_memmap(ticked(w)); }
void cb_chkSysvars(Fl_Widget *w, void *) { set_show_sysvars(ticked(w)); }
void cb_chkStatus(Fl_Widget *w, void *) { set_show_status(ticked(w)); }

void cb_LIST(Fl_Widget *, void *) { pump_string("list\r"); }
void cb_butRunprogram(Fl_Widget *, void *) { pump_string("run\r"); }

void cb_butMemscan(Fl_Widget *, void *) { show_placed(wndMemScan); }
void cb_butHelp(Fl_Widget *, void *) { show_help(); }
void cb_butTapeMonitor(Fl_Widget *, void *) { show_placed(window3); }
void cb_butControlMore(Fl_Widget *, void *) { show_placed(wndMore); }

void cb_butROMbuilder(Fl_Widget *, void *) {
    show_placed(wndROMbuilder);
    update_ROMfiles();
}

void cb_chcSpeed(Fl_Widget *w, void *) { set_speed(chosen(w)); }
void cb_chcMtype(Fl_Widget *w, void *) { set_machine(chosen(w)); }
void cb_chcDisplay(Fl_Widget *w, void *) { set_display(chosen(w)); }
void cb_chkSoundEnable(Fl_Widget *w, void *) { set_SoundEnable(ticked(w)); }
void cb_sldVolume(Fl_Widget *w, void *) { set_sound_volume(slider_value(w)); }

void cb_butReset(Fl_Widget *, void *) { reset_emu(); }
// Stopped or started by hand: a debugger's goal not reached is dropped.
void cb_butStopemu(Fl_Widget *, void *) {
    cancel_goal();
    stop_emu();
}
void cb_butSSemu(Fl_Widget *, void *) { single_step_emu(); }
void cb_butStartemu(Fl_Widget *, void *) {
    cancel_goal();
    start_emu();
}
void cb_butExit(Fl_Widget *, void *) { quit_emu(); }

void cb_chcTtype(Fl_Widget *w, void *) { set_t_mode(chosen(w)); }
void cb_butLoadTape(Fl_Widget *, void *) { load_tape(); }
void cb_butSaveDiksape(Fl_Widget *, void *) { save_tape(); }
void cb_chcDno(Fl_Widget *w, void *) { set_d_num(chosen(w)); }
void cb_chcDtype(Fl_Widget *w, void *) { set_d_mode(chosen(w)); }
void cb_butLoadDisk(Fl_Widget *, void *) { load_disk(); }
void cb_butSaveDisk(Fl_Widget *, void *) { save_disk(); }

// The transport buttons; the texts follow at once.
void cb_butTapeRewind(Fl_Widget *, void *) {
    rewind_raw();
    update_tape_gui();
}
void cb_butTapeAuto(Fl_Widget *, void *) {
    force_raw_auto();
    update_tape_gui();
}
void cb_butTapePause(Fl_Widget *, void *) {
    force_raw_stop();
    update_tape_gui();
}
void cb_butTapePlay(Fl_Widget *, void *) {
    force_raw_play();
    update_tape_gui();
}
void cb_butTapeRecord(Fl_Widget *, void *) {
    force_raw_rec();
    update_tape_gui();
}
void cb_butTapeErase(Fl_Widget *, void *) {
    tape_clear();
    update_tape_gui();
}

void cb_sldTapeThresh(Fl_Widget *w, void *) {
    const int v = slider_value(w);
    if (v <= THRESHOLD_SLIDER_AUTO) {
        set_tape_auto_threshold(1);
        txtoTapeThresh->value("auto");
        return;
    }
    set_raw_thresh(v);
    char text[12];
    txtoTapeThresh->value(itoa_mine(v, text, 16));
}

void cb_sldTapeAdjust(Fl_Widget *w, void *) {
    const int v = slider_value(w);
    set_tape_spd_adjust(v);
    char text[12];
    txtoTapeAdjust->value(itoa_mine(v - 50, text, 10));
}

// ---- Status window -----------------------------------------------------------

void cb_butMemdump(Fl_Widget *, void *) {
    if (save_memdump())
        panel_message(("Memory dump: banks 0 to 3 saved as mem0.dmp to mem3.dmp in " +
                       full_path("."))
                          .c_str());
}

// "Close", and the window manager's close box of the three views that the
// settings file opens: unticked and saved, as unticking the box does.
void cb_butStatusClose(Fl_Widget *, void *) { set_show_status(0); }
void cb_statuswind(Fl_Widget *, void *) { set_show_status(0); }
void cb_window2(Fl_Widget *, void *) { set_show_memmap(0); }
void cb_wndSysvars(Fl_Widget *, void *) { set_show_sysvars(0); }

// The status window's other controls and the memory scanner's are with
// their views (gui/debug_views.cpp).

// ---- Memory map window -------------------------------------------------------

void cb_butMemMapBankMinus2(Fl_Widget *, void *) {
    if (memmap_bankno >= 1 && memmap_bankno <= 4) set_memmap_bankno(memmap_bankno - 1);
}

void cb_butMemMapBankPlus2(Fl_Widget *, void *) {
    if (memmap_bankno >= 0 && memmap_bankno <= 3) set_memmap_bankno(memmap_bankno + 1);
}

// ---- More window ---------------------------------------------------------------

void cb_chcKeyMode(Fl_Widget *w, void *) { set_key_mode(chosen(w)); }

void cb_chkFastTape(Fl_Widget *w, void *) { set_fast_tape(ticked(w)); }

// "Record sound…" starts a recording of what the audio device plays into
// a WAV file chosen; pressed again ("Stop recording") it ends it.
void cb_butRecordSound(Fl_Widget *, void *) {
    std::string why;
    if (device_recording()) {
        if (stop_device_recording(&why))
            panel_message(("Sound recorded in " + full_path(recording_path)).c_str());
        else
            gui_error((":( The sound recording stopped: " + why).c_str());
        butRecordSound->label(RECORD_SOUND_LABEL);
        recording_path.clear();
        return;
    }
    const std::string path = choose_file("Record sound", "*.wav", true, FOLDER_TAPE);
    if (path.empty()) return;
    if (!start_device_recording(path, &why)) {
        gui_error((":( " + why).c_str());
        return;
    }
    recording_path = path;
    butRecordSound->label(STOP_RECORDING_LABEL);
    panel_message(("Recording the sound into " + full_path(path)).c_str());
}

// The gamepad's button or direction chosen shows the key it presses; a key
// chosen becomes that button's.
void cb_chcPadInput(Fl_Widget *w, void *) { chcPadKey->value(pad_map[chosen(w)]); }
void cb_chcPadKey(Fl_Widget *w, void *) { set_pad_key(chcPadInput->value(), chosen(w)); }

void cb_butPaste(Fl_Widget *, void *) {
    char *text = SDL_GetClipboardText();
    const int left_out = text ? paste_text(text) : 0;
    SDL_free(text);
    if (left_out > 0) {
        char message[120];
        std::snprintf(message, sizeof message,
                      left_out == 1 ? "%d character that the Lynx keyboard cannot type was left out"
                                    : "%d characters that the Lynx keyboard cannot type were left out",
                      left_out);
        gui_error(message);
    }
}

void cb_butScreenshot(Fl_Widget *, void *) {
    const std::string path = choose_file("Save screenshot", "*.png", true, FOLDER_PICTURE);
    if (path.empty()) return;
    if (write_png(path.c_str(), renderer.frame_pixels, FRAME_WIDTH,
                  StretchEnable ? FRAME_HEIGHT / 2 : FRAME_HEIGHT))
        panel_message(("Screenshot saved in " + full_path(path)).c_str());
}

void cb_butSaveState(Fl_Widget *, void *) { save_state_dialog(); }
void cb_butLoadState(Fl_Widget *, void *) { load_state_dialog(); }
