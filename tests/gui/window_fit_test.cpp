// Every window of the desktop program opened on a 1,366 x 768 screen with a
// window manager, in whatever fonts the desktop gives (tests/CMakeLists.txt
// runs this program once with the default fonts and once for each of three
// usual families, preferred for every font by a fontconfig file given in
// FONTCONFIG_FILE): each window opens on the screen's work area, none over
// the panel, and every label and every text shown fits its box whole in the
// font it is drawn in, unless the widget scrolls.
//
// The windows are found without a list of them: every window the program
// builds is caught as it is made (the link wraps FLTK's window
// constructors, tests/CMakeLists.txt), so that a window added to the
// program is checked without a change here.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Browser_.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "gui/debug_views.h"
#include "gui/dialogs.h"
#include "gui/panel.h"
#include "gui/panel_widgets.h"
#include "gui/rom_files_window.h"
#include "gui/window_places.h"
#include "machine/machine.h"
#include "tape/tape_signal.h"
#include "video/display.h"

// ---- Every window the program makes ------------------------------------------

namespace {

std::set<Fl_Window *> &made_windows() {
    static std::set<Fl_Window *> windows;
    return windows;
}

} // namespace

// FLTK's window constructors and destructors, as the program's code calls
// them (the complete object's, and the base's from a window class of the
// program's own).
extern "C" {
void __real__ZN16Fl_Double_WindowC1EiiPKc(void *, int, int, const char *);
void __real__ZN16Fl_Double_WindowC2EiiPKc(void *, int, int, const char *);
void __real__ZN16Fl_Double_WindowC1EiiiiPKc(void *, int, int, int, int, const char *);
void __real__ZN16Fl_Double_WindowC2EiiiiPKc(void *, int, int, int, int, const char *);
void __real__ZN9Fl_WindowC1EiiPKc(void *, int, int, const char *);
void __real__ZN9Fl_WindowC2EiiPKc(void *, int, int, const char *);
void __real__ZN9Fl_WindowC1EiiiiPKc(void *, int, int, int, int, const char *);
void __real__ZN9Fl_WindowC2EiiiiPKc(void *, int, int, int, int, const char *);
void __real__ZN16Fl_Double_WindowD1Ev(void *);
void __real__ZN16Fl_Double_WindowD2Ev(void *);
void __real__ZN9Fl_WindowD1Ev(void *);
void __real__ZN9Fl_WindowD2Ev(void *);

#define CATCH_WINDOW_2(NAME)                                                                     \
    void __wrap_##NAME(void *self, int w, int h, const char *l) {                              \
        __real_##NAME(self, w, h, l);                                                          \
        made_windows().insert(static_cast<Fl_Window *>(self));                                 \
    }
#define CATCH_WINDOW_4(NAME)                                                                     \
    void __wrap_##NAME(void *self, int x, int y, int w, int h, const char *l) {                \
        __real_##NAME(self, x, y, w, h, l);                                                    \
        made_windows().insert(static_cast<Fl_Window *>(self));                                 \
    }
#define FORGET_WINDOW(NAME)                                                                      \
    void __wrap_##NAME(void *self) {                                                           \
        made_windows().erase(static_cast<Fl_Window *>(self));                                  \
        __real_##NAME(self);                                                                   \
    }
CATCH_WINDOW_2(_ZN16Fl_Double_WindowC1EiiPKc)
CATCH_WINDOW_2(_ZN16Fl_Double_WindowC2EiiPKc)
CATCH_WINDOW_4(_ZN16Fl_Double_WindowC1EiiiiPKc)
CATCH_WINDOW_4(_ZN16Fl_Double_WindowC2EiiiiPKc)
CATCH_WINDOW_2(_ZN9Fl_WindowC1EiiPKc)
CATCH_WINDOW_2(_ZN9Fl_WindowC2EiiPKc)
CATCH_WINDOW_4(_ZN9Fl_WindowC1EiiiiPKc)
CATCH_WINDOW_4(_ZN9Fl_WindowC2EiiiiPKc)
FORGET_WINDOW(_ZN16Fl_Double_WindowD1Ev)
FORGET_WINDOW(_ZN16Fl_Double_WindowD2Ev)
FORGET_WINDOW(_ZN9Fl_WindowD1Ev)
FORGET_WINDOW(_ZN9Fl_WindowD2Ev)
}

