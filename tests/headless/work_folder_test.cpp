// The runner and its working folder: one program per folder (the lock), a
// crash's temporary files cleaned at the next start, the files of fixed
// names kept in the folder, and a read-only folder that still starts the
// machine.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/safe_file.h"
#include "headless_runner.h"
#include "work_dir.h"

namespace fs = std::filesystem;

namespace {

// Every file of the folder with its contents.
std::map<std::string, std::vector<uint8_t>> folder_contents() {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const auto &e : fs::directory_iterator("."))
        out[e.path().filename().string()] =
            fs::is_regular_file(e.symlink_status()) ? read_file(e.path().string())
                                                    : std::vector<uint8_t>{};
    return out;
}

// The runner started in the working directory without waiting for it;
// its output goes to files in `log_dir`.
pid_t start_runner(const std::vector<std::string> &args, const std::string &log_dir,
                   bool as_nobody = false) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int out = open((log_dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open((log_dir + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, 1);
    dup2(err, 2);
    if (as_nobody && geteuid() == 0) {
        // Root may write anywhere: the test runs the program as nobody.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(127);
    }
    std::vector<char *> argv;
    std::string program = RUDURAR_HEADLESS;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

int wait_status(pid_t pid) {
    int raw = 0;
    waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

class WorkFolder : public ::testing::Test {
protected:
    TempWorkDir work;
    // Output of started runners, beside the working folder's files.
    std::string logs = (fs::path(work.path()) / "logs").string();
    void SetUp() override {
        fs::create_directory("logs");
        fs::create_directory("lynx");
        fs::current_path("lynx");
    }
    std::string log(const char *name) { return slurp(logs + "/" + name); }
};

// A second runner in a folder that is in use says so, with the first's
// process id, ends 1 and changes nothing; once the first has gone the
// folder is free again.
TEST_F(WorkFolder, SecondRunnerInTheFolderIsRefused) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const pid_t first = start_runner({"--frames", "100000000"}, logs);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The first is up once its files are written.
    while (!fs::exists("CURRENT.ROM") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto before = folder_contents();
    fs::current_path("..");
    const auto second = run({"--dir", "lynx", "--machine", "1", "--frames", "5",
                             "--dump-bank", "0", "second.bin"});
    fs::current_path("lynx");
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("is in use by another RUDURAR (process " + std::to_string(first) +
                              ")"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(folder_contents(), before);
    kill(first, SIGKILL);
    wait_status(first);
    // The lock went with the process.
    const auto third = run({"--frames", "5"});
    EXPECT_EQ(third.status, 0) << third.err;
}

// Two runners started together in one folder, one booting the 48K and
// one another set: each boots its own ROM or is refused, never the other's.
TEST_F(WorkFolder, RunnersStartedTogetherNeverBootEachOthersRom) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    // Set 5 is the 48K's ROM with its first byte changed.
    auto rom = read_file("lynx48-1.rom");
    rom[0x1000] ^= 0xFF;
    write_file("other-1.rom", rom);
    ASSERT_EQ(run({"--frames", "1"}).status, 0);
    std::string cfg = slurp("VELTROM.CFG");
    const std::string slot = "SET5ROM0=none", slot1 = "SET5ROM1=none";
    cfg.replace(cfg.find(slot), slot.size(), "SET5ROM0=other-1.rom");
    cfg.replace(cfg.find(slot1), slot1.size(), "SET5ROM1=lynx48-2.rom");
    write_file("VELTROM.CFG", std::vector<uint8_t>(cfg.begin(), cfg.end()));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::create_directory(logs + "/a");
        fs::create_directory(logs + "/b");
        const pid_t a = start_runner({"--machine", "0", "--dump-bank", "0", "a.bin"}, logs + "/a");
        const pid_t b = start_runner({"--machine", "5", "--dump-bank", "0", "b.bin"}, logs + "/b");
        const int sa = wait_status(a), sb = wait_status(b);
        for (const auto &[status, file, byte, err] :
             {std::make_tuple(sa, "a.bin", uint8_t(read_file("lynx48-1.rom")[0x1000]),
                              log("a/err.txt")),
              std::make_tuple(sb, "b.bin", rom[0x1000], log("b/err.txt"))}) {
            if (status == 0) {
                const auto dump = read_file(file);
                ASSERT_EQ(dump.size(), 65536u);
                EXPECT_EQ(dump[0x1000], byte) << file;
            } else {
                EXPECT_EQ(status, 1);
                EXPECT_NE(err.find("is in use by another RUDURAR"), std::string::npos) << err;
            }
        }
        fs::remove("a.bin");
        fs::remove("b.bin");
        fs::remove_all(logs + "/a");
        fs::remove_all(logs + "/b");
    }
}

// Temporary files a killed program left in the folder are removed at the
// next start, which says how much it freed; other files stay.
TEST_F(WorkFolder, LeftoversOfAKilledSaveAreRemoved) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    write_file("out.wav.rudurar-tmp.Ab12Cd", std::vector<uint8_t>(3000000, 0x80));
    write_file("CURRENT.ROM.rudurar-tmp.zz99yy", std::vector<uint8_t>(65536, 0));
    write_file("out.wav.Ab12Cd", {1, 2, 3}); // not the program's mark: kept
    const auto r = run({"--frames", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Removed 2 temporary files"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("MB freed"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists("out.wav.rudurar-tmp.Ab12Cd"));
    EXPECT_FALSE(fs::exists("CURRENT.ROM.rudurar-tmp.zz99yy"));
    EXPECT_TRUE(fs::exists("out.wav.Ab12Cd"));
    // Nothing left: nothing said.
    const auto again = run({"--frames", "2"});
    EXPECT_EQ(again.err, "");
}

// Links named as the program's own files that lead out of the folder are
// replaced, never written through.
TEST_F(WorkFolder, LinksOutOfTheFolderAreNotWrittenThrough) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const std::vector<uint8_t> theirs = {'k', 'e', 'e', 'p'};
    write_file(logs + "/victim1", theirs);
    write_file(logs + "/victim2", theirs);
    write_file(logs + "/victim3", theirs);
    fs::create_symlink(logs + "/victim1", "none");
    fs::create_symlink(logs + "/victim2", "CURRENT.ROM");
    fs::create_symlink("../logs/victim3", "VELTROM.CFG");
    const auto r = run({"--frames", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char *v : {"victim1", "victim2", "victim3"})
        EXPECT_EQ(read_file(logs + "/" + v), theirs) << v;
    EXPECT_EQ(fs::file_size("none"), 8192u);
    EXPECT_EQ(fs::file_size("CURRENT.ROM"), 65536u);
    EXPECT_FALSE(fs::is_symlink("CURRENT.ROM"));
}

// What the Lynx names stays in the folder too: its SAVE "X" replaces a link
// X.TAP that leads out (to a file, or to nothing) with the file itself, and
// its LOAD "Z" does not read through a link Z.TAP out of the folder (a
// failure: exit status 1).
TEST_F(WorkFolder, TheLynxsSaveAndLoadStayInTheFolder) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const std::vector<uint8_t> theirs = {'k', 'e', 'e', 'p'};
    write_file(logs + "/victim", theirs);
    fs::create_symlink(logs + "/victim", "X.TAP");
    fs::create_symlink("../logs/made", "Y.TAP");
    const auto r = run({"--frames", "150", "--type", "10 PRINT 1\rSAVE \"X\"\rSAVE \"Y\"\r",
                        "--frames", "20"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(logs + "/victim"), theirs);
    EXPECT_FALSE(fs::exists(logs + "/made"));
    for (const char *f : {"X.TAP", "Y.TAP"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f))) << f;
        EXPECT_EQ(read_file(f).at(0), '"') << f;
    }
    // The saved program, behind a link out, is not read back.
    fs::copy_file("X.TAP", logs + "/Z.TAP");
    fs::create_symlink(logs + "/Z.TAP", "Z.TAP");
    const auto load = run({"--frames", "150", "--type", "NEW\rLOAD \"Z\"\r", "--frames", "20",
                           "--type", "\e", "--frames", "5", "--type", "LIST\r", "--frames", "10",
                           "--screen-text"});
    EXPECT_EQ(load.status, 1);
    EXPECT_NE(load.err.find("Z.TAP is a link that leads out of"), std::string::npos) << load.err;
    EXPECT_EQ(load.out.find("PRINT 1"), std::string::npos) << load.out;
}

// Whatever stands at the lock file's name, a runner either holds the
// folder's lock or does not start: a name it cannot lock (a socket, a
// folder, a named pipe, another user's private file) in a folder it can
// write is refused, saying why, before anything is done there (a crash's
// leftover stays); a link is taken away and the lock made afresh, the file
// it led to untouched.
TEST_F(WorkFolder, ALockFileThatCannotBeHeldRefusesTheStart) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    // Runners as nobody must reach the folder and write in it.
    for (fs::path p = work.path(); p != p.root_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(logs, fs::perms::all);
    fs::permissions(".", fs::perms::all);
    for (const auto &e : fs::directory_iterator("."))
        fs::permissions(e.path(), fs::perms::others_read, fs::perm_options::add);
    const std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    const struct {
        const char *what;
        std::function<void()> make;
        bool as_nobody;
        const char *why; // nullptr: the runner starts
    } cases[] = {
        {"a socket",
         [] {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un a{};
             a.sun_family = AF_UNIX;
             std::strcpy(a.sun_path, "rudurar.lock");
             ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0)
                 << std::strerror(errno);
             close(fd);
         },
         false, "it is a socket, not a file"},
        {"a folder", [] { fs::create_directory("rudurar.lock"); }, false,
         "it is a folder, not a file"},
        {"a named pipe", [] { ASSERT_EQ(mkfifo("rudurar.lock", 0666), 0); }, false,
         "it is a named pipe, not a file"},
        {"another user's private file",
         [] {
             write_file("rudurar.lock", {});
             fs::permissions("rudurar.lock", geteuid() == 0 ? fs::perms::owner_read |
                                                                  fs::perms::owner_write
                                                            : fs::perms::none);
         },
         geteuid() == 0, "Permission denied"},
        {"a link out of the folder",
         [&] {
             write_file(logs + "/outside", theirs);
             fs::create_symlink(logs + "/outside", "rudurar.lock");
         },
         false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        write_file("x.rudurar-tmp.Aa11Bb", theirs);
        fs::permissions("x.rudurar-tmp.Aa11Bb", fs::perms::all);
        const auto before = folder_contents();
        const pid_t pid = start_runner({"--frames", "5", "--dump-bank", "1", "bank.bin"}, logs,
                                       c.as_nobody);
        const int status = wait_status(pid);
        const std::string err = log("err.txt");
        if (c.why) {
            EXPECT_EQ(status, 1) << err;
            EXPECT_NE(err.find("cannot be locked for this RUDURAR alone: rudurar.lock there "
                               "cannot be used (" +
                               std::string(c.why) + ")"),
                      std::string::npos)
                << err;
            EXPECT_EQ(folder_contents(), before);
        } else {
            EXPECT_EQ(status, 0) << err;
            EXPECT_EQ(read_file(logs + "/outside"), theirs);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("rudurar.lock")));
            EXPECT_FALSE(fs::exists("x.rudurar-tmp.Aa11Bb"));
            fs::remove("bank.bin");
        }
        fs::remove_all("rudurar.lock");
        fs::remove("x.rudurar-tmp.Aa11Bb");
    }
}

