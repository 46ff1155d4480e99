// Every file the program writes, on the real 48K: the settings files, the
// ROM image and the dummy ROM, the memory dumps, a TAP record saved by the
// Lynx's SAVE, an LSF snapshot, a tape signal as RAW and WAV, the disk in
// drive A as LDF, DSK and YAZE, a screenshot and a memory map. Each writer
// in turn meets a write that fails part way (a file size limit), a folder
// it may not write in, a directory of its file's name, a named pipe and a
// link: the old file stays byte for byte and the failure is reported,
// nothing is left behind, and what is not a regular file is written in
// place and never replaced.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/folder_lock.h"
#include "core/z80/z80.h"
#include "disk/disk_images.h"
#include "file_checks.h"
#include "loaders/lsf.h"
#include "machine/machine.h"
#include "machine/romsets.h"
#include "machine/typing.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "settings/config.h"
#include "tape/raw_files.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"
#include "test_host.h"
#include "video/png_writer.h"
#include "video/renderer.h"

namespace fs = std::filesystem;

namespace {

// The samples the tape writers save: a ramp, so that a cut shows.
constexpr uint32_t TAPE_SAMPLES = 3000;

struct writer {
    const char *file; // the file it writes (in the working directory)
    std::function<bool()> write; // true when it says it has written the file
    // Whether the program or the Lynx names the file (a fixed name, or the
    // name in SAVE "NAME"): it stays in the working folder. A name the user
    // gives follows a link wherever it leads.
    bool kept_in_folder = false;
};

// The Lynx's SAVE "SAVED", as the save trap meets it: DE at the quoted name.
bool save_tap() {
    const char quoted[] = "\"SAVED\"";
    std::memcpy(memory.bank1 + 0x8000, quoted, sizeof quoted - 1);
    z80_set_reg(Z80_REG_DE, 0x8000);
    return write_lynx_tap() == 1;
}

const writer writers[] = {
    {"VELTCONF.CFG",
     [] {
         saveconfigfile();
         return test_host::errors.empty();
     },
     true},
    {"VELTROM.CFG",
     [] {
         saveROMconfigfile();
         return test_host::errors.empty();
     },
     true},
    // (The machine boots from memory: the copy's failure is only said.)
    {"CURRENT.ROM",
     [] {
         test_host::reset();
         return load_romset(0) == 1 && test_host::errors.empty();
     },
     true},
    {"none",
     [] {
         create_dummy_rom();
         return test_host::errors.empty();
     },
     true},
    {"mem0.dmp", [] { return save_memdump() == 1; }, true},
    {"SAVED.TAP", save_tap, true},
    {"snap.lsf", [] { return save_LSF("snap.lsf") == 1; }},
    // The tape up to the counter (save_raw rewinds it: put it back).
    {"TAPE.RAW",
     [] {
         tape_deck.raw_position = TAPE_SAMPLES;
         return save_raw("TAPE.RAW") == 0;
     }},
    {"TAPE.WAV",
     [] {
         tape_deck.raw_position = TAPE_SAMPLES;
         return save_wav("TAPE.WAV") == 0;
     }},
    {"DISK.LDF", [] { return save_ldisk(0, "DISK.LDF") == 1; }},
    {"DISK.DSK", [] { return save_dsk_disk(0, "DISK.DSK") == 1; }},
    {"DISK.YAZ", [] { return save_ydisk(0, "DISK.YAZ") == 1; }},
    {"shot.png", [] { return write_png("shot.png", renderer.frame_pixels, FRAME_WIDTH, 256) == 1; }},
    {"map.png", [] { return write_grey_png("map.png", memory.bank0, 128, 512) == 1; }},
};

class EveryWriter : public Lynx48Test {
protected:
    void SetUp() override {
        Lynx48Test::SetUp();
        if (IsSkipped()) return;
        test_host::save_settings = true;
        char bad = 0;
        ASSERT_EQ(type_text("10 PRINT \"SAVED\"\r", &bad), 1);
        for (int i = 0; i < 10; ++i) run_frame();
        ASSERT_EQ(set_raw_buffer_samples(2 * TAPE_SAMPLES), 1);
        for (uint32_t i = 0; i < tape_deck.raw_buflen; ++i) tape_deck.raw_tape[i] = uint8_t(i * 7);
    }
    void TearDown() override { test_host::save_settings = false; }

