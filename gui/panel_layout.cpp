// The control panel's windows and widgets: where every widget sits, its
// label, items, colours and starting value, and the callback it calls.
// What the callbacks do lives in gui/panel.cpp; the two picture widgets in
// gui/picture_widgets.cpp. Nothing here is ever deleted.
#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>

#include "gui/debug_views.h"
#include "gui/desktop.h"
#include "gui/panel.h"
#include "gui/panel_widgets.h"
#include "gui/picture_widgets.h"
#include "gui/program_keys.h"
#include "gui/recent_files.h"
#include "keyboard/pad_map.h"
#include "settings/recent_files.h"
#include "sound/sound_ring.h"
#include "tape/tape_signal.h"

Fl_Double_Window *mainwind, *statuswind, *wndSysvars, *wndMemScan, *wndAbout, *wndROMbuilder,
    *window2, *window3, *wndMore;

Fl_Check_Button *chkMemmap, *chkSysvars, *chkStatus, *chkSoundEnable;
Fl_Output *txtoFPS, *txtoRevisions;
ScrollingText *txtoTapeInfo, *txtoMessage;
Fl_Button *butMemscan, *butCPM, *butROMbuilder, *butDisplayReset, *butLoadTape, *butSaveDiksape,
    *butLoadDisk, *butSaveDisk, *butRunprogram, *butReset, *butStopemu, *butSSemu, *butStartemu,
    *butExit, *butControlMore, *butHelp;
Fl_Choice *chcLanguage, *chcSpeed, *chcMtype, *chcDisplay, *chcTtype, *chcDno, *chcDtype;
Fl_Group *grpTapeDirect;
Fl_Output *txtoMotor, *txtoTapeCounter, *txtoTapeAdjust, *txtoTapeThresh;
Fl_Slider *sldTape, *sldTapeAdjust, *sldTapeThresh;
Fl_Button *butTapeRewind, *butTapeAuto, *butTapePause, *butTapePlay, *butTapeRecord,
    *butTapeErase, *butTapeMonitor;
Fl_Output *txtoDcommand, *txtoDdata, *txtoDstatus, *txtoDoptions, *txtoDepromenable, *txtoDmotor,
    *txtoDprecomp, *txtoDsteprate, *txtoDdrive, *txtoDhead, *txtoDtrack, *txtoDsector,
    *txtoDrivesize;

Fl_Button *butStatusMore1, *butDisasMinus, *butDisasPlus, *butMemdump, *butStatusClose;
Fl_Multiline_Output *txtoDisas;
Fl_Output *txtoDisasBank, *txtoScanline, *txtoStatusregs, *txtoStatusStack, *txtoStatus68451,
    *txtoStatus68452, *txtoStatusSound, *txtoPort84, *txtoPort84timings;
Fl_Group *grpVidlites4896, *grpVidlites128, *grpBanklites4896, *grpBanklites128;
Fl_Button *liteVID0_4896, *liteVID1_4896, *liteVID2_4896, *liteVID3_4896, *liteVID4_4896,
    *liteVID5_4896, *liteVID6_4896, *liteVID7_4896;
Fl_Button *liteVID0_128, *liteVID1_128, *liteVID2_128, *liteVID3_128, *liteVID4_128,
    *liteVID5_128, *liteVID6_128, *liteVID7_128;
Fl_Button *liteBANK0_4896, *liteBANK1_4896, *liteBANK2_4896, *liteBANK3_4896, *liteBANK4_4896,
    *liteBANK5_4896, *liteBANK6_4896, *liteBANK7_4896;
Fl_Button *liteBANK0_128, *liteBANK1_128, *liteBANK2_128, *liteBANK3_128, *liteBANK4_128,
    *liteBANK5_128, *liteBANK6_128, *liteBANK7_128;
Fl_Box *txtVIDlites_4896, *txtVIDlites_128, *txtBANKlites_4896, *txtBANKlites_128;
Fl_Button *butDebugger, *butDbgStep, *butStepOver, *butStepOut, *butRunTo, *butSymbols, *butAddPC,
    *butAddWatch, *butAddPort, *butBreakToggle, *butBreakRemove, *butSetReg;
Fl_Check_Button *chkTrace, *chkPortLow;
Fl_Output *txtoDebugStop;
Fl_Box *txtoDebugNote;
Fl_Input *txtiDebugAddr, *txtiWatchLength, *txtiRegValue;
Fl_Choice *chcWatchBank, *chcWatchKind, *chcPortKind, *chcRegister;
Fl_Hold_Browser *brsBreakpoints;
Fl_Text_Display *txtdTrace;

Fl_Multiline_Output *txtoSysvar1, *txtoSysvar2;

Fl_Multiline_Output *txtoMemScan, *txtoMemScanAsc;
Fl_Slider *sldMemScanPosit;
Fl_Input *txtiMemScanStart, *txtiMemScanPokeAddr, *txtiMemScanPokeData;
Fl_Button *butMemScanStartUpdate, *butMemScanStartMinus, *butMemScanStartPlus, *butMemScanPoke,
    *butMemScanBank;
Fl_Output *txtoMemScanBank;
Fl_Box *txtoMemScanNote;

Fl_Choice *chcMachine, *chcROMHardware;
Fl_Button *rb0, *rb1, *rb2, *rb3, *rb4, *rb5, *rb6, *rb7;
Fl_Button *xrb0, *xrb1, *xrb2, *xrb3, *xrb4, *xrb5, *xrb6, *xrb7;
Fl_Output *txtoROM0, *txtoROM1, *txtoROM2, *txtoROM3, *txtoROM4, *txtoROM5, *txtoROM6, *txtoROM7;
Fl_Button *butROMreset, *butROMclose;

Fl_Button *butMemMapBankMinus2, *butMemMapBankPlus2;

