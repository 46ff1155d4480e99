// The control panel's widgets: a global handle for every window and every
// widget that code outside the builder touches, the builder of the six
// main windows, and the callback attached to each widget (cb_ + its name).
// Widgets without a handle (backdrops, labels, the greyed buttons of
// things not built) live only in their windows.
#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Text_Display.H>

#include <string>

// A read-only text of any length: wrapped at words to the box's width, with a
// scroll bar when it is longer than the box shows, set and read whole as an
// output's text is (the message line, Tape Info).
class ScrollingText : public Fl_Text_Display {
public:
    ScrollingText(int x, int y, int w, int h, const char *label = nullptr);
    void value(const char *text);
    const char *value() const { return text_.c_str(); }

private:
    std::string text_;
};

// Windows.
extern Fl_Double_Window *mainwind, *statuswind, *wndSysvars, *wndMemScan, *wndAbout,
    *wndROMbuilder, *window2, *window3, *wndMore;

// Main window.
extern Fl_Check_Button *chkMemmap, *chkSysvars, *chkStatus, *chkSoundEnable;
extern Fl_Output *txtoFPS, *txtoRevisions;
// The message line at the panel's foot (gui/dialogs.h, panel_message).
extern ScrollingText *txtoMessage;
extern ScrollingText *txtoTapeInfo;
extern Fl_Button *butMemscan, *butCPM, *butROMbuilder, *butDisplayReset, *butLoadTape,
    *butSaveDiksape, *butLoadDisk, *butSaveDisk, *butRunprogram, *butReset, *butStopemu,
    *butSSemu, *butStartemu, *butExit, *butControlMore, *butHelp;
extern Fl_Choice *chcLanguage, *chcSpeed, *chcMtype, *chcDisplay, *chcTtype, *chcDno, *chcDtype;
// The volume beside Sound (0 to 100), and the recent-files menus beside the
// tape and disk Load buttons (gui/recent_files.h).
extern Fl_Slider *sldVolume;
extern Fl_Menu_Button *butRecentTapes, *butRecentDisks;
// Tape transport group.
extern Fl_Group *grpTapeDirect;
extern Fl_Output *txtoMotor, *txtoTapeCounter, *txtoTapeAdjust, *txtoTapeThresh;
extern Fl_Slider *sldTape, *sldTapeAdjust, *sldTapeThresh;
// The Threshold slider's left end, below the lowest threshold set by hand
// (8): the automatic threshold.
constexpr int THRESHOLD_SLIDER_AUTO = 7;
extern Fl_Button *butTapeRewind, *butTapeAuto, *butTapePause, *butTapePlay, *butTapeRecord,
    *butTapeErase, *butTapeMonitor;
// Disk controller status block.
extern Fl_Output *txtoDcommand, *txtoDdata, *txtoDstatus, *txtoDoptions, *txtoDepromenable,
    *txtoDmotor, *txtoDprecomp, *txtoDsteprate, *txtoDdrive, *txtoDhead, *txtoDtrack,
    *txtoDsector, *txtoDrivesize;

// The panel's height: its controls, then the message line at its foot.
constexpr int PANEL_HEIGHT = 690;

// Status window: the views' height, and with the debugger below them.
constexpr int STATUS_VIEWS_HEIGHT = 369;
constexpr int STATUS_DEBUGGER_HEIGHT = 700;
extern Fl_Button *butStatusMore1, *butDisasMinus, *butDisasPlus, *butMemdump, *butStatusClose;
extern Fl_Multiline_Output *txtoDisas;
extern Fl_Output *txtoDisasBank, *txtoScanline, *txtoStatusregs, *txtoStatusStack,
    *txtoStatus68451, *txtoStatus68452, *txtoStatusSound, *txtoPort84, *txtoPort84timings;
extern Fl_Group *grpVidlites4896, *grpVidlites128, *grpBanklites4896, *grpBanklites128;
extern Fl_Button *liteVID0_4896, *liteVID1_4896, *liteVID2_4896, *liteVID3_4896, *liteVID4_4896, *liteVID5_4896, *liteVID6_4896, *liteVID7_4896;
extern Fl_Button *liteVID0_128, *liteVID1_128, *liteVID2_128, *liteVID3_128, *liteVID4_128, *liteVID5_128, *liteVID6_128, *liteVID7_128;
extern Fl_Button *liteBANK0_4896, *liteBANK1_4896, *liteBANK2_4896, *liteBANK3_4896, *liteBANK4_4896, *liteBANK5_4896, *liteBANK6_4896, *liteBANK7_4896;
extern Fl_Button *liteBANK0_128, *liteBANK1_128, *liteBANK2_128, *liteBANK3_128, *liteBANK4_128, *liteBANK5_128, *liteBANK6_128, *liteBANK7_128;
extern Fl_Box *txtVIDlites_4896, *txtVIDlites_128, *txtBANKlites_4896, *txtBANKlites_128;
// The status window's debugger, below the views: the stepping buttons, why
// the machine stopped, the address entry (a line clicked in the listing
// fills it), watchpoints and port breakpoints, the breakpoint list, the
// register entry and the trace.
// "Debugger" (in the views, beside MemDump) shows or hides it.
extern Fl_Button *butDebugger, *butDbgStep, *butStepOver, *butStepOut, *butRunTo, *butSymbols, *butAddPC,
    *butAddWatch, *butAddPort, *butBreakToggle, *butBreakRemove, *butSetReg;
