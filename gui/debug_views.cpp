// The panel's debugging views: the status window (registers, stack, the
// listing around the PC, the 6845 and sound lines, the latch lamps), the
// memory scanner, the system variables window, the memory map and the tape
// monitor, with the status window's and the scanner's controls, and the
// frame-end refresh that keeps the open ones up to date, with the panel's
// FPS box. The texts come
// from the core (debug/cpu_status.h, debug/view_texts.h), so the headless
// runner prints the same; so does the tape monitor's picture
// (tape/tape_monitor.h). The views never change the machine; the
// debugger's controls and the scanner's Poke do, as the user asks.
#include "gui/debug_views.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "debug/cpu_status.h"
#include "debug/symbols.h"
#include "debug/trace_text.h"
#include "debug/view_texts.h"
#include "gui/pacing.h"
#include "gui/panel.h"
#include "gui/panel_widgets.h"
#include "gui/window_places.h"
#include "machine/breakpoints.h"
#include "machine/instruction_trace.h"
#include "machine/machine.h"
#include "memory/banks.h"
#include "memory/models.h"
#include "settings/folders.h"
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
    show_latch(latches.video_latch, lamps, txtVIDlites_4896, label, grpVidlites4896, &shown);
}

void update_banklites4896() {
    static char label[4];
    static int shown = -1;
    Fl_Button *const lamps[8] = {liteBANK0_4896, liteBANK1_4896, liteBANK2_4896, liteBANK3_4896,
                                 liteBANK4_4896, liteBANK5_4896, liteBANK6_4896, liteBANK7_4896};
    show_latch(latches.bank_latch, lamps, txtBANKlites_4896, label, grpBanklites4896, &shown);
}

void update_vidlites128() {
    static char label[4];
    static int shown = -1;
    Fl_Button *const lamps[8] = {liteVID0_128, liteVID1_128, liteVID2_128, liteVID3_128,
                                 liteVID4_128, liteVID5_128, liteVID6_128, liteVID7_128};
    show_latch(latches.video_latch, lamps, txtVIDlites_128, label, grpVidlites128, &shown);
}

void update_banklites128() {
    static char label[4];
    static int shown = -1;
    Fl_Button *const lamps[8] = {liteBANK0_128, liteBANK1_128, liteBANK2_128, liteBANK3_128,
                                 liteBANK4_128, liteBANK5_128, liteBANK6_128, liteBANK7_128};
    show_latch(latches.bank_latch, lamps, txtBANKlites_128, label, grpBanklites128, &shown);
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
    // The machine's time that did not play as it was made (a full ring,
    // or the player catching up with a machine running ahead).
    char lost[48];
    get_sound_lost_text(lost, sizeof lost);
    txtoStatusSound->value(lost);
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
        // As many lines as the pane shows whole in its font (the PC's is
        // the fifth).
        fl_font(txtoDisas->textfont(), txtoDisas->textsize());
        const int fit = std::max(5, (txtoDisas->h() - Fl::box_dh(txtoDisas->box())) / fl_height());
        char *end = listing;
        for (int n = 0; n < fit && (end = std::strchr(end, '\n')); ++n) ++end;
        if (end) *end = 0;
        txtoDisas->value(listing);
    }
    update_breakpoints();
    update_trace();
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

// ---- The status window's debugger -------------------------------------------------

namespace {

// The last lines of the trace shown while the machine stands.
constexpr unsigned TRACE_LINES_SHOWN = 200;

// What the last entry did (black) or why it was refused (red).
void debug_note(const std::string &text, bool refused) {
    txtoDebugNote->copy_label(text.c_str());
    txtoDebugNote->labelcolor(refused ? FL_RED : FL_FOREGROUND_COLOR);
    statuswind->redraw();
}

// The Address entry read; a refusal said in the note, starting with `what`.
bool entered_address(const char *what, uint16_t *address) {
    std::string why;
    if (parse_debug_address(txtiDebugAddr->value(), address, &why)) return true;
    debug_note(std::string(what) + ": " + why, true);
    return false;
}

// The goals are set while the machine stands, then it runs to them.
bool standing(const char *what) {
    if (!machine_run.run_emu) return true;
    debug_note(std::string(what) + ": stop the machine first", true);
    return false;
}

void run_to_goal(const std::string &note) {
    txtoDebugStop->value("");
    debug_note(note, false);
    start_emu();
}

// The breakpoint chosen in the list, 0 for none.
int chosen_breakpoint() {
    const int line = brsBreakpoints->value();
    return line > 0 ? int(reinterpret_cast<intptr_t>(brsBreakpoints->data(line))) : 0;
}

std::string hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
    return text;
}

// A count typed for a watchpoint's length: decimal, or hexadecimal after
// "&", "$" or "0x"; 1 to 65536.
bool parse_length(const std::string &text, uint32_t *length) {
    std::string t = text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t[0] == ' ') t.erase(0, 1);
    int base = 10;
    if (!t.empty() && (t[0] == '&' || t[0] == '$')) {
        base = 16;
        t.erase(0, 1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.erase(0, 2);
    }
    if (t.empty() || t.size() > 6) return false;
    char *end = nullptr;
    const unsigned long v = std::strtoul(t.c_str(), &end, base);
    if (*end || v < 1 || v > 65536) return false;
    *length = uint32_t(v);
    return true;
}

} // namespace

