// The real Lynx 48K ROM saving and loading through the raw tape signal, in
// the RAW and WAV tape types: SAVE "NAME" records the program as a signal,
// the file written holds it (sox reads the WAV), and LOAD "NAME" in a fresh
// machine brings it back to run alike, also from sox's 44,100 Hz, 16-bit
// stereo conversion with an extra chunk. In the core and through the
// runner, as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "headless_runner.h"
#include "keyboard/key_queue.h"
#include "loaders/tape_files.h"
#include "machine/machine.h"
#include "machine/typing.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "tape/raw_files.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"
#include "test_host.h"
#include "tool_commands.h"
#include "video/screen_text.h"

namespace {

const char program[] = "10 PRINT \"HELLO WORLD\"\r20 PRINT 6*7\r";
// Where the ROM keeps the start and the last byte of the BASIC program.
constexpr uint16_t SOB = 0x61FA, EOB = 0x61FC;

std::vector<uint8_t> basic_program() {
    return std::vector<uint8_t>(memory.bank1 + word1(SOB), memory.bank1 + word1(EOB) + 1);
}

// A LIST chunk (INFO with a comment) put in front of the data chunk of the
// WAV file `name`, the RIFF length mended: a file as editors leave it.
void insert_list_chunk(const std::string &name) {
    std::vector<uint8_t> f = read_file(name);
    size_t at = 12;
    while (at + 8 <= f.size() && std::memcmp(&f[at], "data", 4) != 0)
        at += 8 + ((f[at + 4] | f[at + 5] << 8 | f[at + 6] << 16 | size_t(f[at + 7]) << 24) + 1) / 2 * 2;
    ASSERT_LT(at + 8, f.size()) << "no data chunk in " << name;
    const std::string text = "Recorded on a Lynx 48K";
    std::vector<uint8_t> list{'L', 'I', 'S', 'T', 0, 0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T'};
    const uint32_t text_size = uint32_t(text.size() + 1);
    for (int i = 0; i < 4; ++i) list.push_back(uint8_t(text_size >> (8 * i)));
    list.insert(list.end(), text.begin(), text.end());
    list.push_back(0);
    if (list.size() % 2) list.push_back(0);
    const uint32_t list_size = uint32_t(list.size() - 8);
    for (int i = 0; i < 4; ++i) list[size_t(4 + i)] = uint8_t(list_size >> (8 * i));
    f.insert(f.begin() + long(at), list.begin(), list.end());
    const uint32_t riff_size = uint32_t(f.size() - 8);
    for (int i = 0; i < 4; ++i) f[size_t(4 + i)] = uint8_t(riff_size >> (8 * i));
    write_file(name, f);
}

class TapeRomTest : public Lynx48Test {
protected:
    void TearDown() override {
        tap.tape_mode = TAPE_TAP;
        tape_deck.raw_sample_rate = TAPE_BASE_RATE;
    }


    // The program typed and saved with SAVE "HELLO" onto a blank tape;
    // returns its bytes as they were in memory.
    std::vector<uint8_t> save_program() {
        tape_clear();
        type(program);
        frames(10);
        const std::vector<uint8_t> bytes = basic_program();
        type("SAVE \"HELLO\"\r");
        EXPECT_TRUE(run_tape_to_end()) << "the SAVE did not end";
        return bytes;
    }

    // A fresh machine in the same working directory and tape type, a blank
    // tape, `file` loaded and rewound, then LOAD "HELLO" and RUN.
    void load_and_run(const char *file, uint32_t mode) {
        ASSERT_EQ(initialise_Lynx(), 1);
        frames(150);
        tape_clear();
        set_t_mode(int(mode));
        char info[TAP_INFO_SIZE] = "";
        ASSERT_EQ(tape_load_file(file, info), 1) << (test_host::errors.empty() ? "" : test_host::errors[0]);
        EXPECT_EQ(tape_deck.raw_position, tape_deck.raw_samples);
        rewind_raw();
        type("LOAD \"HELLO\"\r");
        ASSERT_TRUE(run_tape_to_end()) << "the LOAD did not end\n" << screen();
        type("RUN\r");
        frames(30);
    }
};

TEST_F(TapeRomTest, RomRunsUnpatchedInRawAndWavTypes) {
    const std::vector<uint8_t> rom1 = read_file("lynx48-1.rom"), rom2 = read_file("lynx48-2.rom");
    for (uint32_t mode : {TAPE_RAW, TAPE_WAV}) {
        set_t_mode(int(mode));
        EXPECT_TRUE(std::equal(rom1.begin(), rom1.end(), memory.bank0)) << mode;
        EXPECT_TRUE(std::equal(rom2.begin(), rom2.end(), memory.bank0 + 0x2000)) << mode;
    }
}

TEST_F(TapeRomTest, SavedProgramLoadsBackThroughTheRom) {
    struct type_case {
        uint32_t mode;
        const char *file;
    };
    for (const type_case &c : {type_case{TAPE_RAW, "HELLO.RAW"}, type_case{TAPE_WAV, "HELLO.WAV"}}) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(initialise_Lynx(), 1);
        frames(150);
        set_t_mode(int(c.mode));
        const std::vector<uint8_t> saved = save_program();
        ASSERT_FALSE(saved.empty());
        // A signal of low and high levels, seconds of it.
        const uint32_t length = tape_deck.raw_position;
        EXPECT_GT(length, 10u * TAPE_BASE_RATE);
        const auto [lo, hi] = std::minmax_element(tape_deck.raw_tape, tape_deck.raw_tape + length);
        EXPECT_LE(*lo, tape_deck.raw_threshold);
        EXPECT_GT(*hi, tape_deck.raw_threshold);
        EXPECT_NE(screen().find("SAVE \"HELLO\"\n >"), std::string::npos) << "no prompt after SAVE\n"
                                                                        << screen();
        ASSERT_EQ(tape_save_file(c.file), 1);
        EXPECT_TRUE(test_host::errors.empty());
        if (c.mode == TAPE_WAV) {
            EXPECT_EQ(command_output(std::string("soxi -c ") + c.file), "1");
            EXPECT_EQ(command_output(std::string("soxi -b ") + c.file), "8");
            EXPECT_EQ(command_output(std::string("soxi -r ") + c.file), "22050");
            EXPECT_EQ(command_output(std::string("soxi -s ") + c.file), std::to_string(length));
        } else {
            EXPECT_EQ(std::filesystem::file_size(c.file), length);
        }

        load_and_run(c.file, c.mode);
        EXPECT_EQ(basic_program(), saved);
        const std::string s = screen();
        EXPECT_NE(s.find("HELLO WORLD"), std::string::npos) << s;
        EXPECT_NE(s.find(" 42"), std::string::npos) << s;
        EXPECT_TRUE(test_host::errors.empty());
    }
}

// Our WAV as sox makes it 44,100 Hz, 16 bits, stereo, with a LIST chunk
// before the samples: it loads at its own rate and the ROM reads it alike.
TEST_F(TapeRomTest, SoxConversionLoadsThroughTheRom) {
    set_t_mode(TAPE_WAV);
    const std::vector<uint8_t> saved = save_program();
    ASSERT_EQ(tape_save_file("HELLO.WAV"), 1);
    ASSERT_TRUE(run_ok("sox HELLO.WAV -r 44100 -b 16 -c 2 HI44.WAV"));
    insert_list_chunk("HI44.WAV");
    EXPECT_EQ(command_output("soxi -c HI44.WAV"), "2");
    EXPECT_EQ(command_output("soxi -r HI44.WAV"), "44100");

    load_and_run("HI44.WAV", TAPE_WAV);
    EXPECT_EQ(tape_deck.raw_sample_rate, 44100u);
    EXPECT_EQ(basic_program(), saved);
    const std::string s = screen();
    EXPECT_NE(s.find("HELLO WORLD"), std::string::npos) << s;
    EXPECT_NE(s.find(" 42"), std::string::npos) << s;
}

// The 48K ROM's LOAD compares the whole name: LOAD "" takes only a record
// saved as SAVE "", and passes any other after printing its name. On a
// tape holding only "HELLO" it plays on past the end: a second after what
// the tape holds it has run out, which is said once with the name found,
// the desktop's fast running is no longer asked for, and Escape (which the
// ROM looks at once a wave) ends the wait with the motor off.
TEST_F(TapeRomTest, LoadOfAnEmptyNameRunsOutOfTapeAndEscapeEndsIt) {
    set_t_mode(TAPE_WAV);
    save_program();
    type("SAVE \"\"\r");
    ASSERT_TRUE(run_tape_to_end()) << "the second SAVE did not end";
    ASSERT_EQ(tape_save_file("TWO.WAV"), 1);
    // HELLO is passed over; the record named "" loads.
    ASSERT_EQ(initialise_Lynx(), 1);
    frames(150);
    set_t_mode(TAPE_WAV);
    char info[TAP_INFO_SIZE] = "";
    ASSERT_EQ(tape_load_file("TWO.WAV", info), 1);
    rewind_raw();
    type("LOAD \"\"\r");
    ASSERT_TRUE(run_tape_to_end()) << "the LOAD did not end\n" << screen();
    type("RUN\r");
    frames(30);
    EXPECT_NE(screen().find("LOAD \"\"\n  \"HELLO\" \"\"\n >RUN\n HELLO WORLD"),
              std::string::npos)
        << screen();

    ASSERT_EQ(initialise_Lynx(), 1);
    frames(150);
    set_t_mode(TAPE_WAV);
    save_program();
    const uint32_t held = tape_deck.raw_position;
    rewind_raw();
    test_host::messages.clear();
    set_fast_tape(1);
    type("LOAD \"\"\r");
    for (int f = 0; f < 3000 && tape_deck.raw_position < held + 2 * tape_deck.raw_sample_rate; ++f)
        frames(1);
    ASSERT_GE(tape_deck.raw_position, held + 2 * tape_deck.raw_sample_rate) << screen();
    EXPECT_LT(tape_deck.raw_position, held + 3 * tape_deck.raw_sample_rate);
    EXPECT_EQ(tape_deck.raw_motor, 1u);
    EXPECT_FALSE(tape_wants_fast()) << "the tape has run out";
    ASSERT_EQ(test_host::messages.size(), 1u);
    const std::string &m = test_host::messages[0];
    EXPECT_EQ(m.rfind("The tape has run out at 0:", 0), 0u) << m;
    EXPECT_NE(m.find("only one saved as \"\""), std::string::npos) << m;
    EXPECT_NE(m.find("The first record on this tape is \"HELLO\""), std::string::npos) << m;
    EXPECT_NE(m.find("Press Escape"), std::string::npos) << m;
    frames(100);
    EXPECT_EQ(test_host::messages.size(), 1u) << "said once";

    key_event(HK_ESCAPE, 1);
    frames(20);
    key_event(HK_ESCAPE, 0);
    frames(20);
    EXPECT_EQ(tape_deck.raw_motor, 0u) << screen();
    EXPECT_EQ(tape_deck.tape_operation, TAPE_IDLE);
    type("PRINT 6*7\r");
    frames(20);
    EXPECT_NE(screen().find("PRINT 6*7\n 42"), std::string::npos) << screen();

    // Rewound, LOAD "HELLO" reads it.
    rewind_raw();
    type("LOAD \"HELLO\"\r");
    ASSERT_TRUE(run_tape_to_end()) << screen();
    type("RUN\r");
    frames(30);
    EXPECT_NE(screen().find("HELLO WORLD"), std::string::npos) << screen();
    EXPECT_EQ(test_host::messages.size(), 1u);
}

// ---- Through the runner ---------------------------------------------------------

const char typed_program[] = "10 PRINT \"HELLO WORLD\"\\r20 PRINT 6*7\\r";

TEST_F(TapeRomTest, RunnerSavesAndLoadsThroughTheTape) {
    for (const char *type : {"3", "4"}) {
        const std::string file = std::string("HI.") + (type[0] == '3' ? "RAW" : "WAV");
        SCOPED_TRACE(file);
        auto r = run({"--tape-type", type, "--frames", "150", "--type", typed_program, "--type",
                      "SAVE \"HI\"\\r", "--frames", "1000", "--tape-counter", "--save-tape", file,
                      "--tape-counter"});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto counted = lines(r.out);
        ASSERT_EQ(counted.size(), 2u) << r.out;
        // The samples, then the time they last at 22,050 Hz.
        const unsigned long samples = std::stoul(counted[0]);
        EXPECT_GT(samples, 10ul * TAPE_BASE_RATE);
        char time[32];
        std::snprintf(time, sizeof time, "%lu %lu:%02lu.%lu", samples, samples / 22050 / 60,
                      samples / 22050 % 60, samples * 10 / 22050 % 10);
        EXPECT_EQ(counted[0], time);
        // A RAW save rewinds the tape; a WAV save leaves it.
        EXPECT_EQ(counted[1], type[0] == '3' ? "0 0:00.0" : counted[0]);
        if (type[0] == '4') {
            EXPECT_EQ(command_output("soxi -s " + file), std::to_string(samples));
        }

        r = run({"--tape-type", type, "--frames", "150", "--load-tape", file, "--tape-counter",
                 "--tape", "rewind", "--tape-counter", "--type", "LOAD \"HI\"\\r", "--frames",
                 "1000", "--type", "RUN\\r", "--frames", "50", "--screen-text"});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto out = lines(r.out);
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out[0], counted[0]) << "the counter shows the samples loaded";
        EXPECT_EQ(out[1], "0 0:00.0");
        EXPECT_NE(r.out.find("HELLO WORLD"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(" 42"), std::string::npos) << r.out;
    }

    // sox's 44,100 Hz 16-bit stereo conversion with a LIST chunk.
    ASSERT_TRUE(run_ok("sox HI.WAV -r 44100 -b 16 -c 2 HI44.WAV"));
    insert_list_chunk("HI44.WAV");
    auto r = run({"--tape-type", "4", "--frames", "150", "--load-tape", "HI44.WAV", "--tape",
                  "rewind", "--type", "LOAD \"HI\"\\r", "--frames", "1000", "--type", "RUN\\r",
                  "--frames", "50", "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("HELLO WORLD"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 42"), std::string::npos) << r.out;
}

// The runner: LOAD "" on a tape of "HI" says that the tape has run out and
// why, and Escape brings the prompt back.
TEST_F(TapeRomTest, RunnerSaysTheTapeHasRunOut) {
    auto r = run({"--tape-type", "4", "--frames", "150", "--type", typed_program, "--type",
                  "SAVE \"HI\"\\r", "--frames", "1000", "--save-tape", "HI.WAV"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"--tape-type", "4", "--frames", "150", "--load-tape", "HI.WAV", "--tape", "rewind",
             "--type", "LOAD \"\"\\r", "--frames", "1000", "--type", "\\e", "--frames", "30",
             "--type", "PRINT 6*7\\r", "--frames", "20", "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("The tape has run out at 0:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("The first record on this tape is \"HI\""), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("PRINT 6*7\n 42"), std::string::npos) << r.out;
}

// A quiet copy of a recording (at -20 dB, far below a hand-set threshold
// of 0x70) loads with the automatic threshold, the runner's start value and
// what --tape-threshold auto goes back to, and not with the hand-set one.
TEST_F(TapeRomTest, RunnerAutomaticThresholdReadsAQuietCopy) {
    auto r = run({"--tape-type", "4", "--frames", "150", "--type", typed_program, "--type",
                  "SAVE \"HI\"\\r", "--frames", "1000", "--save-tape", "HI.WAV"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(run_ok("sox HI.WAV QUIET.WAV vol -20dB"));
    struct threshold_case {
        std::vector<std::string> options;
        bool loads;
    };
    const threshold_case cases[] = {
        {{}, true},
        {{"--tape-threshold", "0x70"}, false},
        {{"--tape-threshold", "0x70", "--tape-threshold", "auto"}, true},
    };
    for (const threshold_case &c : cases) {
        SCOPED_TRACE(c.options.empty() ? "at start" : c.options.back());
        std::vector<std::string> args = {"--tape-type", "4", "--frames", "150", "--fast-tape", "off"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--load-tape", "QUIET.WAV", "--tape", "rewind", "--type",
                                 "LOAD \"HI\"\\r", "--frames", "1000", "--type", "RUN\\r",
                                 "--frames", "50", "--screen-text"});
        r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("HELLO WORLD") != std::string::npos, c.loads) << r.out;
    }
}

// The transport buttons in the order given: an erased tape holds nothing
// to load, and a paused tape does not move.
TEST_F(TapeRomTest, RunnerTransportButtonsInOrder) {
    auto r = run({"--tape-type", "4", "--frames", "150", "--type", typed_program, "--type",
                  "SAVE \"HI\"\\r", "--frames", "1000", "--tape-counter", "--tape", "erase",
                  "--tape-counter", "--tape", "record", "--tape", "pause", "--frames", "5",
                  "--tape-counter", "--tape", "play", "--tape", "auto", "--tape-threshold", "8",
                  "--tape-speed-adjust", "-50", "--tape-counter", "--save-tape", "E.WAV"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 4u) << r.out;
    EXPECT_GT(std::stoul(out[0]), 0ul);
    EXPECT_EQ(out[1], "0 0:00.0");
    EXPECT_EQ(out[2], "0 0:00.0") << "paused, the record button must not move the tape";
    EXPECT_EQ(out[3], "0 0:00.0");
    EXPECT_EQ(read_file("E.WAV").size(), WAV_HEADER_SIZE);

    // Forced record while the machine runs: the tape moves on every IN.
    r = run({"--tape-type", "3", "--frames", "150", "--tape", "record", "--frames", "5",
             "--tape-counter", "--tape", "auto", "--tape", "rewind", "--tape-counter"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rec = lines(r.out);
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_GT(std::stoul(rec[0]), 0ul);
    EXPECT_EQ(rec[1], "0 0:00.0");
}

TEST_F(TapeRomTest, RunnerTapeOptionErrors) {
    struct usage_case {
        std::vector<std::string> args;
        const char *message;
    };
    const usage_case cases[] = {
        {{"--tape", "fast"}, "--tape needs play, pause, auto, record, rewind or erase, not 'fast'"},
        {{"--tape"}, "--tape needs a button"},
        {{"--tape-threshold", "7"},
         "--tape-threshold needs auto or a whole number from 8 to 248, not '7'"},
        {{"--tape-threshold", "249"}, "--tape-threshold needs auto or a whole number from 8 to 248"},
        {{"--tape-threshold", "Auto"}, "--tape-threshold needs auto or a whole number"},
        {{"--fast-tape", "yes"}, "--fast-tape needs on or off, not 'yes'"},
        {{"--tape-speed-adjust", "51"}, "--tape-speed-adjust needs a whole number from -50 to 50, not '51'"},
        {{"--tape-speed-adjust", "-51"}, "--tape-speed-adjust needs a whole number from -50 to 50"},
        {{"--tape-speed-adjust", "x"}, "--tape-speed-adjust needs a whole number from -50 to 50"},
    };
    for (const usage_case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        const auto r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // A file that is no WAV: refused, exit 1, the tape as it was.
    write_file("NOT.WAV", {'h', 'i'});
    auto r = run({"--tape-type", "4", "--tape-counter", "--load-tape", "NOT.WAV"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "0 0:00.0\n");
    EXPECT_NE(r.err.find(":( NOT A standard RIFF WAV file"), std::string::npos) << r.err;

    r = run({"--help"});
    for (const char *option : {"--tape BUTTON", "--tape-threshold auto|N", "--tape-speed-adjust N",
                               "--tape-counter", "--fast-tape on|off"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

} // namespace
