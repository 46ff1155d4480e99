// Whole-file writes (core/safe_file.h): a file is replaced only when all of
// it was written; any failure keeps the old file byte for byte and leaves
// nothing behind; links are followed within their folder and never out of
// it; the lock file's name is no output; devices, named pipes and open
// files are written in place and never removed; the clean-up removes only
// a crash's leftovers; readers open regular files only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/safe_file.h"
#include "file_checks.h"
#include "work_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 13 + seed);
    return b;
}

safe_write_result write_bytes(const std::string &path, const std::vector<uint8_t> &b,
                              std::string *why = nullptr) {
    return safe_write_bytes(path.c_str(), b.data(), b.size(), why);
}

mode_t mode_of(const std::string &path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode;
}

ino_t inode_of(const std::string &path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

class SafeFile : public ::testing::Test {
protected:
    TempWorkDir work;
};

TEST_F(SafeFile, CreatesAndReplacesWholeFiles) {
    const auto first = bytes(100000, 1), second = bytes(10, 2);
    std::string why = "stale";
    EXPECT_EQ(write_bytes("f.bin", first, &why), SAFE_WRITTEN);
    EXPECT_EQ(why, "");
    EXPECT_EQ(read_file("f.bin"), first);
    EXPECT_EQ(mode_of("f.bin") & 0777, 0666 & ~[] {
        const mode_t m = umask(0);
        umask(m);
        return m;
    }());
    // Shorter contents: nothing of the old file stays after them.
    EXPECT_EQ(write_bytes("f.bin", second), SAFE_WRITTEN);
    EXPECT_EQ(read_file("f.bin"), second);
    EXPECT_EQ(dir_contents().size(), 1u);
}

TEST_F(SafeFile, ReplacedFileKeepsItsPermissions) {
    write_file("script.sh", {'o', 'l', 'd'});
    chmod("script.sh", 0750);
    EXPECT_EQ(write_bytes("script.sh", bytes(10, 3)), SAFE_WRITTEN);
    EXPECT_EQ(mode_of("script.sh") & 07777, 0750u);
}

// Every way a write can fail: the old file (or its absence) stays exactly
// as it was, nothing is left behind, and the reason is given.
TEST_F(SafeFile, FailuresKeepTheOldFileAndLeaveNothingBehind) {
    const auto old_bytes = bytes(3000, 4);
    struct {
        const char *what;
        std::string path;
        std::function<safe_write_result(std::string *)> write;
        safe_write_result result;
        std::string reason;
    } cases[] = {
        {"a file size limit part way", "old.bin",
         [](std::string *why) {
             file_size_limit limit(1000);
             return write_bytes("old.bin", bytes(5000, 5), why);
         },
         SAFE_NOT_WRITTEN, "File too large"},
        {"a limit met only when the buffer goes out", "old.bin",
         [](std::string *why) {
             file_size_limit limit(1000);
             return write_bytes("old.bin", bytes(1001, 5), why);
         },
         SAFE_NOT_WRITTEN, "File too large"},
        {"the writer gives up with its reason", "old.bin",
         [](std::string *why) {
             return safe_write_file(
                 "old.bin",
                 [](FILE *f, std::string *r) {
                     std::fputs("partial", f);
                     *r = "ran out of data";
                     return false;
                 },
                 why);
         },
         SAFE_NOT_WRITTEN, "ran out of data"},
        {"a directory of that name", "adir",
         [](std::string *why) { return write_bytes("adir", bytes(10, 6), why); },
         SAFE_NOT_CREATED, "Is a directory"},
        {"a directory part that is a file", "old.bin",
         [](std::string *why) { return write_bytes("old.bin/x", bytes(10, 6), why); },
         SAFE_NOT_CREATED, "Not a directory"},
        {"a directory that is not there", "old.bin",
         [](std::string *why) { return write_bytes("nodir/x", bytes(10, 6), why); },
         SAFE_NOT_CREATED, "No such file or directory"},
        {"no name", "old.bin", [](std::string *why) { return write_bytes("", bytes(10, 6), why); },
         SAFE_NOT_CREATED, "no file name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &e : fs::directory_iterator(".")) fs::remove_all(e.path());
        write_file("old.bin", old_bytes);
        fs::create_directory("adir");
        write_file("adir/inside", {1});
        const auto before = dir_contents();
        const ino_t inode = inode_of("old.bin");
        std::string why;
        EXPECT_EQ(c.write(&why), c.result);
        EXPECT_EQ(why, c.reason);
        EXPECT_EQ(dir_contents(), before);
        EXPECT_EQ(inode_of("old.bin"), inode);
        EXPECT_EQ(read_file("adir/inside"), std::vector<uint8_t>{1});
    }
}

// A link stays a link: the file it leads to gets the contents, and a link
// to nothing yet creates that file.
TEST_F(SafeFile, LinksAreFollowed) {
    fs::create_directory("real");
    write_file("real/cfg", {'o', 'l', 'd'});
    fs::create_symlink("real/cfg", "cfg");
    fs::create_directory_symlink("real", "via");
    fs::create_symlink("real/later", "dangling");
    const auto data = bytes(500, 7);
    EXPECT_EQ(write_bytes("cfg", data), SAFE_WRITTEN);
    EXPECT_TRUE(fs::is_symlink("cfg"));
    EXPECT_EQ(read_file("real/cfg"), data);
    EXPECT_EQ(write_bytes("via/cfg", bytes(20, 8)), SAFE_WRITTEN);
    EXPECT_TRUE(fs::is_symlink("via"));
    EXPECT_EQ(read_file("real/cfg"), bytes(20, 8));
    EXPECT_EQ(write_bytes("dangling", data), SAFE_WRITTEN);
    EXPECT_TRUE(fs::is_symlink("dangling"));
    EXPECT_EQ(read_file("real/later"), data);
    // A failed write through a link keeps the file behind it.
    {
        file_size_limit limit(100);
        EXPECT_EQ(write_bytes("cfg", bytes(5000, 9)), SAFE_NOT_WRITTEN);
    }
    EXPECT_EQ(read_file("real/cfg"), bytes(20, 8));
    EXPECT_EQ(dir_contents("real").size(), 2u);
}

// Something that is not a regular file is written in place, and stays
// what it was whatever happens.
TEST_F(SafeFile, DevicesAndPipesAreWrittenInPlaceNeverReplaced) {
    // Device nodes of our own (/dev/null and /dev/full made here, so that a
    // fault cannot replace the system's): through a link too.
    if (mknod("null", S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod("full", S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make device nodes here: " << std::strerror(errno);
    fs::create_symlink("null", "to-null");
    EXPECT_EQ(write_bytes("null", bytes(70000, 10)), SAFE_WRITTEN);
    EXPECT_EQ(write_bytes("to-null", bytes(10, 10)), SAFE_WRITTEN);
    EXPECT_TRUE(fs::is_character_file("null"));
    EXPECT_TRUE(fs::is_symlink("to-null"));

    // /dev/full: the write fails; the device stays.
    std::string why;
    EXPECT_EQ(write_bytes("full", bytes(10, 11), &why), SAFE_NOT_WRITTEN);
    EXPECT_EQ(why, "No space left on device");
    EXPECT_TRUE(fs::is_character_file("full"));

    // A named pipe with a reader gets every byte.
    const auto data = bytes(200000, 12);
    {
        fifo_reader reader("pipe");
        EXPECT_EQ(write_bytes("pipe", data), SAFE_WRITTEN);
        reader.join();
        EXPECT_EQ(reader.got, data);
    }
    EXPECT_TRUE(fs::is_fifo("pipe"));

    // Without a reader: refused at once instead of waiting for one.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(write_bytes("pipe", data, &why), SAFE_NOT_CREATED);
    EXPECT_EQ(why, "no program is reading from it");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(fs::is_fifo("pipe"));

    // A reader that goes away part way: the write fails (no SIGPIPE ends
    // the program), and the pipe stays.
    fs::remove("pipe");
    {
        fifo_reader reader("pipe", 1000);
        EXPECT_EQ(write_bytes("pipe", bytes(1 << 20, 13), &why), SAFE_NOT_WRITTEN);
        EXPECT_EQ(why, "Broken pipe");
    }
    EXPECT_TRUE(fs::is_fifo("pipe"));
    EXPECT_EQ(dir_contents().size(), 4u); // "null", "full", "to-null" and "pipe"
}

// The name of one of the program's open files (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N) is written through that file, after what is there, and
// the file is not replaced.
TEST_F(SafeFile, OpenFilesNamesAreWrittenThroughTheOpenFile) {
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        SCOPED_TRACE(prefix);
        const int fd = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "head:", 5), 5);
        const ino_t inode = inode_of("out.txt");
        const std::vector<uint8_t> body = {'b', 'o', 'd', 'y'};
        EXPECT_EQ(write_bytes(prefix + std::to_string(fd), body), SAFE_WRITTEN);
        ASSERT_EQ(write(fd, ":tail", 5), 5);
        close(fd);
        const std::string text = "head:body:tail";
        EXPECT_EQ(read_file("out.txt"), std::vector<uint8_t>(text.begin(), text.end()));
        EXPECT_EQ(inode_of("out.txt"), inode);
        EXPECT_EQ(dir_contents().size(), 1u);
    }
}

TEST_F(SafeFile, ReadersOpenOnlyRegularFiles) {
    write_file("rom.bin", {1, 2, 3});
    fs::create_symlink("rom.bin", "link.bin");
    fs::create_directory("adir");
    mkfifo("pipe", 0644);
    if (mknod("zero", S_IFCHR | 0444, makedev(1, 5)) != 0)
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    struct {
        const char *path;
        bool opens;
        int error;
        const char *reason;
    } cases[] = {
        {"rom.bin", true, 0, ""},
        {"link.bin", true, 0, ""},
        {"missing.bin", false, ENOENT, "No such file or directory"},
        {"adir", false, EISDIR, "Is a directory"},
        {"pipe", false, EINVAL, "it is a named pipe, not a file"},
        {"zero", false, EINVAL, "it is a device, not a file"},
        {"rom.bin/x", false, ENOTDIR, "Not a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        std::string why = "stale";
        errno = 0;
        FILE *f = open_regular_file(c.path, "rb", &why);
        EXPECT_EQ(f != nullptr, c.opens);
        EXPECT_EQ(why, c.reason);
        if (f) {
            uint8_t b[4];
            EXPECT_EQ(std::fread(b, 1, 4, f), 3u);
            std::fclose(f);
        } else {
            EXPECT_EQ(errno, c.error);
        }
    }
    EXPECT_TRUE(fs::is_fifo("pipe"));
}

} // namespace

namespace {

class CrashLeftovers : public ::testing::Test {
protected:
    TempWorkDir work;
};

// The temporary file bears the program's mark while it is written, so that
// one a crash leaves is known for what it is.
TEST_F(CrashLeftovers, TemporaryFileBearsTheMark) {
    std::vector<std::string> seen;
    EXPECT_EQ(safe_write_file("saved.wav",
                              [&](FILE *, std::string *) {
                                  for (const auto &e : fs::directory_iterator("."))
                                      seen.push_back(e.path().filename().string());
                                  return true;
                              }),
              SAFE_WRITTEN);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(is_leftover_temporary(seen[0].c_str())) << seen[0];
    EXPECT_EQ(seen[0].rfind("saved.wav.rudurar-tmp.", 0), 0u) << seen[0];
}

TEST_F(CrashLeftovers, NamesOfLeftovers) {
    const struct {
        const char *name;
        bool leftover;
    } cases[] = {
        {"out.wav.rudurar-tmp.a1B2c3", true},  {"CURRENT.ROM.rudurar-tmp.XyZ789", true},
        {"out.wav.rudurar-tmp.a1B2c", false},  {"out.wav.rudurar-tmp.a1B2c34", false},
        {"out.wav.rudurar-tmp.a1-2c3", false}, {".rudurar-tmp.a1B2c3", false},
        {"out.wav.a1B2c3", false},             {"out.wav", false},
    };
    for (const auto &c : cases) EXPECT_EQ(is_leftover_temporary(c.name), c.leftover) << c.name;
}

// Only regular files that bear the mark go; a link bearing it goes neither
// itself nor takes what it leads to; everything else stays.
TEST_F(CrashLeftovers, CleaningRemovesOnlyLeftovers) {
    write_file("big.wav.rudurar-tmp.AbC123", std::vector<uint8_t>(100000, 1));
    write_file("x.rudurar-tmp.zzzzzz", std::vector<uint8_t>(10, 2));
    write_file("keep.wav", std::vector<uint8_t>(10, 3));
    write_file("keep.wav.AbC123", std::vector<uint8_t>(10, 4));
    write_file("target", std::vector<uint8_t>(10, 5));
    fs::create_symlink("target", "link.rudurar-tmp.q1w2e3");
    fs::create_directory("dir.rudurar-tmp.q1w2e4");
    unsigned long long freed = 0;
    EXPECT_EQ(remove_leftover_temporaries(".", &freed), 2);
    EXPECT_GE(freed, 100000u);
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(".")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"dir.rudurar-tmp.q1w2e4", "keep.wav",
                                              "keep.wav.AbC123", "link.rudurar-tmp.q1w2e3",
                                              "target"}));
    EXPECT_EQ(read_file("target"), std::vector<uint8_t>(10, 5));
}

