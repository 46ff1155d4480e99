// The panel's debugging views: the status window (registers, stack, the
// listing around the PC, the 6845 and sound lines, the latch lamps), the
// memory scanner, the system variables window, the memory map and the tape
// monitor, with the status window's and the scanner's controls, and the
// frame-end refresh that keeps the open ones up to date, with the panel's
// FPS box. The texts come
// from the core (debug/cpu_status.h, debug/view_texts.h), so the headless
// runner prints the same; so does the tape monitor's picture
// (tape/tape_monitor.h). The views never change the machine.
#include "gui/debug_views.h"

#include <FL/Fl.H>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "debug/cpu_status.h"
#include "debug/view_texts.h"
#include "gui/pacing.h"
#include "gui/panel.h"
#include "gui/panel_widgets.h"
#include "machine/machine.h"
#include "memory/banks.h"
#include "memory/models.h"
#include "settings/views.h"
#include "sound/sound_ring.h"
#include "tape/tape_monitor.h"
#include "video/crtc.h"
#include "video/display.h"

int show_disas = 1;
int disas_bank = 0;

namespace {

// A lamp lit (red) or dark.
const Fl_Color lamp_on = Fl_Color(0xff000000);

// One latch's lamps (bit 0 first), its value box, the box's label text
// (kept by the caller: the box keeps only a pointer) and the group; the
// last value shown, so that an unchanged latch costs no redraw.
void show_latch(uint8_t latch, Fl_Button *const (&lamps)[8], Fl_Box *value, char *label,
                Fl_Group *group, int *shown) {
    if (*shown == latch) return;
    *shown = latch;
    for (int bit = 0; bit < 8; ++bit) lamps[bit]->color(latch >> bit & 1 ? lamp_on : FL_BLACK);
    value->label(itoa_mine(latch, label, 16));
    group->redraw();
}

} // namespace

// ---- Status window -----------------------------------------------------------

void update_vidlites4896() {
    static char label[4];
    static int shown = -1;
    Fl_Button *const lamps[8] = {liteVID0_4896, liteVID1_4896, liteVID2_4896, liteVID3_4896,
                                 liteVID4_4896, liteVID5_4896, liteVID6_4896, liteVID7_4896};
    show_latch(video_latch, lamps, txtVIDlites_4896, label, grpVidlites4896, &shown);
}

void update_banklites4896() {
    static char label[4];
    static int shown = -1;
    Fl_Button *const lamps[8] = {liteBANK0_4896, liteBANK1_4896, liteBANK2_4896, liteBANK3_4896,
                                 liteBANK4_4896, liteBANK5_4896, liteBANK6_4896, liteBANK7_4896};
    show_latch(bank_latch, lamps, txtBANKlites_4896, label, grpBanklites4896, &shown);
}

void update_vidlites128() {
    static char label[4];
    static int shown = -1;
    Fl_Button *const lamps[8] = {liteVID0_128, liteVID1_128, liteVID2_128, liteVID3_128,
                                 liteVID4_128, liteVID5_128, liteVID6_128, liteVID7_128};
    show_latch(video_latch, lamps, txtVIDlites_128, label, grpVidlites128, &shown);
}

void update_banklites128() {
    static char label[4];
    static int shown = -1;
    Fl_Button *const lamps[8] = {liteBANK0_128, liteBANK1_128, liteBANK2_128, liteBANK3_128,
                                 liteBANK4_128, liteBANK5_128, liteBANK6_128, liteBANK7_128};
    show_latch(bank_latch, lamps, txtBANKlites_128, label, grpBanklites128, &shown);
}

void update_6845() {
    char line1[STATUS_LINE_SIZE], line2[STATUS_LINE_SIZE];
    query_6845(line1, line2);
    txtoStatus68451->value(line1);
    txtoStatus68452->value(line2);
    char sound1[SOUND_STATUS_TEXT_SIZE], sound2[SOUND_STATUS_TEXT_SIZE];
    get_sound_status(sound1, sound2);
    txtoPort84->value(sound1);
    txtoPort84timings->value(sound2);
}

void update_status() {
    char line[STATUS_LINE_SIZE];
    get_statusregs(line);
    txtoStatusregs->value(line);
    get_statusstack(line);
    txtoStatusStack->value(line);
    update_6845();
    if (show_disas) {
        char listing[LISTING_TEXT_SIZE];
        disassemble(listing, 0, disas_bank);
        txtoDisas->value(listing);
    }
    if (current_model().lamps == LAMPS_4896) {
        grpVidlites4896->show();
        grpBanklites4896->show();
        grpVidlites128->hide();
        grpBanklites128->hide();
        update_vidlites4896();
        update_banklites4896();
    } else {
        grpVidlites4896->hide();
        grpBanklites4896->hide();
        grpVidlites128->show();
        grpBanklites128->show();
        update_vidlites128();
        update_banklites128();
    }
}

