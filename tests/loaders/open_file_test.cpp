// Opening any Lynx file by its kind, on the real Lynx 48K ROM: the
// recogniser (contents first, then the extension, never waiting on a pipe),
// a TAP file of the ROM's own SAVE loaded and run, a WAV and a RAW
// recording of the ROM's own SAVE loaded by the ROM's own LOAD, a snapshot
// resumed, disk images put in drive A, and files that are not opened
// leaving the machine, the tape and disk types, the tape and every file as
// they were.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/port_image.h"
#include "core/z80/z80.h"
#include "disk/disk_images.h"
#include "disk/drives.h"
#include "file_checks.h"
#include "loaders/lsf.h"
#include "loaders/open_file.h"
#include "machine/machine.h"
#include "machine/typing.h"
#include "large_files.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "tape/raw_files.h"
#include "machine/run_after_load.h"
#include "tape/tap.h"
#include "tape/tap_signal.h"
#include "tape/tape_signal.h"
#include "tap_records.h"
#include "test_host.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

bytes text_bytes(const std::string &s) { return bytes(s.begin(), s.end()); }

bytes operator+(bytes a, const bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A machine-code TAP record: `code` at `load`, started at `run`.
std::vector<uint8_t> code_record(const std::string &name, uint16_t load,
                                 const std::vector<uint8_t> &code, uint16_t run) {
    return record(name, TAP_CODE, load, code, run);
}

// Stores 0x5A at 0x7100 and loops on itself at 0x7005.
const bytes code_fixture = {0x3E, 0x5A,       // LD A,0x5A
                            0x32, 0x00, 0x71, // LD (0x7100),A
                            0x18, 0xFE};      // JR $

// The cassette signal of a TAP record, as a RAW file's bytes.
bytes raw_recording(const bytes &tap) {
    tap_record rec;
    std::string why;
    EXPECT_EQ(check_lynx_tap(tap.data(), tap.size(), 0, &rec, &why), 1) << why;
    const bytes tape_bytes = tap_tape_bytes(rec, tap.data());
    bytes signal(tape_signal_length(tape_bytes, TAPE_BASE_RATE));
    write_tape_signal(tape_bytes, TAPE_BASE_RATE, signal.data());
    return signal;
}

// A whole snapshot of a machine of zeros, its PC at 0x1234.
bytes zero_snapshot() {
    static lsf_state s;
    std::memset(&s, 0, sizeof s);
    s.regs[Z80_REG_PC] = 0x1234;
    bytes out(LSF_MAX_SIZE);
    out.resize(lsf_encode(s, out.data()));
    return out;
}

// Every file under the working directory with its contents.
std::map<std::string, bytes> files_here() { return dir_contents(".", true); }

// Everything of the machine, the tape and the drives an open may touch.
struct world {
    bytes banks;
    std::array<uint16_t, 18> regs;
    bytes ports;
    uint32_t tape_type;
    bytes tape;
    uint32_t position, samples, rate;
    int32_t transport;
    int disk_type, drive;
    std::array<int, DISK_DRIVES> drives;
    std::map<std::string, bytes> files;
    bool operator==(const world &) const = default;
};

world world_now() {
    world w;
    for (int b = 0; b < 5; ++b) w.banks.insert(w.banks.end(), bank_ptr(b), bank_ptr(b) + 65536);
    for (int r = 0; r < 18; ++r) w.regs[size_t(r)] = z80_get_reg(z80_register(r));
    w.ports.assign(port_image.z80ports_in, port_image.z80ports_in + 65536);
    w.tape_type = tap.tape_mode;
    if (tape_deck.raw_tape)
        w.tape.assign(tape_deck.raw_tape, tape_deck.raw_tape + tape_deck.raw_buflen);
    w.position = tape_deck.raw_position;
    w.samples = tape_deck.raw_samples;
    w.rate = tape_deck.raw_sample_rate;
    w.transport = tape_deck.tape_override;
    w.disk_type = drives.disk_mode;
    w.drive = drives.disk_number;
    std::copy(drives.drive_types, drives.drive_types + DISK_DRIVES, w.drives.begin());
    w.files = files_here();
    return w;
}

// The sectors of the disk in `drive`, read through the drive, in the raw
// image's order.
bytes drive_image(int drive) {
    bytes image;
    uint8_t sector[DISK_SECTOR_SIZE];
    for (int c = 0; c < disk_cylinders(drive); ++c)
        for (int h = 0; h < disk_heads(drive); ++h)
            for (int s = 1; s <= DISK_SECTORS; ++s) {
                EXPECT_EQ(disk_read_sector(drive, c, h, s, sector), 0);
                image.insert(image.end(), sector, sector + DISK_SECTOR_SIZE);
            }
    return image;
}

int count_of(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const char *const expected_kinds = "expected a TAP, LSF, WAV, RAW, LDF, DSK or YAZE file";

class OpenFile : public Lynx48Test {
protected:
    void TearDown() override {
        tap.tape_mode = TAPE_TAP;
        tape_deck.tape_override = TAPE_AUTO;
        tape_deck.raw_sample_rate = TAPE_BASE_RATE;
        drives.disk_mode = DRIVE_RAW;
        drives.disk_number = 0;
    }

    // A machine booted afresh in the same working directory.
    void fresh() {
        ASSERT_EQ(initialise_Lynx(), 1);
        frames(150);
        test_host::reset();
    }

    // The BASIC program between SOB and EOB.
    static bytes program() { return bytes(memory.bank1 + word1(SOB_ADDR), memory.bank1 + word1(EOB_ADDR) + 1); }

    // 10 PRINT "OPENED" typed; its bytes in memory.
    static bytes type_program() {
        type("10 PRINT \"OPENED\"\r");
        frames(10);
        return program();
    }


    // Run frames at the highest speed until `done` holds, at most `limit`
    // frames (one is 6.4 seconds of Lynx time there); false when it never
    // did. The speed goes back to 100 % for typing.
    template <typename Done>
    static bool run_fast_until(Done done, int limit) {
        set_speed(9);
        bool held = false;
        for (int f = 0; f < limit && !held; ++f) {
            run_frame();
            held = done();
        }
        set_speed(2);
        return held;
    }
};

} // namespace

// ---- Recognising -----------------------------------------------------------------

TEST(LynxFileKinds, ContentsFirstThenTheExtension) {
    const bytes wav = text_bytes("RIFF") + bytes{36, 0, 0, 0} + text_bytes("WAVEfmt ");
    const bytes yaze = text_bytes("<CPM_Disk>This is a test DIsk") + bytes(100, 0);
    const bytes dsk = text_bytes("MV - CPCEMU Disk-File\r\nDisk-Info\r\n") + bytes(200, 0);
    const bytes edsk = text_bytes("EXTENDED CPC DSK File\r\nDisk-Info\r\n") + bytes(200, 0);
    const bytes lsf = zero_snapshot();
    const bytes tap = code_record("GAME", 0x7000, code_fixture, 0x7000);
    const bytes basic = text_bytes("\"PROG\"B") + bytes{2, 0, 0x11, 0x22, 0, 0, 0, 0};
    const bytes synced = text_bytes("\"PROG\"") + bytes{TAP_SYNC} + text_bytes("B") +
                         bytes{2, 0, 0x11, 0x22, 0, 0};
    const bytes text = text_bytes("10 PRINT \"HELLO\"\n20 GOTO 10\n");
    struct kind_case {
        const char *what;
        bytes contents;
        const char *name;
        lynx_file_kind kind;
    };
    const kind_case cases[] = {
        // By the header, whatever the name says.
        {"a WAV header", wav, "tape", LYNX_FILE_WAV},
        {"a WAV header named .TAP", wav, "prog.TAP", LYNX_FILE_WAV},
        {"a YAZE header named .DSK", yaze, "disk.dsk", LYNX_FILE_YAZE},
        {"a DSK header named .LDF", dsk, "disk.LDF", LYNX_FILE_DSK},
        {"an extended DSK header", edsk, "disk", LYNX_FILE_DSK},
        {"a whole snapshot without extension", lsf, "snapshot", LYNX_FILE_LSF},
        {"a whole snapshot named .RAW", lsf, "x.raw", LYNX_FILE_LSF},
        {"a TAP record without extension", tap, "GAME", LYNX_FILE_TAP},
        {"a TAP record named .WAV", tap, "game.wav", LYNX_FILE_TAP},
        {"a BASIC record", basic, "prog.bin", LYNX_FILE_TAP},
        {"a BASIC record with its sync byte", synced, nullptr, LYNX_FILE_TAP},
        // Contents that say nothing: the extension, in any case.
        {".TAP", text, "a.TAP", LYNX_FILE_TAP},
        {".tap", text, "dir/a.tap", LYNX_FILE_TAP},
        {".Lsf", text, "a.Lsf", LYNX_FILE_LSF},
        {".wav", text, "a.wav", LYNX_FILE_WAV},
        {".RaW", text, "a.RaW", LYNX_FILE_RAW},
        {".ldf", text, "a.ldf", LYNX_FILE_LDF},
        {".DSK", text, "a.DSK", LYNX_FILE_DSK},
        {".yaze", text, "a.yaze", LYNX_FILE_YAZE},
        {".YAZ", text, "a.YAZ", LYNX_FILE_YAZE},
        // Neither.
        {"a text file", text, "notes.txt", LYNX_FILE_NONE},
        {"no name at all", text, nullptr, LYNX_FILE_NONE},
        {"an extension of the folder only", text, "games.tap/readme", LYNX_FILE_NONE},
        {"an extension that only begins like one", text, "a.tape", LYNX_FILE_NONE},
        {"a second extension", text, "a.tap.gz", LYNX_FILE_NONE},
        {"an empty file with an extension", {}, "a.tap", LYNX_FILE_NONE},
        {"RIFF alone", text_bytes("RIFF"), "riff", LYNX_FILE_NONE},
        {"RIFF alone named .wav", text_bytes("RIFF"), "riff.wav", LYNX_FILE_WAV},
        {"RIFF of another form", text_bytes("RIFF") + bytes{4, 0, 0, 0} + text_bytes("AVI "),
         "clip", LYNX_FILE_NONE},
        {"<CPM without the rest of the YAZE header", text_bytes("<CPM") + bytes(200, 0), "cpm",
         LYNX_FILE_NONE},
        {"a snapshot cut short", bytes(lsf.begin(), lsf.end() - 2), "snapshot", LYNX_FILE_NONE},
        {"a snapshot cut short named .lsf", bytes(lsf.begin(), lsf.end() - 2), "s.lsf",
         LYNX_FILE_LSF},
        {"a lone quote", text_bytes("\""), "quote", LYNX_FILE_NONE},
        {"a quoted name of control codes", text_bytes("\"\x01\x02\"M") + bytes(20, 1), "q",
         LYNX_FILE_NONE},
        {"a quoted name and an unknown type", text_bytes("\"A\"X") + bytes(20, 1), "q",
         LYNX_FILE_NONE},
        {"a quoted name and a record cut short", bytes(tap.begin(), tap.end() - 3), "q",
         LYNX_FILE_NONE},
        {"a text that begins with a quote", text_bytes("\"Hello\" said the Lynx."), "said",
         LYNX_FILE_NONE},
    };
    for (const kind_case &c : cases)
        EXPECT_EQ(lynx_file_kind_of(c.contents.data(), c.contents.size(), c.name), c.kind) << c.what;
    EXPECT_STREQ(lynx_file_kind_name(LYNX_FILE_YAZE), "YAZE");
    EXPECT_STREQ(lynx_file_kind_name(LYNX_FILE_NONE), "no Lynx file");
}

// The recogniser reads only regular files: a directory, a missing file and
// a named pipe are unreadable, and the pipe does not keep it waiting.
TEST(LynxFileKinds, FilesAreReadOnlyWhenRegularAndNeverWaitedFor) {
    TempWorkDir work;
    write_file("empty.tap", {});
    write_file("one", {'"'});
    write_file("one.wav", {'"'});
    write_file("riff", text_bytes("RIFF"));
    write_file("riff.wav", text_bytes("RIFF"));
    write_file("big.raw", bytes(LSF_MAX_SIZE + 1000, 0x80));
    write_file("GAME", code_record("GAME", 0x7000, code_fixture, 0x7000));
    fs::create_directory("dir.wav");
    ASSERT_EQ(mkfifo("pipe.wav", 0644), 0);
    struct file_case {
        const char *path;
        lynx_file_kind kind;
        const char *why;
    };
    const file_case cases[] = {
        {"empty.tap", LYNX_FILE_NONE, "it is empty"},
        {"one", LYNX_FILE_NONE, ""},
        {"one.wav", LYNX_FILE_WAV, ""},
        {"riff", LYNX_FILE_NONE, ""},
        {"riff.wav", LYNX_FILE_WAV, ""},
        {"big.raw", LYNX_FILE_RAW, ""},
        {"GAME", LYNX_FILE_TAP, ""},
        {"dir.wav", LYNX_FILE_UNREADABLE, "Is a directory"},
        {"missing.tap", LYNX_FILE_UNREADABLE, "No such file or directory"},
        {"pipe.wav", LYNX_FILE_UNREADABLE, "it is a named pipe, not a file"},
        {"", LYNX_FILE_UNREADABLE, "no file name"},
    };
    for (const file_case &c : cases) {
        std::string why = "untouched";
        EXPECT_EQ(recognise_lynx_file(c.path, &why), c.kind) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
        EXPECT_EQ(recognise_lynx_file(c.path), c.kind) << c.path;
    }
}

// ---- TAP files -------------------------------------------------------------------

// The program saved by the ROM's SAVE in the TAP type, opened in a fresh
// machine whose tape type is WAV: the type becomes TAP, the program loads
// and is RUN once.
TEST_F(OpenFile, TapOfTheRomsSaveLoadsAndRuns) {
    const bytes saved = type_program();
    type("SAVE \"PROG\"\r");
    frames(50);
    ASSERT_TRUE(fs::is_regular_file("PROG.TAP"));

    fresh();
    set_t_mode(TAPE_WAV);
    std::string done;
    ASSERT_EQ(open_lynx_file("PROG.TAP", &done), 1);
    EXPECT_EQ(test_host::errors, std::vector<std::string>{});
    EXPECT_EQ(done, "TAP: BASIC program \"PROG\" from " + (fs::current_path() / "PROG.TAP").string() +
                        " loaded and RUN");
    EXPECT_EQ(tap.tape_mode, TAPE_TAP);
    EXPECT_EQ(program(), saved);
    frames(30);
    const std::string s = screen();
    EXPECT_EQ(count_of(s, ">RUN\n OPENED\n"), 1) << s;
    EXPECT_EQ(count_of(s, "OPENED"), 1) << s;
}

// A BASIC record saved with a run line (its run field the ROM's offset
// from the program's end to the line, here the first) runs from it at
// once: RUN is not typed, and the program prints once.
TEST_F(OpenFile, TapWithARunLineRunsWithoutRunTyped) {
    type_program();
    const uint16_t to_first_line = uint16_t(word1(SOB_ADDR) - word1(EOB_ADDR));
    type("SAVE \"PROG\"\r");
    frames(50);
    bytes tap = read_file("PROG.TAP");
    ASSERT_GT(tap.size(), 14u);
    const size_t run_at = tap.size() - 4; // the run address, then two more bytes
    tap[run_at] = uint8_t(to_first_line);
    tap[run_at + 1] = uint8_t(to_first_line >> 8);
    write_file("RUNS.TAP", tap);

    fresh();
    std::string done;
    ASSERT_EQ(open_lynx_file("RUNS.TAP", &done), 1);
    EXPECT_EQ(done, "TAP: BASIC program \"PROG\" from " + (fs::current_path() / "RUNS.TAP").string() +
                        " loaded, run from its run line");
    frames(30);
    const std::string s = screen();
    EXPECT_EQ(count_of(s, "OPENED"), 1) << s;
    EXPECT_EQ(s.find("RUN"), std::string::npos) << s;
    EXPECT_EQ(test_host::errors, std::vector<std::string>{});

    // As a recording: the ROM's LOAD runs it from its run line, and RUN is
    // not typed after it.
    write_file("RUNS.RAW", raw_recording(tap));
    fresh();
    ASSERT_EQ(open_lynx_file("RUNS.RAW", &done), 1);
    EXPECT_EQ(done.find("RUN once loaded"), std::string::npos) << done;
    EXPECT_FALSE(run_after_tape_load_pending());
    ASSERT_TRUE(run_fast_until([] { return tape_deck.raw_motor == 0; }, 100)) << screen();
    run_fast_until([] { return false; }, 3);
    const std::string r = screen();
    EXPECT_EQ(count_of(r, "OPENED"), 1) << r;
    EXPECT_EQ(r.find("RUN"), std::string::npos) << r;
}

// A RUN that waits for a recording's load is given up when the load is
// not made: Escape held (which breaks the ROM's LOAD), or the tape type
// changed.
TEST_F(OpenFile, RunAfterARecordingsLoadIsGivenUpWhenTheLoadIsNot) {
    type_program();
    type("SAVE \"PROG\"\r");
    frames(50);
    write_file("PROG.RAW", raw_recording(read_file("PROG.TAP")));
    for (const char *how : {"escape", "tape type"}) {
        SCOPED_TRACE(how);
        // The same program already in memory: EOB stands where the load
        // would put it, so only the Escape or the type change tells.
        fresh();
        type_program();
        std::string done;
        ASSERT_EQ(open_lynx_file("PROG.RAW", &done), 1);
        EXPECT_NE(done.find("RUN once loaded"), std::string::npos) << done;
        ASSERT_TRUE(run_after_tape_load_pending());
        if (std::string(how) == "escape") {
            // Escape tapped between two frame ends.
            char bad = 0;
            ASSERT_EQ(type_text(std::string(1, TYPED_ESCAPE), &bad), 1);
            frames(2);
            EXPECT_EQ(tape_deck.raw_motor, 0u) << "the ROM's load went on";
        } else {
            set_t_mode(TAPE_TAP);
            run_frame();
        }
        EXPECT_FALSE(run_after_tape_load_pending()) << screen();
        run_fast_until([] { return false; }, 3);
        EXPECT_EQ(screen().find("RUN"), std::string::npos) << screen();
    }
}

// Machine code, recognised by its contents under a name without extension,
// starts at its run address.
TEST_F(OpenFile, MachineCodeTapStartsAtItsRunAddress) {
    write_file("GAME", code_record("GAME", 0x7000, code_fixture, 0x7000));
    set_t_mode(TAPE_RAW);
    memory.bank1[0x7100] = 0;
    std::string done;
    ASSERT_EQ(open_lynx_file("GAME", &done), 1);
    EXPECT_EQ(done, "TAP: machine code \"GAME\" from " + (fs::current_path() / "GAME").string() +
                        " loaded at 7000, started at 7000");
    EXPECT_EQ(tap.tape_mode, TAPE_TAP);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x7000);
    frames(2);
    EXPECT_EQ(memory.bank1[0x7100], 0x5A) << "the loaded code ran";
    EXPECT_EQ(test_host::errors, std::vector<std::string>{});
}