// The clean-up removes only what this program's writer left: never a file
// another program is writing (its writer holds it locked), a second name of
// a file (a hard link to someone's file), nor another user's file.
TEST_F(CrashLeftovers, CleaningLeavesWhatItDidNotMake) {
    const std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    write_file("users-file", theirs);
    ASSERT_EQ(link("users-file", "linked.rudurar-tmp.Hh11Jj"), 0) << std::strerror(errno);
    write_file("other-user.rudurar-tmp.Oo22Pp", theirs);
    if (geteuid() == 0) ASSERT_EQ(chown("other-user.rudurar-tmp.Oo22Pp", 65534, 65534), 0);
    write_file("crash.rudurar-tmp.Cc33Dd", theirs); // a crash's, removed
    // A save in progress: the clean-up (another program starting in this
    // folder) runs while its temporary file is half written.
    const std::vector<uint8_t> saved = bytes(100000, 9);
    int removed = -1;
    std::vector<std::string> seen_while_writing;
    const safe_write_result result = safe_write_file(
        "saved.wav",
        [&](FILE *f, std::string *) {
            if (std::fwrite(saved.data(), 1, saved.size() / 2, f) != saved.size() / 2)
                return false;
            std::fflush(f);
            removed = remove_leftover_temporaries(".");
            for (const auto &e : fs::directory_iterator("."))
                seen_while_writing.push_back(e.path().filename().string());
            return std::fwrite(saved.data() + saved.size() / 2, 1, saved.size() / 2, f) ==
                   saved.size() / 2;
        });
    EXPECT_EQ(result, SAFE_WRITTEN);
    EXPECT_EQ(read_file("saved.wav"), saved);
    EXPECT_EQ(removed, 1);
    std::sort(seen_while_writing.begin(), seen_while_writing.end());
    ASSERT_EQ(seen_while_writing.size(), 4u);
    EXPECT_EQ(seen_while_writing[0], "linked.rudurar-tmp.Hh11Jj");
    EXPECT_EQ(seen_while_writing[1], "other-user.rudurar-tmp.Oo22Pp");
    EXPECT_EQ(seen_while_writing[2].rfind("saved.wav.rudurar-tmp.", 0), 0u)
        << seen_while_writing[2];
    EXPECT_EQ(seen_while_writing[3], "users-file");
    EXPECT_EQ(read_file("users-file"), theirs);
    EXPECT_EQ(read_file("other-user.rudurar-tmp.Oo22Pp"), theirs);
}

