// The Help window: a scrolling text (FLTK's help view, which reads simple
// HTML) of the keys, the panel's controls and the files, and buttons for the
// About window and to close it. It is built when first asked for.
// Left out: links, searching, and the debugger's and the views' own
// controls, which say what they do in their tooltips.
#include "gui/help_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Help_View.H>

#include <filesystem>
#include <system_error>

#include "gui/panel_widgets.h"
#include "gui/program_keys.h"
#include "gui/window_places.h"

// Builds one window at the first request, then keeps it: closing only hides it, so wndHelp and
// txtdHelp stay valid and the next show_help uses them again. The text itself is made anew at each
// call. help_text joins fixed HTML with table rows from row and the folder name escaped by html,
// and show_help hands the result to the view before the window is shown. Both pointers are null
// until make_help_window has run, so code that uses them must come after it.
Fl_Double_Window *wndHelp = nullptr;

namespace {

Fl_Help_View *txtdHelp = nullptr;

// Text as HTML shows it.
std::string html(const std::string &s) {
    // The result goes into a second string, so each character of s is looked at once and the & of
    // an entity just added is not escaped again: "R&D <old>" becomes "R&amp;D &lt;old&gt;".
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // Bytes of a multi-byte UTF-8 character pass through here unchanged, since none of them
        // can equal one of the three ASCII characters above. Quotes pass too, so the result suits
        // text between tags, not an attribute's value.
        default: out += c;
        }
    }
    return out;
}

// A table row of a name and what it does.
std::string row(const char *name, const char *what) {
    // Both arguments go in as HTML, unescaped: a caller that wants < or > to be seen must write
    // the entity itself, as the tape buttons' rows do. The leading std::string makes each + join
    // text, as two plain char pointers cannot be added. The top alignment keeps the name level
    // with the first line of a description that wraps.
    return std::string("<tr><td valign=top><b>") + name + "</b></td><td>" + what + "</td></tr>\n";
}

// Needs wndAbout to exist already: init_gui builds the panel's windows before Help can be asked
// for from the panel.
void cb_butHelpAbout(Fl_Widget *, void *) { show_placed(wndAbout); }
void cb_butHelpClose(Fl_Widget *, void *) { wndHelp->hide(); }

// Called by show_help while wndHelp is null; a second call would make a second window and lose the
// pointers to the first.
void make_help_window() {
    // Creating the window makes it FLTK's current group, so the view and buttons created below
    // become its children, and are owned by it, without being added by hand.
    wndHelp = new Fl_Double_Window(520, 560, "RUDURAR Help");
    // The view takes 525 of the 560 pixels of height, leaving a strip of 35 for the buttons: they
    // start at 530 and end at 555, 5 pixels clear at each side.
    txtdHelp = new Fl_Help_View(0, 0, 520, 525);
    txtdHelp->textfont(FL_HELVETICA);
    txtdHelp->textsize(12);
    Fl_Button *about = new Fl_Button(330, 530, 90, 25, "About...");
    about->callback(cb_butHelpAbout);
    about->tooltip("Who made RUDURAR, and its Z80 core");
    Fl_Button *close = new Fl_Button(425, 530, 90, 25, "Close");
    close->callback(cb_butHelpClose);
    close->tooltip("Close the Help window (F1 opens it again)");
    // Extra height goes to the text, while the button row below it keeps its height and moves with
    // the bottom edge.
    wndHelp->resizable(txtdHelp);
    // Closes the current group; without it, widgets created later elsewhere would land in this
    // window.
    wndHelp->end();
}

} // namespace