// ---- Recordings ------------------------------------------------------------------

// The program saved by the ROM's SAVE in the WAV type, written as a WAV
// and a RAW file, each opened in a fresh machine in the TAP type with the
// tape paused and blank: the tape type becomes the file's, the transport
// auto, the ROM's LOAD is typed with the recording's name and plays the
// tape, and the program arrives and runs. The machine is waited on frame
// by frame, not for a fixed time.
TEST_F(OpenFile, RecordingsOfTheRomsSaveLoadThroughTheRomsLoad) {
    set_t_mode(TAPE_WAV);
    tape_clear();
    const bytes saved = type_program();
    type("SAVE \"PROG\"\r");
    ASSERT_TRUE(run_tape_to_end(5000)) << "the SAVE did not end\n" << screen();
    ASSERT_EQ(save_wav("PROG.WAV"), 0);
    ASSERT_EQ(save_raw("PROG.RAW"), 0);

    struct recording_case {
        const char *file;
        uint32_t type;
    };
    for (const recording_case &c : {recording_case{"PROG.WAV", TAPE_WAV},
                                    recording_case{"PROG.RAW", TAPE_RAW}}) {
        SCOPED_TRACE(c.file);
        fresh();
        set_t_mode(TAPE_TAP);
        tape_clear();
        force_raw_stop();
        std::string done;
        ASSERT_EQ(open_lynx_file(c.file, &done), 1)
            << (test_host::errors.empty() ? "" : test_host::errors[0]);
        EXPECT_EQ(done, std::string(c.type == TAPE_WAV ? "WAV: " : "RAW: ") +
                            (fs::current_path() / c.file).string() +
                            " on the tape, LOAD \"PROG\" typed, RUN once loaded");
        EXPECT_EQ(tap.tape_mode, c.type);
        EXPECT_EQ(tape_deck.tape_override, TAPE_AUTO);
        EXPECT_EQ(tape_deck.raw_motor, 1u) << "the ROM's LOAD runs the tape";
        // Played from its start: still inside the first leader.
        EXPECT_LT(tape_deck.raw_position, TAPE_LEADER_BYTES * 8 * LEVELS_ZERO_BIT * 2);
        ASSERT_TRUE(run_fast_until(
            [&] {
                return tape_deck.raw_motor == 0 && tape_deck.tape_operation == TAPE_IDLE &&
                       program() == saved;
            },
            100))
            << "the program did not arrive\n"
            << screen();
        // Then RUN, typed once the ROM is back at its prompt.
        ASSERT_TRUE(run_fast_until([] { return screen().find(" OPENED\n") != std::string::npos; },
                                   10))
            << "the program was not RUN\n" << screen();
        frames(10);
        const std::string s = screen();
        EXPECT_NE(s.find(">LOAD \"PROG\"\n"), std::string::npos) << s;
        EXPECT_NE(s.find(">RUN\n OPENED\n"), std::string::npos) << s;
        EXPECT_FALSE(run_after_tape_load_pending());
        EXPECT_EQ(test_host::errors, std::vector<std::string>{});
    }
}