extern Fl_Check_Button *chkTrace, *chkPortLow;
extern Fl_Output *txtoDebugStop;
// What the debugger's last entry did, or why it was refused.
extern Fl_Box *txtoDebugNote;
extern Fl_Input *txtiDebugAddr, *txtiWatchLength, *txtiRegValue;
extern Fl_Choice *chcWatchBank, *chcWatchKind, *chcPortKind, *chcRegister;
extern Fl_Hold_Browser *brsBreakpoints;
extern Fl_Text_Display *txtdTrace;

// System variables window.
extern Fl_Multiline_Output *txtoSysvar1, *txtoSysvar2;
// The longer column's lines (the first: 32 variables and two lines of the
// emulator's own).
constexpr int SYSVAR_LINES = 34;

// Memory scanner window.
extern Fl_Multiline_Output *txtoMemScan, *txtoMemScanAsc;
extern Fl_Slider *sldMemScanPosit;
extern Fl_Input *txtiMemScanStart, *txtiMemScanPokeAddr, *txtiMemScanPokeData;
extern Fl_Button *butMemScanStartUpdate, *butMemScanStartMinus, *butMemScanStartPlus,
    *butMemScanPoke, *butMemScanBank;
extern Fl_Output *txtoMemScanBank;
// Below the scanner: how to type Start, or why the last entry was refused.
extern Fl_Box *txtoMemScanNote;
// The note's text while nothing is refused, and Start's tooltip.
constexpr const char *MEMSCAN_START_NOTE =
    "Start: hex 694D, 0x694D, $694D, &694D; decimal #26957, 26957.";
constexpr const char *MEMSCAN_START_HELP =
    "The first address shown, and Return: hexadecimal as it stands (694D) or after 0x, $ or &; "
    "decimal after # or before a trailing full stop (#26957 or 26957.)";

// ROM builder window.
extern Fl_Choice *chcMachine, *chcROMHardware;
extern Fl_Button *rb0, *rb1, *rb2, *rb3, *rb4, *rb5, *rb6, *rb7;
extern Fl_Button *xrb0, *xrb1, *xrb2, *xrb3, *xrb4, *xrb5, *xrb6, *xrb7;
extern Fl_Output *txtoROM0, *txtoROM1, *txtoROM2, *txtoROM3, *txtoROM4, *txtoROM5, *txtoROM6, *txtoROM7;
extern Fl_Button *butROMreset, *butROMclose;

// Memory map window: the picture of the bank right of a column that holds
// the bank buttons and the address markers.
constexpr int MEMMAP_PICTURE_X = 72;
extern Fl_Button *butMemMapBankMinus2, *butMemMapBankPlus2;

// The "More" window: the program's extras.
extern Fl_Choice *chcKeyMode;
extern Fl_Button *butPaste, *butScreenshot, *butSaveState, *butLoadState;
extern Fl_Check_Button *chkFastTape;
// "Record sound…" (start; a file chooser), "Stop recording" while it records.
extern Fl_Button *butRecordSound;
constexpr const char *RECORD_SOUND_LABEL = "Record sound\u2026";
constexpr const char *STOP_RECORDING_LABEL = "Stop recording";
// The gamepad's map: the button or direction chosen, and the Lynx key it
// presses (keyboard/pad_map.h).
extern Fl_Choice *chcPadInput, *chcPadKey;
// The Help window (gui/help_window.h).
extern Fl_Double_Window *wndHelp;

// Build mainwind, statuswind, wndSysvars, wndMemScan, wndAbout and
// wndROMbuilder with all their widgets, none shown, then fill the ROM
// builder's file boxes. Returns wndROMbuilder.
Fl_Double_Window *make_window();
// Build the memory map window (window2), the tape monitor window (window3)
// and the "More" window (wndMore), none shown.
void make_memmap_window();
void make_tape_monitor_window();
void make_more_window();

// Every label drawn inside a widget without a box (text only) given a
// widget as large as the label, in the window or group `g` and the groups
// inside it: a part of the window that another window uncovers is drawn
// again only by the widgets whose place it touches, so a label running out
// of its widget would stay cut there. The widget grows about its label's
// anchor (a left-aligned label's left edge, a centred label's centre), so
// the label stays where it is drawn.
void fit_label_boxes(Fl_Group *g);