// An output named like the lock file (or a link to it) is refused: written,
// it would take the lock's place and let a second runner into the folder.
TEST_F(WorkFolder, AnOutputNamedLikeTheLockIsRefused) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    fs::create_symlink("rudurar.lock", "bank.bin");
    for (const char *name : {"rudurar.lock", "bank.bin"}) {
        SCOPED_TRACE(name);
        const auto r = run({"--frames", "5", "--dump-bank", "1", name});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("lock file"), std::string::npos) << r.err;
        EXPECT_EQ(fs::file_size("rudurar.lock"), 0u);
    }
    // A runner holding the folder keeps it while a second one is refused.
    const pid_t first = start_runner({"--frames", "100000000"}, logs);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists("CURRENT.ROM") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto second = run({"--frames", "5", "--dump-bank", "1", "rudurar.lock"});
    EXPECT_EQ(second.status, 1);
    const auto third = run({"--frames", "5"});
    EXPECT_EQ(third.status, 1);
    EXPECT_NE(third.err.find("is in use by another RUDURAR"), std::string::npos) << third.err;
    kill(first, SIGKILL);
    wait_status(first);
}

// A runner started in the folder a file is being saved to (by another
// program, whose own working folder is elsewhere) leaves that save's
// temporary file alone, and the save completes.
TEST_F(WorkFolder, ARunnerStartingWhereAFileIsSavedLeavesTheSave) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    std::vector<uint8_t> saved(2000000);
    for (size_t i = 0; i < saved.size(); ++i) saved[i] = uint8_t(i * 7);
    run_result second{};
    const safe_write_result result = safe_write_file("recording.wav", [&](FILE *f, std::string *) {
        if (std::fwrite(saved.data(), 1, saved.size() / 2, f) != saved.size() / 2) return false;
        std::fflush(f);
        second = run({"--frames", "5"});
        return std::fwrite(saved.data() + saved.size() / 2, 1, saved.size() / 2, f) ==
               saved.size() / 2;
    });
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err.find("Removed"), std::string::npos) << second.err;
    EXPECT_EQ(result, SAFE_WRITTEN);
    EXPECT_EQ(read_file("recording.wav"), saved);
}