// A recording of machine code is read by the ROM's MLOAD, which starts it;
// a recording without a name block the ROM can read gets LOAD "".
TEST_F(OpenFile, RecordingsOfMachineCodeAreMloaded) {
    write_file("CODE.RAW", raw_recording(code_record("CODE", 0x7000, code_fixture, 0x7000)));
    memory.bank1[0x7100] = 0;
    std::string done;
    ASSERT_EQ(open_lynx_file("CODE.RAW", &done), 1);
    EXPECT_EQ(done, "RAW: " + (fs::current_path() / "CODE.RAW").string() +
                        " on the tape, MLOAD \"CODE\" typed");
    EXPECT_FALSE(run_after_tape_load_pending()) << "machine code starts itself";
    ASSERT_TRUE(run_fast_until([] { return memory.bank1[0x7100] == 0x5A; }, 100))
        << "the code did not run\n" << screen();

    fresh();
    bytes hum;
    for (int k = 0; k < 100000; ++k) hum.push_back(k % 30 < 15 ? 0x10 : 0xF0);
    write_file("HUM.RAW", hum);
    ASSERT_EQ(open_lynx_file("HUM.RAW", &done), 1);
    EXPECT_EQ(done, "RAW: " + (fs::current_path() / "HUM.RAW").string() +
                        " on the tape, LOAD \"\" typed");
    EXPECT_EQ(tape_deck.raw_motor, 1u);
    EXPECT_EQ(test_host::errors, std::vector<std::string>{});
}