Fl_Choice *chcKeyMode;
Fl_Button *butPaste, *butScreenshot, *butSaveState, *butLoadState;
Fl_Check_Button *chkFastTape;
Fl_Button *butRecordSound;
Fl_Choice *chcPadInput, *chcPadKey;
Fl_Slider *sldVolume;
Fl_Menu_Button *butRecentTapes, *butRecentDisks;

ScrollingText::ScrollingText(int x, int y, int w, int h, const char *label)
    : Fl_Text_Display(x, y, w, h, label) {
    buffer(new Fl_Text_Buffer());
    wrap_mode(WRAP_AT_BOUNDS, 0);
    scrollbar_width(12);
}

void ScrollingText::value(const char *text) {
    text_ = text ? text : "";
    buffer()->text(text_.c_str());
}

namespace {

const Fl_Color white = Fl_Color(0xffffff00);

// A button; a null callback leaves the toolkit's default (nothing happens).
Fl_Button *button(int x, int y, int w, int h, const char *label, Fl_Callback *cb = nullptr) {
    Fl_Button *b = new Fl_Button(x, y, w, h, label);
    if (cb) b->callback(cb);
    return b;
}

// A square of colour (a logo square, a backdrop) that takes no clicks. An
// inactive button would do, but FLTK 1.3 greys an inactive widget's colour;
// a box with a button's look keeps it.
Fl_Box *inactive_button(int x, int y, int w, int h, Fl_Color c) {
    Fl_Box *b = new Fl_Box(FL_UP_BOX, x, y, w, h, " ");
    b->color(c);
    return b;
}

// A control this emulator does not have behind it: shown greyed, taking
// no input, with a tooltip that says so.
template <class W> W *not_built(W *w) {
    w->deactivate();
    w->tooltip("Not built in this emulator");
    return w;
}

// A label with no box of its own.
Fl_Box *text_box(int x, int y, int w, int h, const char *label) {
    return new Fl_Box(FL_NO_BOX, x, y, w, h, label);
}

// The "VELT SDL" title: white on the black backdrop, centred on x + 10.
void velt_title(int x, int y) {
    Fl_Box *b = text_box(x - 40, y - 4, 100, 24, "VELT SDL");
    b->color(white, white);
    b->labelcolor(white);
    b->labelsize(18);
}

// A label drawn from the left edge inside its box.
void inside_left_label(int x, int y, int w, const char *label) {
    text_box(x, y, w, 25, label)->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
}

Fl_Output *output(int x, int y, int w, int h, const char *label = nullptr,
                  const char *text = nullptr) {
    Fl_Output *o = new Fl_Output(x, y, w, h, label);
    if (text) o->value(text);
    return o;
}

Fl_Check_Button *check(int x, int y, int w, int h, const char *label, Fl_Callback *cb,
                       Fl_Color label_colour = FL_FOREGROUND_COLOR) {
    Fl_Check_Button *c = new Fl_Check_Button(x, y, w, h, label);
    c->labelcolor(label_colour);
    c->callback(cb);
    return c;
}

// A drop-down of `items` in order, the first one chosen.
template <size_t N>
Fl_Choice *choice(int x, int y, int w, int h, const char *label, const char *const (&items)[N],
                  Fl_Callback *cb = nullptr) {
    Fl_Choice *c = new Fl_Choice(x, y, w, h, label);
    for (const char *item : items) c->add(item);
    c->value(0);
    if (cb) c->callback(cb);
    return c;
}

Fl_Slider *slider(int type, int x, int y, int w, int h, const char *label, double lo, double hi,
                  double value, Fl_Callback *cb = nullptr) {
    Fl_Slider *s = new Fl_Slider(x, y, w, h, label);
    s->type(uchar(type));
    s->bounds(lo, hi);
    s->value(value);
    if (label) s->align(FL_ALIGN_TOP);
    if (cb) s->callback(cb);
    return s;
}

// The panel's main window takes files dropped on it from a file manager:
// each is opened by its kind, as a file dropped on the Lynx window is.
class PanelWindow : public Fl_Double_Window {
public:
    using Fl_Double_Window::Fl_Double_Window;
    int handle(int event) override {
        switch (event) {
        case FL_DND_ENTER:
        case FL_DND_DRAG:
        case FL_DND_RELEASE: return 1;
        case FL_PASTE: desktop_drop_text(Fl::event_text()); return 1;
        default: return Fl_Double_Window::handle(event);
        }
    }
};

// The status window's listing: a click on a line (after the toolkit has put
// the cursor there) picks that line's address for the debugger.
class ListingOutput : public Fl_Multiline_Output {
public:
    using Fl_Multiline_Output::Fl_Multiline_Output;
    int handle(int event) override {
        const int used = Fl_Multiline_Output::handle(event);
        if (event == FL_RELEASE && Fl::event_button() == FL_LEFT_MOUSE) {
            select_listing_line(position());
            return 1;
        }
        return used;
    }
};

void make_main_window() {
    mainwind = new PanelWindow(337, PANEL_HEIGHT, "RUDURAR Control Panel");

    // Backdrop with the title, revision, logo squares and the view checks.
    inactive_button(0, 0, 195, 110, FL_BLACK);
    velt_title(40, 20);
    chkMemmap = check(5, 60, 100, 25, "Memory Map", cb_chkMemmap, white);
    chkSysvars = check(110, 60, 65, 25, "SysVars", cb_chkSysvars, white);
    chkStatus = check(5, 85, 103, 25, "Status Display", cb_chkStatus, white);
    // Frames a second, and the speed reached when it falls short of the
    // chosen one (gui/pacing.h); written once a second.
    txtoFPS = output(108, 85, 87, 20);
    txtoFPS->textsize(10);
    txtoFPS->set_output();
    txtoFPS->tooltip("Frames a second, measured each second; a per cent after them is the "
                     "speed reached when the chosen speed cannot be reached");
    txtoRevisions = output(10, 35, 100, 25, " ");
    txtoRevisions->box(FL_NO_BOX);
    txtoRevisions->color(FL_BLACK);
    txtoRevisions->textcolor(white);
    txtoRevisions->labelsize(14);
    // Takes no input; not greyed as an inactive widget would be.
    txtoRevisions->set_output();
    inactive_button(145, 31, 10, 10, Fl_Color(0xff000900));
    inactive_button(153, 19, 10, 10, Fl_Color(0xfff71e00));
    inactive_button(165, 17, 10, 10, Fl_Color(0xff7b4700));
    inactive_button(177, 25, 10, 10, Fl_Color(0x10ff0800));
    inactive_button(157, 37, 18, 18, Fl_Color(0x3f54ff00));

    button(275, 0, 60, 25, "LIST", cb_LIST);
    // Long lines (a record with its run address, a reason) wrap rather
    // than run out of the narrow box, and a long list of records scrolls.
    txtoTapeInfo = new ScrollingText(200, 25, 135, 120, "Tape Info");
    txtoTapeInfo->color(Fl_Color(0xb8b8b800));
    txtoTapeInfo->align(FL_ALIGN_TOP_LEFT);
    txtoTapeInfo->textsize(10);

    butMemscan = button(0, 115, 65, 25, "MemScan", cb_butMemscan);
    butCPM = not_built(button(65, 115, 65, 25, "CPM"));
    not_built(button(130, 115, 65, 25, "Printer"));
    not_built(button(0, 140, 65, 25, "Z80-TAP"));
    not_built(button(65, 140, 65, 25, "TapeRead"));
    butROMbuilder = button(130, 140, 65, 25, "ROM Edit", cb_butROMbuilder);

    static const char *const languages[] = {"English", "Francais"};
    chcLanguage = not_built(choice(68, 170, 95, 25, "Language", languages));
    static const char *const speeds[] = {"25%",   "50%",        "100%",     "200%", "400%",
                                         "800%",  "1000%",      "Ninja (2K)", "WOW (5K)",
                                         "32K"};
    chcSpeed = choice(68, 200, 95, 25, "Speed", speeds, cb_chcSpeed);
    static const char *const machines[] = {"48K",       "96K",   "128K", "96K Disk",
                                           "128K Disk", "USER1", "USER2"};
    chcMtype = choice(68, 230, 95, 25, "Type", machines, cb_chcMtype);
    static const char *const displays[] = {"Custom", "1x (Fast)", "2x"};
    chcDisplay = choice(68, 260, 95, 25, "Display", displays, cb_chcDisplay);
    butDisplayReset = not_built(button(166, 260, 25, 25, "x"));

    static const char *const tapes[] = {"TAP Files", "LSF Files", "Level9 Files", "RAW Files",
                                        "WAV Files"};
    chcTtype = choice(240, 155, 95, 25, "Tape", tapes, cb_chcTtype);
    butLoadTape = button(195, 185, 50, 25, "Load", cb_butLoadTape);
    butRecentTapes = make_recent_menu(245, 185, 20, 25, RECENT_TAPE);
    butSaveDiksape = button(265, 185, 70, 25, "Save", cb_butSaveDiksape);
    static const char *const drives[] = {"A", "B"};
    chcDno = choice(185, 215, 35, 25, nullptr, drives, cb_chcDno);
    static const char *const disks[] = {"RAW Files", "DSK Files", "YAZE Files", "Real Disks"};
    chcDtype = choice(250, 215, 87, 25, "Disk", disks, cb_chcDtype);
    chcDtype->textsize(11);
    butLoadDisk = button(195, 245, 50, 25, "Load", cb_butLoadDisk);
    butRecentDisks = make_recent_menu(245, 245, 20, 25, RECENT_DISK);
    butSaveDisk = button(265, 245, 70, 25, "Save", cb_butSaveDisk);
    butRunprogram = button(225, 280, 95, 60, "RUN", cb_butRunprogram);

    // Machine control.
    text_box(5, 285, 120, 25, "F7/F8=Fullscreen");
    chkSoundEnable = check(130, 285, 65, 25, "Sound", cb_chkSoundEnable);
    // The volume, a fader beside Sound: loudest at the top.
    sldVolume = slider(FL_VERT_NICE_SLIDER, 197, 285, 20, 55, nullptr, SOUND_VOLUME_MAX, 0,
                       sound_volume.load(), cb_sldVolume);
    sldVolume->step(1);
    butReset = button(5, 320, 55, 55, "X", cb_butReset);
    butStopemu = button(65, 320, 65, 25, "@square", cb_butStopemu);
    butSSemu = button(65, 350, 65, 25, "S.Step", cb_butSSemu);
    butStartemu = button(135, 320, 55, 55, "@>", cb_butStartemu);
    butExit = button(205, 345, 130, 60, "Exit", cb_butExit);
    butControlMore = button(5, 380, 55, 25, "More", cb_butControlMore);
    butHelp = button(65, 380, 125, 25, "Help", cb_butHelp);

    // Tape transport.
    grpTapeDirect = new Fl_Group(0, 410, 330, 125);
    txtoMotor = output(160, 410, 40, 20, "Motor", "OFF");
    txtoMotor->color(Fl_Color(0x4cdfff00));
    // Room for an hour's tape at the end: "79380000  60:00.0".
    txtoTapeCounter = output(205, 410, 125, 20, " ", "0  0:00.0");
    txtoTapeCounter->textsize(11);
    sldTape = slider(FL_HOR_NICE_SLIDER, 10, 440, 320, 15, nullptr, 0, 32768, 0);
    sldTape->step(100);
    butTapeRewind = button(20, 465, 35, 30, "<<", cb_butTapeRewind);
    butTapeRewind->labelsize(18);
    butTapeAuto = button(55, 465, 35, 20, "auto", cb_butTapeAuto);
    butTapePause = button(55, 485, 35, 30, "II", cb_butTapePause);
    butTapePause->labelsize(24);
    butTapePlay = button(90, 465, 35, 30, ">", cb_butTapePlay);
    butTapePlay->labelsize(24);
    butTapeRecord = button(130, 465, 25, 30, "R", cb_butTapeRecord);
    butTapeErase = button(160, 465, 40, 30, "Erase", cb_butTapeErase);
    txtoTapeAdjust = output(215, 470, 36, 25, " ", "0");
    sldTapeAdjust =
        slider(FL_HOR_NICE_SLIDER, 255, 475, 75, 15, "Speed Adj.", 0, 100, 50, cb_sldTapeAdjust);
    sldTapeAdjust->tooltip("The tape's speed correction in tenths of a per cent, -50 to +50");
    txtoTapeThresh = output(215, 500, 36, 25, " ", "auto");
    txtoTapeThresh->textsize(10);
    // The left end, below the lowest threshold by hand, is "auto".
    sldTapeThresh = slider(FL_HOR_NICE_SLIDER, 255, 510, 75, 15, "Threshold",
                           THRESHOLD_SLIDER_AUTO, 248, THRESHOLD_SLIDER_AUTO, cb_sldTapeThresh);
    sldTapeThresh->tooltip("Far left: auto, the middle of the signal's swing; else the level "
                           "at or below which the tape reads 1");
    butTapeMonitor = button(95, 505, 60, 20, "Monitor", cb_butTapeMonitor);
    grpTapeDirect->end();

    // Disk controller status.
    struct status_row {
        const char *label;
        int lx, ly; // the label's box runs from lx to the output's left
        Fl_Output **out;
        int x, y, w, h;
    };
    const status_row rows[] = {
        {"Command", 2, 540, &txtoDcommand, 70, 540, 32, 25},
        {"Data", 2, 565, &txtoDdata, 70, 565, 32, 25},
        {"Status", 2, 590, &txtoDstatus, 70, 590, 32, 25},
        {"Options", 104, 535, &txtoDoptions, 198, 530, 38, 25},
        {"Eprom Enable", 104, 555, &txtoDepromenable, 198, 555, 38, 25},
        {"Motor", 104, 580, &txtoDmotor, 198, 580, 38, 25},
        {"Precomp", 104, 605, &txtoDprecomp, 198, 605, 38, 25},
        {"Steprate", 104, 630, &txtoDsteprate, 198, 630, 38, 25},
        {"Drive", 272, 535, &txtoDdrive, 239, 535, 32, 25},
        {"Head", 272, 560, &txtoDhead, 239, 560, 32, 25},
        {"Track", 272, 585, &txtoDtrack, 239, 585, 32, 25},
        {"Sector", 272, 615, &txtoDsector, 239, 615, 32, 25},
    };
    for (const status_row &r : rows) {
        inside_left_label(r.lx, r.ly, (r.x < r.lx ? 335 : r.x) - r.lx, r.label);
        *r.out = output(r.x, r.y, r.w, r.h);
        (*r.out)->textsize(11); // room for 255
    }
    txtoDrivesize = output(20, 630, 70, 25, "Logged Drive Size");
    txtoDrivesize->align(FL_ALIGN_TOP);

    // The message line: what the program says without waiting for an
    // answer (sound that cannot be had, say, or where a file went). Two
    // lines; a longer message scrolls, and the whole is its tooltip.
    txtoMessage = new ScrollingText(0, 656, 337, PANEL_HEIGHT - 656);
    txtoMessage->color(Fl_Color(0xe8e8e800));
    txtoMessage->textsize(11);
    mainwind->end();
}

// One latch's lamps, bit 7 at the top: a group with eight lamps, the value
// box and the title.
struct lamp_group {
    Fl_Group **group;
    int gx, gy;
    bool visible;
    int lamp_x;
    Fl_Button **lamps[8]; // bit 0 to bit 7
    const char *labels[8];
    Fl_Box **value;
    int vx, vy;
    const char *title;
    int tx, ty;
};

void make_lamp_group(const lamp_group &g) {
    *g.group = new Fl_Group(g.gx, g.gy, 185, 165);
    for (int bit = 7; bit >= 0; --bit) {
        Fl_Button *lamp = new Fl_Button(g.lamp_x, 35 + 15 * (7 - bit), 10, 10, g.labels[bit]);
        lamp->box(FL_UP_BOX);
        lamp->color(FL_BLACK, FL_BLACK);
        lamp->align(FL_ALIGN_RIGHT);
        *g.lamps[bit] = lamp;
    }
    *g.value = text_box(g.vx, g.vy, 25, 25, "00");
    (*g.value)->labelsize(16);
    // The title centred where a 25-pixel box at tx would centre it.
    text_box(g.tx - 65, g.ty, 155, 25, g.title)->labelsize(14);
    (*g.group)->end();
    if (!g.visible) (*g.group)->hide();
}

// The status window's debugger, below the views (y 372 on), shown when
// "Debugger" makes the window taller (STATUS_DEBUGGER_HEIGHT), inside the
// narrow window's width (465) but for the trace, which runs the whole
// width. Row by row:
//   375  Step  Step over  Step out  Run to  [ ] Trace  Symbols...
//   400  why the machine stopped
//   425  Address [      ]  Add PC   note
//   450  Length [ ]  Bank [Any]  Access [Write]  Add watch
//   475  Port [IN]  [ ] Low byte only  Add port
//   512  the breakpoint list, On/Off and Remove beside it
//   577  Register [PC]  [    ]  Set
//   617  the trace (to 697)
void make_debugger_controls() {
    butDbgStep = button(5, 375, 50, 22, "Step", cb_butDbgStep);
    butDbgStep->tooltip("Run one instruction (as S.Step)");
    butStepOver = button(60, 375, 70, 22, "Step over", cb_butStepOver);
    butStepOver->tooltip("Run the instruction at the PC, a CALL, RST or block instruction "
                         "to its end, then stop");
    butStepOut = button(135, 375, 65, 22, "Step out", cb_butStepOut);
    butStepOut->tooltip("Run until the routine the PC is in returns, then stop");
    butRunTo = button(205, 375, 55, 22, "Run to", cb_butRunTo);
    butRunTo->tooltip("Run until the PC reaches Address, then stop");
    chkTrace = check(265, 375, 60, 22, "Trace", cb_chkTrace);
    chkTrace->tooltip("Keep the last instructions run; shown below while the machine stands");
    butSymbols = button(330, 375, 80, 22, "Symbols...", cb_butSymbols);
    butSymbols->tooltip("Load an assembler's symbol file (NAME EQU $ADDR, NAME = $ADDR)");

    txtoDebugStop = output(0, 400, 465, 20);
    txtoDebugStop->textsize(11);
    txtoDebugStop->set_output();
    txtoDebugStop->tooltip("Why the machine stopped for the debugger");

    txtiDebugAddr = new Fl_Input(55, 425, 110, 22, "Address");
    txtiDebugAddr->tooltip("An address or port: hexadecimal 09D6, &09D6, $09D6, 0x09D6, or a "
                           "symbol name; a line clicked in the listing puts its address here");
    butAddPC = button(170, 425, 60, 22, "Add PC", cb_butAddPC);
    butAddPC->tooltip("A breakpoint stopping the machine when the PC reaches Address");
    txtoDebugNote = new Fl_Box(FL_NO_BOX, 235, 425, 230, 22, "");
    txtoDebugNote->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
    txtoDebugNote->labelsize(11);

    txtiWatchLength = new Fl_Input(55, 450, 50, 22, "Length");
    txtiWatchLength->value("1");
    txtiWatchLength->tooltip("Bytes watched from Address: decimal, or hexadecimal after &, $ or 0x");
    static const char *const banks[] = {"Any", "0", "1", "2", "3", "4"};
    chcWatchBank = choice(145, 450, 55, 22, "Bank", banks);
    static const char *const kinds[] = {"Read", "Write", "Read/write"};
    chcWatchKind = choice(250, 450, 95, 22, "Access", kinds);
    chcWatchKind->value(1);
    butAddWatch = button(350, 450, 80, 22, "Add watch", cb_butAddWatch);
    butAddWatch->tooltip("A watchpoint: stop after an instruction that reads or writes "
                         "Length bytes from Address");

    static const char *const directions[] = {"IN", "OUT"};
    chcPortKind = choice(55, 475, 60, 22, "Port", directions);
    chkPortLow = check(120, 475, 110, 22, "Low byte only", nullptr);
    chkPortLow->tooltip("Compare only the port's low byte, as the Lynx decodes most ports");
    butAddPort = button(235, 475, 70, 22, "Add port", cb_butAddPort);
    butAddPort->tooltip("A port breakpoint on the port in Address: stop after its IN or OUT");

    brsBreakpoints = new Fl_Hold_Browser(0, 512, 380, 60, "Breakpoints");
    brsBreakpoints->align(FL_ALIGN_TOP_LEFT);
    brsBreakpoints->textfont(FL_COURIER);
    brsBreakpoints->textsize(11);
    butBreakToggle = button(385, 512, 80, 22, "On/Off", cb_butBreakToggle);
    butBreakToggle->tooltip("Enable or disable the breakpoint chosen in the list");
    butBreakRemove = button(385, 537, 80, 22, "Remove", cb_butBreakRemove);

    static const char *const registers[] = {"PC", "SP", "AF", "BC", "DE", "HL", "IX",
                                            "IY", "AF'", "BC'", "DE'", "HL'", "IR"};
    chcRegister = choice(55, 577, 60, 22, "Register", registers);
    txtiRegValue = new Fl_Input(120, 577, 60, 22);
    txtiRegValue->tooltip("The register's new value: hexadecimal or a symbol name");
    txtiRegValue->when(FL_WHEN_ENTER_KEY_ALWAYS);
    txtiRegValue->callback(cb_butSetReg);
    butSetReg = button(185, 577, 45, 22, "Set", cb_butSetReg);

    txtdTrace = new Fl_Text_Display(0, 617, 610, STATUS_DEBUGGER_HEIGHT - 617, "Trace");
    txtdTrace->align(FL_ALIGN_TOP_LEFT);
    txtdTrace->buffer(new Fl_Text_Buffer());
    txtdTrace->textfont(FL_COURIER);
    txtdTrace->textsize(10);
}

void make_status_window() {
    statuswind = new Fl_Double_Window(610, STATUS_VIEWS_HEIGHT, "VELT Status");

    const lamp_group groups[] = {
        {&grpVidlites4896, 15, 5, true, 30,
         {&liteVID0_4896, &liteVID1_4896, &liteVID2_4896, &liteVID3_4896, &liteVID4_4896,
          &liteVID5_4896, &liteVID6_4896, &liteVID7_4896},
         {"Speaker Enable", "Cass Motor Enable", "Bank2 /CASEN", "Bank 3 / CASEN",
          "Alt Green Select", "CPU Access", "Line Blank Mono", "Frame Blanking"},
         &txtVIDlites_4896, 145, 80, "VIDEO LATCH (0x80)", 100, 10},
        {&grpVidlites128, 10, -5, false, 35,
         {&liteVID0_128, &liteVID1_128, &liteVID2_128, &liteVID3_128, &liteVID4_128,
          &liteVID5_128, &liteVID6_128, &liteVID7_128},
         {"Speaker Enable", "Serial HS Out", "CAS Enable", "CAS Motor Enable",
          "Alt Green Select", "CPU Access", "Line Blank Mono", "Serial Data Out"},
         &txtVIDlites_128, 150, 80, "VIDEO LATCH (0x80)", 105, 10},
        {&grpBanklites4896, 215, -5, true, 240,
         {&liteBANK0_4896, &liteBANK1_4896, &liteBANK2_4896, &liteBANK3_4896, &liteBANK4_4896,
          &liteBANK5_4896, &liteBANK6_4896, &liteBANK7_4896},
         {"/WREN1", "WREN2", "WREN3", "WREN4", "/RDEN0", "/RDEN1", "RDEN 2/3", "RDEN4"},
         &txtBANKlites_4896, 355, 80, "BANK LATCH (0x7F)", 310, 10},
        {&grpBanklites128, 205, -15, false, 240,
         {&liteBANK0_128, &liteBANK1_128, &liteBANK2_128, &liteBANK3_128, &liteBANK4_128,
          &liteBANK5_128, &liteBANK6_128, &liteBANK7_128},
         {"RDEN4", "RDEN2", "/RDEN1", "/RDEN0", "WREN4", "COLSEL", "WREN2", "/WREN1"},
         &txtBANKlites_128, 355, 80, "BANK LATCH (0x82)", 310, 10},
    };
    for (const lamp_group &g : groups) make_lamp_group(g);

    butStatusMore1 = button(435, 5, 25, 145, ">", cb_butStatusMore1);
    txtoDisas = new ListingOutput(470, 0, 140, 310, " ");
    txtoDisas->tooltip("Click a line: its address goes to Address, for Run to and Add PC");
    butDisasMinus = button(475, 310, 45, 20, "Bank -", cb_butDisasMinus);
    butDisasPlus = button(525, 310, 45, 20, "Bank +", cb_butDisasPlus);
    butDisasMinus->labelsize(11);
    butDisasPlus->labelsize(11);
    txtoDisasBank = output(575, 310, 35, 20, " ", "0");
    txtoDisasBank->deactivate();
    butMemdump = button(220, 170, 85, 20, "MemDump", cb_butMemdump);
    butDebugger = button(130, 171, 80, 18, "Debugger", cb_butDebugger);
    butDebugger->tooltip("Show or hide the debugger below: stepping, breakpoints, registers, "
                         "trace, symbols");
    txtoScanline = output(360, 170, 45, 20, "Scanline");
    // The register, stack and 6845 lines in a smaller type and as wide as
    // the narrow window, so that each is shown whole.
    txtoStatusregs = output(0, 190, 465, 20, "Z80 Registers");
    txtoStatusregs->align(FL_ALIGN_TOP_LEFT);
    txtoStatusStack = output(0, 225, 465, 20, "Z80 Stack");
    txtoStatusStack->align(FL_ALIGN_TOP_LEFT);
    txtoStatus68451 = output(0, 260, 465, 20, " 6845 Registers");
    txtoStatus68451->align(FL_ALIGN_TOP_LEFT);
    txtoStatus68452 = output(0, 280, 465, 20, " ");
    for (Fl_Output *o : {txtoStatusregs, txtoStatusStack, txtoStatus68451, txtoStatus68452})
        o->textsize(10);
    not_built(button(5, 305, 55, 20, "dev stuff"))->labelsize(11);
    txtoStatusSound = output(145, 305, 235, 20, "Sound Status");
    txtoStatusSound->tooltip("Time of the Lynx's sound that did not play as it was made: "
                             "the sound ring full, or the machine running ahead of the sound card");
    butStatusClose = button(385, 305, 80, 25, "Close", cb_butStatusClose);
    txtoPort84 = output(45, 330, 420, 20, "Port84");
    txtoPort84timings = output(45, 350, 420, 20, "Timing");

    make_debugger_controls();

    statuswind->end();
    statuswind->callback(cb_statuswind);
    // ">" changes the window's width only, "Debugger" its height: the
    // widgets keep their places, and the smaller window cuts the
    // disassembly or the debugger off.
    statuswind->resizable(nullptr);
}

void make_sysvars_window() {
    // As tall as the longer column's lines in the font the desktop gives
    // for it, and never shorter than the window was made for the usual
    // fonts.
    fl_font(FL_COURIER, 10);
    const int column_h = std::max(470, SYSVAR_LINES * fl_height() + Fl::box_dh(FL_DOWN_BOX) + 2);
    wndSysvars = new Fl_Double_Window(280, 5 + column_h, "SysTem vArIAbLeS");
    txtoSysvar1 = new Fl_Multiline_Output(0, 5, 140, column_h, " ");
    txtoSysvar2 = new Fl_Multiline_Output(140, 5, 140, column_h, " ");
    // A fixed-width font, so that names and values line up in columns.
    for (Fl_Multiline_Output *o : {txtoSysvar1, txtoSysvar2}) {
        o->textfont(FL_COURIER);
        o->textsize(10);
    }
    wndSysvars->end();
    wndSysvars->callback(cb_wndSysvars);
}

void make_memscan_window() {
    wndMemScan = new Fl_Double_Window(436, 645, "Memory Scanner");
    txtoMemScan = new Fl_Multiline_Output(0, 0, 295, 550, " ");
    txtoMemScanAsc = new Fl_Multiline_Output(295, 0, 110, 550, " ");
    // The largest type, up to 15, whose 33 lines (an empty one, then 32 of
    // eight bytes) the boxes show whole in the font the desktop gives.
    int size = 15;
    for (; size > 8; --size) {
        fl_font(FL_COURIER, size);
        if (33 * fl_height() <= 550 - Fl::box_dh(FL_DOWN_BOX)) break;
    }
    for (Fl_Multiline_Output *o : {txtoMemScan, txtoMemScanAsc}) {
        o->textfont(FL_COURIER);
        o->textsize(size);
    }
    // FLTK 1.3's slider has no line size of its own: the arrow keys move it
    // by its step.
    sldMemScanPosit = slider(FL_VERT_NICE_SLIDER, 410, 0, 25, 550, nullptr, 0, 65280, 65280,
                             cb_sldMemScanPosit);
    sldMemScanPosit->step(8);
    txtiMemScanStart = new Fl_Input(60, 560, 50, 25, "Start");
    txtiMemScanStart->value("0000");
    txtiMemScanStart->when(FL_WHEN_ENTER_KEY_ALWAYS);
    txtiMemScanStart->callback(cb_txtiMemScanStart);
    txtiMemScanStart->tooltip(MEMSCAN_START_HELP);
    butMemScanStartUpdate = button(115, 560, 20, 25, "U", cb_txtiMemScanStart);
    butMemScanStartUpdate->tooltip("Go to the address typed in Start");
    butMemScanStartMinus = button(145, 560, 25, 25, "-", cb_butMemScanStartMinus);
    butMemScanStartPlus = button(170, 560, 25, 25, "+", cb_butMemScanStartPlus);
    // Poke: the byte (hexadecimal) into the address, in the bank shown.
    txtiMemScanPokeAddr = new Fl_Input(225, 560, 50, 25, "=");
    txtiMemScanPokeAddr->align(FL_ALIGN_RIGHT);
    txtiMemScanPokeAddr->value("0");
    txtiMemScanPokeAddr->tooltip("The address to poke, in the bank shown: as Start is typed");
    txtiMemScanPokeData = new Fl_Input(290, 560, 30, 25, " ");
    txtiMemScanPokeData->align(FL_ALIGN_RIGHT);
    txtiMemScanPokeData->value("0");
    txtiMemScanPokeData->tooltip("The byte to poke: hexadecimal 00 to FF");
    butMemScanPoke = button(325, 560, 40, 25, "Poke", cb_butMemScanPoke);
    butMemScanBank = button(35, 590, 40, 25, "Bank", cb_butMemScanBank);
    txtoMemScanBank = output(80, 590, 25, 25, " ", "0");
    // How to type Start, or why the last entry was refused.
    txtoMemScanNote = new Fl_Box(FL_NO_BOX, 5, 617, 426, 25, MEMSCAN_START_NOTE);
    txtoMemScanNote->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
    txtoMemScanNote->labelsize(11);
    wndMemScan->end();
}

void make_about_window() {
    // Wide enough for its title beside a window manager's buttons.
    wndAbout = new Fl_Double_Window(250, 247, "About VELT SDL");
    wndAbout->color(white);
    inactive_button(5, 10, 240, 110, FL_BLACK);
    velt_title(115, 60);
    text_box(0, 140, 250, 25, "Emulator Programming");
    text_box(0, 160, 250, 25, "The RUDURAR team");
    text_box(0, 190, 250, 25, "Z80 Core");
    text_box(0, 210, 250, 25, "RUDURAR's own Z80 core");
    wndAbout->end();
}

void make_rom_builder_window() {
    wndROMbuilder = new Fl_Double_Window(458, 285, "ROM Builder");
    static const char *const machines[] = {"48K",       "96K",   "128K", "96K Disk",
                                           "128K Disk", "USER1", "USER2"};
    chcMachine = choice(140, 5, 110, 25, "Machine:", machines, cb_chcMachine);
    static const char *const hardware[] = {"48K", "96K", "128K", "DuriruVavu", "Varnok"};
    chcROMHardware = choice(325, 5, 120, 25, "Hardware:", hardware, cb_chcROMHardware);

    struct slot_row {
        Fl_Button **load, **clear;
        Fl_Output **file;
        const char *range;
        Fl_Callback *load_cb, *clear_cb;
    };
    const slot_row slots[8] = {
        {&rb0, &xrb0, &txtoROM0, "0000-1FFF", cb_rb0, cb_xrb0},
        {&rb1, &xrb1, &txtoROM1, "2000-3FFF", cb_rb1, cb_xrb1},
        {&rb2, &xrb2, &txtoROM2, "4000-5FFF", cb_rb2, cb_xrb2},
        {&rb3, &xrb3, &txtoROM3, "6000-7FFF", cb_rb3, cb_xrb3},
        {&rb4, &xrb4, &txtoROM4, "8000-9FFF", cb_rb4, cb_xrb4},
        {&rb5, &xrb5, &txtoROM5, "A000-BFFF", cb_rb5, cb_xrb5},
        {&rb6, &xrb6, &txtoROM6, "C000-DFFF", cb_rb6, cb_xrb6},
        {&rb7, &xrb7, &txtoROM7, "E000-FFFF", cb_rb7, cb_xrb7},
    };
    for (int k = 0; k < 8; ++k) {
        const int y = 40 + 25 * k;
        *slots[k].load = button(10, y, 75, 20, slots[k].range, slots[k].load_cb);
        *slots[k].clear = button(90, y, 20, 20, "X", slots[k].clear_cb);
        *slots[k].file = output(115, y, 335, 20, " ");
    }
    butROMreset = button(15, 250, 175, 25, "Reset Archive to defaults", cb_butROMreset);
    butROMclose = button(245, 245, 110, 35, "Close", cb_butROMclose);
    wndROMbuilder->end();
}

} // namespace

