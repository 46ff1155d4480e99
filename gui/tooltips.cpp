// The tooltips of the panel's controls, in one table, given after the
// windows are built: a tooltip set where the widget is built (the
// debugger's, the memory scanner's, the greyed controls') stays as it is.
#include "gui/tooltips.h"

#include <FL/Fl_Group.H>

#include <cstdio>
#include <cstring>
#include <string>

#include "gui/panel_widgets.h"
#include "gui/program_keys.h"

namespace {

// A null widget is passed over, so a control that was not built, or a label that was not found,
// needs no check by the caller. The first tooltip set wins. FLTK's tooltip() keeps the pointer and
// not the characters, so text must outlive the widget: a literal or a static string, never a local
// buffer.
void give(Fl_Widget *w, const char *text) {
    if (w && !w->tooltip()) w->tooltip(text);
}

// A widget of `window` (its groups searched too) labelled `label`.
Fl_Widget *labelled(Fl_Group *window, const char *label) {
    // The null test sits in the loop's condition, so a window that does not exist gives nullptr
    // instead of a crash.
    for (int i = 0; window && i < window->children(); ++i) {
        Fl_Widget *w = window->child(i);
        // A widget without a label has a null one, which strcmp must not get. The match is exact,
        // case included, and a group's own label is tried before its children's.
        if (w->label() && std::strcmp(w->label(), label) == 0) return w;
        // Depth first: as_group() is null for a plain widget, and a group without a match lets the
        // search go on with its next sibling. Where two widgets share a label, the first one met
        // is returned.
        if (Fl_Group *g = w->as_group())
            if (Fl_Widget *found = labelled(g, label)) return found;
    }
    return nullptr;
}

// The lamps of a latch: lit while their bit is 1.
void lamp_tips(Fl_Group *group, const char *latch) {
    // Direct children only, without going into nested groups; a null group does nothing.
    for (int i = 0; group && i < group->children(); ++i) {
        Fl_Widget *w = group->child(i);
        // The width picks the lamps out from the group's other children. The label must be there
        // too, since it goes into the text below and a std::string cannot be joined to a null
        // pointer.
        if (w->w() != 10 || !w->label()) continue; // the lamps are 10 x 10
        // A lamp labelled A in the video latch's group reads: Lit while "A" is set in the video
        // latch (port 0x80).
        std::string tip = std::string("Lit while \"") + w->label() + "\" is set in the " + latch;
        // The widget takes its own copy, as tip is gone at the end of this turn of the loop.
        w->copy_tooltip(tip.c_str());
    }
}

} // namespace