// ---- Snapshots -------------------------------------------------------------------

// A snapshot of a machine that printed something, opened after a reset
// (and again under a name without extension): the registers and the
// screen come back, the tape type becomes LSF.
TEST_F(OpenFile, SnapshotResumesWithItsScreenAndRegisters) {
    type("PRINT \"SNAPPED\";6*7\r");
    frames(10);
    ASSERT_EQ(save_LSF("SNAP.LSF"), 1);
    fs::copy_file("SNAP.LSF", "snapshot");
    std::array<uint16_t, LSF_REGISTERS> regs;
    for (int r = 0; r < LSF_REGISTERS; ++r) regs[size_t(r)] = z80_get_reg(z80_register(r));
    const std::string at_save = screen();
    ASSERT_NE(at_save.find(" SNAPPED42\n"), std::string::npos) << at_save;

    for (const char *file : {"SNAP.LSF", "snapshot"}) {
        SCOPED_TRACE(file);
        reset_emu();
        frames(150);
        type("PRINT 12345\r");
        frames(10);
        ASSERT_EQ(screen().find("SNAPPED"), std::string::npos);
        std::string done;
        ASSERT_EQ(open_lynx_file(file, &done), 1);
        EXPECT_EQ(done, "LSF: snapshot " + (fs::current_path() / file).string() + " resumed");
        EXPECT_EQ(tap.tape_mode, TAPE_LSF);
        for (int r = 0; r < LSF_REGISTERS; ++r)
            EXPECT_EQ(z80_get_reg(z80_register(r)), regs[size_t(r)]) << "register " << r;
        run_frame();
        EXPECT_EQ(screen(), at_save);
    }
    EXPECT_EQ(test_host::errors, std::vector<std::string>{});
}