Fl_Double_Window *make_window() {
    // The layout's places were made for 12-point labels; FLTK 1.3's own
    // default is 14, which runs neighbouring labels into each other.
    FL_NORMAL_SIZE = 12;
    // Some windows measure their text to size themselves.
    fl_open_display();
    make_main_window();
    make_status_window();
    make_sysvars_window();
    make_memscan_window();
    make_about_window();
    make_rom_builder_window();
    update_ROMfiles();
    return wndROMbuilder;
}

void fit_label_boxes(Fl_Group *g) {
    if (!g) return;
    fl_open_display(); // labels are measured in the display's fonts
    bool moved = false;
    for (int i = 0; i < g->children(); ++i) {
        Fl_Widget *c = g->child(i);
        if (Fl_Group *inner = c->as_group()) {
            fit_label_boxes(inner);
            continue;
        }
        // A label drawn inside a box that has no box: text only.
        const Fl_Align a = c->align();
        const bool inside = (a & FL_ALIGN_INSIDE) || !(a & (FL_ALIGN_LEFT | FL_ALIGN_RIGHT |
                                                            FL_ALIGN_TOP | FL_ALIGN_BOTTOM));
        if (!dynamic_cast<Fl_Box *>(c) || c->box() != FL_NO_BOX || !inside || !c->label() ||
            (a & (FL_ALIGN_WRAP | FL_ALIGN_CLIP)))
            continue;
        int lw = 0, lh = 0;
        c->measure_label(lw, lh);
        // A label aligned to a side is drawn 3 pixels in from each side;
        // and the last letter's overhang.
        lw += ((a & (FL_ALIGN_LEFT | FL_ALIGN_RIGHT)) ? 6 : 0) + 2;
        int x = c->x(), y = c->y(), w = c->w(), h = c->h();
        if (lw > w) {
            if (!(a & FL_ALIGN_LEFT)) x -= (a & FL_ALIGN_RIGHT) ? lw - w : (lw - w) / 2;
            w = lw;
        }
        if (lh > h) {
            if (!(a & FL_ALIGN_TOP)) y -= (a & FL_ALIGN_BOTTOM) ? lh - h : (lh - h) / 2;
            h = lh;
        }
        if (x != c->x() || y != c->y() || w != c->w() || h != c->h()) {
            c->resize(x, y, w, h);
            moved = true;
        }
    }
    // The group's resizing starts from the places as they are now.
    if (moved) g->init_sizes();
}

