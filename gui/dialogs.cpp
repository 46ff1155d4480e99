// The desktop program's alerts, message line and file dialogs.
#include "gui/dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/filename.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/host.h"
#include "gui/panel_widgets.h"
#include "gui/quit_signals.h"
#include "settings/folders.h"
#include "video/sdl_display.h"

namespace {

// The Lynx window's X window, 0 when there is none (yet).
::Window lynx_x_window() {
    if (!display_window) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(display_window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

// A tenth of a second of a dialog's wait: the dialog's events, and the
// Lynx window's picture put back where a window over it has gone (no frame
// comes while a dialog waits).
void dialog_wait() {
    Fl::wait(0.1);
    SDL_PumpEvents();
    display_repaint_exposed();
}

// Wait for `w` to close, or for a quit signal (which closes it).
void wait_while_shown(Fl_Window *w) {
    while (w->shown() && !quit_requested()) dialog_wait();
    w->hide();
}

// "*.{RAW,TAP}" matching in any case: "*.{RAW,TAP,raw,tap}".
std::string any_case(const char *pattern) {
    std::string p = pattern, upper, lower;
    const size_t open = p.find('{'), close = p.find('}');
    if (open != std::string::npos && close != std::string::npos && close > open) {
        const std::string inner = p.substr(open + 1, close - open - 1);
        std::string both = inner + ",";
        for (char c : inner) both += char(std::tolower(static_cast<unsigned char>(c)));
        return p.substr(0, open + 1) + both + p.substr(close);
    }
    const size_t dot = p.rfind("*.");
    if (dot == std::string::npos || p.find_first_of("*?", dot + 2) != std::string::npos) return p;
    const std::string ext = p.substr(dot + 2);
    for (char c : ext) {
        upper += char(std::toupper(static_cast<unsigned char>(c)));
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return p.substr(0, dot) + "*.{" + upper + "," + lower + "}";
}

// The first widget of kind W in `g` or the groups inside it.
template <class W> W *first_of_kind(Fl_Group *g) {
    for (int i = 0; i < g->children(); ++i) {
        Fl_Widget *c = g->child(i);
        if (W *w = dynamic_cast<W *>(c)) return w;
        if (Fl_Group *inner = c->as_group())
            if (W *w = first_of_kind<W>(inner)) return w;
    }
    return nullptr;
}

// A name as the user typed it, made a path: "~" and $VARIABLES expanded, and
// a name that is not a full path taken in the folder `folder`.
std::string full_path(const char *folder, const char *typed) {
    char expanded[FL_PATH_MAX];
    fl_filename_expand(expanded, sizeof expanded, typed);
    if (expanded[0] == '/' || !folder || !folder[0]) return expanded;
    std::string path = folder;
    if (path.back() != '/') path += '/';
    return path + expanded;
}

// The chooser's file name field as this program runs it. FLTK's own
// handling of the field completes each key typed from the folder's listing
// and rewrites the field when a folder name is typed (it jumps to that
// folder and puts its name back in the field, dropping what was typed after
// it), so that a path typed at a person's pace came out with slashes lost
// and other names run into it. Here the field keeps exactly what is typed,
// and Return takes it: a folder opens in the listing, a file (or any new
// name when saving) ends the dialog.
struct name_field {
    Fl_File_Chooser *chooser;
    Fl_Button *ok; // the chooser's OK button
    bool save;
    std::string chosen; // the file taken with Return
};

void cb_name_field(Fl_Widget *w, void *data) {
    auto *f = static_cast<name_field *>(data);
    auto *field = static_cast<Fl_Input *>(w);
    const bool enter = Fl::event() == FL_KEYBOARD &&
                       (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter);
    if (f->ok) {
        if (field->size() > 0)
            f->ok->activate();
        else
            f->ok->deactivate();
    }
    if (!enter || field->size() == 0) return;
    const std::string path = full_path(f->chooser->directory(), field->value());
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        f->chooser->directory(path.c_str());
        field->position(field->size());
    } else if (f->save || std::filesystem::exists(path, ec)) {
        f->chosen = path;
        f->chooser->hide();
    } else {
        gui_error((":( No such file: " + path).c_str());
    }
}

} // namespace

void keep_in_front(Fl_Window *w) {
    if (!w || !w->shown()) return;
    Fl::flush();
    if (const ::Window lynx = lynx_x_window()) XSetTransientForHint(fl_display, fl_xid(w), lynx);
    XRaiseWindow(fl_display, fl_xid(w));
    XFlush(fl_display);
}

void alert_box(const char *text) {
    // Measured in the alert's own font, wrapped at 480 pixels.
    fl_font(FL_HELVETICA, 14);
    int tw = 480, th = 0;
    fl_measure(text, tw, th, 0);
    tw = std::max(tw, 200);
    const int w = tw + 40, h = th + 80;
    Fl_Double_Window win(w, h, "Alert");
    Fl_Box box(20, 15, tw, th, nullptr);
    box.copy_label(text);
    box.labelsize(14);
    box.align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP);
    Fl_Return_Button close(w - 110, h - 45, 90, 30, "Close");
    close.callback([](Fl_Widget *b, void *) { b->window()->hide(); });
    win.end();
    win.set_modal();
    win.hotspot(&close);
    win.show();
    keep_in_front(&win);
    wait_while_shown(&win);
}

void panel_message(const char *text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    if (txtoMessage) {
        txtoMessage->value(text);
        txtoMessage->copy_tooltip(*text ? text : nullptr);
    }
}

std::string file_dialog(const char *title, const char *pattern, bool save, int folder_kind) {
    std::string folder = file_folder(folder_kind);
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) folder = ".";
    // With its slash, a folder is where the chooser stands; without, the
    // chooser takes its last name for a file in the folder above.
    if (folder.back() != '/') folder += '/';
    const std::string filter = any_case(pattern);
    Fl_File_Chooser chooser(folder.c_str(), filter.c_str(),
                            save ? Fl_File_Chooser::CREATE : Fl_File_Chooser::SINGLE, title);
    chooser.preview(0);
    chooser.show();
    // The chooser's window: the shown window of its title.
    Fl_Window *window = nullptr;
    for (Fl_Window *w = Fl::first_window(); w; w = Fl::next_window(w))
        if (w->label() && std::strcmp(w->label(), title) == 0) {
            window = w;
            break;
        }
    // The file name field holds the folder, all of it selected: what is
    // typed replaces it, a full path as it is, a name taken in the folder
    // the dialog shows (cb_name_field).
    name_field field_state = {&chooser, nullptr, save, ""};
    if (window) {
        field_state.ok = first_of_kind<Fl_Return_Button>(window);
        if (Fl_File_Input *name = first_of_kind<Fl_File_Input>(window)) {
            name->callback(cb_name_field, &field_state);
            name->when(FL_WHEN_CHANGED | FL_WHEN_ENTER_KEY_ALWAYS);
        }
        keep_in_front(window);
    }
    while (chooser.shown() && !quit_requested()) dialog_wait();
    chooser.hide();
    if (quit_requested()) return "";
    // Return in the field, else OK or a file double-clicked in the listing.
    std::string path = field_state.chosen;
    if (path.empty() && chooser.count() >= 1 && chooser.value())
        path = full_path(chooser.directory(), chooser.value());
    if (path.empty()) return "";
    const std::string chosen_folder = std::filesystem::path(path).parent_path().string();
    if (!chosen_folder.empty()) set_file_folder(folder_kind, chosen_folder);
    return path;
}
