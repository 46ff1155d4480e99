// Fuzz target of the save trap's file name: arbitrary bytes as the quoted
// name of the Lynx's SAVE "NAME" in TAP mode, saved into a hostile working
// folder (NAME.TAP links leading out of it, to a file and to nothing, and
// the folder's lock file). Whatever the name, nothing outside the folder is
// written or made, the lock file stays the very file it was, and what the
// save makes in the folder is one regular file, NAME.TAP, for a name that
// is a plain file name. The ROM's own SAVE and the registers it leaves are
// left out (no ROM runs here).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "core/folder_lock.h"
#include "core/z80/z80.h"
#include "fuzz_dir.h"
#include "memory/banks.h"
#include "tape/tap.h"

namespace {

namespace fs = std::filesystem;

// Where the name is put in memory (DE points at its opening quote).
constexpr uint16_t NAME_AT = 0x8000;
// Longer names are refused by the trap before they are used.
constexpr size_t NAME_MAX_BYTES = 120;

const char victim_text[] = "outside";

struct stat lock_stat;

// The working folder "lynx" beside "outside", with the hostile names made
// afresh: X.TAP leading to a file outside, D.TAP to nothing outside.
void make_hostile_folder() {
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(".", ec))
        if (e.path().filename() != FOLDER_LOCK_NAME) fs::remove_all(e.path(), ec);
    put_file("../outside/victim", reinterpret_cast<const uint8_t *>(victim_text),
             sizeof victim_text - 1);
    fs::remove("../outside/made", ec);
    if (symlink("../outside/victim", "X.TAP") != 0 || symlink("../outside/made", "D.TAP") != 0)
        std::abort();
}

std::set<std::string> names_in(const char *folder) {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

bool plain_name(const std::string &n) {
    if (n.empty() || n == "." || n == "..") return false;
    for (char c : n) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u > 0x7E) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    enter_fuzz_dir("save_name");
    fs::create_directory("outside");
    fs::create_directory("lynx");
    if (chdir("lynx") != 0) std::abort();
    put_file(FOLDER_LOCK_NAME, nullptr, 0);
    if (lstat(FOLDER_LOCK_NAME, &lock_stat) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > NAME_MAX_BYTES) return 0;
    make_hostile_folder();
    const std::set<std::string> before = names_in(".");
    memory.bank1[NAME_AT] = '"';
    std::memcpy(memory.bank1 + NAME_AT + 1, data, size);
    memory.bank1[NAME_AT + 1 + size] = '"';
    // A short program: SOB and EOB as the ROM keeps them.
    memory.bank1[SOB_ADDR] = 0x00, memory.bank1[SOB_ADDR + 1] = 0x70; // 0x7000
    memory.bank1[EOB_ADDR] = 0x10, memory.bank1[EOB_ADDR + 1] = 0x70; // 0x7010
    z80_set_reg(Z80_REG_DE, NAME_AT);
    const int written = write_lynx_tap();

    // Nothing outside changed or made.
    const std::set<std::string> outside = names_in("../outside");
    if (outside != std::set<std::string>{"victim"}) std::abort();
    char got[sizeof victim_text] = {};
    FILE *f = std::fopen("../outside/victim", "rb");
    if (!f) std::abort();
    const size_t n = std::fread(got, 1, sizeof got, f);
    std::fclose(f);
    if (n != sizeof victim_text - 1 || std::memcmp(got, victim_text, n) != 0) std::abort();
    // The lock file is the one it was, and empty.
    struct stat now;
    if (lstat(FOLDER_LOCK_NAME, &now) != 0 || now.st_ino != lock_stat.st_ino || now.st_size != 0)
        std::abort();
    // What the save made: NAME.TAP alone, a regular file, for a plain name
    // (the name ends at the first quote).
    const uint8_t *quote = static_cast<const uint8_t *>(std::memchr(data, '"', size));
    const std::string name(reinterpret_cast<const char *>(data),
                           quote ? size_t(quote - data) : size);
    const std::set<std::string> after = names_in(".");
    if (written) {
        if (!plain_name(name)) std::abort();
        struct stat st;
        if (lstat((name + ".TAP").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) std::abort();
        for (const std::string &e : after)
            if (!before.count(e) && e != name + ".TAP") std::abort();
    } else if (after != before) {
        std::abort();
    }
    return 0;
}