    // The bytes `w` writes, from a write to a file of its own.
    std::vector<uint8_t> written_by(const writer &w) {
        fs::remove(w.file);
        test_host::reset();
        EXPECT_TRUE(w.write()) << (test_host::errors.empty() ? "" : test_host::errors[0]);
        return read_file(w.file);
    }
};

TEST_F(EveryWriter, FailuresKeepTheOldFileAndLinksAndPipesStay) {
    const std::vector<uint8_t> old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
    for (const writer &w : writers) {
        SCOPED_TRACE(w.file);
        const auto want = written_by(w);
        ASSERT_GT(want.size(), 2 * old.size());

        // A write that fails part way: the old file stays byte for byte,
        // the failure is said, nothing is left behind.
        write_file(w.file, old);
        auto before = dir_contents();
        test_host::reset();
        {
            file_size_limit limit(want.size() / 2);
            EXPECT_FALSE(w.write());
        }
        EXPECT_FALSE(test_host::errors.empty());
        EXPECT_EQ(dir_contents(), before);

        // A directory of the file's name, with a file in it: untouched.
        fs::remove(w.file);
        fs::create_directory(w.file);
        write_file(std::string(w.file) + "/inside", old);
        before = dir_contents();
        test_host::reset();
        EXPECT_FALSE(w.write());
        EXPECT_FALSE(test_host::errors.empty());
        EXPECT_EQ(dir_contents(), before);
        EXPECT_EQ(read_file(std::string(w.file) + "/inside"), old);
        fs::remove_all(w.file);

        // A named pipe: written through, and still a pipe.
        {
            fifo_reader reader(w.file);
            test_host::reset();
            EXPECT_TRUE(w.write()) << (test_host::errors.empty() ? "" : test_host::errors[0]);
            reader.join();
            EXPECT_EQ(reader.got, want);
        }
        EXPECT_TRUE(fs::is_fifo(w.file));
        fs::remove(w.file);

        // A link: the file behind it is replaced, the link stays.
        fs::create_directory("real");
        write_file("real/target", old);
        fs::create_symlink("real/target", w.file);
        test_host::reset();
        EXPECT_TRUE(w.write());
        EXPECT_TRUE(fs::is_symlink(w.file));
        EXPECT_EQ(read_file("real/target"), want);
        EXPECT_EQ(dir_contents("real").size(), 1u);
        fs::remove(w.file);
        fs::remove_all("real");

        // And an old regular file is replaced whole.
        write_file(w.file, std::vector<uint8_t>(want.size() * 2, 0xEE));
        test_host::reset();
        EXPECT_TRUE(w.write());
        EXPECT_EQ(read_file(w.file), want);
    }
}

// A link that leads out of the working folder, to a file elsewhere or to
// nothing yet, is never written through: a file the program or the Lynx
// names replaces the link with itself; a file the user names is refused,
// said, the link kept. Either way the outside stays as it was (nothing made
// there).
TEST_F(EveryWriter, LinksOutOfTheFolderAreNeverWrittenThrough) {
    const std::vector<uint8_t> old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
    char elsewhere_name[] = "/tmp/rudurar-outside-XXXXXX";
    ASSERT_NE(mkdtemp(elsewhere_name), nullptr);
    const std::string elsewhere = elsewhere_name;
    for (const writer &w : writers) {
        SCOPED_TRACE(w.file);
        const auto want = written_by(w);
        fs::remove(w.file);
        write_file(elsewhere + "/target", old);
        fs::create_symlink(elsewhere + "/target", w.file);
        const auto expect_written_or_refused = [&] {
            test_host::reset();
            const bool written = w.write();
            if (w.kept_in_folder) {
                EXPECT_TRUE(written) << (test_host::errors.empty() ? "" : test_host::errors[0]);
                EXPECT_FALSE(fs::is_symlink(w.file));
                EXPECT_EQ(read_file(w.file), want);
            } else {
                EXPECT_FALSE(written);
                ASSERT_EQ(test_host::errors.size(), 1u);
                // Said with the reason (the disk savers keep their one
                // fixed message).
                const std::string &said = test_host::errors[0];
                EXPECT_TRUE(said.find("a link that leads out of its folder") != said.npos ||
                            said == "Couldnt Write the DISK file")
                    << said;
                EXPECT_TRUE(fs::is_symlink(w.file));
            }
        };
        expect_written_or_refused();
        EXPECT_EQ(read_file(elsewhere + "/target"), old);
        fs::remove(w.file);

        // Dangling: nothing is made where the link points.
        fs::remove(elsewhere + "/target");
        fs::create_symlink(elsewhere + "/target", w.file);
        expect_written_or_refused();
        EXPECT_FALSE(fs::exists(elsewhere + "/target"));
        fs::remove(w.file);
    }
    fs::remove_all(elsewhere);
}

// A folder the program may not write in (a read-only medium, another user's
// folder): no temporary file can be made there, so every writer reports the
// failure and the old file stays, never opened for writing in place.
TEST_F(EveryWriter, AReadOnlyFolderKeepsTheOldFile) {
    const std::vector<uint8_t> old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
    for (const writer &w : writers) {
        SCOPED_TRACE(w.file);
        write_file(w.file, old);
        const auto before = dir_contents();
        test_host::reset();
        const bool written = in_read_only_folder([&w] {
            test_host::reset();
            forget_unsaved_reports(); // each writer's trouble said afresh
            const bool said_written = w.write();
            return said_written || test_host::errors.empty();
        });
        EXPECT_FALSE(written) << "said it had written the file, or said nothing";
        EXPECT_EQ(dir_contents(), before);
        EXPECT_EQ(read_file(w.file), old);
    }
}

} // namespace