int show_debugger = 0;

void set_debugger_shown(int shown) {
    show_debugger = shown ? 1 : 0;
    const int h = show_debugger ? STATUS_DEBUGGER_HEIGHT : STATUS_VIEWS_HEIGHT;
    int y = statuswind->y();
    if (statuswind->shown()) {
        // Taller, it may reach past the foot of the work area: up to fit.
        int X, Y, W, H;
        Fl::screen_work_area(X, Y, W, H, statuswind->x(), statuswind->y());
        if (y + h + FRAME_Y > Y + H) y = std::max(Y + FRAME_Y, Y + H - h - FRAME_Y);
    }
    statuswind->resize(statuswind->x(), y, statuswind->w(), h);
}

void cb_butDebugger(Fl_Widget *, void *) { set_debugger_shown(!show_debugger); }

void show_debug_stop() {
    txtoDebugStop->value(debug_stop_text().c_str());
    debug_note("", false);
    if (!show_disas) cb_butStatusMore1(butStatusMore1, nullptr);
    if (!show_debugger) set_debugger_shown(1);
    if (!show_status)
        set_show_status(1);
    else
        statuswind->show();
    update_status();
}

void select_listing_line(int position) {
    const std::string text = txtoDisas->value();
    if (position < 0 || size_t(position) > text.size()) return;
    size_t start = text.rfind('\n', position > 0 ? size_t(position) - 1 : 0);
    start = position == 0 || start == std::string::npos ? 0 : start + 1;
    // A label line ("NAME:") stands for the instruction below it.
    for (;;) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) return;
        const std::string line = text.substr(start, end - start);
        size_t at = line.rfind("->", 0) == 0 ? 2 : 0;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            start = end + 1;
            continue;
        }
        while (at < tab && line[at] == ' ') ++at;
        const std::string digits = line.substr(at, tab - at);
        if (digits.empty() || digits.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
            return;
        txtiDebugAddr->value(hex4(unsigned(std::stoul(digits, nullptr, 16))).c_str());
        txtoDisas->position(int(end), int(start));
        debug_note("Address from the listing", false);
        return;
    }
}

void update_breakpoints() {
    static std::vector<std::string> shown;
    std::vector<std::string> lines;
    std::vector<int> ids;
    for (const breakpoint_info &b : breakpoint_list()) {
        char text[160];
        std::snprintf(text, sizeof text, "%-3d %-3s %-28s hits %ld", b.id,
                      b.enabled ? "on" : "off", breakpoint_description(b).c_str(), b.hits);
        lines.emplace_back(text);
        ids.push_back(b.id);
    }
    if (lines == shown) return;
    shown = lines;
    const int chosen = chosen_breakpoint();
    const int top = brsBreakpoints->topline();
    brsBreakpoints->clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        brsBreakpoints->add(lines[i].c_str(), reinterpret_cast<void *>(intptr_t(ids[i])));
        if (ids[i] == chosen) brsBreakpoints->value(int(i) + 1);
    }
    if (top <= brsBreakpoints->size()) brsBreakpoints->topline(top);
}

void update_trace() {
    if (machine_run.run_emu || !instruction_trace_on()) return;
    static std::string shown;
    const std::string text = trace_text(TRACE_LINES_SHOWN, TRACE_COLUMNS);
    if (text == shown && txtdTrace->buffer()->length() == int(text.size())) return;
    shown = text;
    txtdTrace->buffer()->text(text.c_str());
    // The last instruction in view.
    txtdTrace->scroll(txtdTrace->buffer()->count_lines(0, txtdTrace->buffer()->length()), 0);
}

void cb_butDbgStep(Fl_Widget *, void *) { single_step_emu(); }

void cb_butStepOver(Fl_Widget *, void *) {
    if (!standing("Step over")) return;
    step_over();
    run_to_goal("Stepping over");
}

void cb_butStepOut(Fl_Widget *, void *) {
    if (!standing("Step out")) return;
    step_out();
    run_to_goal("Stepping out");
}

void cb_butRunTo(Fl_Widget *, void *) {
    uint16_t address = 0;
    if (!standing("Run to") || !entered_address("Run to", &address)) return;
    run_to(address);
    run_to_goal("Running to &" + hex4(address));
}

void cb_butAddPC(Fl_Widget *, void *) {
    uint16_t address = 0;
    if (!entered_address("Add PC", &address)) return;
    const int id = add_pc_breakpoint(address);
    debug_note("Breakpoint " + std::to_string(id) + ": PC &" + hex4(address), false);
    update_breakpoints();
}

