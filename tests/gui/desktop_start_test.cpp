// The desktop program as a new user starts it: without an audio device,
// without the ROM files, with a command line. Each test runs build/rudurar
// itself on the private X display, with a window manager where the order
// of the windows matters, and operates it with xdotool.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "command_line/lynx_options.h"
#include "command_line/options.h"
#include "desktop_fixture.h"
#include "disk/drives.h"
#include "gui/desktop.h"
#include "gui/dialogs.h"
#include "gui/panel.h"
#include "gui/panel_widgets.h"
#include "machine/typing.h"
#include "tape/tap.h"
#include "video/screen_text.h"
#include "work_dir.h"

namespace fs = std::filesystem;

namespace {

std::string text_of(const std::string &file) {
    const std::vector<uint8_t> bytes = read_file(file);
    return std::string(bytes.begin(), bytes.end());
}

// The Lynx window shows the start-up screen: the banner and the prompt in
// white on black.
bool shows_the_lynx(Window win) {
    const screenshot s = grab_window(win);
    int white = 0;
    for (uint32_t p : s.px) white += p == 0xFFFFFF;
    return white > 500;
}

// Until `done` holds (true) or `seconds` have passed (false).
template <typename F> bool within(int seconds, F done) {
    const auto until = clock_type::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (clock_type::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A panel's spot, as a picture of the few pixels around it.
screenshot spot_picture(Window panel, spot s) {
    const screenshot all = grab_window(panel);
    screenshot part;
    part.w = part.h = 12;
    for (int y = s.y - 6; y < s.y + 6; ++y)
        for (int x = s.x - 6; x < s.x + 6; ++x) part.px.push_back(all.at(x, y));
    return part;
}

class StartUp : public Program {
protected:
    // Start the program with --dir `folder`, a new folder holding the 48K
    // ROM files, and see the Lynx's start-up screen in its window.
    void start_in_folder(const char *folder) {
        fs::create_directory(folder);
        fs::current_path(folder);
        copy_48k_roms();
        fs::current_path("..");
        start("dummy", {"--dir", folder});
        win = find_window("RuduRAR");
        ASSERT_NE(win, 0u) << error_output();
        EXPECT_TRUE(within(3, [&] { return shows_the_lynx(win); }));
    }
    // Quit as the user's session would, and expect an orderly end.
    void quit() {
        ASSERT_GT(pid, 0);
        kill(pid, SIGTERM);
        EXPECT_EQ(wait_exit(10), 0) << error_output();
    }
};

// A first start on a computer without sound: the Lynx window and the panel
// and nothing else, the prompt within three seconds, not a word about the
// audio device nobody asked for.
TEST_F(StartUp, FirstStartWithoutAnAudioDeviceShowsTheLynxAndThePanelOnly) {
    REQUIRE_48K_ROMS();
    window_manager wm;
    wm.wait_until_managing();
    copy_48k_roms();
    const auto t0 = clock_type::now();
    start("no-such-audio-driver");
    win = find_window("RuduRAR");
    ASSERT_NE(win, 0u) << error_output();
    EXPECT_TRUE(within(3, [&] { return shows_the_lynx(win); }))
        << "no prompt within 3 seconds of the start";
    EXPECT_LT(clock_type::now() - t0, std::chrono::seconds(4));
    const Window panel = find_window("RUDURAR Control Panel");
    ASSERT_NE(panel, 0u);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(window_shown("Alert")) << error_output();
    EXPECT_EQ(stacking_order().size(), 2u) << "only the Lynx window and the panel";
    EXPECT_EQ(error_output().find("audio"), std::string::npos) << error_output();

    // Sound asked for: the message line and standard error say why there
    // is none, no alert waits for an answer, and the box is unticked.
    const screenshot before = spot_picture(panel, sound_check);
    ASSERT_EQ(std::system(click_at(panel, sound_check).c_str()), 0);
    EXPECT_TRUE(within(3, [&] {
        return error_output().find("Sound is off: no audio device could be opened") !=
               std::string::npos;
    })) << error_output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(window_shown("Alert"));
    EXPECT_EQ(spot_picture(panel, sound_check).px, before.px) << "the Sound box stays unticked";
    EXPECT_NE(text_of("VELTCONF.CFG").find("SoundEnable=      0"), std::string::npos);
    // The Lynx runs on.
    EXPECT_TRUE(shows_the_lynx(win));
    quit();
}

// Sound ticked in the saved settings, no audio device: the program starts
// silent, says so once without waiting, and keeps the box unticked.
TEST_F(StartUp, SavedSoundWithoutAnAudioDeviceStartsSilentWithoutAnAlert) {
    REQUIRE_48K_ROMS();
    copy_48k_roms();
    const std::string cfg = "SoundEnable= 1\n";
    write_file("VELTCONF.CFG", std::vector<uint8_t>(cfg.begin(), cfg.end()));
    start("no-such-audio-driver");
    win = find_window("RuduRAR");
    ASSERT_NE(win, 0u) << error_output();
    EXPECT_TRUE(within(3, [&] { return shows_the_lynx(win); }));
    EXPECT_FALSE(window_shown("Alert"));
    const std::string err = error_output();
    const size_t said = err.find("Sound is off");
    EXPECT_NE(said, std::string::npos) << err;
    EXPECT_EQ(err.find("Sound is off", said + 1), std::string::npos) << "said once\n" << err;
    EXPECT_NE(text_of("VELTCONF.CFG").find("SoundEnable=      0"), std::string::npos);
    quit();
}

// In a folder without the ROM files: one window, in front of the others,
// names both files and the folder; choosing them starts the 48K without a
// restart.
TEST_F(StartUp, MissingRomFilesAreExplainedInFrontAndChosenWithoutARestart) {
    REQUIRE_48K_ROMS();
    window_manager wm;
    wm.wait_until_managing();
    fs::create_directory("roms");
    fs::current_path("roms");
    copy_48k_roms();
    fs::current_path("..");
    start("dummy");
    const Window needed = find_window("ROM files needed");
    ASSERT_NE(needed, 0u) << error_output();
    win = find_window("RuduRAR");
    const Window panel = find_window("RUDURAR Control Panel");
    ASSERT_NE(win, 0u);
    ASSERT_NE(panel, 0u);
    EXPECT_TRUE(within(3, [&] { return stacked_above(needed, win) && stacked_above(needed, panel); }))
        << "the window stands behind another";
    const std::string err = error_output();
    EXPECT_NE(err.find("The Lynx 48K cannot start"), std::string::npos) << err;
    EXPECT_NE(err.find("    lynx48-1.rom\n    lynx48-2.rom\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Looked for in: " + fs::current_path().string() + "\n"), std::string::npos)
        << err;
    EXPECT_FALSE(window_shown("Alert"));
    EXPECT_FALSE(shows_the_lynx(win));

    // "Choose the files..." has the keyboard; a dialog for each file. The
    // first opens in the working folder, the second in the folder of the
    // file chosen in the first.
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + std::to_string(needed) + " key space")
                              .c_str()),
              0);
    const struct {
        const char *title, *typed;
    } choices[] = {{"Choose lynx48-1.rom", "roms/lynx48-1.rom"},
                   {"Choose lynx48-2.rom", "lynx48-2.rom"}};
    for (const auto &c : choices) {
        const Window chooser = find_window(c.title);
        ASSERT_NE(chooser, 0u) << c.title << "\n" << error_output();
        ASSERT_EQ(std::system(("xdotool windowfocus --sync " + std::to_string(chooser) +
                               " type --delay 20 " + c.typed + " && xdotool key Return")
                                  .c_str()),
                  0);
    }
    EXPECT_TRUE(within(5, [&] { return shows_the_lynx(win); })) << error_output();
    EXPECT_FALSE(window_shown("ROM files needed"));
    EXPECT_EQ(read_file("lynx48-1.rom"), read_file("roms/lynx48-1.rom"));
    // Each copy said, from where to where.
    const std::string here = fs::current_path().string();
    for (const char *rom : {"lynx48-1.rom", "lynx48-2.rom"})
        EXPECT_NE(error_output().find(std::string("ROM file ") + rom + ": " + here + "/roms/" +
                                      rom + " copied to " + here + "/" + rom + "\n"),
                  std::string::npos)
            << error_output();
    EXPECT_EQ(wait_exit(0), -1) << "the same program runs on";
    quit();
}