// A read-only folder: with every file in it the machine starts without a
// word; with only the ROM files it starts and says once that nothing can
// be saved; without ROM files the message names them, not "none".
TEST_F(WorkFolder, ReadOnlyFolderStartsTheMachine) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    // The runner as nobody must reach the folder.
    for (fs::path p = work.path(); p != p.root_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(logs, fs::perms::all);
    const auto run_read_only = [&](const char *case_name) {
        fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec |
                                 fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        for (const auto &e : fs::directory_iterator("."))
            fs::permissions(e.path(), fs::perms::others_read, fs::perm_options::add);
        const pid_t pid =
            start_runner({"--frames", "50", "--type", "PRINT 6*7\\r", "--frames", "20",
                          "--screen-text"},
                         logs, true);
        const int status = wait_status(pid);
        fs::permissions(".", fs::perms::owner_all, fs::perm_options::add);
        SCOPED_TRACE(case_name);
        return std::make_tuple(status, log("out.txt"), log("err.txt"));
    };
    {
        ASSERT_EQ(run({"--frames", "2"}).status, 0); // every file written
        const auto before = folder_contents();
        const auto [status, out, err] = run_read_only("every file there");
        EXPECT_EQ(status, 0) << err;
        EXPECT_NE(out.find(" 42"), std::string::npos) << out;
        EXPECT_EQ(err, "");
        EXPECT_EQ(folder_contents(), before);
    }
    {
        for (const char *f : {"VELTROM.CFG", "CURRENT.ROM", "none", "rudurar.lock"}) fs::remove(f);
        const auto [status, out, err] = run_read_only("only the ROM files");
        EXPECT_EQ(status, 0) << err;
        EXPECT_NE(out.find(" 42"), std::string::npos) << out;
        // Said once, in one line, naming the cause.
        EXPECT_EQ(lines(err).size(), 1u) << err;
        EXPECT_NE(err.find("cannot be written (Permission denied)"), std::string::npos) << err;
    }
    {
        for (const char *f : {"lynx48-1.rom", "lynx48-2.rom"}) fs::remove(f);
        const auto [status, out, err] = run_read_only("no ROM files");
        EXPECT_EQ(status, 1);
        EXPECT_NE(err.find("lynx48-1.rom"), std::string::npos) << err;
        EXPECT_EQ(err.find("ROM number 2 - none"), std::string::npos) << err;
    }
}