// Callbacks.
void cb_chkMemmap(Fl_Widget *, void *);
void cb_chkSysvars(Fl_Widget *, void *);
void cb_chkStatus(Fl_Widget *, void *);
void cb_LIST(Fl_Widget *, void *);
void cb_butMemscan(Fl_Widget *, void *);
void cb_butROMbuilder(Fl_Widget *, void *);
void cb_chcSpeed(Fl_Widget *, void *);
void cb_chcMtype(Fl_Widget *, void *);
void cb_chcDisplay(Fl_Widget *, void *);
void cb_chcTtype(Fl_Widget *, void *);
void cb_butLoadTape(Fl_Widget *, void *);
void cb_butSaveDiksape(Fl_Widget *, void *);
void cb_chcDno(Fl_Widget *, void *);
void cb_chcDtype(Fl_Widget *, void *);
void cb_butLoadDisk(Fl_Widget *, void *);
void cb_butSaveDisk(Fl_Widget *, void *);
void cb_butRunprogram(Fl_Widget *, void *);
void cb_chkSoundEnable(Fl_Widget *, void *);
void cb_butReset(Fl_Widget *, void *);
void cb_butStopemu(Fl_Widget *, void *);
void cb_butSSemu(Fl_Widget *, void *);
void cb_butStartemu(Fl_Widget *, void *);
void cb_butExit(Fl_Widget *, void *);
void cb_butControlMore(Fl_Widget *, void *);
void cb_butHelp(Fl_Widget *, void *);
void cb_butTapeRewind(Fl_Widget *, void *);
void cb_butTapeAuto(Fl_Widget *, void *);
void cb_butTapePause(Fl_Widget *, void *);
void cb_butTapePlay(Fl_Widget *, void *);
void cb_butTapeRecord(Fl_Widget *, void *);
void cb_butTapeErase(Fl_Widget *, void *);
void cb_sldTapeAdjust(Fl_Widget *, void *);
void cb_sldTapeThresh(Fl_Widget *, void *);
void cb_butTapeMonitor(Fl_Widget *, void *);
void cb_butStatusMore1(Fl_Widget *, void *);
void cb_butDisasMinus(Fl_Widget *, void *);
void cb_butDisasPlus(Fl_Widget *, void *);
void cb_butMemdump(Fl_Widget *, void *);
void cb_butStatusClose(Fl_Widget *, void *);
void cb_butDebugger(Fl_Widget *, void *);
void cb_butDbgStep(Fl_Widget *, void *);
void cb_butStepOver(Fl_Widget *, void *);
void cb_butStepOut(Fl_Widget *, void *);
void cb_butRunTo(Fl_Widget *, void *);
void cb_butSymbols(Fl_Widget *, void *);
void cb_butAddPC(Fl_Widget *, void *);
void cb_butAddWatch(Fl_Widget *, void *);
void cb_butAddPort(Fl_Widget *, void *);
void cb_butBreakToggle(Fl_Widget *, void *);
void cb_butBreakRemove(Fl_Widget *, void *);
void cb_butSetReg(Fl_Widget *, void *);
void cb_chkTrace(Fl_Widget *, void *);
void cb_butMemScanPoke(Fl_Widget *, void *);
// The window manager's close box of the status, memory map and system
// variables windows.
void cb_statuswind(Fl_Widget *, void *);
void cb_window2(Fl_Widget *, void *);
void cb_wndSysvars(Fl_Widget *, void *);
void cb_sldMemScanPosit(Fl_Widget *, void *);
void cb_butMemScanStartMinus(Fl_Widget *, void *);
void cb_butMemScanStartPlus(Fl_Widget *, void *);
void cb_butMemScanBank(Fl_Widget *, void *);
void cb_txtiMemScanStart(Fl_Widget *, void *);
void cb_chcMachine(Fl_Widget *, void *);
void cb_chcROMHardware(Fl_Widget *, void *);
void cb_rb0(Fl_Widget *, void *);
void cb_rb1(Fl_Widget *, void *);
void cb_rb2(Fl_Widget *, void *);
void cb_rb3(Fl_Widget *, void *);
void cb_rb4(Fl_Widget *, void *);
void cb_rb5(Fl_Widget *, void *);
void cb_rb6(Fl_Widget *, void *);
void cb_rb7(Fl_Widget *, void *);
void cb_xrb0(Fl_Widget *, void *);
void cb_xrb1(Fl_Widget *, void *);
void cb_xrb2(Fl_Widget *, void *);
void cb_xrb3(Fl_Widget *, void *);
void cb_xrb4(Fl_Widget *, void *);
void cb_xrb5(Fl_Widget *, void *);
void cb_xrb6(Fl_Widget *, void *);
void cb_xrb7(Fl_Widget *, void *);
void cb_butROMreset(Fl_Widget *, void *);
void cb_butROMclose(Fl_Widget *, void *);
void cb_butMemMapBankMinus2(Fl_Widget *, void *);
void cb_butMemMapBankPlus2(Fl_Widget *, void *);
void cb_chcKeyMode(Fl_Widget *, void *);
void cb_butPaste(Fl_Widget *, void *);
void cb_butScreenshot(Fl_Widget *, void *);
void cb_butSaveState(Fl_Widget *, void *);
void cb_butLoadState(Fl_Widget *, void *);
void cb_chkFastTape(Fl_Widget *, void *);
void cb_butRecordSound(Fl_Widget *, void *);
void cb_chcPadInput(Fl_Widget *, void *);
void cb_chcPadKey(Fl_Widget *, void *);
void cb_sldVolume(Fl_Widget *, void *);