// The fixed table goes first, then the texts built from the widgets' own labels. The widget
// pointers are read during the call, so one that is still null then gets nothing until another
// call.
void give_tooltips() {
    // Static because give() hands on only the pointer from c_str(): the characters must still be
    // there after this function has returned, for as long as the button may show them.
    static const std::string stop =
        std::string("Stop the Z80 where it is (") + PAUSE_KEYS + " stops and starts it too)";
    static const std::string start =
        std::string("Run the Z80 again (") + PAUSE_KEYS + " stops and starts it too)";
    // The table itself may be local and go away on return, because only the text pointers are kept
    // by the widgets. Being filled afresh on each call, it holds the widgets of that moment.
    const struct {
        Fl_Widget *w;
        const char *text;
    } tips[] = {
        // Main window.
        {chkMemmap, "Open the memory map: a whole bank as grey pixels"},
        {chkSysvars, "Open the Lynx ROM's system variables"},
        {chkStatus, "Open the status window: registers, disassembly, debugger"},
        {labelled(mainwind, "LIST"), "Type LIST and Return into the Lynx"},
        {butMemscan, "Open the memory scanner: a bank's bytes, and Poke"},
        {butROMbuilder, "Open the ROM builder: the ROM files of each machine type"},
        {chcSpeed, "The Lynx's speed, 25 % to 32000 % of the real machine's"},
        {chcMtype, "The machine to emulate; it starts afresh"},
        {chcDisplay, "Custom: the picture fills the window; 1x: 512 x 512; 2x: 1024 x 1024 "
                     "(F7 full screen, F8 back)"},
        {chcTtype, "The tape format that Load and Save use"},
        {butLoadTape, "Open a tape file of the format chosen in Tape"},
        {butSaveDiksape, "Save a tape file of the format chosen in Tape (TAP: the Lynx's own SAVE "
                         "names it)"},
        {chcDno, "The drive that disk Load and Save act on"},
        {chcDtype, "The disk format that Load and Save use"},
        {butLoadDisk, "Put a disk image of the format chosen into the drive"},
        {butSaveDisk, "Save the drive's disk as an image of the format chosen"},
        {butRunprogram, "Type RUN and Return into the Lynx"},
        {chkSoundEnable, "The Lynx's speaker through the sound card"},
        {sldVolume, "Volume of the sound: top loudest, bottom silent"},
        {butReset, "Reset the machine: the ROM set loaded again, memory cleared (F9)"},
        {butStopemu, stop.c_str()},
        {butSSemu, "While stopped: run one instruction"},
        {butStartemu, start.c_str()},
        {butExit, "End the program (everything is saved)"},
        {butControlMore, "The More window: keyboard mode, Paste, screenshot, Fast tape, gamepad, "
                         "state files (F2 quick save, F3 quick load, F4 held rewinds)"},
        {butHelp, "Keys, every control in a line, and where the files are (F1)"},
        {txtoTapeCounter, "The tape position: samples, and time at the tape's rate"},
        {txtoMotor, "The cassette motor: ON while the Lynx runs it; coloured by the button "
                    "last pressed"},
        {sldTape, "Where the tape stands"},
        {butTapeRewind, "Rewind the tape to its start"},
        {butTapeAuto, "The Lynx drives the tape's motor again"},
        {butTapePause, "Pause the tape"},
        {butTapePlay, "Play the tape without the Lynx's motor"},
        {butTapeRecord, "Record onto the tape without the Lynx's motor"},
        {butTapeErase, "A blank tape"},
        {butTapeMonitor, "Open the Tape Monitor: the signal just played, and the threshold"},
        {txtoMessage, "What the program said last"},
        // Status window.
        {butStatusMore1, "Show or hide the disassembly"},
        {butDisasMinus, "The disassembly reads the bank below"},
        {butDisasPlus, "The disassembly reads the bank above"},
        {butMemdump, "Write banks 0 to 3 to mem0.dmp ... mem3.dmp in the working folder"},
        {butStatusClose, "Close the status window"},
        {chcWatchBank, "The bank a watchpoint watches (Any: whichever the Z80 reaches)"},
        {chcWatchKind, "Whether a watchpoint stops on reads, writes or both"},
        {chcPortKind, "Whether a port breakpoint stops on IN or OUT"},
        {brsBreakpoints, "The breakpoints: choose one for On/Off and Remove"},
        {butBreakRemove, "Remove the breakpoint chosen in the list"},
        {chcRegister, "The register Set changes"},
        {butSetReg, "Give the register the value typed"},
        // Memory scanner.
        {sldMemScanPosit, "Move through the whole bank"},
        {butMemScanStartMinus, "256 bytes back"},
        {butMemScanStartPlus, "256 bytes on"},
        {butMemScanPoke, "Write the byte at the address, in the bank shown"},
        {butMemScanBank, "The next bank (0 to 4)"},
        // ROM builder.
        {chcMachine, "The machine type whose ROM set is shown"},
        {chcROMHardware, "The hardware the ROM set runs on"},
        {butROMreset, "Every ROM set back to its defaults"},
        {butROMclose, "Close the ROM builder"},
        // Memory map.
        {butMemMapBankMinus2, "Show the bank below"},
        {butMemMapBankPlus2, "Show the bank above"},
        // More window.
        {chcKeyMode, "Keys by character: your keys type what they show; by position: the "
                     "Lynx key in that place"},
        {butPaste, "Type the clipboard's text into the Lynx"},
        {butScreenshot, "Save the Lynx picture as a PNG file"},
        {butSaveState, "Save the whole machine as a state file (F2: to QUICK.state at once)"},
        {butLoadState, "Go on from a state file (F3: from QUICK.state at once; F4 held: "
                       "wind back up to 30 s)"},
        {chcPadInput, "A gamepad button or direction; the Lynx key it presses is beside it"},
        {chcPadKey, "The Lynx key the gamepad button or direction presses"},
    };
    // Null entries, among them a failed labelled() search, are dropped inside give().
    for (const auto &t : tips) give(t.w, t.text);

    // The ROM builder's slots.
    Fl_Button *const loads[8] = {rb0, rb1, rb2, rb3, rb4, rb5, rb6, rb7};
    // Both arrays run in slot order, so index k is the load button and the clear button of one
    // slot. They are used without a null test: all sixteen buttons must exist by now.
    Fl_Button *const clears[8] = {xrb0, xrb1, xrb2, xrb3, xrb4, xrb5, xrb6, xrb7};
    for (int k = 0; k < 8; ++k) {
        // snprintf cuts a longer text to 79 characters and the closing zero. The first wording
        // takes 24 of them, which leaves 55 for the label.
        char text[80];
        std::snprintf(text, sizeof text, "Choose the ROM file for %s", loads[k]->label());
        // Copied, not given by pointer: text is a local buffer and is written over two lines
        // further on.
        if (!loads[k]->tooltip()) loads[k]->copy_tooltip(text);
        // The clear button is named after the load button's label, so that both tooltips of a slot
        // speak of the same one.
        std::snprintf(text, sizeof text, "No ROM file for %s", loads[k]->label());
        if (!clears[k]->tooltip()) clears[k]->copy_tooltip(text);
    }
    // The memory map's address markers.
    for (int i = 0; window2 && i < window2->children(); ++i) {
        Fl_Widget *w = window2->child(i);
        // Markers are known by being 40 wide and labelled. The tooltip test also keeps what the
        // table gave earlier to other children of this window, so this loop has to come after the
        // table.
        if (w->w() != 40 || !w->label() || w->tooltip()) continue;
        // A marker labelled 4000 would read: Address 4000 begins at this row. The joined string
        // lasts only for this statement, hence the copy.
        w->copy_tooltip(("Address " + std::string(w->label()) + " begins at this row").c_str());
    }
    // Each latch has two groups of lamps. The video pair shares one port, while the bank pair
    // differs, 0x7F against 0x82, so the port is spelled out for each group.
    lamp_tips(grpVidlites4896, "video latch (port 0x80)");
    lamp_tips(grpVidlites128, "video latch (port 0x80)");
    lamp_tips(grpBanklites4896, "bank latch (port 0x7F)");
    lamp_tips(grpBanklites128, "bank latch (port 0x82)");
}
