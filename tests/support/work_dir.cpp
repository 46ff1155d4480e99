/*
 * Gives a test a directory of its own by changing the working directory of the whole process, so
 * that relative names used by the file helpers land there for as long as the TempWorkDir lives.
 */
#include "work_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TempWorkDir::TempWorkDir() {
    std::string tmpl = (fs::temp_directory_path() / "rudurar-test-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so tmpl holds the real name afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary directory");
    dir_ = tmpl;
    old_ = fs::current_path();
    fs::current_path(dir_);
}

TempWorkDir::~TempWorkDir() {
    std::error_code ec;
    // Leaves the directory before removing it; the error codes keep file errors from throwing out
    // of the destructor.
    fs::current_path(old_, ec);
    fs::remove_all(dir_, ec);
}

void write_file(const std::string &name, const std::vector<uint8_t> &bytes) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> read_file(const std::string &name) {
    std::ifstream f(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

static const char *const rom48_files[] = {"lynx48-1.rom", "lynx48-2.rom"};

bool have_48k_roms() {
    for (const char *f : rom48_files)
        if (!fs::is_regular_file(fs::path(rom_dir()) / f)) return false;
    return true;
}

void copy_48k_roms() {
    for (const char *f : rom48_files)
        fs::copy_file(fs::path(rom_dir()) / f, f, fs::copy_options::overwrite_existing);
}

