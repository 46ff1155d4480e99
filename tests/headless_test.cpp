// build/rudurar-headless as a script uses it: actions in order, exit
// status, usage errors, and the files it writes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "machine_fixture.h"

namespace fs = std::filesystem;

namespace {

struct run_result {
    // Exit status of the command, or -1 when it did not end by a normal exit, so such an end never
    // matches the 0, 1 or 2 the tests expect.
    int status;
    std::string out, err;
};

// Copies the bytes as they are, line ends and zero bytes included, so text can be searched and
// compared exactly.
std::string slurp(const std::string &name) {
    const auto bytes = read_file(name);
    return {bytes.begin(), bytes.end()};
}

// Run the headless runner in the working directory. Arguments are passed
// through the shell in single quotes.
run_result run(const std::vector<std::string> &args) {
    std::string cmd = RUDURAR_HEADLESS;
    for (const std::string &a : args) {
        std::string quoted = "'";
        // A single quote can't stand inside a single-quoted shell word, so the word is closed, an
        // escaped quote added and the word reopened: a'b is sent as 'a'\''b'. Backslashes need no
        // care here and reach the runner unchanged.
        for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        cmd += " " + quoted + "'";
    }
    // Both streams are captured in files in the working directory, so tests must not use these two
    // names for their own files.
    cmd += " >stdout.txt 2>stderr.txt";
    const int raw = std::system(cmd.c_str());
    run_result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp("stdout.txt"), slurp("stderr.txt")};
    // Removed before returning, so that a directory listing taken after a run shows what the
    // runner left and not the captured output.
    fs::remove("stdout.txt");
    fs::remove("stderr.txt");
    return r;
}