// ---- Disk images -----------------------------------------------------------------

// A disk the test wrote sectors on, saved as an LDF, a DSK and a YAZE file
// (and the DSK file misnamed .LDF): each opened goes into drive A, whatever
// drive and Disk type the panel had, and the type becomes the file's.
TEST_F(OpenFile, DiskImagesGoIntoDriveA) {
    uint8_t sector[DISK_SECTOR_SIZE];
    for (int c : {0, 7, 39})
        for (int s : {1, 5, 10}) {
            for (int i = 0; i < DISK_SECTOR_SIZE; ++i) sector[i] = uint8_t(c * 16 + s + i);
            ASSERT_EQ(disk_write_sector(0, c, 0, s, sector), 0);
        }
    const bytes image = drive_image(0);
    ASSERT_EQ(image.size(), DISK_40_BYTES);
    ASSERT_EQ(save_ldisk(0, "DISK.LDF"), 1);
    ASSERT_EQ(save_dsk_disk(0, "DISK.DSK"), 1);
    ASSERT_EQ(save_ydisk(0, "DISK.YAZE"), 1);
    fs::copy_file("DISK.DSK", "misnamed.ldf");
    write_file("BLANK.LDF", bytes(DISK_40_BYTES, 0xE5));
    const bytes drive_b = read_file(working_disk_name(1));

    struct disk_case {
        const char *file;
        int type;
        const char *kind;
    };
    const disk_case cases[] = {{"DISK.LDF", DRIVE_RAW, "LDF"},
                               {"DISK.DSK", DRIVE_DSK, "DSK"},
                               {"DISK.YAZE", DRIVE_YAZE, "YAZE"},
                               {"misnamed.ldf", DRIVE_DSK, "DSK"}};
    for (const disk_case &c : cases) {
        SCOPED_TRACE(c.file);
        // Drive A blank and of another type; the panel on drive B.
        const int other = c.type == DRIVE_DSK ? DRIVE_YAZE : DRIVE_DSK;
        ASSERT_EQ(load_ldisk(0, "BLANK.LDF"), 0);
        set_drive_type(0, 40, unsigned(other));
        set_d_num(1);
        drives.disk_mode = other;
        ASSERT_NE(drive_image(0), image);

        std::string done;
        ASSERT_EQ(open_lynx_file(c.file, &done), 1);
        EXPECT_EQ(done, std::string(c.kind) + ": " + (fs::current_path() / c.file).string() +
                            " in drive A (40 tracks)");
        EXPECT_EQ(drives.drive_types[0], c.type);
        EXPECT_EQ(drives.disk_mode, c.type);
        EXPECT_EQ(drives.disk_number, 0);
        EXPECT_TRUE(drive_image(0) == image);
        EXPECT_TRUE(read_file(working_disk_name(0)) == image);
        EXPECT_TRUE(read_file(working_disk_name(1)) == drive_b);
    }
    EXPECT_EQ(test_host::errors, std::vector<std::string>{});
}

