// The file dialogs of build/rudurar used from the keyboard: a typed name
// and Return saves in a Save dialog and loads in a Load dialog; each opens
// in the folder of the last file of its kind, also at the next start; a
// path typed comes out exactly as typed, however fast or slowly. And an
// alert stands in front of the Lynx window.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "desktop_fixture.h"
#include "work_dir.h"

namespace fs = std::filesystem;

namespace {

class FileDialogs : public Program {
protected:
    void start_program() {
        ASSERT_NO_FATAL_FAILURE(start_with_roms("dummy"));
        panel = find_window("RUDURAR Control Panel");
        ASSERT_NE(panel, 0u) << error_output();
    }
    // Click a button of the panel, then type `name` (a key every
    // `delay_ms`) and Return into the dialog titled `title` that it opens.
    void answer(spot button, const char *title, const std::string &name, int delay_ms = 20) {
        ASSERT_EQ(std::system(click_at(panel, button).c_str()), 0);
        const Window dialog = find_window(title);
        ASSERT_NE(dialog, 0u) << title << "\n" << error_output();
        ASSERT_EQ(std::system(("xdotool windowfocus --sync " + std::to_string(dialog) +
                               " type --delay " + std::to_string(delay_ms) + " '" + name +
                               "' && xdotool key Return")
                                  .c_str()),
                  0);
        // The dialog closes once it has its answer.
        const auto until = clock_type::now() + std::chrono::seconds(5);
        while (window_shown(title) && clock_type::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_FALSE(window_shown(title)) << "the dialog did not take '" << name << "'";
    }
    void quit() {
        kill(pid, SIGTERM);
        EXPECT_EQ(wait_exit(10), 0) << error_output();
    }
    std::string settings() {
        const std::vector<uint8_t> cfg = read_file("VELTCONF.CFG");
        return std::string(cfg.begin(), cfg.end());
    }
    // Whether the settings hold `line` (with its line end), within three
    // seconds: the program writes them once the dialog has closed.
    bool settings_come_to_hold(const std::string &line) {
        const auto until = clock_type::now() + std::chrono::seconds(3);
        while (settings().find(line + "\n") == std::string::npos) {
            if (clock_type::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    Window panel = 0;
};

TEST_F(FileDialogs, ATypedNameAndReturnSavesAndLoads) {
    REQUIRE_48K_ROMS();
    ASSERT_NO_FATAL_FAILURE(start_program());
    fs::create_directory("disks");
    // Save: the disk in drive A as an LDF file, named by typing.
    // The dialog opens in the working folder; a name typed is a name there.
    ASSERT_NO_FATAL_FAILURE(answer(disk_save_button, "Save RAW", "disks/mine.LDF"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(fs::exists("disks/mine.LDF")) << error_output();
    EXPECT_EQ(fs::file_size("disks/mine.LDF"), 204800u);
    EXPECT_NE(settings().find("disk_folder= " + (work.path() / "disks").string() + "\n"),
              std::string::npos)
        << settings();
    // Load: the dialog opens in that folder now, so the bare name is enough.
    ASSERT_NO_FATAL_FAILURE(answer(disk_load_button, "Load RAW", "mine.LDF"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(window_shown("Alert")) << error_output();
    EXPECT_EQ(error_output().find(":("), std::string::npos) << error_output();
    quit();

    // The next start remembers the folder.
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_NO_FATAL_FAILURE(answer(disk_load_button, "Load RAW", "mine.LDF"));
    EXPECT_EQ(error_output().find(":("), std::string::npos) << error_output();
    quit();
}

// A full path typed into a Save and a Load dialog, a key every 40 to 300 ms
// as people type, names exactly that file: none of the dialog's folder
// before it, no key lost, nothing completed from the folder's listing
// (each folder also holds names that begin like the one typed).
TEST_F(FileDialogs, ATypedFullPathNamesExactlyThatFile) {
    REQUIRE_48K_ROMS();
    window_manager wm;
    wm.wait_until_managing();
    ASSERT_NO_FATAL_FAILURE(start_program());
    const int delays_ms[] = {40, 120, 300};
    auto folder_of = [&](int delay) {
        return (work.path() / ("d" + std::to_string(delay))).string();
    };
    for (int delay : delays_ms) {
        fs::create_directories(folder_of(delay) + "/m");
        write_file(folder_of(delay) + "/mine_old.LDF", std::vector<uint8_t>(16, 0xE5));
    }
    // Saved, each into its own folder; the dialog stands in the folder of
    // the last one.
    for (int delay : delays_ms) {
        SCOPED_TRACE("Save, a key every " + std::to_string(delay) + " ms");
        const std::string path = folder_of(delay) + "/mine.LDF";
        ASSERT_NO_FATAL_FAILURE(answer(disk_save_button, "Save RAW", path, delay));
        const auto until = clock_type::now() + std::chrono::seconds(3);
        while (!fs::exists(path) && clock_type::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(fs::exists(path)) << error_output();
        EXPECT_EQ(fs::file_size(path), 204800u);
    }
    // Loaded, each from another folder than the dialog's.
    for (int delay : delays_ms) {
        SCOPED_TRACE("Load, a key every " + std::to_string(delay) + " ms");
        ASSERT_NO_FATAL_FAILURE(
            answer(disk_load_button, "Load RAW", folder_of(delay) + "/mine.LDF", delay));
        EXPECT_TRUE(settings_come_to_hold("disk_folder= " + folder_of(delay))) << settings();
    }
    EXPECT_FALSE(window_shown("Alert"));
    EXPECT_EQ(error_output().find(":("), std::string::npos) << error_output();
    quit();
}

// In a Load dialog, Return on a folder's name opens that folder, and what
// is typed next is a name in it; a name with no file behind it is said,
// naming the path, and the dialog stays open for another.
TEST_F(FileDialogs, ReturnOnAFolderOpensItAndAMissingFileIsSaid) {
    REQUIRE_48K_ROMS();
    ASSERT_NO_FATAL_FAILURE(start_program());
    fs::create_directory("disks");
    ASSERT_NO_FATAL_FAILURE(answer(disk_save_button, "Save RAW", "disks/mine.LDF"));
    const std::string top = (work.path() / "top.LDF").string();
    ASSERT_NO_FATAL_FAILURE(answer(disk_save_button, "Save RAW", top));
    ASSERT_TRUE(settings_come_to_hold("disk_folder= " + work.path().string())) << settings();
    ASSERT_EQ(std::system(click_at(panel, disk_load_button).c_str()), 0);
    const Window dialog = find_window("Load RAW");
    ASSERT_NE(dialog, 0u) << error_output();
    const std::string focus = "xdotool windowfocus --sync " + std::to_string(dialog);
    // The missing file: said in an alert, the dialog still there.
    ASSERT_EQ(std::system((focus + " type --delay 20 'none.LDF' && xdotool key Return").c_str()),
              0);
    ASSERT_NE(find_window("Alert"), 0u) << "no alert for a missing file";
    const std::string said = ":( No such file: " + (work.path() / "none.LDF").string() + "\n";
    EXPECT_NE(error_output().find(said), std::string::npos) << error_output();
    ASSERT_TRUE(dismiss_alert());
    EXPECT_TRUE(window_shown("Load RAW"));
    // The folder, then the file's name in it.
    ASSERT_EQ(std::system((focus + " key ctrl+a type --delay 20 'disks' && xdotool key Return && " +
                           focus + " type --delay 20 'mine.LDF' && xdotool key Return")
                              .c_str()),
              0);
    const auto until = clock_type::now() + std::chrono::seconds(5);
    while (window_shown("Load RAW") && clock_type::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(window_shown("Load RAW"));
    EXPECT_TRUE(settings_come_to_hold("disk_folder= " + (work.path() / "disks").string()))
        << settings();
    // That alert the only failure said.
    EXPECT_EQ(error_output().find(":("), error_output().find(said)) << error_output();
    EXPECT_EQ(error_output().rfind(":("), error_output().find(said)) << error_output();
    quit();
}

// The tape's Save in TAP mode (the type a first start has) writes the
// BASIC program under the name typed into its dialog, as a record of that
// name, says where, and leaves the Lynx alone.
TEST_F(FileDialogs, TapeSaveInTapModeUsesTheNameTyped) {
    REQUIRE_48K_ROMS();
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_NO_FATAL_FAILURE(answer(tape_save_button, "Save TAP", "SQUARES.TAP"));
    const auto until = clock_type::now() + std::chrono::seconds(5);
    while (!fs::exists("SQUARES.TAP") && clock_type::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists("SQUARES.TAP")) << error_output();
    const std::vector<uint8_t> saved = read_file("SQUARES.TAP");
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + std::min<size_t>(saved.size(), 10)),
              "\"SQUARES\"B") << error_output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(error_output().find("saved in " + (work.path() / "SQUARES.TAP").string()),
              std::string::npos)
        << error_output();
    EXPECT_EQ(error_output().find(":("), std::string::npos) << error_output();
    EXPECT_FALSE(window_shown("Alert"));
    quit();
}

// An alert at start-up stands in front of the Lynx window and the panel,
// whichever window comes up last.
TEST_F(FileDialogs, AnAlertStandsInFrontOfEveryWindow) {
    REQUIRE_48K_ROMS();
    window_manager wm;
    wm.wait_until_managing();
    const std::string cfg = "emu_speed= 99\n";
    write_file("VELTCONF.CFG", std::vector<uint8_t>(cfg.begin(), cfg.end()));
    copy_48k_roms();
    start("dummy");
    const Window alert = find_window("Alert");
    ASSERT_NE(alert, 0u) << error_output();
    panel = find_window("RUDURAR Control Panel");
    ASSERT_NE(panel, 0u);
    // The Lynx window gets its caption once the start-up is over: during
    // the alert it still has the one it was made with.
    win = find_window("SDL+Win32");
    ASSERT_NE(win, 0u);
    const auto until = clock_type::now() + std::chrono::seconds(3);
    while (!(stacked_above(alert, win) && stacked_above(alert, panel)) && clock_type::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(stacked_above(alert, win)) << "the alert is behind the Lynx window";
    EXPECT_TRUE(stacked_above(alert, panel)) << "the alert is behind the panel";
    EXPECT_NE(error_output().find(":( Speed 99 is out of range (0 to 9)"), std::string::npos);
    quit();
}

} // namespace
