// The folders the file dialogs open in: for each kind of file, the folder
// of the last file of that kind chosen, kept in the settings file so that
// the next run opens there too. Empty until a file of the kind is chosen:
// the dialog then opens in the working folder.
#pragma once

#include <string>

enum file_folder_kind {
    FOLDER_TAPE,    // tapes and snapshots: TAP, LSF, Level 9, RAW, WAV
    FOLDER_DISK,    // disk images: LDF, DSK, YAZE
    FOLDER_ROM,     // ROM image files for the ROM builder
    FOLDER_PICTURE, // screenshots
    FOLDER_KIND_COUNT
};

// The folder of kind `kind`, "" for none yet.
const std::string &file_folder(int kind);

// The folder of kind `kind` becomes `folder` (a folder name without line
// ends; others are ignored). Tells the host that a setting changed.
void set_file_folder(int kind, const std::string &folder);