// ---- Files not opened ------------------------------------------------------------

// Files of no kind RUDURAR opens, files that cannot be read, and files of a
// kind whose loader refuses them: each refused with one message, the
// machine, the tape and disk types, the tape, the drives and every file
// exactly as they were.
TEST_F(OpenFile, FilesNotOpenedChangeNothing) {
    // A machine with a tape of its own in the RAW type, a disk of its own in
    // drive A, and the panel on drive B in the DSK type.
    set_t_mode(TAPE_RAW);
    ASSERT_EQ(set_raw_buffer_samples(100000), 1);
    for (uint32_t k = 0; k < tape_deck.raw_buflen; ++k) tape_deck.raw_tape[k] = uint8_t(k * 7);
    tape_deck.raw_position = 1234;
    tape_deck.raw_samples = 5678;
    force_raw_play();
    uint8_t sector[DISK_SECTOR_SIZE];
    std::fill(sector, sector + DISK_SECTOR_SIZE, 0x3C);
    ASSERT_EQ(disk_write_sector(0, 3, 0, 4, sector), 0);
    set_d_num(1);
    set_d_mode(DRIVE_DSK);

    write_file("notes.txt", text_bytes("10 PRINT \"HI\"\n"));
    write_file("empty.tap", {});
    fs::create_directory("folder.dsk");
    ASSERT_EQ(mkfifo("pipe.lsf", 0644), 0);
    write_file("junk.lsf", bytes(100, 0x42));
    write_file("junk.wav", text_bytes("RIFF"));
    write_file("junk.dsk", text_bytes("not a disk"));
    write_file("short.ldf", bytes(1000, 0xE5));
    write_file("short.yaze", text_bytes("<CPM_Disk>") + bytes(200, 0));
    write_file("noquote.tap", text_bytes("hello"));
    // Checked as a kind with its program at 0; too long for this SOB.
    write_file("long.tap", text_bytes("\"LONG\"B") + bytes{0x00, 0xC0} + bytes(0xC000, 0) +
                               bytes{0, 0, 0, 0});
    // Machine code whose data do not add up to its checksum: damaged.
    write_file("damaged.tap", record("CODE", TAP_CODE, 0x7000, {0x3E, 0x5A, 0xC9}, 0x7000,
                                     false, 0x00));
    struct refused_case {
        const char *file;
        std::string message; // the start of the one message
    };
    const refused_case cases[] = {
        {"notes.txt",
         std::string(":( notes.txt is not a Lynx file RUDURAR opens: ") + expected_kinds},
        {"empty.tap",
         std::string(":( empty.tap is not a Lynx file RUDURAR opens (it is empty): ") +
             expected_kinds},
        {"folder.dsk", ":( Couldn't open folder.dsk: Is a directory"},
        {"gone.wav", ":( Couldn't open gone.wav: No such file or directory"},
        {"pipe.lsf", ":( Couldn't open pipe.lsf: it is a named pipe, not a file"},
        {"junk.lsf", ":( junk.lsf is not a whole LSF snapshot: "},
        {"junk.wav", ":( NOT A standard RIFF WAV file"},
        {"junk.dsk", ":( Couldn't open the DSK file junk.dsk as a DSK image: it has no DSK"},
        {"short.ldf", ":( The DISK file is 1000 bytes: too short"},
        {"short.yaze", ":( The YAZE DISK file holds 82 bytes after its header"},
        {"noquote.tap", ":( Can't load TAP file noquote.tap: it has no quoted name"},
        {"long.tap", ":( Can't load TAP file long.tap: the data block runs past address 0xFFFF"},
        {"damaged.tap", ":( Can't load TAP file damaged.tap: its checksum is wrong (the data "
                        "add up to 61, the record says 00): the record is damaged"},
    };
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.file);
        test_host::reset();
        const world before = world_now();
        std::string done = "untouched";
        EXPECT_EQ(open_lynx_file(c.file, &done), 0);
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_EQ(test_host::errors[0].rfind(c.message, 0), 0u) << test_host::errors[0];
        EXPECT_EQ(done, "untouched");
        EXPECT_TRUE(world_now() == before) << "something changed";
    }
}