void cb_butAddWatch(Fl_Widget *, void *) {
    uint16_t address = 0;
    if (!entered_address("Add watch", &address)) return;
    uint32_t length = 0;
    if (!parse_length(txtiWatchLength->value(), &length)) {
        debug_note("Add watch: Length is 1 to 65536", true);
        return;
    }
    const breakpoint_kind kinds[] = {BREAK_READ, BREAK_WRITE, BREAK_ACCESS};
    const int bank = chcWatchBank->value() == 0 ? ANY_BANK : chcWatchBank->value() - 1;
    const int id = add_watchpoint(address, length, kinds[chcWatchKind->value()], bank);
    if (!id) {
        debug_note("Add watch: &" + hex4(address) + " + " + std::to_string(length) +
                       " bytes reaches past FFFF",
                   true);
        return;
    }
    debug_note("Breakpoint " + std::to_string(id) + " added", false);
    update_breakpoints();
}

void cb_butAddPort(Fl_Widget *, void *) {
    uint16_t port = 0;
    if (!entered_address("Add port", &port)) return;
    const int id = add_port_breakpoint(port, chkPortLow->value() != 0,
                                       chcPortKind->value() == 0 ? BREAK_IN : BREAK_OUT);
    if (!id) {
        debug_note("Add port: not added", true);
        return;
    }
    debug_note("Breakpoint " + std::to_string(id) + " added", false);
    update_breakpoints();
}

void cb_butBreakToggle(Fl_Widget *, void *) {
    const int id = chosen_breakpoint();
    for (const breakpoint_info &b : breakpoint_list())
        if (b.id == id) enable_breakpoint(id, !b.enabled);
    if (!id) debug_note("On/Off: choose a breakpoint in the list", true);
    update_breakpoints();
}

void cb_butBreakRemove(Fl_Widget *, void *) {
    const int id = chosen_breakpoint();
    if (!id || !remove_breakpoint(id)) {
        debug_note("Remove: choose a breakpoint in the list", true);
        return;
    }
    debug_note("Breakpoint " + std::to_string(id) + " removed", false);
    update_breakpoints();
}

void cb_butSetReg(Fl_Widget *, void *) {
    const z80_register registers[] = {Z80_REG_PC,  Z80_REG_SP,  Z80_REG_AF,  Z80_REG_BC, Z80_REG_DE,
                                      Z80_REG_HL,  Z80_REG_IX,  Z80_REG_IY,  Z80_REG_AF2,
                                      Z80_REG_BC2, Z80_REG_DE2, Z80_REG_HL2, Z80_REG_IR};
    const int chosen = chcRegister->value();
    if (chosen < 0 || chosen >= int(sizeof registers / sizeof registers[0])) return;
    uint16_t value = 0;
    std::string why;
    if (!parse_debug_address(txtiRegValue->value(), &value, &why)) {
        debug_note(std::string("Set ") + chcRegister->text() + ": " + why, true);
        return;
    }
    z80_set_reg(registers[chosen], value);
    debug_note(std::string(chcRegister->text()) + " = &" + hex4(value), false);
    update_status();
    if (wndMemScan->visible()) update_memscan();
}

void cb_chkTrace(Fl_Widget *w, void *) {
    set_instruction_trace(static_cast<Fl_Check_Button *>(w)->value() != 0);
    update_trace();
}

void cb_butSymbols(Fl_Widget *, void *) {
    const std::string path =
        choose_file("Load symbols", "*.{sym,lbl,equ,txt}", false, FOLDER_TAPE);
    if (path.empty()) return;
    symbol_read_report report;
    std::string why;
    if (!load_symbol_file(path.c_str(), &report, &why)) {
        debug_note(why, true);
        return;
    }
    const size_t slash = path.rfind('/');
    debug_note(symbol_report_text(report, slash == std::string::npos ? path : path.substr(slash + 1)),
               report.bad_lines > 0);
    update_status();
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

namespace {
void memscan_note(const std::string &text, bool refused) {
    txtoMemScanNote->copy_label(text.c_str());
    txtoMemScanNote->labelcolor(refused ? FL_RED : FL_FOREGROUND_COLOR);
    wndMemScan->redraw();
}
} // namespace

// Poke: the byte into the address of the bank shown, running or stopped;
// the scanner and the status window's listing show it at once.
void cb_butMemScanPoke(Fl_Widget *, void *) {
    unsigned address = 0, data = 0;
    std::string why;
    if (!parse_scan_address(txtiMemScanPokeAddr->value(), &address, &why)) {
        memscan_note("Not poked: " + why, true);
        return;
    }
    if (!parse_scan_address(txtiMemScanPokeData->value(), &data, &why) || data > 0xFF) {
        memscan_note("Not poked: the byte is 00 to FF", true);
        return;
    }
    if (!poke_bank(int(memscan_bno), uint16_t(address), uint8_t(data))) return;
    char text[64];
    std::snprintf(text, sizeof text, "Poked &%02X into &%04X of bank %u", data, address,
                  memscan_bno);
    memscan_note(text, false);
    update_memscan();
    if (show_status) update_status();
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
    if (frame_meter_tick(&meter, now, machine_run.sound_clock, speed.emu_speed, machine_run.run_emu != 0, &reading) &&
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
