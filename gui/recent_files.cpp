// The panel's recent-files menus for tapes and disks: a small menu button
// beside each Load button, listing the files opened last (most recent
// first, each with the type it was opened as and its folder); choosing one
// opens it as that Load would. The lists themselves, and their place in the
// settings file, are settings/recent_files.cpp.
#include "gui/recent_files.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>

#include <filesystem>
#include <string>
#include <vector>

#include "disk/disk_images.h"
#include "disk/drives.h"
#include "gui/dialogs.h"
#include "gui/panel.h"
#include "gui/panel_widgets.h"
#include "loaders/tape_files.h"
#include "settings/recent_files.h"
#include "tape/tap.h"

namespace {

const char *const tape_type_names[] = {"TAP", "LSF", "Level9", "RAW", "WAV"};
const char *const disk_type_names[] = {"RAW (LDF)", "DSK", "YAZE"};

// Each list's menu button, its items and the texts the items show.
struct recent_menu {
    Fl_Menu_Button *button = nullptr;
    std::vector<Fl_Menu_Item> items;
    std::vector<std::string> labels;
};
recent_menu menus[RECENT_KIND_COUNT];

// A text shown as it is in a menu: FLTK reads '&' as a shortcut's mark and
// a leading '@' as a symbol.
std::string menu_text(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '&' || c == '@') out += c;
        out += c;
    }
    return out;
}

void cb_recent_item(Fl_Widget *, void *data) {
    const long v = long(reinterpret_cast<intptr_t>(data));
    open_recent_file(int(v / 100), int(v % 100));
}

// Opens the list's menu, made afresh from the list as it stands.
class RecentMenuButton : public Fl_Menu_Button {
public:
    RecentMenuButton(int x, int y, int w, int h, int kind)
        : Fl_Menu_Button(x, y, w, h), kind_(kind) {}
    int handle(int event) override {
        if (event == FL_PUSH || (event == FL_KEYBOARD && Fl::event_key() == ' '))
            refresh_recent_menu(kind_);
        return Fl_Menu_Button::handle(event);
    }

private:
    int kind_;
};

} // namespace

Fl_Menu_Button *make_recent_menu(int x, int y, int w, int h, int kind) {
    Fl_Menu_Button *b = new RecentMenuButton(x, y, w, h, kind);
    b->tooltip(kind == RECENT_TAPE
                   ? "Recent tapes: the tape and snapshot files opened last, to open again"
                   : "Recent disks: the disk images opened last, to open again into the drive "
                     "chosen");
    menus[kind].button = b;
    refresh_recent_menu(kind);
    return b;
}

void refresh_recent_menu(int kind) {
    if (kind < 0 || kind >= RECENT_KIND_COUNT) return;
    recent_menu &m = menus[kind];
    drop_missing_recent_files(kind);
    const std::vector<recent_file> &files = recent_files(kind);
    m.labels.clear();
    m.items.clear();
    for (size_t i = 0; i < files.size(); ++i) {
        const std::filesystem::path p(files[i].path);
        const char *type = kind == RECENT_TAPE ? tape_type_names[files[i].type]
                                                : disk_type_names[files[i].type];
        m.labels.push_back(menu_text(p.filename().string() + "   (" + type + ", in " +
                                     p.parent_path().string() + ")"));
    }
    if (files.empty())
        m.labels.push_back(kind == RECENT_TAPE ? "No tape opened yet" : "No disk opened yet");
    for (size_t i = 0; i < m.labels.size(); ++i) {
        Fl_Menu_Item item = {};
        item.text = m.labels[i].c_str();
        if (files.empty()) {
            item.flags = FL_MENU_INACTIVE;
        } else {
            item.callback_ = cb_recent_item;
            item.user_data_ = reinterpret_cast<void *>(intptr_t(kind * 100 + int(i)));
        }
        m.items.push_back(item);
    }
    m.items.push_back(Fl_Menu_Item{}); // the end
    if (m.button) m.button->menu(m.items.data());
}

int open_recent_file(int kind, int index) {
    const std::vector<recent_file> &files = recent_files(kind);
    if (index < 0 || size_t(index) >= files.size()) return 0;
    const recent_file f = files[size_t(index)];
    std::error_code ec;
    if (!std::filesystem::is_regular_file(f.path, ec)) {
        panel_message((f.path + " is no longer there: taken off the recent files").c_str());
        drop_missing_recent_files(kind);
        refresh_recent_menu(kind);
        return 0;
    }
    int done = 0;
    if (kind == RECENT_TAPE) {
        if (int(tap.tape_mode) != f.type) {
            set_t_mode(f.type);
            refresh_media_choices();
        }
        done = load_tape_file(f.path);
        update_tape_gui();
    } else {
        if (drives.disk_mode != f.type) {
            set_d_mode(f.type);
            refresh_media_choices();
        }
        done = load_disk_file(f.path);
    }
    return done;
}

void remember_tape_file(const std::string &path) {
    if (tap.tape_mode >= TAPE_KIND_COUNT) return;
    add_recent_file(RECENT_TAPE, int(tap.tape_mode), path);
    refresh_recent_menu(RECENT_TAPE);
}

void remember_disk_file(const std::string &path) {
    if (drives.disk_mode < 0 || drives.disk_mode > 2) return;
    add_recent_file(RECENT_DISK, drives.disk_mode, path);
    refresh_recent_menu(RECENT_DISK);
}