// Opening a recording keeps what it may overwrite of the tape first: where
// the memory for that cannot be had, the file is not opened, with a
// message, the tape as it was, and the program carries on.
TEST_F(OpenFile, RecordingWithoutMemoryIsRefused) {
    if (!address_space_can_be_limited) GTEST_SKIP() << "no memory limit in this build";
    set_t_mode(TAPE_RAW);
    ASSERT_EQ(set_rawbuflen(TAPE_START_UNITS), 1); // the tape as at start: 62.5 MiB
    tape_deck.raw_position = 4321;
    ASSERT_TRUE(sparse_file("LONG.RAW", {}, 100 * MiB));
    const int status = run_with_memory_room(16 * MiB, [] {
        test_host::reset();
        const int opened = open_lynx_file("LONG.RAW");
        const bool said =
            test_host::errors == std::vector<std::string>{
                                     ":( Not enough memory to open LONG.RAW - the machine is "
                                     "left as it was"};
        return opened == 0 && said && tap.tape_mode == TAPE_RAW && tape_deck.raw_position == 4321 ? 0
                                                                                              : 1;
    });
    EXPECT_EQ(status, 0);
    set_raw_buffer_samples(100000);
}

// A recording refused while the TAP, LSF and Level 9 types do without the
// tape's buffer leaves them without it.
TEST_F(OpenFile, RefusedRecordingLeavesNoTapeBuffer) {
    ASSERT_EQ(set_raw_buffer_samples(0), 1);
    write_file("junk.wav", text_bytes("RIFF"));
    EXPECT_EQ(open_lynx_file("junk.wav"), 0);
    EXPECT_EQ(tape_deck.raw_tape, nullptr);
    EXPECT_EQ(tap.tape_mode, TAPE_TAP);
}

