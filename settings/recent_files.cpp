// The recent-files lists of tapes and disks and their lines in the
// settings file.
#include "settings/recent_files.h"

#include <filesystem>
#include <system_error>

#include "core/host.h"

namespace fs = std::filesystem;

namespace {

std::vector<recent_file> lists[RECENT_KIND_COUNT];
const std::vector<recent_file> no_list;

// The types each list knows: the five tape types; the three disk types
// that have files (a real drive has none).
constexpr int type_count[RECENT_KIND_COUNT] = {5, 3};
const char *const kind_name[RECENT_KIND_COUNT] = {"recent_tape", "recent_disk"};

bool valid_kind(int kind) { return kind >= 0 && kind < RECENT_KIND_COUNT; }

std::string absolute_of(const std::string &path) {
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

} // namespace

const std::vector<recent_file> &recent_files(int kind) {
    return valid_kind(kind) ? lists[kind] : no_list;
}

void add_recent_file(int kind, int type, const std::string &path) {
    if (!valid_kind(kind) || type < 0 || type >= type_count[kind] || path.empty()) return;
    if (path.find_first_of("\r\n") != std::string::npos) return; // cannot stand on its line
    const std::string full = absolute_of(path);
    std::vector<recent_file> &l = lists[kind];
    if (!l.empty() && l.front().path == full && l.front().type == type) return;
    for (auto it = l.begin(); it != l.end();)
        it = it->path == full ? l.erase(it) : it + 1;
    l.insert(l.begin(), {type, full});
    if (l.size() > size_t(RECENT_FILES_MAX)) l.resize(RECENT_FILES_MAX);
    host_setting_changed();
}

int drop_missing_recent_files(int kind) {
    if (!valid_kind(kind)) return 0;
    std::vector<recent_file> &l = lists[kind];
    int dropped = 0;
    for (auto it = l.begin(); it != l.end();) {
        std::error_code ec;
        if (fs::is_regular_file(it->path, ec)) {
            ++it;
        } else {
            it = l.erase(it);
            ++dropped;
        }
    }
    if (dropped) host_setting_changed();
    return dropped;
}

void clear_recent_files() {
    for (std::vector<recent_file> &l : lists) l.clear();
}

std::string recent_file_text(int kind, int index) {
    if (!valid_kind(kind) || index < 0 || size_t(index) >= lists[kind].size()) return "";
    const recent_file &f = lists[kind][size_t(index)];
    return std::to_string(f.type) + " " + f.path;
}

void set_recent_file_text(int kind, int index, const std::string &text) {
    if (!valid_kind(kind) || index < 0 || index >= RECENT_FILES_MAX) return;
    bool good = text.size() > 2 && text[0] >= '0' && text[0] < char('0' + type_count[kind]) &&
                text[1] == ' ' && text[2] == '/';
    // A control code (a CR left on the line, say) would not come back as
    // it went out.
    for (char c : text) good = good && uint8_t(c) >= 0x20;
    if (!good) {
        gui_error((":( " + std::string(kind_name[kind]) + "_" + std::to_string(index + 1) +
                   "= \"" + text + "\" is not a type (0 to " +
                   std::to_string(type_count[kind] - 1) +
                   "), a space and an absolute path without control codes: that entry of the "
                   "recent files is left out")
                      .c_str());
        return;
    }
    std::vector<recent_file> &l = lists[kind];
    const recent_file f = {text[0] - '0', text.substr(2)};
    for (const recent_file &e : l)
        if (e.path == f.path) return; // once in the list
    // Entries stand in the file in order; one whose line was left out or
    // refused leaves no gap.
    l.insert(l.begin() + std::min<std::ptrdiff_t>(index, std::ptrdiff_t(l.size())), f);
    if (l.size() > size_t(RECENT_FILES_MAX)) l.resize(RECENT_FILES_MAX);
    host_setting_changed();
}