// A folder with no space left (a 64 KiB file system of its own, in a
// mount namespace of the test's): the ROM files fit, CURRENT.ROM does not;
// the machine starts, and the lack of space is said once.
TEST_F(WorkFolder, FullFolderStartsTheMachine) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    if (std::system("unshare -Urm true 2>/dev/null") != 0 &&
        std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "no mount namespace here (unshare -m) for a small file system";
    fs::create_directory("small");
    const std::string script =
        "mount -t tmpfs -o size=64k tmpfs small && cp lynx48-1.rom lynx48-2.rom small/ && "
        "cd small && " RUDURAR_HEADLESS
        " --frames 50 --type 'PRINT 6*7\\r' --frames 20 --screen-text";
    const std::string as = std::system("unshare -Urm true 2>/dev/null") == 0 ? "-Urm" : "-m";
    const std::string cmd = "unshare " + as + " sh -c \"" + script + "\" >" + logs +
                            "/out.txt 2>" + logs + "/err.txt";
    const int raw = std::system(cmd.c_str());
    const std::string out = log("out.txt"), err = log("err.txt");
    ASSERT_TRUE(WIFEXITED(raw)) << err;
    EXPECT_EQ(WEXITSTATUS(raw), 0) << err;
    EXPECT_NE(out.find(" 42"), std::string::npos) << out;
    EXPECT_EQ(lines(err).size(), 1u) << err;
    EXPECT_NE(err.find("There is no space left in the folder"), std::string::npos) << err;
}

} // namespace
