// build/rudurar-headless as a script uses it: actions in order, exit
// status, usage errors, and the files it writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <regex>
#include <filesystem>
#include <set>
#include <sstream>

#include "file_checks.h"
#include "keyboard/rom_keys.h"
#include "headless_runner.h"
#include "large_files.h"
#include "machine_fixture.h"
#include "typing_texts.h"

namespace fs = std::filesystem;

namespace {

std::string trim(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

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
    const auto r = run({"--frames", "300", "--type", "PRINT 2+2\\r", "--frames", "100",
                        "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = lines(r.out);
    const auto cmd = std::find_if(rows.begin(), rows.end(),
                                  [](const std::string &l) { return trim(l) == ">PRINT 2+2"; });
    ASSERT_NE(cmd, rows.end()) << r.out;
    ASSERT_NE(cmd + 1, rows.end()) << r.out;
    EXPECT_EQ(trim(cmd[1]), "4") << r.out;
    // The first run writes the ROM set file from the defaults without a
    // word: a first start is not a failure.
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists("VELTROM.CFG"));
}

// --type at every speed, 25 % to 32000 %: every character the Lynx keyboard
// has comes out exactly once, in stretches that fit the prompt line, and a
// command typed after them runs.
class HeadlessTyping : public Lynx48Test {};

TEST_F(HeadlessTyping, EveryCharacterOnceAtEverySpeed) {
    // The characters with a key in the 48K ROM's own tables.
    find_rom_key_tables();
    const std::string all = rom_keyboard_characters();
    ASSERT_GE(all.size(), 76u) << all;
    copy_48k_roms();
    for (int speed = 0; speed < 10; ++speed) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        std::vector<std::string> args = {"--speed", std::to_string(speed), "--frames", "150"};
        std::vector<std::string> stretches;
        for (size_t at = 0; at < all.size(); at += 20) {
            const std::string stretch = all.substr(at, 20);
            std::string arg;
            for (char c : stretch) arg += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
            stretches.push_back(stretch);
            // The stretch, the screen read, then Escape and Return for a
            // fresh line.
            for (const std::string &a : {std::string("--type"), arg, std::string("--frames"),
                                         std::string("5"), std::string("--screen-text"),
                                         std::string("--type"), std::string("\\e\\r")})
                args.push_back(a);
        }
        for (const char *a : {"--type", "PRINT 123*3\\r", "--frames", "5", "--screen-text"})
            args.push_back(a);
        const auto r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Each screen read ends with the prompt line of the stretch typed.
        const auto rows = lines(r.out);
        std::vector<std::string> prompts;
        for (const std::string &l : rows)
            if (l.rfind(" >", 0) == 0) prompts.push_back(l.substr(2));
        for (const std::string &stretch : stretches)
            EXPECT_NE(std::find(prompts.begin(), prompts.end(), stretch), prompts.end())
                << stretch << "\n" << r.out;
        EXPECT_EQ(std::count(rows.begin(), rows.end(), " 369"), 1) << r.out;
    }
}

// --type into a machine that reads no keys (DI; HALT): the keys wait in the
// queue for ten seconds of its time, then the runner goes on. A text longer
// than the queue is typed as far as the queue holds it, and the rest, never
// queued, is said and counts as a failure; the runner never hangs.
TEST_F(Headless, TypingIntoAMachineThatReadsNoKeysGivesUp) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const struct {
        size_t length;
        int status;
        const char *said; // nullptr: nothing
    } cases[] = {
        {30000, 0, nullptr},
        {40000, 1, "the last 7232 of 40000 characters were not typed (from \"AAAA"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        // A limit the runner meets with ample room on a busy machine; it
        // needs well under a second.
        const std::string cmd = std::string("timeout 300 ") + RUDURAR_HEADLESS +
                                " --frames 100 --poke 1 0x8000 0xF3 --poke 1 0x8001 0x76"
                                " --set-reg PC=0x8000 --type '" +
                                std::string(c.length, 'A') +
                                "' --frames 2 --status >out.txt 2>err.txt";
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        const std::string err = slurp("err.txt"), out = slurp("out.txt");
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << err;
        if (c.said) {
            EXPECT_EQ(lines(err).size(), 1u) << err;
            EXPECT_NE(err.find(c.said), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        // The actions after it ran: the machine stands at its HALT.
        EXPECT_EQ(out.rfind("PC:8001 ", 0), 0u) << out;
    }
}

TEST_F(Headless, WorksInTheDirectoryGiven) {
    REQUIRE_48K_ROMS();
    fs::create_directory("lynx");
    fs::current_path("lynx");
    copy_48k_roms();
    fs::current_path("..");
    const auto r = run({"--dir", "lynx", "--frames", "10", "--dump-bank", "0", "rom.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists("lynx/CURRENT.ROM"));
    EXPECT_TRUE(fs::exists("lynx/rom.bin")); // relative to the directory
}

TEST_F(Headless, UsageErrorsChangeNothing) {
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
        {"--dir", "", "--frames", "1"},
        {"--frames", "1", "extra"},
        {"--disassemble", "5", "0", "1"},
        {"--disassemble", "0", "0x10000", "1"},
        {"--disassemble", "0", "0x", "1"},
        {"--disassemble", "0", "0x-1", "1"},
        {"--disassemble", "0", "0xg0", "1"},
        {"--disassemble", "0", "0"},
        {"--until-pc", "0x1234"},
        {"--until-pc", "-1", "5"},
        {"--until-pc", "0x1234", "ten"},
        {"--break"},
        {"--break", "0x10000"},
        {"--break", "-1"},
        {"--poke", "5", "0", "0"},
        {"--poke", "1", "0x10000", "0"},
        {"--poke", "1", "0", "256"},
        {"--poke", "1", "0"},
        {"--set-reg"},
        {"--step"},
        {"--step", "-1"},
        {"--watch", "0x6236"},
        {"--watch", "0x6236", "x"},
        {"--watch", "0x10000", "w"},
        {"--watch", "0xFFFF:2", "w"},
        {"--watch", "0x6000:0", "rw"},
        {"--watch", "0x6000:", "r"},
        {"--watch", ":4", "r"},
        {"--break-port", "0x86"},
        {"--break-port", "0x10000", "in"},
        {"--break-port", "0x86", "both"},
        {"--trace", "0", "t.txt"},
        {"--trace", "1025", "t.txt"},
        {"--trace", "10"},
        {"--trace", "10", ""},
    };
    const auto before = dir_listing();
    for (const auto &args : cases) {
        const auto r = run(args);
        std::string shown;
        for (const auto &a : args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        ASSERT_EQ(lines(r.err).size(), 1u) << shown << ": " << r.err;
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

// The runner never touches the desktop's settings file: its setters (the
// machine type and the speed, at start and as actions) write nothing, and
// a file that is there is neither read nor changed.
TEST_F(Headless, NeverWritesTheSettingsFile) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    auto r = run({"--speed", "3", "--machine", "0", "--frames", "5", "--speed", "5", "--machine",
                  "0", "--frames", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists("VELTCONF.CFG"));
    const std::string desktop = "emu_speed= 9\nmc_type= 2\nSoundEnable= 1\n";
    write_file("VELTCONF.CFG", std::vector<uint8_t>(desktop.begin(), desktop.end()));
    r = run({"--speed", "4", "--frames", "5", "--speed", "1", "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp("VELTCONF.CFG"), desktop);
}

// A ROM set file of gigabytes is refused by its size: the runner, its
// address space held to 1 GiB, starts at once on the default sets, says
// why, and leaves the file as it is.
TEST_F(Headless, HugeRomSetFileIsRefusedAndKept) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    ASSERT_TRUE(sparse_file("VELTROM.CFG", {}, 2 * GiB));
    const std::string limit = address_space_can_be_limited ? "ulimit -v 1048576 && " : "";
    const std::string cmd = limit + RUDURAR_HEADLESS + " --frames 5 >stdout.txt 2>stderr.txt";
    const auto start = std::chrono::steady_clock::now();
    const int raw = std::system(("sh -c '" + cmd + "'").c_str());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const std::string err = slurp("stderr.txt");
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw) << "\n" << err;
    // The run goes on with the default sets; the refusal is a failure said,
    // so the run ends 1.
    EXPECT_EQ(WEXITSTATUS(raw), 1) << err;
    EXPECT_LT(took.count(), 20.0);
    EXPECT_EQ(lines(err), std::vector<std::string>{
                              ":( VELTROM.CFG is 2147483648 bytes, over the 1048576-byte limit of "
                              "a settings file - not read; the ROM sets stay as they were, and "
                              "the file is kept"});
    EXPECT_EQ(fs::file_size("VELTROM.CFG"), 2 * GiB);
}

TEST_F(Headless, MissingRomEndsWithStatus1AndTheMessages) {
    // One of the two files is there: only the other is named.
    write_file("lynx48-2.rom", std::vector<uint8_t>(8192, 0xC9));
    const auto r = run({"--frames", "10"});
    EXPECT_EQ(r.status, 1);
    // A first start writes VELTROM.CFG without a word; the set without its
    // slot file is not built. One message says what is missing, where it
    // was looked for and what to do.
    const std::vector<std::string> want = {
        "The Lynx 48K cannot start: a ROM file of its set is missing.",
        "Missing:",
        "    lynx48-1.rom",
        "Looked for in: " + fs::current_path().string(),
        "Copy the ROM image files of your Lynx into that folder under these names, or name "
        "other files for this machine type in the ROM builder.",
    };
    EXPECT_EQ(lines(r.err), want);
    EXPECT_FALSE(fs::exists("CURRENT.ROM"));
}

TEST_F(Headless, MachineGivenFirstIsTheOneThatStarts) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    // The 96K ROM set's files are not here.
    const auto r = run({"--machine", "1", "--frames", "10"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("The Lynx 96K cannot start: ROM files of its set are missing.\n"
                         "Missing:\n    lynx96-1.rom\n    lynx96-2.rom\n    lynx96-3.rom\n"),
              std::string::npos)
        << r.err;
}

TEST_F(Headless, RomSetWithoutLynxHardwareCannotStart) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    ASSERT_EQ(run({"--frames", "1"}).status, 0); // writes VELTROM.CFG
    std::string cfg = slurp("VELTROM.CFG");
    const auto at = cfg.find("HWTYPE0=0");
    ASSERT_NE(at, std::string::npos);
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
    const auto r = run({"--frames", "100", "--dump-bank", "0", "b0.bin", "--speed", "3",
                        "--frames", "1", "--dump-bank", "1", "b1.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto b0 = read_file("b0.bin");
    const auto b1 = read_file("b1.bin");
    ASSERT_EQ(b0.size(), 65536u);
    ASSERT_EQ(b1.size(), 65536u);
    const auto rom = read_file("lynx48-1.rom");
    EXPECT_TRUE(std::equal(rom.begin(), rom.begin() + 0x0B00, b0.begin()));
    EXPECT_TRUE(std::all_of(b0.begin() + 0x4000, b0.end(), [](uint8_t v) { return v == 0xFF; }));
    // The dump is taken after the frame at the new speed: the key delay is
    // the ROM's own in machine time at every speed.
    EXPECT_EQ(b1[0x6233] | b1[0x6234] << 8, 2048);
}

TEST_F(Headless, WritesAScreenshot) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const auto r = run({"--frames", "100", "--screenshot", "shot.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto png = read_file("shot.png");
    ASSERT_GT(png.size(), 24u);
    const uint8_t sig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(std::begin(sig), std::end(sig), png.begin()));
    // IHDR: 512 x 256.
    EXPECT_EQ(png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19], 512);
    EXPECT_EQ(png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23], 256);
}

TEST_F(Headless, FailedWriteEndsWithStatus1) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--screenshot", "no-dir/shot.png", "--screen-text"},
          std::vector<std::string>{"--dump-bank", "2", "no-dir/b2.bin", "--screen-text"}}) {
        const auto r = run(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("no-dir/"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "actions after the failed one ran";
    }
}

// A machine whose ROM set cannot be built does not start from the image of
// an earlier run: status 1 with the build's message, at start or later, and
// the earlier image stays as it was.
TEST_F(Headless, FailedBuildEndsWithStatus1AndKeepsTheOldImage) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    ASSERT_EQ(run({"--frames", "1"}).status, 0);
    const auto image = read_file("CURRENT.ROM");
    ASSERT_EQ(image.size(), 65536u);
    // The 96K set's files as short files; the 48K's second ROM cut short.
    for (const char *f : {"lynx96-1.rom", "lynx96-2.rom", "lynx96-3.rom"})
        write_file(f, std::vector<uint8_t>(8192, 0));
    write_file("lynx96-2.rom", std::vector<uint8_t>(4000, 0));
    struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--machine", "1", "--screen-text"},
         ":( Encountered a bad ROM size for ROM number 1, size was 4000"},
        {{"--frames", "1", "--machine", "1", "--screen-text"},
         ":( Encountered a bad ROM size for ROM number 1, size was 4000"},
        {{"--machine", "5", "--screen-text"},
         ":( ROM set 5 has no ROM files: all its slots are \"none\""},
        {{"--frames", "1", "--machine", "6", "--screen-text"},
         ":( ROM set 6 has no ROM files: all its slots are \"none\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[1]);
        const auto r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(lines(r.err), (std::vector<std::string>{c.error, "Couldn't open the working ROM"}));
        EXPECT_EQ(read_file("CURRENT.ROM"), image);
    }
    // The 48K's own set cut short: no stale start either.
    write_file("lynx48-2.rom", std::vector<uint8_t>(100, 0));
    const auto r = run({"--frames", "1", "--screen-text"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file("CURRENT.ROM"), image);
}

// --dump-bank never removes or replaces what it did not create: a write
// that fails keeps the old file, a link stays a link, a device stays.
TEST_F(Headless, DumpBankKeepsWhatWasThere) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    write_file("old.bin", old);
    // A directory part that is a file: nothing is touched.
    auto r = run({"--frames", "1", "--dump-bank", "0", "old.bin/b0.bin", "--screen-text"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Cannot write old.bin/b0.bin: Not a directory\n");
    EXPECT_EQ(read_file("old.bin"), old);

    // A named pipe: written through, and it stays.
    {
        fifo_reader reader("pipe");
        r = run({"--dump-bank", "0", "pipe"});
        EXPECT_EQ(r.status, 0) << r.err;
        reader.join();
        EXPECT_EQ(reader.got.size(), 65536u);
    }
    EXPECT_TRUE(fs::is_fifo("pipe"));
    // With no reader at all: refused at once, not waited for.
    r = run({"--dump-bank", "0", "pipe"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot write pipe: no program is reading from it\n");
    EXPECT_TRUE(fs::is_fifo("pipe"));

    // Through a link: the file behind it gets the bank.
    fs::create_symlink("old.bin", "link.bin");
    ASSERT_EQ(run({"--dump-bank", "1", "link.bin"}).status, 0);
    EXPECT_TRUE(fs::is_symlink("link.bin"));
    EXPECT_EQ(read_file("old.bin").size(), 65536u);

    // A device of its own here (/dev/full: every write fails): it stays.
    if (mknod("full", S_IFCHR | 0666, makedev(1, 7)) == 0) {
        r = run({"--dump-bank", "0", "full"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Cannot write full: No space left on device - any old file is kept\n");
        EXPECT_TRUE(fs::is_character_file("full"));
    }

    // Standard output: the bank comes out there, after what was printed.
    const std::string screen = run({"--screen-text"}).out;
    r = run({"--screen-text", "--dump-bank", "0", "/dev/stdout"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), screen.size() + 65536u);
    EXPECT_EQ(r.out.substr(0, screen.size()), screen);
    const std::string rom = slurp("lynx48-1.rom");
    EXPECT_EQ(r.out.substr(screen.size(), 0x0B00), rom.substr(0, 0x0B00));
}

TEST_F(Headless, DisassemblesABankFromAnAddressWithWrap) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    // The ROM's first instructions, then the top of the ROM bank (0xFF, rst
    // 38h) wrapping to 0x0000; addresses in decimal or 0x-hexadecimal.
    const auto r = run({"--disassemble", "0", "0", "4", "--disassemble", "0", "0xFFFE", "3",
                        "--disassemble", "0", "65535", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> want = {
        "0000\tdi",          "0001\tld     a,$20", "0003\tout    ($80),a", "0005\tjp     $003b",
        "FFFE\trst    38h",  "FFFF\trst    38h",   "0000\tdi",          "FFFF\trst    38h",
    };
    EXPECT_EQ(lines(r.out), want);
}

TEST_F(Headless, StatusPrintsTheWindowsTexts) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const auto r = run({"--frames", "50", "--status"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = lines(r.out);
    // Six lines, then (the booted ROM waits for a key in its own code, bank
    // 0) the listing: four lines, the PC line, the lines after it.
    ASSERT_GE(rows.size(), 6u + 5u) << r.out;
    const std::regex regs("PC:([0-9A-F]{4}) IR: [0-9A-F]{2,4} AF:[0-9A-F]{4} HL:[0-9A-F]{4} "
                          "DE:[0-9A-F]{4} BC:[0-9A-F]{4} SP:[0-9A-F]{4} IX:FFFF IY:FFFF");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(rows[0], m, regs)) << rows[0];
    EXPECT_TRUE(std::regex_match(rows[1], std::regex("( [0-9A-F]{4}){10} "))) << rows[1];
    EXPECT_EQ(rows[2].rfind("H TOT: ", 0), 0u) << rows[2];
    EXPECT_EQ(rows[3].rfind("IntSkew: ", 0), 0u) << rows[3];
    EXPECT_TRUE(std::regex_match(rows[4], std::regex("( [0-9A-F]{2}){10} "))) << rows[4];
    EXPECT_TRUE(std::regex_match(rows[5], std::regex("( [0-9A-F]{4,}){10} "))) << rows[5];
    char pc_line[16];
    std::snprintf(pc_line, sizeof pc_line, "->%4lX\t", std::stoul(m[1], nullptr, 16));
    EXPECT_EQ(rows[10].rfind(pc_line, 0), 0u) << rows[10];
}

// The PC stops at the address, after an instruction, and the machine runs
// on from there with the exact timing of one that was never stopped: the
// registers (R counts instructions), the stack, the sound lines and main
// RAM equal those of a plain run of the same frames.
TEST_F(Headless, UntilPcStopsThereAndKeepsTheTiming) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const auto plain = run({"--frames", "100", "--status", "--dump-bank", "1", "plain.bin"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Addresses of the keyboard loop the booted ROM runs, the first of
    // them the one a frame ends at in a plain run.
    for (const char *addr : {"0x09D6", "0x09D7", "2527", "0x09E0"}) {
        const auto r = run({"--frames", "40", "--until-pc", addr, "10", "--status",
                            "--frames", "60", "--status", "--dump-bank", "1", "stopped.bin"});
        ASSERT_EQ(r.status, 0) << addr << ": " << r.err;
        const auto rows = lines(r.out);
        char want[16];
        std::snprintf(want, sizeof want, "PC:%04lX ", std::strtol(addr, nullptr, 0));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].substr(0, 8), want) << addr;
        // The second --status, after the frames, is the plain run's.
        const auto plain_rows = lines(plain.out);
        const std::vector<std::string> second(rows.end() - plain_rows.size(), rows.end());
        EXPECT_EQ(second, plain_rows) << addr;
        EXPECT_EQ(read_file("stopped.bin"), read_file("plain.bin")) << addr;
    }
}

TEST_F(Headless, UntilPcNotReachedFailsWithAMessage) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const auto r = run({"--frames", "50", "--until-pc", "0x1234", "3", "--status"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "") << "the action after the failed one ran";
    EXPECT_NE(r.err.find("--until-pc: the PC did not reach 1234 within 3 frames"),
              std::string::npos)
        << r.err;
}

// A breakpoint stops the run before the instruction at it: status 3, the
// breakpoint and why, then the status texts of that moment, which are
// those of a run stopped there by --until-pc; no action after it runs.
TEST_F(Headless, BreakpointStopsTheRunWithStatus3AndTheStatusOfThatMoment) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    // The keyboard loop of the booted ROM (as in the --until-pc test).
    const auto until = run({"--frames", "40", "--until-pc", "0x09D6", "10", "--status"});
    ASSERT_EQ(until.status, 0) << until.err;
    struct stop_case {
        std::vector<std::string> args;
        const char *why;
    };
    const stop_case cases[] = {
        {{"--frames", "40", "--break", "0x09D6", "--frames", "10", "--status"},
         "Breakpoint 1: PC reached &09D6 (hit 1)"},
        // Decimal, and two breakpoints: the one reached stops the run.
        {{"--break", "0x1234", "--frames", "40", "--break", "2518", "--frames", "10",
          "--screen-text"},
         "Breakpoint 2: PC reached &09D6 (hit 1)"},
        // A breakpoint reached before --until-pc's address stops it too.
        {{"--frames", "40", "--break", "0x09D6", "--until-pc", "0x1234", "10", "--status"},
         "Breakpoint 1: PC reached &09D6 (hit 1)"},
    };
    for (const stop_case &c : cases) {
        const auto r = run(c.args);
        std::string shown;
        for (const auto &a : c.args) shown += a + " ";
        EXPECT_EQ(r.status, 3) << shown << r.err;
        EXPECT_EQ(r.err, "") << shown;
        EXPECT_EQ(r.out, std::string(c.why) + "\n" + until.out) << shown;
    }
    // Not reached: the run goes on to its end.
    const auto r = run({"--break", "0x1234", "--frames", "20", "--disassemble", "0", "0", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0000\tdi\n");
}

// A file's bytes as text.
std::string text_of(const char *name) {
    const auto bytes = read_file(name);
    return std::string(bytes.begin(), bytes.end());
}

// Watchpoints and port breakpoints stop the run after the instruction that
// touched them, with status 3, why, and the status texts; the trace asked
// for before is written then, the last instruction being the one that hit.
TEST_F(Headless, WatchAndPortBreakpointsStopTheRunAndTheTraceIsWritten) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    struct stop_case {
        std::vector<std::string> args;
        const char *why;
        const char *last_traced; // the start of the trace's last line
    };
    const stop_case cases[] = {
        {{"--frames", "40", "--trace", "5", "t.txt", "--watch", "0x6236", "w", "--frames", "5"},
         "Breakpoint 1: write of &00 to &6236 (bank 1) by the instruction at &09C1 (hit 1)",
         "09C1\t"},
        {{"--trace", "3", "t.txt", "--frames", "40", "--watch", "0x6230:8", "rw", "--frames", "5"},
         "Breakpoint 1: ", nullptr},
        {{"--trace", "5", "t.txt", "--break-port", "0x86", "out", "--frames", "5"},
         "Breakpoint 1: OUT of &00 to port &0086 by the instruction at &0047 (hit 1)",
         "0047\tD3 86\tout    ($86),a\tAF=0044 "},
    };
    for (const stop_case &c : cases) {
        std::filesystem::remove("t.txt");
        const auto r = run(c.args);
        std::string shown;
        for (const auto &a : c.args) shown += a + " ";
        EXPECT_EQ(r.status, 3) << shown << r.err;
        EXPECT_EQ(r.out.rfind(c.why, 0), 0u) << shown << r.out;
        EXPECT_NE(r.out.find("\nPC:"), std::string::npos) << shown; // the status texts
        const auto trace = lines(text_of("t.txt"));
        ASSERT_FALSE(trace.empty()) << shown;
        EXPECT_LE(trace.size(), 5u) << shown;
        if (c.last_traced) {
            EXPECT_EQ(trace.back().rfind(c.last_traced, 0), 0u) << shown << trace.back();
        }
    }
    // Nothing stops a run with a breakpoint on a port never written: the
    // trace is written at the end, N lines of seven fields.
    std::filesystem::remove("t.txt");
    const auto r = run({"--trace", "200", "t.txt", "--break-port", "0x1086", "out", "--frames",
                        "10"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto trace = lines(text_of("t.txt"));
    ASSERT_EQ(trace.size(), 200u);
    for (const std::string &l : trace)
        EXPECT_EQ(std::count(l.begin(), l.end(), '\t'), 3) << l;
    // A trace that cannot be written fails the run, which is done otherwise.
    const auto f = run({"--trace", "5", "no-such-folder/t.txt", "--frames", "2"});
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("no-such-folder/t.txt"), std::string::npos) << f.err;
}

// Instructions stepped leave the machine between two of them in the middle
// of a frame, and the frames go on with the exact timing of a run never
// stepped: the status texts and main RAM after them equal a plain run's.
TEST_F(Headless, StepKeepsTheTiming) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const auto plain = run({"--frames", "100", "--status", "--dump-bank", "1", "plain.bin"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Counts that end inside the frame begun: the 60 frames then end where
    // the plain run's do.
    for (const char *n : {"1", "7", "1000", "0x1388"}) {
        const auto r = run({"--frames", "40", "--step", n, "--frames", "60", "--status",
                            "--dump-bank", "1", "stepped.bin"});
        ASSERT_EQ(r.status, 0) << n << ": " << r.err;
        EXPECT_EQ(r.out, plain.out) << n;
        EXPECT_EQ(read_file("stepped.bin"), read_file("plain.bin")) << n;
    }
    // A breakpoint met while stepping stops it as it stops --frames.
    const auto until = run({"--frames", "40", "--until-pc", "0x09D6", "10", "--status"});
    const auto r = run({"--frames", "40", "--break", "0x09D6", "--step", "1000000", "--status"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "Breakpoint 1: PC reached &09D6 (hit 1)\n" + until.out);
}

// --set-reg and --poke change the machine as the next actions see it.
TEST_F(Headless, SetRegAndPokeChangeTheMachine) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const auto r = run({"--frames", "40", "--set-reg", "hl=0x1234", "--set-reg", "BC'=4660",
                        "--set-reg", "SP=0xC000", "--poke", "1", "0x6000", "0xA5", "--status",
                        "--memscan", "1", "0x6000"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = lines(r.out);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_NE(rows[0].find(" HL:1234 "), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find(" SP:C000 "), std::string::npos) << rows[0];
    const auto scan = std::find_if(rows.begin(), rows.end(), [](const std::string &l) {
        return l.rfind("6000", 0) == 0;
    });
    ASSERT_NE(scan, rows.end()) << r.out;
    EXPECT_NE(scan->find("A5"), std::string::npos) << *scan;

    for (const char *bad : {"XY=1", "HL", "HL=", "HL=65536", "HL=0x", "HL=12z", "PC=-1"}) {
        const auto f = run({"--set-reg", bad, "--status"});
        EXPECT_EQ(f.status, 1) << bad;
        EXPECT_EQ(f.out, "") << bad;
        EXPECT_NE(f.err.find("--set-reg: \"" + std::string(bad) + "\" is not NAME=VALUE"),
                  std::string::npos)
            << f.err;
    }
}

// The runner's --disassemble against z80dasm, an independent disassembler,
// instruction by instruction. z80dasm writes numbers and a few names
// differently; its text is brought to ours by the rules in z80dasm_text.
struct listed {
    std::string text;
    unsigned length;
};

std::string collapse_spaces(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// One z80dasm instruction text in this disassembler's notation.
std::string z80dasm_text(std::string t, unsigned addr) {
    std::smatch m;
    t = collapse_spaces(t);
    // Relative targets: "jr $+5" counts from the instruction's address;
    // ours is the target, "$%04x", wrapping at 16 bits.
    if (std::regex_search(t, m, std::regex("\\$([+-][0-9]+)$"))) {
        char target[8];
        std::snprintf(target, sizeof target, "$%04x", (addr + std::stoi(m[1])) & 0xFFFF);
        t = m.prefix().str() + target;
    }
    // rst: "rst 0", "rst 8", "rst 38h"; ours is always two digits and h.
    if (std::regex_match(t, m, std::regex("rst ([0-9a-f]+)h?"))) {
        const unsigned v = unsigned(std::stoul(m[1], nullptr, t.back() == 'h' ? 16 : 10));
        char rst[16];
        std::snprintf(rst, sizeof rst, "rst %02xh", v);
        return rst;
    }
    // Numbers: z80dasm writes a byte as 0NNh and a word as 0NNNNh; ours
    // are $nn and $nnnn.
    t = std::regex_replace(t, std::regex("\\b0([0-9a-f]{4})h\\b"), "$$$1");
    t = std::regex_replace(t, std::regex("\\b0([0-9a-f]{2})h\\b"), "$$$1");
    // Names: z80dasm calls the undocumented shift "sli" (ours "sll", as
    // the table gives it) and ED 70 "in f,(c)" (ours "in 0,(c)").
    t = std::regex_replace(t, std::regex("^sli "), "sll ");
    if (t == "in f,(c)") t = "in 0,(c)";
    return t;
}

// z80dasm's listing of `file` loaded at 0: address -> text and length.
std::map<unsigned, listed> run_z80dasm(const std::string &file) {
    const std::string cmd = "z80dasm -a -t -u -g 0 " + file + " >z80dasm.txt 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::map<unsigned, listed> out;
    std::istringstream in(slurp("z80dasm.txt"));
    // "\t<text>\t\t;<addr>\t<bytes> \t<characters>": the text runs to the
    // first ';' (a defb may carry a comment after its own ';').
    const std::regex line("\t([^;]*);(?:.*;)?([0-9a-f]{4})\t((?:[0-9a-f]{2} )+)\t.*");
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (!std::regex_match(l, m, line)) continue;
        const unsigned addr = unsigned(std::stoul(m[2], nullptr, 16));
        out[addr] = {z80dasm_text(m[1], addr), unsigned(m[3].length() / 3)};
    }
    return out;
}

// Compares `--disassemble 0 0 ...` of the machine in the working directory
// with z80dasm over bank 0's first `size` bytes. Where both start an
// instruction at the same address they must name it alike, unless ours is a
// db line: there z80dasm names an undocumented form (the DD CB d op /
// FD CB d op copies into a register, the ED duplicates of neg, retn, im
// and nop) or groups the bytes into a defb of another length. After such a
// line the two may start at different addresses until they meet again;
// nowhere else. Returns the number of instructions compared.
// Where z80dasm's view of an undocumented form differs from the table's:
// DD/FD CB d op with a register operand (z80dasm "rlc (ix+d) & ld b,(ix+d)",
// ours the # db form), the ED duplicates (z80dasm names some of them, ours
// db $ed,op), a DD or FD before an opcode without an index form (z80dasm a
// defb of two or three bytes, ours db $dd and the opcode on its own line)
// and ED 63 / ED 6B (below).
int compare_with_z80dasm(unsigned size) {
    const auto r = run({"--dump-bank", "0", "bank0.bin", "--disassemble", "0", "0", "65536"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto bank = read_file("bank0.bin");
    bank.resize(size);
    write_file("image.bin", bank);
    const auto theirs = run_z80dasm("image.bin");
    EXPECT_GT(theirs.size(), size / 4);
    int compared = 0, mismatches = 0;
    bool apart_ok = false;
    for (const std::string &l : lines(r.out)) {
        const unsigned addr = unsigned(std::stoul(l.substr(0, 4), nullptr, 16));
        if (addr >= size || (compared > 0 && addr == 0)) break;
        const std::string ours = collapse_spaces(l.substr(5));
        const bool ours_db = ours.rfind("db ", 0) == 0;
        const auto t = theirs.find(addr);
        if (t == theirs.end()) {
            if (!apart_ok && mismatches++ < 20)
                ADD_FAILURE() << "z80dasm has no instruction at " << l.substr(0, 4) << " (ours "
                              << ours << ")";
            apart_ok = apart_ok || ours_db;
            continue;
        }
        const bool theirs_db = t->second.text.rfind("defb ", 0) == 0;
        apart_ok = ours_db || theirs_db;
        if (ours_db) continue;
        // ED 63 and ED 6B, the Z80's second encodings of ld (nn),hl and
        // ld hl,(nn), which the table names: z80dasm leaves them unnamed.
        if (theirs_db && bank[addr] == 0xED && (bank[addr + 1] == 0x63 || bank[addr + 1] == 0x6B))
            continue;
        ++compared;
        if (ours != t->second.text && mismatches++ < 20)
            ADD_FAILURE() << l.substr(0, 4) << ": ours '" << ours << "', z80dasm's '"
                          << t->second.text << "'";
    }
    EXPECT_EQ(mismatches, 0);
    return compared;
}

bool have_z80dasm() { return std::system("command -v z80dasm >/dev/null 2>&1") == 0; }

#define REQUIRE_Z80DASM()                                                                  \
    do {                                                                                   \
        if (!have_z80dasm())                                                               \
            MISSING_TEST_DATA("z80dasm not installed (tools/setup.sh installs it): cannot " \
                              "compare the disassembly with it");                         \
    } while (0)

TEST_F(Headless, DisassemblyOfThe48kRomAgreesWithZ80dasm) {
    REQUIRE_48K_ROMS();
    REQUIRE_Z80DASM();
    copy_48k_roms();
    // The ROM holds tables as well as code, so not every byte is an
    // instruction start for both; most are.
    EXPECT_GT(compare_with_z80dasm(0x4000), 5000);
}

// An image of every opcode form in slots of four bytes: each of the 252
// one-byte opcodes, then CB, ED, DD and FD with each second byte, then
// DD CB and FD CB with each fourth byte; operand bytes 0x85 and 0x12 (a
// negative displacement, a backward jump), the rest of a slot 0 (nop).
std::vector<uint8_t> every_opcode_image() {
    std::vector<uint8_t> image;
    auto slot = [&](std::vector<uint8_t> bytes) {
        for (uint8_t operand : {0x85, 0x12}) bytes.push_back(operand);
        bytes.resize(4, 0x00);
        image.insert(image.end(), bytes.begin(), bytes.end());
    };
    for (int op = 0; op < 256; ++op)
        if (op != 0xCB && op != 0xDD && op != 0xED && op != 0xFD) slot({uint8_t(op)});
    for (uint8_t prefix : {0xCB, 0xED, 0xDD, 0xFD})
        for (int op = 0; op < 256; ++op) slot({prefix, uint8_t(op)});
    for (uint8_t prefix : {0xDD, 0xFD})
        for (int op = 0; op < 256; ++op) {
            const uint8_t bytes[] = {prefix, 0xCB, 0x85, uint8_t(op)};
            image.insert(image.end(), std::begin(bytes), std::end(bytes));
        }
    image.resize(0x4000, 0x00);
    return image;
}

TEST_F(Headless, DisassemblyOfEveryOpcodeFormAgreesWithZ80dasm) {
    REQUIRE_Z80DASM();
    // The image takes the place of the 48K ROM's two 8 KiB files.
    const auto image = every_opcode_image();
    write_file("lynx48-1.rom", {image.begin(), image.begin() + 0x2000});
    write_file("lynx48-2.rom", {image.begin() + 0x2000, image.end()});
    // Every named form: 252 + 256 CB + 62 ED + 2 x 93 DD/FD + 2 x 88
    // DD CB/FD CB ones at least (plus the operand bytes decoded after them).
    EXPECT_GT(compare_with_z80dasm(0x4000), 252 + 256 + 62 + 2 * 93 + 2 * 88);
}

} // namespace
