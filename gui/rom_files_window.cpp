// The "ROM files needed" window.
#include "gui/rom_files_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/full_path.h"
#include "core/host.h"
#include "core/rom_dir.h"
#include "core/safe_file.h"
#include "gui/dialogs.h"
#include "gui/panel.h"
#include "gui/panel_widgets.h"
#include "gui/window_places.h"
#include "machine/machine.h"
#include "machine/romsets.h"
#include "settings/folders.h"

namespace {

Fl_Double_Window *window = nullptr;
Fl_Box *message = nullptr;
int waiting_set = -1;
unsigned inits_when_shown = 0;
std::chrono::steady_clock::time_point last_look;

constexpr int WIDTH = 520; // beside the panel on a 1,366-pixel screen
constexpr int TEXT_WIDTH = WIDTH - 30;
// A ROM image file is at most the whole 64 KiB ROM bank.
constexpr size_t ROM_FILE_MAX = 65536;

void make_rom_files_window() {
    window = new Fl_Double_Window(WIDTH, 200, "ROM files needed");
    message = new Fl_Box(15, 10, TEXT_WIDTH, 140);
    message->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP);
    message->labelsize(13);
    auto *choose = new Fl_Button(15, 160, 170, 30, "Choose the files...");
    choose->callback([](Fl_Widget *, void *) { choose_missing_rom_files(); });
    choose->tooltip("Choose each missing file in turn: it is copied into the ROM folder under "
                    "the set's name for it");
    auto *builder = new Fl_Button(195, 160, 130, 30, "ROM Builder");
    builder->callback([](Fl_Widget *, void *) {
        if (waiting_set >= 0 && waiting_set < 7) {
            mach = waiting_set;
            chcMachine->value(waiting_set);
        }
        show_placed(wndROMbuilder);
        update_ROMfiles();
    });
    builder->tooltip("Open the ROM builder on this machine's ROM set");
    auto *close = new Fl_Button(WIDTH - 105, 160, 90, 30, "Close");
    close->callback([](Fl_Widget *, void *) { window->hide(); });
    close->tooltip("Close this window; the machine starts once its files are there");
    window->end();
}

// Start the waiting set's machine when nothing of it is missing.
void start_when_complete() {
    if (waiting_set < 0 || !romset_missing_files(waiting_set).empty()) return;
    const bool had_machine = machine_inits > 0;
    if (set_machine(waiting_set)) {
        if (!had_machine) start_emu(); // a first machine: it runs from now
        window->hide();
    }
}

// The file of slot name `name` of the waiting set: the chosen file copied
// into the ROM folder under that name, or, for a slot that names a file
// elsewhere (an absolute path), the slot set to the chosen file.
bool put_rom_file(const std::string &name, const std::string &chosen) {
    if (!name.empty() && name[0] == '/') {
        for (int slot = 0; slot < ROMSET_SLOTS; ++slot)
            if (name == romset_files[waiting_set * ROMSET_SLOTS + slot]) {
                if (set_rom_slot_file(waiting_set, slot, chosen.c_str()) != 1) return false;
                panel_message(("ROM file " + name + ": the set now reads " + full_path(chosen))
                                  .c_str());
                return true;
            }
        return false;
    }
    static uint8_t bytes[ROM_FILE_MAX];
    size_t size = 0;
    std::string why;
    if (read_regular_file(chosen.c_str(), bytes, sizeof bytes, &size, &why) != FILE_READ) {
        gui_error((":( Couldn't read " + chosen + ": " + why).c_str());
        return false;
    }
    const std::string target = rom_dir_file(name.c_str());
    if (safe_write_bytes(target.c_str(), bytes, size, &why) != SAFE_WRITTEN) {
        gui_error((":( Couldn't copy " + chosen + " to " + target + ": " + why).c_str());
        return false;
    }
    panel_message(("ROM file " + name + ": " + full_path(chosen) + " copied to " +
                   full_path(target))
                      .c_str());
    return true;
}

} // namespace

void show_rom_files_needed(int set, const char *text) {
    if (!window) make_rom_files_window();
    waiting_set = set;
    inits_when_shown = machine_inits;
    // The window grows to the text.
    fl_font(message->labelfont(), message->labelsize());
    int tw = TEXT_WIDTH, th = 0;
    fl_measure(text, tw, th, 0);
    message->copy_label(text);
    message->size(TEXT_WIDTH, th + 10);
    const int buttons_y = th + 30;
    for (int i = 1; i < window->children(); ++i)
        window->child(i)->position(window->child(i)->x(), buttons_y);
    window->size(WIDTH, buttons_y + 40);
    // Grown to a longer text while shown, it stays on the screen.
    keep_on_work_area(window);
    show_placed(window);
    keep_in_front(window);
    last_look = std::chrono::steady_clock::now();
}

void hide_rom_files_needed() {
    if (window) window->hide();
}

bool rom_files_needed_shown() { return window && window->shown(); }

int rom_files_needed_set() { return waiting_set; }

void rom_files_needed_poll() {
    if (!rom_files_needed_shown()) return;
    // The waiting set's machine started some other way (the panel, F9).
    if (machine_inits != inits_when_shown && machine_run.mc_type == waiting_set) {
        window->hide();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last_look < std::chrono::seconds(1)) return;
    last_look = now;
    start_when_complete();
}

void choose_missing_rom_files() {
    if (waiting_set < 0) return;
    for (const std::string &name : romset_missing_files(waiting_set)) {
        const std::string title = "Choose " + name;
        const std::string chosen = choose_file(title.c_str(), "*", false, FOLDER_ROM);
        if (chosen.empty() || !put_rom_file(name, chosen)) return;
    }
    start_when_complete();
}