// While a program runs, the ROM takes no command: a TAP record or a
// recording is not opened, and the tape type, the ROM's tape routines and
// the tape are as they were (only the keys given to the program stay given).
TEST_F(OpenFile, BusyMachineOpensNothingAndKeepsTheTape) {
    const bytes tap = code_record("CODE", 0x7000, code_fixture, 0x7000);
    write_file("CODE.TAP", tap);
    write_file("CODE.RAW", raw_recording(tap));
    type("10 GOTO 10\rRUN\r");
    frames(5);

    struct busy_case {
        const char *file;
        uint32_t type; // the tape type before
    };
    for (const busy_case &c : {busy_case{"CODE.RAW", TAPE_TAP}, busy_case{"CODE.TAP", TAPE_RAW}}) {
        SCOPED_TRACE(c.file);
        set_t_mode(int(c.type));
        ASSERT_EQ(set_raw_buffer_samples(2'000'000), 1); // room for the recording
        for (uint32_t k = 0; k < tape_deck.raw_buflen; ++k) tape_deck.raw_tape[k] = uint8_t(k * 3);
        tape_deck.raw_position = 99;
        const bytes rom(memory.bank0, memory.bank0 + 0x4000),
            tape(tape_deck.raw_tape, tape_deck.raw_tape + tape_deck.raw_buflen);
        const bytes ram(memory.bank1 + 0x7000, memory.bank1 + 0x7010);
        test_host::reset();
        EXPECT_EQ(open_lynx_file(c.file), 0);
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_NE(test_host::errors[0].find("did not start its tape load"), std::string::npos)
            << test_host::errors[0];
        EXPECT_EQ(::tap.tape_mode, c.type);
        EXPECT_TRUE(bytes(memory.bank0, memory.bank0 + 0x4000) == rom) << "the ROM's tape routines";
        EXPECT_TRUE(bytes(tape_deck.raw_tape, tape_deck.raw_tape + tape_deck.raw_buflen) == tape);
        EXPECT_EQ(tape_deck.raw_position, 99u);
        EXPECT_TRUE(bytes(memory.bank1 + 0x7000, memory.bank1 + 0x7010) == ram);
    }
}