// The picture on the right, the bank buttons and the address markers in a
// column on its left (wide enough for the title "Bank 0" beside a window
// manager's buttons).
void make_memmap_window() {
    window2 = new Fl_Double_Window(200, 330);
    new TiffWidget(MEMMAP_PICTURE_X, 0, 128, 512);
    butMemMapBankMinus2 = button(20, 5, 25, 25, "-", cb_butMemMapBankMinus2);
    butMemMapBankPlus2 = button(45, 5, 25, 25, "+", cb_butMemMapBankPlus2);
    // Address markers at the picture rows where 0x2000, 0x4000, ... begin.
    static const char *const markers[] = {"2000", "4000", "6000", "8000", "A000", "C000", "E000"};
    for (int k = 1; k <= 7; ++k) {
        Fl_Button *m = button(5, 64 * k, 40, 20, markers[k - 1]);
        m->color(FL_BLACK);
        m->labelcolor(white);
    }
    window2->end();
    window2->callback(cb_window2);
    // The children keep their places when the window takes the picture's size.
    window2->resizable(nullptr);
    window2->resize(898, 500, MEMMAP_PICTURE_X + 128, 512);
    window2->label("Bank 0");
}

void make_tape_monitor_window() {
    window3 = new Fl_Double_Window(256, 128);
    new MonitorWidget(0, 0, 256, 128);
    window3->end();
    window3->label("Tape Monitor");
}