// Files the user copies in by hand start the machine too.
TEST_F(StartUp, RomFilesCopiedInStartTheMachine) {
    REQUIRE_48K_ROMS();
    start("dummy");
    ASSERT_NE(find_window("ROM files needed"), 0u) << error_output();
    win = find_window("RuduRAR");
    copy_48k_roms();
    EXPECT_TRUE(within(5, [&] { return shows_the_lynx(win); })) << error_output();
    EXPECT_TRUE(within(2, [] { return !window_shown("ROM files needed"); }));
    quit();
}

// ---- The command line ------------------------------------------------------

// What build/rudurar prints and its exit status, run without a window.
struct command_result {
    int status;
    std::string out, err;
};
command_result run_desktop(const std::string &args) {
    const std::string cmd =
        std::string(RUDURAR_DESKTOP) + " " + args + " >stdout.txt 2>stderr.txt </dev/null";
    const int raw = std::system(cmd.c_str());
    command_result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text_of("stdout.txt"),
                     text_of("stderr.txt")};
    fs::remove("stdout.txt");
    fs::remove("stderr.txt");
    return r;
}

TEST(CommandLine, HelpVersionAndUsageErrors) {
    TempWorkDir work;
    command_result r = run_desktop("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: rudurar [--dir DIR] [--home] [--machine N] [--speed N]", 0), 0u)
        << r.out;
    for (const char *option : {"--home", "--machine", "--speed", "--tape-type", "--load-tape",
                               "--drive", "--disk-type", "--load-disk", "--type"})
        EXPECT_NE(r.out.find(std::string("  ") + option), std::string::npos) << option;
    // The runner's options that mean nothing on the desktop are not taken.
    for (const char *option : {"--frames", "--screen-text", "--dump-bank", "--status"})
        EXPECT_EQ(r.out.find(option), std::string::npos) << option;
    EXPECT_NE(r.out.find(" [FILE]\n"), std::string::npos);
    EXPECT_EQ(r.err, "");

    r = run_desktop("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "RUDURAR 1.32\n");

    const struct {
        const char *args, *message;
    } errors[] = {
        {"--bogus", "rudurar: unknown option '--bogus' (try --help)"},
        {"--frames 3", "rudurar: unknown option '--frames' (try --help)"},
        {"--speed 10", "rudurar: --speed needs a whole number from 0 to 9, not '10'"},
        {"--machine", "rudurar: --machine needs a number"},
        {"a.tap b.tap", "rudurar: one file at a time: 'a.tap' and 'b.tap'"},
    };
    for (const auto &e : errors) {
        SCOPED_TRACE(e.args);
        r = run_desktop(e.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind(e.message, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage: rudurar "), std::string::npos) << "the usage text follows";
        EXPECT_EQ(r.out, "");
    }
    // Nothing was started or written.
    EXPECT_TRUE(fs::is_empty("."));
}

// --dir names the folder to work in.
TEST_F(StartUp, DirIsTheFolderWorkedIn) {
    REQUIRE_48K_ROMS();
    start_in_folder("lynx");
    EXPECT_TRUE(fs::exists("lynx/VELTCONF.CFG"));
    EXPECT_TRUE(fs::exists("lynx/CURRENT.ROM"));
    EXPECT_FALSE(fs::exists("VELTCONF.CFG"));
    quit();
}

// FILE and the options' files are named from the folder the program was
// started in, not from the folder --dir names: a disk image typed as FILE
// goes into drive A, one given to --load-disk into drive B, though files of
// those names in the working folder hold other disks.
TEST_F(StartUp, FilesAreNamedFromTheFolderStartedIn) {
    REQUIRE_48K_ROMS();
    std::vector<uint8_t> a(DISK_40_BYTES, 0xE5), b(DISK_40_BYTES, 0xE5), other(DISK_40_BYTES, 0xE5);
    a[5] = b[5] = other[5] = 0x81; // 40-track disks
    a[1000] = 0xAA;
    b[1000] = 0xBB;
    other[1000] = 0x00;
    write_file("a.LDF", a);
    write_file("b.LDF", b);
    fs::create_directory("lynx");
    write_file("lynx/a.LDF", other);
    write_file("lynx/b.LDF", other);
    fs::current_path("lynx");
    copy_48k_roms();
    fs::current_path("..");
    start("dummy", {"--dir", "lynx", "--drive", "B", "--load-disk", "b.LDF", "a.LDF"});
    win = find_window("RuduRAR");
    ASSERT_NE(win, 0u) << error_output();
    EXPECT_TRUE(within(10, [&] {
        return read_file("lynx/lynxdisk0") == a && read_file("lynx/lynxdisk1") == b;
    })) << error_output();
    EXPECT_EQ(error_output().find("annot"), std::string::npos) << error_output();
    quit();
}

// A second desktop program in a folder in use says so, in an alert and on
// standard error, and ends with status 1 without changing anything there.
TEST_F(StartUp, SecondProgramInTheFolderIsRefused) {
    REQUIRE_48K_ROMS();
    start_in_folder("lynx");
    const auto listing = [] {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> all;
        for (const auto &e : fs::directory_iterator("lynx"))
            all.emplace_back(e.path().string(), read_file(e.path().string()));
        std::sort(all.begin(), all.end());
        return all;
    };
    const auto before = listing();
    const std::string second_err = (work.path() / "second.txt").string();
    const pid_t second = fork();
    if (second == 0) {
        std::freopen(second_err.c_str(), "w", stderr);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(RUDURAR_DESKTOP, RUDURAR_DESKTOP, "--dir", "lynx", static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(second, 0);
    EXPECT_TRUE(dismiss_alert());
    int status = -1;
    EXPECT_TRUE(within(10, [&] { return waitpid(second, &status, WNOHANG) == second; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(text_of(second_err).find("is in use by another RUDURAR (process " +
                                       std::to_string(pid) + ")"),
              std::string::npos)
        << text_of(second_err);
    EXPECT_EQ(listing(), before);
    quit();
}

// --home works in the user's data folder, made at first use.
TEST_F(StartUp, HomeWorksInTheUsersDataFolder) {
    const std::string home = (work.path() / "home").string();
    fs::create_directory(home);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    start("dummy", {"--home"});
    ASSERT_NE(find_window("ROM files needed"), 0u) << error_output();
    const std::string folder = home + "/.local/share/rudurar";
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::exists(folder + "/VELTROM.CFG"));
    EXPECT_NE(error_output().find("Looked for in: " + folder + "\n"), std::string::npos)
        << error_output();
    quit();
}

// A BASIC program as the 48K ROM's SAVE "PROG" wrote it in TAP mode:
//   10 SAVE "DONE"
//   20 PRINT "RAN"
// Run, it leaves DONE.TAP in the working folder.
const std::vector<uint8_t> saves_done_tap = {
    0x22, 0x50, 0x52, 0x4F, 0x47, 0x22, 0x42, 0x1C, 0x00, 0xC1, 0x10, 0x00, 0x00, 0x00,
    0x0E, 0x1F, 0x22, 0x44, 0x4F, 0x4E, 0x45, 0x22, 0x0D, 0xC1, 0x20, 0x00, 0x00, 0x00,
    0x0D, 0x1D, 0x22, 0x52, 0x41, 0x4E, 0x22, 0x0D, 0x80, 0x00, 0x00, 0x00, 0x00};

// A TAP file named on the command line, as a double-click on it starts the
// program: opened as the Lynx has just started, before its first frame,
// loaded and RUN without an alert, in a fresh folder and with --home.
TEST_F(StartUp, ATapNamedOnTheCommandLineIsLoadedAndRunAtTheStart) {
    REQUIRE_48K_ROMS();
    window_manager wm;
    wm.wait_until_managing();
    const std::string tap = (work.path() / "downloads" / "PROG.TAP").string();
    fs::create_directory(work.path() / "downloads");
    write_file(tap, saves_done_tap);
    const std::string home = (work.path() / "home").string();
    const std::string home_folder = home + "/.local/share/rudurar";
    struct start_case {
        const char *what;
        std::vector<std::string> args;
        std::string folder; // where the program works
    };
    const start_case cases[] = {
        {"in a fresh folder", {"PROG.TAP"}, (work.path() / "fresh").string()},
        {"with --home", {"--home", tap}, home_folder},
    };
    for (const start_case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(c.folder);
        fs::current_path(c.folder);
        copy_48k_roms();
        if (c.args[0] == "PROG.TAP") write_file("PROG.TAP", saves_done_tap);
        fs::current_path(work.path());
        if (c.folder == home_folder) {
            setenv("HOME", home.c_str(), 1);
            unsetenv("XDG_DATA_HOME");
        } else {
            fs::current_path(c.folder);
        }
        start("dummy", c.args);
        win = find_window("RuduRAR");
        ASSERT_NE(win, 0u) << error_output();
        EXPECT_TRUE(within(10, [&] { return fs::exists(c.folder + "/DONE.TAP"); }))
            << "the program was not RUN\n"
            << error_output();
        EXPECT_TRUE(within(5, [&] {
            return error_output().find("TAP: BASIC program \"PROG\" from " +
                                       (c.folder == home_folder ? tap : c.folder + "/PROG.TAP") +
                                       " loaded and RUN") !=
                   std::string::npos;
        })) << error_output();
        EXPECT_EQ(error_output().find("Can't load"), std::string::npos) << error_output();
        EXPECT_FALSE(window_shown("Alert"));
        quit();
        fs::current_path(work.path());
    }
}

// The program ended by SIGTERM while an alert stands open from the start
// (a TAP file that cannot be loaded, named on the command line), the Lynx
// window moved meanwhile: its place as it stands is the one saved.
TEST_F(StartUp, TheLynxWindowsPlaceIsSavedWhereItIsWhenEndedDuringAnAlert) {
    REQUIRE_48K_ROMS();
    window_manager wm;
    wm.wait_until_managing();
    copy_48k_roms();
    // Its data block runs past the end of the file.
    write_file("BAD.TAP", {'"', 'B', 'A', 'D', '"', 'B', 0xFF, 0x7F, 0x01, 0x02});
    start("dummy", {"BAD.TAP"});
    win = find_window("RuduRAR");
    ASSERT_NE(win, 0u) << error_output();
    ASSERT_NE(find_window("Alert"), 0u) << error_output();
    ASSERT_EQ(std::system(("xdotool windowmove --sync " + std::to_string(win) + " 400 300")
                              .c_str()),
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(window_shown("Alert"));
    quit();
    const std::string cfg = text_of("VELTCONF.CFG");
    const auto setting = [&](const std::string &key) {
        const size_t at = cfg.find(key + "=");
        return at == std::string::npos ? -99999 : std::atoi(cfg.c_str() + at + key.size() + 1);
    };
    // Within a window manager's frame of where it was put.
    EXPECT_NEAR(setting("display_x"), 400, 40) << cfg;
    EXPECT_NEAR(setting("display_y"), 300, 60) << cfg;
}

// The options act on the desktop's machine once it runs: in the program's
// own process, so that what they did can be read back.
class CommandLineOnTheDesktop : public Desktop {
protected:
    parsed_command_line parse(const std::vector<std::string> &args) {
        static const command_line_spec spec = {"rudurar", version_text, FOR_DESKTOP, " [FILE]",
                                               true, true, "", ""};
        std::vector<char *> argv = {const_cast<char *>("rudurar")};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        return parse_options(lynx_options, lynx_option_count, int(argv.size()), argv.data(), spec);
    }
};

TEST_F(CommandLineOnTheDesktop, OptionsActInOrderAndTheMachineAndSpeedAreSaved) {
    run_frames_unpaced(300);
    std::vector<uint8_t> disk(DISK_40_BYTES, 0xE5);
    disk[5] = 0x81; // a 40-track disk
    write_file("blank.LDF", disk);
    const parsed_command_line given =
        parse({"--speed", "3", "--machine", "0", "--tape-type", "3", "--drive", "B",
               "--disk-type", "0", "--load-disk", "blank.LDF", "--type", "PRINT 6*7\\r"});
    desktop_command_line(given);
    run_frames_unpaced(100);
    EXPECT_EQ(speed.emu_speed, 3);
    EXPECT_EQ(tap.tape_mode, uint32_t(TAPE_RAW));
    EXPECT_EQ(drives.disk_number, 1);
    EXPECT_EQ(read_file("lynxdisk1"), disk);
    EXPECT_NE(screen_dump().find(">PRINT 6*7\n| 42\n"), std::string::npos) << screen_dump();
    const std::string cfg = text_of("VELTCONF.CFG");
    EXPECT_NE(cfg.find("emu_speed=      3"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("mc_type=      0"), std::string::npos) << cfg;
    set_speed(2);
    set_t_mode(TAPE_TAP);
    set_d_num(0);
}

} // namespace

// ---- Files opened by their kind: FILE on the command line, files dropped --

namespace {

class OpenFiles : public Desktop {
protected:
    // A TAP file written by the ROM's own SAVE (the save trap of TAP mode).
    void save_program_as_tap() {
        run_frames_unpaced(300);
        char bad = 0;
        ASSERT_EQ(type_text("10 PRINT \"OPENED\"\rSAVE \"PROG\"\r", &bad), 1);
        run_frames_unpaced(50);
        ASSERT_TRUE(fs::exists("PROG.TAP")) << screen_dump();
        reset_emu();
        run_frames_unpaced(300);
    }
};

TEST_F(OpenFiles, LoadTapeOnTheCommandLineLoadsTheRecord) {
    ASSERT_NO_FATAL_FAILURE(save_program_as_tap());
    static const command_line_spec spec = {"rudurar", version_text, FOR_DESKTOP, " [FILE]",
                                           true, true, "", ""};
    const char *argv[] = {"rudurar", "--tape-type", "0", "--load-tape", "PROG.TAP",
                          "--type", "RUN\\r"};
    desktop_command_line(
        parse_options(lynx_options, lynx_option_count, 7, const_cast<char **>(argv), spec));
    run_frames_unpaced(100);
    EXPECT_NE(screen_dump().find(">RUN\n| OPENED\n"), std::string::npos) << screen_dump();
}

TEST_F(OpenFiles, ATapOnTheCommandLineIsLoadedAndRun) {
    ASSERT_NO_FATAL_FAILURE(save_program_as_tap());
    set_t_mode(TAPE_LSF);
    refresh_media_choices();
    desktop_open("PROG.TAP");
    run_frames_unpaced(100);
    EXPECT_NE(screen_dump().find("| OPENED\n"), std::string::npos) << screen_dump();
    EXPECT_EQ(tap.tape_mode, uint32_t(TAPE_TAP));
    EXPECT_EQ(chcTtype->value(), TAPE_TAP) << "the panel shows the tape type";
    EXPECT_EQ(std::string(txtoMessage->value()), "TAP: BASIC program \"PROG\" from " +
                                                     (fs::current_path() / "PROG.TAP").string() +
                                                     " loaded and RUN");
}

// Files dropped on the Lynx window arrive as SDL's drop events and are
// opened at the next frame end: a disk image goes into drive A, with the
// panel's Disk choice following; a file of no kind changes nothing.
TEST_F(OpenFiles, FilesDroppedOnTheWindowAreOpened) {
    run_frames_unpaced(300);
    std::vector<uint8_t> disk(DISK_40_BYTES, 0xE5);
    disk[5] = 0x81;
    disk[1000] = 0x42;
    write_file("dropped.ldf", disk);
    set_d_num(1);
    set_d_mode(DRIVE_DSK);
    refresh_media_choices();
    auto drop = [](const std::string &file) {
        SDL_Event e = {};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup((fs::current_path() / file).c_str());
        e.drop.windowID = SDL_GetWindowID(display_window);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    drop("dropped.ldf");
    run_for_ms(300);
    EXPECT_EQ(read_file("lynxdisk0"), disk);
    EXPECT_EQ(drives.disk_number, 0);
    EXPECT_EQ(drives.disk_mode, DRIVE_RAW);
    EXPECT_EQ(chcDno->value(), 0);
    EXPECT_EQ(chcDtype->value(), DRIVE_RAW);

    // Of no kind: refused with a message, nothing changes.
    const std::string notes = "a shopping list\n";
    write_file("notes.txt", std::vector<uint8_t>(notes.begin(), notes.end()));
    const std::vector<uint8_t> drive_a = read_file("lynxdisk0");
    static std::vector<std::string> said;
    gui_alert = [](const char *text) { said.emplace_back(text); };
    const uint32_t tape = tap.tape_mode;
    drop("notes.txt");
    run_for_ms(300);
    EXPECT_EQ(read_file("lynxdisk0"), drive_a);
    EXPECT_EQ(tap.tape_mode, tape);
    EXPECT_EQ(drives.disk_mode, DRIVE_RAW);
    gui_alert = alert_box;
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("notes.txt is not a Lynx file RUDURAR opens"), std::string::npos)
        << said[0];
}

// A drop on the panel comes as a list of URIs.
TEST_F(OpenFiles, UriListsOfADropOnThePanelNameLocalFiles) {
    run_frames_unpaced(300);
    std::vector<uint8_t> disk(DISK_40_BYTES, 0xE5);
    disk[5] = 0x81;
    disk[7] = 0x17;
    fs::create_directory("with space");
    write_file("with space/d%.LDF", disk);
    const std::string uri = "file://" + (fs::current_path() / "with%20space/d%25.LDF").string();
    desktop_drop_text(("# a comment\r\nhttp://elsewhere/x.tap\r\n" + uri + "\r\n").c_str());
    run_for_ms(300);
    EXPECT_EQ(read_file("lynxdisk0"), disk);
}

} // namespace