// No output may take the name of a working folder's lock file, nor write
// through a link to one: a new file there would let a second program in.
TEST_F(CrashLeftovers, TheLockFilesNameIsNoOutput) {
    fs::create_directory("sub");
    write_file("rudurar.lock", {});
    write_file("sub/rudurar.lock", {});
    fs::create_symlink("rudurar.lock", "to-lock");
    struct stat before {};
    ASSERT_EQ(stat("rudurar.lock", &before), 0);
    for (const char *name : {"rudurar.lock", "sub/rudurar.lock", "to-lock", "new/rudurar.lock"}) {
        SCOPED_TRACE(name);
        std::string why;
        EXPECT_EQ(write_bytes(name, bytes(100, 1), &why), SAFE_NOT_CREATED);
        EXPECT_NE(why.find("rudurar.lock"), std::string::npos) << why;
        EXPECT_NE(why.find("lock file"), std::string::npos) << why;
    }
    struct stat after {};
    ASSERT_EQ(stat("rudurar.lock", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, 0);
    EXPECT_EQ(fs::file_size("sub/rudurar.lock"), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
}

TEST_F(CrashLeftovers, LinksLeadingOutOfTheFolder) {
    fs::create_directory("sub");
    fs::create_directory("sub/deeper");
    write_file("here", {1});
    write_file("sub/deeper/file", {2});
    fs::create_symlink("../here", "sub/up");                // out of sub
    fs::create_symlink("deeper/file", "sub/down");          // below sub
    fs::create_symlink("/etc/passwd", "sub/abs");           // far out
    fs::create_symlink("down", "sub/chain");                // a link to a link below
    fs::create_symlink("up", "sub/chain-out");              // a link to a link out
    fs::create_symlink("missing", "sub/dangling-in");       // would be made in sub
    fs::create_symlink("../missing", "sub/dangling-out");   // would be made outside
    fs::create_symlink("loop", "sub/loop");                 // cannot be followed
    const struct {
        const char *path;
        bool out;
    } cases[] = {
        {"sub/up", true},          {"sub/down", false},        {"sub/abs", true},
        {"sub/chain", false},      {"sub/chain-out", true},    {"sub/dangling-in", false},
        {"sub/dangling-out", true}, {"sub/loop", true},        {"here", false},
        {"sub/nothing", false},
    };
    for (const auto &c : cases) EXPECT_EQ(leads_out_of_folder(c.path), c.out) << c.path;
}

// With SAFE_STAY_IN_FOLDER a link out is replaced, not followed; without,
// it is refused, and the link and the file it leads to stay as they were.
TEST_F(CrashLeftovers, StayInFolderReplacesALinkOut) {
    fs::create_directory("sub");
    write_file("outside", {7});
    fs::create_symlink("../outside", "sub/fixed");
    const std::vector<uint8_t> data = {1, 2, 3};
    EXPECT_EQ(safe_write_bytes("sub/fixed", data.data(), data.size(), nullptr,
                               SAFE_STAY_IN_FOLDER),
              SAFE_WRITTEN);
    EXPECT_FALSE(fs::is_symlink("sub/fixed"));
    EXPECT_EQ(read_file("sub/fixed"), data);
    EXPECT_EQ(read_file("outside"), std::vector<uint8_t>{7});
    fs::create_symlink("../outside", "sub/chosen");
    std::string why;
    EXPECT_EQ(safe_write_bytes("sub/chosen", data.data(), data.size(), &why), SAFE_NOT_CREATED);
    EXPECT_NE(why.find("a link that leads out of its folder"), std::string::npos) << why;
    EXPECT_TRUE(fs::is_symlink("sub/chosen"));
    EXPECT_EQ(read_file("outside"), std::vector<uint8_t>{7});
    // Nothing made where a dangling link out leads.
    fs::create_symlink("../made", "sub/dangling");
    EXPECT_EQ(safe_write_bytes("sub/dangling", data.data(), data.size()), SAFE_NOT_CREATED);
    EXPECT_FALSE(fs::exists("made"));
    EXPECT_EQ(std::distance(fs::directory_iterator("sub"), fs::directory_iterator()), 3);
    // A link to a device is followed, wherever the device is.
    fs::create_symlink("/dev/null", "sub/null");
    EXPECT_EQ(safe_write_bytes("sub/null", data.data(), data.size()), SAFE_WRITTEN);
    EXPECT_TRUE(fs::is_symlink("sub/null"));
}

} // namespace