void make_more_window() {
    wndMore = new Fl_Double_Window(290, 238, "More");
    static const char *const key_modes[] = {"Keys by position", "Keys by character"};
    chcKeyMode = choice(80, 10, 160, 25, "Keyboard", key_modes, cb_chcKeyMode);
    // What each mode does, a line each under the choice.
    static const char *const mode_lines[] = {"By character: your keys type what they show",
                                             "By position: the Lynx key in that place (games)"};
    for (int i = 0; i < 2; ++i) {
        Fl_Box *line = text_box(10, 38 + 15 * i, 275, 15, mode_lines[i]);
        line->labelsize(11);
        line->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    }
    butPaste = button(10, 75, 110, 25, "Paste", cb_butPaste);
    butScreenshot = button(130, 75, 110, 25, "Save screenshot", cb_butScreenshot);
    chkFastTape = check(10, 108, 230, 25, "Fast tape", cb_chkFastTape);
    chkFastTape->tooltip("While the cassette motor runs (RAW and WAV tapes), run as fast as "
                         "the computer can, without sound");
    chkFastTape->value(fast_tape);
    // The gamepad: a button or direction, and the Lynx key it presses.
    chcPadInput = new Fl_Choice(80, 140, 70, 25, "Gamepad");
    static const char *const pad_inputs[PAD_INPUT_COUNT] = {
        "Up", "Down", "Left", "Right", "A", "B", "X", "Y", "Back", "Start", "LB", "RB"};
    for (const char *item : pad_inputs) chcPadInput->add(item);
    chcPadInput->value(0);
    chcPadInput->callback(cb_chcPadInput);
    chcPadKey = new Fl_Choice(155, 140, 85, 25);
    for (int c = 0; c < pad_key_choice_count; ++c) chcPadKey->add(pad_key_choices[c].name);
    chcPadKey->callback(cb_chcPadKey);
    chcPadKey->value(pad_map[0]);
    // The whole machine to a state file and back (F2 and F3 use the quick
    // slot).
    butSaveState = button(10, 173, 110, 25, "Save state...", cb_butSaveState);
    butLoadState = button(130, 173, 110, 25, "Load state...", cb_butLoadState);
    // The sound as the audio device plays it, into a WAV file.
    butRecordSound = button(10, 205, 150, 25, RECORD_SOUND_LABEL, cb_butRecordSound);
    butRecordSound->tooltip("Record what the speaker plays (Sound ticked) into a WAV file; "
                            "press again to stop");
    wndMore->end();
    wndMore->position(890, 30);
}