// ">": narrower (the disassembly cut off) or wider again by 1.3; the
// widgets keep their places.
void cb_butStatusMore1(Fl_Widget *, void *) {
    const int width = statuswind->w();
    if (show_disas == 0) {
        statuswind->size(int(width * 1.3), statuswind->h());
        show_disas = 1;
    } else {
        statuswind->size(int(width / 1.3), statuswind->h());
        show_disas = 0;
    }
}

namespace {
void show_disas_bank() {
    char text[12];
    std::snprintf(text, sizeof text, "%d", disas_bank);
    txtoDisasBank->value(text);
}
} // namespace

void cb_butDisasPlus(Fl_Widget *, void *) {
    if (disas_bank <= 3) ++disas_bank;
    show_disas_bank();
}

void cb_butDisasMinus(Fl_Widget *, void *) {
    if (disas_bank > 0) --disas_bank;
    show_disas_bank();
}

// ---- Memory scanner ------------------------------------------------------------

void update_memscan() {
    std::string hex, chars;
    memscan_texts(int(memscan_bno), memscan_start, &hex, &chars);
    txtoMemScan->value(hex.c_str());
    txtoMemScanAsc->value(chars.c_str());
    // Start shows the first address, unless the user is typing in it.
    if (Fl::focus() != txtiMemScanStart) {
        char start[8];
        std::snprintf(start, sizeof start, "%04X", memscan_start & 0xFFFF);
        if (std::strcmp(txtiMemScanStart->value(), start) != 0) txtiMemScanStart->value(start);
    }
}

// Start with Return, or "U": go to the address typed, running or stopped.
// A bad entry is said below it and changes nothing.
void cb_txtiMemScanStart(Fl_Widget *, void *) {
    unsigned address = 0;
    std::string why;
    if (!parse_scan_address(txtiMemScanStart->value(), &address, &why)) {
        txtoMemScanNote->copy_label(("Start not changed: " + why).c_str());
        txtoMemScanNote->labelcolor(FL_RED);
        wndMemScan->redraw();
        return;
    }
    txtoMemScanNote->label(MEMSCAN_START_NOTE);
    txtoMemScanNote->labelcolor(FL_FOREGROUND_COLOR);
    wndMemScan->redraw();
    set_memscan_start(int(address));
    char start[8];
    std::snprintf(start, sizeof start, "%04X", address);
    txtiMemScanStart->value(start);
    update_memscan();
}

void cb_butMemScanStartPlus(Fl_Widget *, void *) {
    set_memscan_start(int((memscan_start + 256) & 0xFFFF));
}

void cb_butMemScanStartMinus(Fl_Widget *, void *) {
    set_memscan_start(int((memscan_start - 256) & 0xFFFF));
}

void cb_butMemScanBank(Fl_Widget *, void *) {
    unsigned bank = memscan_bno + 1;
    if (bank > 4) bank = 0;
    set_memscan_bno(int(bank));
}

// The slider runs from 65280 at the top (start 0) to 0 (start 0xFF00).
void cb_sldMemScanPosit(Fl_Widget *w, void *) {
    set_memscan_start(65280 - int(static_cast<Fl_Slider *>(w)->value()));
}

// ---- System variables and memory map ---------------------------------------------

void update_sysvar() {
    std::string first, second;
    sysvar_texts(&first, &second);
    txtoSysvar1->value(first.c_str());
    txtoSysvar2->value(second.c_str());
}

// The picture widget draws the bank straight from memory (TiffWidget).
void update_memmap() { window2->redraw(); }

// The picture widget draws monitor_pic (MonitorWidget).
void update_tape_monitor() {
    make_monitor_pic();
    window3->redraw();
}

// ---- Frame end ---------------------------------------------------------------------

bool refresh_due(int64_t now_ns, int64_t *next_ns, int64_t period_ns) {
    if (now_ns < *next_ns) return false;
    // Credit for at most four refreshes in a row; then one per period.
    *next_ns = std::max(*next_ns, now_ns - 3 * period_ns) + period_ns;
    return true;
}

void frame_views() {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    // The FPS box, once a second (frames are counted in full screen too).
    static frame_meter meter;
    std::string reading;
    if (frame_meter_tick(&meter, now, sound_clock, emu_speed, run_emu != 0, &reading) &&
        txtoFPS && emu_display != DISPLAY_FULLSCREEN)
        txtoFPS->value(reading.c_str());
    if (emu_display == DISPLAY_FULLSCREEN) return; // the panel waits for F8
    // At 100 % a frame lasts 20 ms and both are due at every frame. Far
    // above it, or with pacing left behind, frames come faster than anyone
    // can read the views: refreshing each would cost the machine time and
    // show nothing more (and Fl::wait is a system call).
    static int64_t views_next = 0, pump_next = 0;
    if (refresh_due(now, &views_next, VIEWS_PERIOD_NS)) {
        if (show_sysvars) update_sysvar();
        if (show_memmap) update_memmap();
        if (show_status) update_status();
        if (window3->visible()) update_tape_monitor();
        if (wndMemScan->visible()) update_memscan();
    }
    if (refresh_due(now, &pump_next, PUMP_PERIOD_NS)) gui_loop();
}