namespace {

// ---- Text that does not fit --------------------------------------------------

struct box_rect {
    int x, y, w, h;
};

bool meets(const box_rect &a, const box_rect &b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool holds(const box_rect &outer, const box_rect &inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

std::string text_of(const box_rect &r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
           std::to_string(r.h);
}

// What names a widget in a report: its label, else its text, and its place.
std::string name_of(const Fl_Widget *w) {
    std::string name;
    if (w->label() && *w->label()) name = w->label();
    const auto *in = dynamic_cast<const Fl_Input_ *>(w);
    if (in && name.find_first_not_of(' ') == std::string::npos)
        name = std::string("text \"") + in->value() + "\"";
    return "\"" + name.substr(0, 60) + "\" at " + text_of({w->x(), w->y(), w->w(), w->h()});
}

bool blank(const char *s) {
    return !s || std::string(s).find_first_not_of(' ') == std::string::npos;
}

// The size of `text` drawn in that font and size, one line per line: as
// wide as its widest line, and as high as its lines' pitch but for the last
// line, which needs only the font's size (a font's line pitch keeps room
// below its lowest letters that a single line does not use).
void measure(const char *text, Fl_Font font, int size, int *w, int *h) {
    fl_font(font, size);
    *w = 0;
    *h = 0;
    fl_measure(text, *w, *h, 0);
    const int lines = std::max(1, int(std::count(text, text + std::strlen(text), '\n')) + 1);
    *h = (lines - 1) * fl_height() + size;
}

// The lines a box `width` wide shows `text` in when it wraps at words, as
// FLTK's multi-line outputs wrap.
int wrapped_lines(const std::string &text, int width) {
    int lines = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        ++lines;
        std::string row;
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            const std::string longer = row.empty() ? word : row + " " + word;
            if (!row.empty() && fl_width(longer.c_str()) > width) {
                ++lines;
                row = word;
            } else {
                row = longer;
            }
        }
    }
    return std::max(lines, 1);
}

// A widget whose label is drawn outside its box (beside, above, below).
bool label_outside(const Fl_Widget *w) {
    const Fl_Align a = w->align();
    return (a & 15) && !(a & FL_ALIGN_INSIDE);
}

// Where an outside label is drawn, as FLTK's groups draw it.
box_rect outside_label(const Fl_Widget *w, int lw, int lh) {
    const Fl_Align a = w->align();
    box_rect r = {w->x() + (w->w() - lw) / 2, w->y() + (w->h() - lh) / 2, lw, lh};
    if (a & FL_ALIGN_TOP) r.y = w->y() - lh;
    if (a & FL_ALIGN_BOTTOM) r.y = w->y() + w->h();
    if ((a & (FL_ALIGN_TOP | FL_ALIGN_BOTTOM)) == 0) {
        if (a & FL_ALIGN_LEFT) r.x = w->x() - 3 - lw;
        if (a & FL_ALIGN_RIGHT) r.x = w->x() + w->w() + 3;
    } else {
        if (a & FL_ALIGN_LEFT) r.x = w->x();
        if (a & FL_ALIGN_RIGHT) r.x = w->x() + w->w() - lw;
    }
    return r;
}

// The room inside a widget for a label drawn in it.
box_rect label_room(const Fl_Widget *w) {
    int x = w->x() + Fl::box_dx(w->box()), width = w->w() - Fl::box_dw(w->box());
    const int y = w->y() + Fl::box_dy(w->box()), height = w->h() - Fl::box_dh(w->box());
    if (dynamic_cast<const Fl_Light_Button *>(w)) {
        // The check box or light, then the label.
        const int lead = Fl::box_dx(w->box()) + 2 + w->labelsize() + 2;
        return {w->x() + lead, y, w->w() - lead - Fl::box_dx(w->box()), height};
    }
    if (width > 11 && (w->align() & (FL_ALIGN_LEFT | FL_ALIGN_RIGHT))) {
        x += 3;
        width -= 6;
    }
    return {x, y, width, height};
}

// Widgets that draw something where they are (a box, a text, a picture);
// a box of no kind draws only its label.
bool draws_its_box(Fl_Widget *w) {
    return w->visible() && !w->as_group() && w->box() != FL_NO_BOX;
}

void widgets_of(Fl_Group *g, std::vector<Fl_Widget *> *out) {
    for (int i = 0; i < g->children(); ++i) {
        Fl_Widget *c = g->child(i);
        if (!c->visible()) continue;
        out->push_back(c);
        if (Fl_Group *inner = c->as_group(); inner && !inner->as_window()) widgets_of(inner, out);
    }
}

// Everything in window `win` that is cut: a label or a text that does not
// fit where it is drawn, one line each.
std::vector<std::string> cut_texts(Fl_Window *win) {
    std::vector<std::string> cut;
    std::vector<Fl_Widget *> all;
    widgets_of(win, &all);
    const box_rect window_room = {0, 0, win->w(), win->h()};
    for (Fl_Widget *w : all) {
        // Widget places within the window (FLTK 1.3 keeps them so). One
        // wholly past the window's edge is not shown at all (the listing
        // of the narrowed status window).
        const box_rect place = {w->x(), w->y(), w->w(), w->h()};
        if (!meets(window_room, place)) continue;
        // The label.
        if (!blank(w->label()) && w->labeltype() == FL_NORMAL_LABEL && w->label()[0] != '@') {
            int lw, lh;
            measure(w->label(), w->labelfont(), w->labelsize(), &lw, &lh);
            if (label_outside(w) && !w->as_window()) {
                const box_rect r = outside_label(w, lw, lh);
                if (!holds(window_room, r))
                    cut.push_back("label of " + name_of(w) + " runs out of the window: " +
                                  text_of(r));
                for (Fl_Widget *o : all)
                    if (o != w && draws_its_box(o) &&
                        !holds({o->x(), o->y(), o->w(), o->h()}, place) &&
                        meets(r, {o->x(), o->y(), o->w(), o->h()}))
                        cut.push_back("label of " + name_of(w) + " (" + text_of(r) +
                                      ") runs under " + name_of(o));
            } else if (!w->as_window() && !(w->align() & FL_ALIGN_WRAP)) {
                const box_rect room = label_room(w);
                if (lw > room.w || lh > room.h)
                    cut.push_back("label of " + name_of(w) + " is " + std::to_string(lw) + "x" +
                                  std::to_string(lh) + " in " + std::to_string(room.w) + "x" +
                                  std::to_string(room.h));
            }
        }
        // The text of an output or input.
        if (const auto *in = dynamic_cast<const Fl_Input_ *>(w)) {
            fl_font(in->textfont(), in->textsize());
            const int room_w = in->w() - Fl::box_dw(in->box()) - 6;
            const int room_h = in->h() - Fl::box_dh(in->box());
            const std::string text = in->value();
            const bool multi = in->input_type() == FL_MULTILINE_INPUT;
            int lines = 0;
            if (multi && in->wrap()) {
                lines = wrapped_lines(text, room_w);
            } else {
                std::istringstream s(text);
                for (std::string line; std::getline(s, line);) {
                    ++lines;
                    const int lw = int(fl_width(line.c_str()) + 0.5);
                    if (lw > room_w)
                        cut.push_back("a line of " + name_of(w) + " is " + std::to_string(lw) +
                                      " wide in " + std::to_string(room_w) + ": \"" + line +
                                      "\"");
                }
                lines = std::max(lines, 1);
            }
            // Each line at the font's pitch, the last one's room below its
            // letters included: the text drawn whole.
            const int text_h = lines * fl_height();
            if (multi && text_h > room_h)
                cut.push_back(name_of(w) + " shows " + std::to_string(lines) + " lines, " +
                              std::to_string(text_h) + " px in " + std::to_string(room_h));
            if (!multi && in->textsize() > room_h)
                cut.push_back(name_of(w) + ": a line " + std::to_string(in->textsize()) +
                              " px high in " + std::to_string(room_h));
        }
        // A text display scrolls what it cannot show, unless its scroll
        // bars are taken away.
        const auto *td = dynamic_cast<const Fl_Text_Display *>(w);
        if (td && td->scrollbar_width() <= 0)
            cut.push_back(name_of(w) + " cannot scroll");
        // The items of a drop-down, shown one at a time in its box.
        if (auto *ch = dynamic_cast<Fl_Choice *>(w)) {
            const int dx = Fl::box_dx(ch->box());
            const int arrow = std::min(20, ch->h() - 2 * Fl::box_dy(ch->box()));
            const int room = ch->w() - 2 * dx - arrow - 6;
            for (int i = 0; i < ch->size() - 1; ++i) {
                const Fl_Menu_Item &item = ch->menu()[i];
                if (!item.label()) continue;
                int lw, lh;
                measure(item.label(), item.labelfont(), ch->textsize(), &lw, &lh);
                if (lw > room)
                    cut.push_back("item \"" + std::string(item.label()) + "\" of " + name_of(w) +
                                  " is " + std::to_string(lw) + " wide in " +
                                  std::to_string(room));
            }
        }
        // Past the window's edge (a group draws nothing of its own).
        if (!holds(window_room, place) && !w->as_group())
            cut.push_back(name_of(w) + " runs out of the window (" + std::to_string(win->w()) +
                          "x" + std::to_string(win->h()) + ")");
    }
    return cut;
}

// The window manager's frame round a window of the program, as the X
// server has it (the inside where no frame is there).
window_place frame_of_x_window(Window win) {
    Display *dpy = XOpenDisplay(nullptr);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    const Window top = DefaultRootWindow(dpy);
    for (;;) {
        if (!XQueryTree(dpy, win, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (parent == top || parent == 0) break;
        win = parent;
    }
    XCloseDisplay(dpy);
    return place_of(win);
}

window_place frame_of_window(Fl_Window *w) { return frame_of_x_window(fl_xid(w)); }

box_rect rect_of(const window_place &p) { return {p.x, p.y, p.w, p.h}; }

// Run until what `places` reads stands still (the same twice, a fifth of a
// second apart), at most five seconds: a window manager on a busy machine
// takes its time to frame and move windows.
template <typename F> void run_until_settled(F places) {
    auto before = places();
    const auto until = clock_type::now() + std::chrono::seconds(5);
    while (clock_type::now() < until) {
        run_for_ms(200);
        auto now = places();
        if (now == before) return;
        before = now;
    }
}

class WindowFit : public Desktop {
protected:
    void SetUp() override {
        // The family the fontconfig file prefers, when one does: the test
        // means nothing in another.
        if (const char *family = std::getenv("RUDURAR_FIT_FAMILY")) {
            const std::string found = matched_family();
            if (found != family)
                MISSING_TEST_DATA("the font family \"" + std::string(family) +
                                  "\" is not installed (\"" + found +
                                  "\" is used); tools/setup.sh installs it");
        }
        Desktop::SetUp();
        if (!started) return;
        run_frames_unpaced(300);
        wm = std::make_unique<window_manager>();
        run_for_ms(1000); // the window manager takes the windows over
        Fl::screen_work_area(area.x, area.y, area.w, area.h, mainwind->x(), mainwind->y());
    }
    void TearDown() override {
        wm.reset();
        Desktop::TearDown();
    }
    static std::string matched_family() {
        std::string family;
        if (FILE *p = popen("fc-match -f '%{family[0]}' sans", "r")) {
            char text[200] = {};
            if (std::fgets(text, sizeof text, p)) family = text;
            pclose(p);
        }
        return family;
    }
    std::unique_ptr<window_manager> wm;
    box_rect area = {};
};

// The longest texts the panel and the views show, put in the windows.
void fill_with_longest_texts() {
    // The 128K asked for: its ROM files are not here, so the "ROM files
    // needed" window, shown already, grows to name them.
    set_machine(2);
    run_frames_unpaced(10);
    // The status window's registers, listing, 6845 and sound lines, the
    // system variables, the memory scanner.
    update_status();
    update_sysvar();
    update_memscan();
    // A tape an hour long, wound to its end, the tape full; the threshold
    // at "auto".
    tape_deck.raw_position = 79380000;
    tape_deck.raw_sample_rate = 22050;
    tape_deck.tape_full = 1;
    update_tape_gui();
    tape_deck.tape_full = 0;
    // Disk registers at their widest, the drive size not known.
    for (Fl_Output *o : {txtoDcommand, txtoDdata, txtoDstatus, txtoDoptions, txtoDepromenable,
                         txtoDmotor, txtoDprecomp, txtoDsteprate, txtoDdrive, txtoDhead,
                         txtoDtrack, txtoDsector})
        o->value("255");
    txtoDrivesize->value("Unknown");
    // Frames flat out, and a speed far out of reach.
    txtoFPS->value("39 fps 31999%");
    // A tape of many records, each with its run address.
    std::string records = "SQUARES.TAP\n";
    for (int i = 1; i <= 30; ++i)
        records += (i == 1 ? "> " : "  ") + std::to_string(i) + ": BASIC \"PART" +
                   std::to_string(i) + "\", 4,096 bytes, runs at line 10\n";
    txtoTapeInfo->value(records.c_str());
    // A message naming a file deep in a user's folders.
    panel_message("WAV saved: 60 s of tape to /home/someone/.local/share/rudurar/"
                  "a folder with a long name/SQUARES-SECOND-VERSION.WAV");
}

// Each window the program makes, shown as the program shows it, is on the
// screen's work area and clear of the panel, and shows its texts whole.
TEST_F(WindowFit, EveryWindowFitsTheScreenAndItsTexts) {
    ASSERT_GE(made_windows().size(), 9u) << "the windows are not caught as they are made";
    Display *dpy = XOpenDisplay(nullptr);
    const int screen_w = DisplayWidth(dpy, DefaultScreen(dpy));
    const int screen_h = DisplayHeight(dpy, DefaultScreen(dpy));
    XCloseDisplay(dpy);
    ASSERT_EQ(screen_w, 1366);
    ASSERT_EQ(screen_h, 768);
    std::printf("font: %s; work area %s\n", matched_family().c_str(), text_of(area).c_str());

    // Opened as the panel's controls open them, the debugger shown.
    set_show_status(1);
    set_debugger_shown(1);
    set_show_sysvars(1);
    set_show_memmap(1);
    for (Fl_Callback *open : {cb_butMemscan, cb_butTapeMonitor, cb_butControlMore, cb_butHelp,
                              cb_butROMbuilder})
        open(nullptr, nullptr);
    show_rom_files_needed(0, "The 48K's ROM files are missing in /home/someone/.local/share/"
                             "rudurar:\n  lynx48-1.rom\n  lynx48-2.rom\nChoose the files, or "
                             "copy them into that folder.");
    // Any other window the program made, as the program opens a window.
    for (Fl_Window *w : made_windows())
        if (!w->shown()) show_placed(w);
    fill_with_longest_texts();
    run_for_ms(300);
    run_until_settled([] {
        std::vector<window_place> frames;
        for (Fl_Window *w : made_windows())
            if (w->shown()) frames.push_back(frame_of_window(w));
        return frames;
    });

    const window_place panel_inside = place_of(fl_xid(mainwind));
    for (Fl_Window *w : made_windows()) {
        const std::string title = w->label() ? w->label() : "(no title)";
        SCOPED_TRACE(title);
        ASSERT_TRUE(w->shown());
        for (const std::string &c : cut_texts(w)) ADD_FAILURE() << c;
        const window_place frame = frame_of_window(w);
        EXPECT_TRUE(holds(area, rect_of(frame)))
            << "frame " << text_of(rect_of(frame)) << " is not on the work area "
            << text_of(area);
        if (w != mainwind) {
            EXPECT_FALSE(meets(rect_of(frame), rect_of(panel_inside)))
                << "frame " << text_of(rect_of(frame)) << " covers the panel at "
                << text_of(rect_of(panel_inside));
        }
        // Room in the title bar for the title beside a window manager's
        // buttons.
        int tw, th;
        measure(title.c_str(), FL_HELVETICA_BOLD, 14, &tw, &th);
        EXPECT_GE(w->w(), tw + 120) << "too narrow for its title";
    }
    hide_rom_files_needed();
}

// The Lynx window's frame, as the X server has it.
window_place lynx_frame() { return frame_of_x_window(x_window()); }

// "2x", and a place saved over the panel (as a larger screen or the user
// left it): the Lynx window stays on the work area and off the panel.
TEST_F(WindowFit, TheLynxWindowKeepsOffThePanel) {
    const box_rect panel = rect_of(place_of(fl_xid(mainwind)));
    struct lynx_case {
        const char *what;
        void (*act)();
    };
    const lynx_case cases[] = {
        {"2x", [] { set_display(2); }},
        {"a place over the panel", [] {
             set_display(0);
             set_display_x(700);
             set_display_y(100);
         }},
        {"2x from there", [] { set_display(2); }},
    };
    for (const lynx_case &c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        run_for_ms(300);
        run_until_settled([] { return lynx_frame(); });
        const box_rect frame = rect_of(lynx_frame());
        EXPECT_TRUE(holds(area, frame)) << "frame " << text_of(frame) << " is not on the work area";
        EXPECT_FALSE(meets(frame, panel))
            << "frame " << text_of(frame) << " covers the panel at " << text_of(panel);
        // Larger than the picture where the room beside the panel allows.
        if (emu_display == 2) {
            EXPECT_GT(x_window_place().w, 512);
        }
    }
}

} // namespace