// Touches no widget and reads no emulator state, so it works before the window is built. The
// descriptions are fixed text: a changed key, button or file name elsewhere needs its row changed
// here too.
std::string help_text(const std::string &folder) {
    std::string t = "<h2>RUDURAR: the Camputers Lynx</h2>\n"
                    "<p>The Lynx screen is in its own window; the keyboard typed there is the "
                    "Lynx keyboard. This panel runs the emulator. Every choice is kept for the "
                    "next start.</p>\n";

    // Rows must stay between this opening tag and its closing one; the two later tables are built
    // the same way.
    t += "<h3>Keys</h3>\n<table width=96%>\n";
    // The name is the shared constant from program_keys.h, while the other keys' names are written
    // out here.
    t += row(PAUSE_KEYS, "Pause: stop the Lynx where it is, and run it on with the same key "
                         "(as the Stop and Start buttons). F6 is there for keyboards without a "
                         "Pause key. The FPS box says \"stopped\" while it stands.");
    t += row("F1", "This Help.");
    t += row("F2", "Quick save: the whole machine's state into QUICK.state in the working "
                   "folder.");
    t += row("F3", "Quick load: the machine goes on from QUICK.state, where F2 saved it.");
    t += row("F4", "Rewind, while held: the machine winds back, up to 30 seconds of its own "
                   "time, the picture going back with it; let go, it runs on from there.");
    t += row("F7", "Full screen (the panel waits meanwhile).");
    t += row("F8", "Back to the window, at the size and place it had.");
    t += row("F9", "Reset the whole machine: the ROM set is loaded again.");
    t += row("F11", "Reset the Z80 only: memory stays as it is.");
    t += row("F12", "End the program at once.");
    t += row("Escape", "The Lynx's ESCAPE: stops a BASIC program or a LOAD.");
    t += row("The other keys",
             "The Lynx keyboard. \"Keys by character\" (More) types what your keys show, "
             "whatever your keyboard's layout; \"Keys by position\" presses the Lynx key in the "
             "same place (for games). Ctrl is the Lynx CONTROL.");
    // The keys named are fixed text, not read from pad_map, so choosing others in More leaves this
    // row as it is.
    t += row("Gamepad", "A game controller acts as Lynx keys: the D-pad and the left stick are "
                        "the cursor keys, A is SPACE, B RETURN and Back ESCAPE; each button's "
                        "key is chosen in More.");
    t += "</table>\n";

    t += "<h3>The control panel</h3>\n<table width=96%>\n";
    t += row("Memory Map, SysVars, Status Display",
             "Open or close the memory map, the ROM's system variables, and the status window "
             "with the Z80's registers, a disassembly and the debugger.");
    t += row("FPS", "Frames a second, and the speed reached when the chosen one cannot be.");
    t += row("MemScan", "Opens the memory scanner: any bank's bytes, and Poke.");
    t += row("ROM Edit", "Opens the ROM builder, which chooses each machine's ROM files.");
    t += row("CPM, Printer, Z80-TAP, TapeRead, Language, x",
             "Not built in this emulator (greyed).");
    t += row("Speed", "The Lynx's speed, 25 % to 32000 %.");
    t += row("Type", "The machine: 48K, 96K, 128K, 96K or 128K with disks, or USER1 and USER2 "
                     "(your own ROM sets); it starts afresh.");
    t += row("Display", "Custom (the picture fills the window), 1x (512 x 512) or 2x.");
    t += row("LIST, RUN", "Type LIST or RUN and Return into the Lynx.");
    t += row("Tape Info", "The TAP tape: its records, what a LOAD waits for, what was loaded or "
                          "saved last.");
    t += row("Tape", "The tape format that Load and Save use: TAP, LSF (snapshots), Level 9, "
                     "RAW or WAV (recordings played into the Lynx's LOAD).");
    t += row("Load, Save (tape)", "Open a tape file, or save one, of the format chosen.");
    t += row("Arrow beside tape Load", "The tapes opened last, most recent first: choose one to "
                                       "open it again as it was opened.");
    t += row("A / B, Disk", "The drive that disk Load and Save act on, and the disk format: "
                            "RAW (LDF), DSK, YAZE, or the computer's real floppy drive.");
    t += row("Load, Save (disk)", "Put a disk image into the drive, or save the drive's disk.");
    t += row("Arrow beside disk Load", "The disk images opened last, to put one into the drive "
                                       "again.");
    t += row("Sound", "The Lynx's speaker on or off.");
    t += row("Volume (the slider beside Sound)", "How loud the speaker plays: top loudest.");
    t += row("X", "Reset the machine (as F9).");
    t += row("Stop (the square)", "Stop the Z80 (as Pause).");
    t += row("S.Step", "Run one instruction while stopped.");
    t += row("Start (the triangle)", "Run the Z80 again.");
    t += row("Exit", "End the program; everything is saved.");
    t += row("More", "The More window (below).");
    t += row("Help", "This Help.");
    // The words ON and FULL are those update_tape_gui puts in the motor box, where FULL takes
    // precedence over ON.
    t += row("Motor and counter", "The cassette motor (ON while the Lynx runs it, FULL when a "
                                  "recording reached the tape's end) and the tape position, in "
                                  "samples and as time.");
    t += row("The slider below them", "Where the tape stands.");
    // Entities, because row does not escape: this shows as two less-than signs.
    t += row("&lt;&lt;", "Rewind the tape.");
    t += row("II", "Pause the tape.");
    t += row("&gt;", "Play the tape without the Lynx's motor.");
    t += row("R", "Record onto the tape without the Lynx's motor.");
    t += row("auto", "The Lynx drives the tape's motor again.");
    t += row("Erase", "A blank tape.");
    t += row("Monitor", "The Tape Monitor: the signal just played, and the threshold.");
    t += row("Speed Adj.", "The tape's speed correction, -5 % to +5 %.");
    // Matches cb_sldTapeThresh, which treats slider values up to THRESHOLD_SLIDER_AUTO as
    // automatic.
    t += row("Threshold", "Far left: auto; else the level at or below which the tape reads 1.");
    t += row("Command ... Sector", "The disk controller's registers, as the Lynx writes them.");
    t += row("The line at the foot", "What the program says that needs no answer.");
    t += "</table>\n";

    t += "<h3>The More window</h3>\n<table width=96%>\n";
    t += row("Keyboard", "Keys by character or keys by position (see Keys).");
    t += row("Paste", "Types the clipboard's text into the Lynx (a BASIC listing, say).");
    t += row("Save screenshot", "The Lynx picture as a PNG file.");
    t += row("Save state..., Load state...",
             "The whole machine (memory, processor, screen, tape and disks) into a state file, "
             "or going on from one. A state file dropped on a window or named on the command "
             "line is loaded too.");
    t += row("Fast tape", "While the cassette motor runs, run as fast as the computer can.");
    t += row("Gamepad", "Choose a button or direction of the game controller, then the Lynx "
                        "key it presses beside it (none for nothing).");
    // Unticking Sound ends it as well: drain_sound_recording finds the device no longer recording
    // at a frame end and finishes the file.
    t += row("Record sound\u2026", "What the speaker plays (Sound ticked) into a WAV file, until "
                                  "pressed again (Stop recording).");
    t += "</table>\n";

    // The folder is the one part not known beforehand, and its name may hold & or <, which the
    // view would take for markup; hence html around it.
    t += "<h3>Where the files are</h3>\n"
         "<p>The working folder: <b>" +
         html(folder) +
         "</b><br>\n"
         "(started with --home it is ~/.local/share/rudurar, a hidden folder in your home; "
         "with --dir, the folder named; else the folder the program was started in).</p>\n"
         "<p>It holds the ROM files, VELTROM.CFG (the ROM sets), VELTCONF.CFG (every setting, "
         "the recent files and the gamepad's keys), CURRENT.ROM (the ROM image built), "
         "lynxdisk0 and lynxdisk1 (the disks in drives A and B), the NAME.TAP files that the "
         "Lynx's own SAVE writes, QUICK.state (F2's quick save), and mem0.dmp to mem3.dmp "
         "(MemDump).</p>\n"
         "<p>Files chosen in a Load or Save dialog go where you choose; each dialog opens in "
         "the folder of the last file of its kind.</p>\n";
    return t;
}

// Serves the first opening and later ones alike, and also refreshes a window that is already open.
void show_help() {
    if (!wndHelp) make_help_window();
    // With an error code passed, current_path reports failure, such as a working folder since
    // deleted, through ec instead of throwing.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    // On failure the text names "." as the folder, so Help still opens. The temporary string lives
    // until this statement ends, which is enough because the view keeps its own copy.
    txtdHelp->value(help_text(ec ? "." : folder.string()).c_str());
    show_placed(wndHelp);
    wndHelp->show(); // to the front when it was open already
}
