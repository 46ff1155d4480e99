// What build/rudurar-headless's exit status says: a usage error found
// before anything is done, a failure reported while the actions run, and
// the end asked for by a signal, with the working disk images closed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "file_checks.h"
#include "headless_runner.h"
#include "tap_records.h"

namespace fs = std::filesystem;

namespace {

std::string shown(const std::vector<std::string> &args) {
    std::string s;
    for (const std::string &a : args) s += "'" + a + "' ";
    return s;
}

class HeadlessExit : public ::testing::Test {
protected:
    TempWorkDir work;
};

// Every argument is checked before the first action: a bad one anywhere
// after actions that write files is a usage error that writes nothing, not
// even the machine's own files.
TEST_F(HeadlessExit, ABadArgumentAfterWritingActionsChangesNothing) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const std::vector<std::vector<std::string>> bad = {
        {"--type", "PRINT ~"},        // a character no Lynx key gives
        {"--type", "A|B"},
        {"--type", "tab\there"},
        {"--frames", " 5"},           // numbers: digits, or hexadecimal after 0x, only
        {"--frames", "\t5"},
        {"--frames", "5 "},
        {"--frames", "+5"},
        {"--frames", "-0"},
        {"--frames", "5x"},
        {"--frames", ""},
        {"--frames", "0x"},
        {"--frames", "0x-5"},
        {"--frames", "-0x5"},
        {"--frames", "1e3"},
        {"--frames", "99999999999999999999999"},
        {"--frames", "0x10000000000000000000"},
        {"--frames", "100000001"},
        {"--tape-speed-adjust", "+5"},
        {"--tape-speed-adjust", "--5"},
        {"--tape-speed-adjust", "-51"},
        {"--tape-threshold", "7"},
        {"--tape-threshold", "Auto"},
        {"--machine", "8"},
        {"--drive", "C"},
        {"--tape", "stop"},
        {"--fast-tape", "yes"},
        {"--screenshot", ""},         // a file's name must be there
        {"--dump-bank", "1", ""},
        {"--load-tape", ""},
        {"--memscan", "0"},           // a missing argument
        {"--type", "\\q"},
        {"--bogus"},
    };
    const auto before = dir_contents();
    for (const auto &tail : bad) {
        std::vector<std::string> args = {"--frames", "10", "--dump-bank", "1", "bank.bin",
                                         "--screenshot", "shot.png", "--screen-text"};
        args.insert(args.end(), tail.begin(), tail.end());
        const auto r = run(args);
        EXPECT_EQ(r.status, 2) << shown(tail);
        EXPECT_EQ(r.out, "") << shown(tail);
        ASSERT_EQ(lines(r.err).size(), 1u) << shown(tail) << ": " << r.err;
        EXPECT_EQ(r.err.rfind("rudurar-headless: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(tail[0]), std::string::npos) << r.err;
        EXPECT_EQ(dir_contents(), before) << shown(tail);
    }
}

TEST_F(HeadlessExit, ANumberThatIsNotOneSaysWhatANumberIs) {
    const auto r = run({"--frames", " 5"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "rudurar-headless: --frames needs a whole number from 0 to 100000000, not "
                     "' 5': a number is decimal digits, or hexadecimal digits after 0x (try "
                     "--help)\n");
}

TEST_F(HeadlessExit, NumbersInDecimalAndHexadecimalAreTaken) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const std::vector<std::vector<std::string>> good = {
        {"--frames", "0x10"}, {"--frames", "0X0a"},   {"--frames", "010"},
        {"--frames", "0"},    {"--tape-speed-adjust", "-50"}, {"--tape-speed-adjust", "-0"},
        {"--memscan", "0", "0xfff8"},
    };
    for (const auto &args : good) {
        const auto r = run(args);
        EXPECT_EQ(r.status, 0) << shown(args) << r.err;
    }
}

// A failure the machine reports while the actions run does not stop them,
// and the run ends with status 1. A SAVE that cannot be written is the
// ROM's own tape error on the Lynx ("Bad Tape"), which stops the program.
TEST_F(HeadlessExit, FailuresReportedWhileRunningEndWithStatus1) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    fs::create_directory("DIR.TAP"); // where SAVE "DIR" would write
    write_file("BAD.TAP", {'n', 'o', 't', ' ', 'a', ' ', 't', 'a', 'p', 'e'});
    const std::string program = "10 PRINT \\\"ONE\\\"\\r30 PRINT \\\"THREE\\\"\\r";
    struct failure_case {
        std::string typed; // after the program
        std::string shows; // on the Lynx screen afterwards; "" nothing asked
        bool ran;          // the program was RUN (and stopped at the failure)
        std::string said;  // on standard error
    } cases[] = {
        {"20 SAVE \\\"DIR\\\"\\rRUN\\r", " Bad Tape in line 20", true,
         ":( Couldnt write the TAP file"},
        {"20 SAVE \\\"A/B\\\"\\rRUN\\r", " Bad Tape in line 20", true,
         ":( SAVE not written: the name is not a plain file name"},
        {"SAVE \\\"DIR\\\"\\r", " Bad Tape", false, ":( Couldnt write the TAP file"},
        {"LOAD \\\"BAD\\\"\\r", "", false, "BAD.TAP: it has no quoted name"},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.typed);
        const auto r = run({"--frames", "150", "--type", program + c.typed, "--frames", "60",
                            "--type", "\\ePRINT 6*7\\r", "--frames", "20", "--screen-text"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // The actions after the failure ran.
        EXPECT_NE(r.out.find("\n 42\n"), std::string::npos) << r.out;
        if (!c.shows.empty()) {
            EXPECT_NE(r.out.find("\n" + c.shows + "\n Ready!\n"), std::string::npos) << r.out;
        }
        if (c.ran) {
            EXPECT_NE(r.out.find(" ONE\n"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find(" THREE\n"), std::string::npos) << "the program went on";
        }
    }
    // The same SAVE written: status 0, and the program goes on.
    const auto r = run({"--frames", "150", "--type", program + "20 SAVE \\\"OK\\\"\\rRUN\\r",
                        "--frames", "60", "--screen-text"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file("OK.TAP"));
    EXPECT_NE(r.out.find(" ONE\n THREE\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Bad Tape"), std::string::npos) << r.out;
}

TEST_F(HeadlessExit, ARealDriveThatCannotBeOpenedEndsWithStatus1) {
    REQUIRE_48K_ROMS();
    if (access("/dev/fd0", F_OK) == 0) GTEST_SKIP() << "this computer has a floppy drive";
    copy_48k_roms();
    const auto r = run({"--disk-type", "3", "--drive-size"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err), std::vector<std::string>{"VELT Disk REAL (OPEN) ERROR"});
    EXPECT_EQ(r.out, "Unknown\n"); // the action after it ran
}

// ---- Signals -------------------------------------------------------------

// A TAP record of machine code that writes one sector to drive A through
// the controller (the disk tests' fixture program write_sectors, at 6400h
// with its parameter block at 6F00h): logical sector 25 (track 2, sector
// 6) from a pattern at 7000h, then HALT.
constexpr size_t WRITTEN_SECTOR = 25, SECTOR_BYTES = 512;

uint8_t pattern_byte(size_t i) { return uint8_t(i * 7 + 3); }

std::vector<uint8_t> sector_writer() {
    const std::vector<uint8_t> program = read_file(RUDURAR_DISK_FIXTURES "/write_sectors.bin");
    std::vector<uint8_t> mem(0x7400 - 0x6400, 0);
    std::copy(program.begin(), program.end(), mem.begin());
    uint8_t *params = mem.data() + (0x6F00 - 0x6400);
    params[0] = 0x00;                         // drive A, side 0
    params[4] = 0x00, params[5] = 0x70;       // the buffer, 7000h
    params[30] = 1;                           // one side
    params[31] = uint8_t(WRITTEN_SECTOR), params[32] = 0;
    params[33] = 1;                           // one sector
    for (size_t i = 0; i < 1024; ++i) mem[0x7000 - 0x6400 + i] = pattern_byte(i);
    return record("W", 'M', 0x6400, mem, 0x6400);
}

bool sector_written() {
    const auto disk = read_file("lynxdisk0");
    if (disk.size() < (WRITTEN_SECTOR + 1) * SECTOR_BYTES) return false;
    for (size_t i = 0; i < SECTOR_BYTES; ++i)
        if (disk[WRITTEN_SECTOR * SECTOR_BYTES + i] != pattern_byte(i)) return false;
    return true;
}

// The runner started with `args`, its output going to out.txt and err.txt.
pid_t start_runner(const std::vector<std::string> &args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv = {const_cast<char *>(RUDURAR_HEADLESS)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(99);
        execv(RUDURAR_HEADLESS, argv.data());
        _exit(98);
    }
    return pid;
}

// SIGTERM, SIGINT and SIGHUP each stop the runner between two frames of a
// long run (or two instructions' checks of --until-pc): the actions after
// it do not run, the working disk images are closed as at any end (the
// sector a program wrote is in the image), and the status is 128 + the
// signal's number.
TEST_F(HeadlessExit, QuitSignalsEndInOrderWithStatus128PlusTheSignal) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const std::vector<uint8_t> tape = sector_writer();
    ASSERT_GT(tape.size(), 4000u) << "no fixture program in " RUDURAR_DISK_FIXTURES;
    write_file("W.TAP", tape);
    struct signal_case {
        int sig;
        std::vector<std::string> long_action;
    } cases[] = {
        {SIGTERM, {"--frames", "100000000"}},
        {SIGINT, {"--frames", "100000000"}},
        {SIGHUP, {"--frames", "100000000"}},
        {SIGTERM, {"--until-pc", "0x0000", "100000000"}},
    };
    for (const signal_case &c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + " in " + c.long_action[0]);
        fs::remove("lynxdisk0");
        // The last case's output must not be read as this one's before the
        // runner has made its own.
        fs::remove("out.txt");
        // --drive-size says when the program has written its sector.
        std::vector<std::string> args = {"--load-tape", "W.TAP", "--frames", "100",
                                         "--drive-size"};
        args.insert(args.end(), c.long_action.begin(), c.long_action.end());
        args.push_back("--screen-text");
        const pid_t pid = start_runner(args);
        ASSERT_GT(pid, 0);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (slurp("out.txt").find("400k\n") == std::string::npos &&
               std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Well into the long action.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(pid, c.sig), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const auto took = std::chrono::steady_clock::now() - sent;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself: " << slurp("err.txt");
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.sig);
        EXPECT_LT(took, std::chrono::seconds(5));
        const std::string out = slurp("out.txt");
        EXPECT_TRUE(out.size() >= 5 && out.compare(out.size() - 5, 5, "400k\n") == 0)
            << "an action after the stopped one ran:\n" << out;
        EXPECT_EQ(slurp("err.txt"), "");
        EXPECT_TRUE(sector_written()) << "the working disk image was not closed";
    }
}

} // namespace
