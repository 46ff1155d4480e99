// The desktop program's alerts, message line and file dialogs.
#include "gui/dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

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

// Wait for `w` to close, or for a quit signal (which closes it).
void wait_while_shown(Fl_Window *w) {
    while (w->shown() && !quit_requested()) Fl::wait(0.1);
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
    // The file name field holds the folder, all of it selected: a name
    // typed would replace it, and the chooser would then take the name in
    // the program's working folder. With the cursor at its end instead,
    // what is typed is a name in the dialog's folder.
    if (auto *name = dynamic_cast<Fl_Input *>(Fl::focus())) name->position(name->size());
    // The chooser's window: the shown window of its title.
    for (Fl_Window *w = Fl::first_window(); w; w = Fl::next_window(w))
        if (w->label() && std::strcmp(w->label(), title) == 0) {
            keep_in_front(w);
            break;
        }
    while (chooser.shown() && !quit_requested()) Fl::wait(0.1);
    chooser.hide();
    if (quit_requested() || chooser.count() < 1 || !chooser.value()) return "";
    const std::string path = chooser.value();
    const std::string chosen_folder = std::filesystem::path(path).parent_path().string();
    if (!chosen_folder.empty()) set_file_folder(folder_kind, chosen_folder);
    return path;
}