// A final newline adds no empty element: "a\n" gives one line and "" gives none, which lets a test
// count messages by size.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Drops leading spaces only. For a string of nothing but spaces the search gives npos, and the
// erase then empties it.
std::string trim(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

// Names in the current directory, without descending into subdirectories. A set makes two listings
// comparable whatever order the iterator yields; a change to a file's contents does not show.
std::set<std::string> dir_listing() {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
    return names;
}

class Headless : public ::testing::Test {
protected:
    TempWorkDir work;
};

TEST_F(Headless, PrintsTheSumBelowTheEchoedCommand) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    // The argument holds a backslash and an r, not a carriage return: the runner turns the escape
    // into Return. The second 100 frames give the ROM time to run the command before the screen is
    // read.
    const auto r = run({"--frames", "300", "--type", "PRINT 2+2\\r", "--frames", "100",
                        "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = lines(r.out);
    const auto cmd = std::find_if(rows.begin(), rows.end(),
                                  [](const std::string &l) { return trim(l) == ">PRINT 2+2"; });
    ASSERT_NE(cmd, rows.end()) << r.out;
    // The row below the command must exist before cmd[1] is read.
    ASSERT_NE(cmd + 1, rows.end()) << r.out;
    EXPECT_EQ(trim(cmd[1]), "4") << r.out;
    // The first run writes the ROM set file from the defaults without a
    // word: a first start is not a failure.
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists("VELTROM.CFG"));
}

TEST_F(Headless, WorksInTheDirectoryGiven) {
    REQUIRE_48K_ROMS();
    fs::create_directory("lynx");
    fs::current_path("lynx");
    copy_48k_roms();
    // Back to the parent, so that only --dir can lead the runner to the ROM files in lynx.
    fs::current_path("..");
    const auto r = run({"--dir", "lynx", "--frames", "10", "--dump-bank", "0", "rom.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists("lynx/CURRENT.ROM"));
    EXPECT_TRUE(fs::exists("lynx/rom.bin")); // relative to the directory
}

TEST_F(Headless, UsageErrorsChangeNothing) {
    // Unknown options, missing values, malformed or out-of-range numbers, bad escapes, a missing
    // directory and a stray argument. The last case begins with a valid action, which must not run
    // either. No ROMs are copied, so status 2 instead of 1 also shows that the arguments are
    // rejected before the machine starts.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--frames"},
        {"--frames", "x"},
        {"--frames", "-1"},
        {"--frames", "10x"},
        {"--machine", "8"},
        {"--speed", "10"},
        {"--speed", "-1"},
        {"--type", "a\\q"},
        {"--type", "trailing\\"},
        {"--dump-bank", "5", "f.bin"},
        {"--dump-bank", "1"},
        {"--screenshot"},
        {"--dir", "no-such-directory", "--frames", "1"},
        {"--frames", "1", "extra"},
    };
    // Taken once, before the first case, so a file left by one case also fails the check.
    const auto before = dir_listing();
    for (const auto &args : cases) {
        const auto r = run(args);
        std::string shown;
        for (const auto &a : args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        ASSERT_EQ(lines(r.err).size(), 1u) << shown << ": " << r.err;
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix.
        EXPECT_EQ(r.err.rfind("rudurar-headless: ", 0), 0u) << r.err;
        EXPECT_EQ(dir_listing(), before) << shown;
    }
}

TEST_F(Headless, TextTheKeyboardCannotTypeIsAUsageError) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const auto r = run({"--frames", "50", "--type", "PRINT ~", "--screen-text"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no key for '~'"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, ""); // the later action did not run
}

TEST_F(Headless, HelpIsNotAnError) {
    const auto r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--screen-text"), std::string::npos);
}

TEST_F(Headless, MissingRomEndsWithStatus1AndTheMessages) {
    const auto r = run({"--frames", "10"});
    EXPECT_EQ(r.status, 1);
    // A first start writes VELTROM.CFG without a word; the set without its
    // slot file is not built, so no CURRENT.ROM is read.
    const std::vector<std::string> want = {
        ":( Sorry, couldn't find ROM number 0 - lynx48-1.rom",
        "Couldn't open the working ROM",
    };
    // Comparing the whole list also fails on an extra message or a different order.
    EXPECT_EQ(lines(r.err), want);
}

TEST_F(Headless, MachineGivenFirstIsTheOneThatStarts) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    // The 96K ROM set's files are not here.
    const auto r = run({"--machine", "1", "--frames", "10"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(":( Sorry, couldn't find ROM number 0 - lynx96-1.rom"),
              std::string::npos)
        << r.err;
}

TEST_F(Headless, RomSetWithoutLynxHardwareCannotStart) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    ASSERT_EQ(run({"--frames", "1"}).status, 0); // writes VELTROM.CFG
    std::string cfg = slurp("VELTROM.CFG");
    const auto at = cfg.find("HWTYPE0=0");
    // Replacing at npos would throw, so the test stops here if the setting is not in the file.
    ASSERT_NE(at, std::string::npos);
    // 9 is the length of "HWTYPE0=0"; the new text is equally long, so the rest of the file keeps
    // its place.
    cfg.replace(at, 9, "HWTYPE0=3");
    write_file("VELTROM.CFG", {cfg.begin(), cfg.end()});
    const auto r = run({"--frames", "1", "--screen-text"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("hardware type 3"), std::string::npos) << r.err;
}

TEST_F(Headless, DumpsBanks) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    // Actions run in order: bank 0 is dumped after 100 frames, bank 1 after one more frame run at
    // speed 3.
    const auto r = run({"--frames", "100", "--dump-bank", "0", "b0.bin", "--speed", "3",
                        "--frames", "1", "--dump-bank", "1", "b1.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto b0 = read_file("b0.bin");
    const auto b1 = read_file("b1.bin");
    // The sizes are asserted first because the checks below use fixed offsets into both dumps.
    ASSERT_EQ(b0.size(), 65536u);
    ASSERT_EQ(b1.size(), 65536u);
    const auto rom = read_file("lynx48-1.rom");
    // Only the first 0x0B00 (2816) bytes are compared with the ROM file.
    EXPECT_TRUE(std::equal(rom.begin(), rom.begin() + 0x0B00, b0.begin()));
    // From 0x4000 to the end of the bank, 49152 bytes, each one must read 0xFF.
    EXPECT_TRUE(std::all_of(b0.begin() + 0x4000, b0.end(), [](uint8_t v) { return v == 0xFF; }));
    // At 200 % the key delay is doubled.
    EXPECT_EQ(b1[0x6233] | b1[0x6234] << 8, 4096);
}

TEST_F(Headless, WritesAScreenshot) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const auto r = run({"--frames", "100", "--screenshot", "shot.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto png = read_file("shot.png");
    // The checks below read up to byte 23: 8 bytes of signature, 4 of chunk length, 4 of chunk
    // type, then width and height at 4 bytes each.
    ASSERT_GT(png.size(), 24u);
    const uint8_t sig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(std::begin(sig), std::end(sig), png.begin()));
    // IHDR: 512 x 256.
    EXPECT_EQ(png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19], 512);
    // PNG stores numbers with the high byte first, so a height of 256 is the bytes 0, 0, 1, 0, and
    // 1 << 8 gives 256.
    EXPECT_EQ(png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23], 256);
}

TEST_F(Headless, FailedWriteEndsWithStatus1) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    // Nothing creates no-dir, so each write fails. The --screen-text that follows would print to
    // standard output if the runner went on, which is why empty output shows that it stopped.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--screenshot", "no-dir/shot.png", "--screen-text"},
          std::vector<std::string>{"--dump-bank", "2", "no-dir/b2.bin", "--screen-text"}}) {
        const auto r = run(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("no-dir/"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "actions after the failed one ran";
    }
}

} // namespace
