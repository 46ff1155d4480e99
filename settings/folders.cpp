// The file dialogs' folders, one per kind of file.
#include "settings/folders.h"

#include "core/host.h"

namespace {
std::string folders[FOLDER_KIND_COUNT];
// file_folder returns a reference, so a kind out of range needs an empty string that outlives the
// call.
const std::string none;
} // namespace

const std::string &file_folder(int kind) {
    return kind >= 0 && kind < FOLDER_KIND_COUNT ? folders[kind] : none;
}

void set_file_folder(int kind, const std::string &folder) {
    if (kind < 0 || kind >= FOLDER_KIND_COUNT) return;
    // An unchanged folder returns here too, so the host hears only of real changes.
    if (folder.find_first_of("\r\n") != std::string::npos || folders[kind] == folder) return;
    folders[kind] = folder;
    host_setting_changed();
}
