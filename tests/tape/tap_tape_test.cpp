// The TAP tape on the real Lynx 48K ROM: the ROM's own LOAD and MLOAD
// finding their records in TAP mode (the tape's next record, a record of
// the name, NAME.TAP in the tape's folder), files of several records,
// what a load waits for when nothing fits, Escape at a wait, names that
// are not followed, and the runner's --tape-list.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "headless_runner.h"
#include "keyboard/key_queue.h"
#include "loaders/tap_loader.h"
#include "machine/machine.h"
#include "machine/typing.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "tap_records.h"
#include "tape/tap.h"
#include "tape/tap_tape.h"
#include "test_host.h"

namespace fs = std::filesystem;

namespace {

// Where the patched 48K ROM waits: LOAD in its tape reader, MLOAD at its
// first instruction.
constexpr uint16_t LOAD_WAIT = 0x0CD4, MLOAD_WAIT = 0x3F62;

// Stores 0x5A at 0x7100 and returns to BASIC.
const std::vector<uint8_t> code = {0x3E, 0x5A, 0x32, 0x00, 0x71, 0xC9};

bool shows(const std::string &text) { return screen().find(text) != std::string::npos; }

std::vector<uint8_t> cat(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    std::vector<uint8_t> out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

class TapTapeTest : public Lynx48Test {
protected:
    void SetUp() override {
        tap.tape_mode = 0;
        Lynx48Test::SetUp();
        // Two programs written by the ROM's own SAVE through the save trap:
        // ONE, which loads the program after it, and TWO.
        save("10 PRINT \"TWO RAN\"\r", "TWO");
        save("10 PRINT \"ONE\"\r20 LOAD \"TWO\"\r", "ONE");
        type("NEW\r");
        test_host::reset();
    }
    void TearDown() override { tap.tape_mode = 0; }

    void save(const std::string &program, const std::string &name) {
        type("NEW\r" + program + "SAVE \"" + name + "\"\r");
        frames(20);
        ASSERT_TRUE(fs::is_regular_file(name + ".TAP")) << name;
    }

    // Put the file in the tape through the tape Load, as the panel does.
    void load(const std::string &path) {
        char info[TAP_INFO_SIZE];
        ASSERT_EQ(load_lynx_tap(path.c_str(), info), 1) << path;
        frames(5);
    }

    // Type a command and let the frame ends serve it.
    void run_command(const std::string &command, int n = 10) {
        type(command + "\r");
        frames(n);
    }

    bool waiting() {
        const uint16_t pc = z80_get_reg(Z80_REG_PC);
        return pc == LOAD_WAIT || pc == MLOAD_WAIT;
    }

    // The program in memory, as LIST shows it.
    std::string listing() {
        run_command("CLS\rLIST");
        return screen();
    }
};

TEST_F(TapTapeTest, LoadInAProgramTakesTheNextProgramFromTheFolderOfTheFirstTape) {
    fs::create_directory("tapes");
    fs::rename("ONE.TAP", "tapes/ONE.TAP");
    fs::rename("TWO.TAP", "tapes/TWO.TAP");
    // A TWO.TAP in the working folder is not the one: the tape's folder is.
    write_file("TWO.TAP", record("TWO", 'B', 0, {0x01, 0x02}, 0));
    load("tapes/ONE.TAP");
    run_command("RUN", 30);
    EXPECT_TRUE(shows("ONE")) << screen();
    EXPECT_FALSE(waiting());
    EXPECT_EQ(fs::path(current_tap_tape().path), fs::path(fs::absolute("tapes/TWO.TAP")));
    EXPECT_EQ(next_tap_record(), 1u);
    EXPECT_TRUE(test_host::messages.empty());
    EXPECT_TRUE(test_host::errors.empty());
    // TWO is the program now, and it runs.
    EXPECT_NE(listing().find("10 PRINT \"TWO RAN\""), std::string::npos) << screen();
    run_command("RUN");
    EXPECT_TRUE(shows("TWO RAN")) << screen();
}

TEST_F(TapTapeTest, TwoRecordFileLoadsItsSecondRecordWithTheNextLoad) {
    write_file("BOTH.TAP", cat(read_file("ONE.TAP"), read_file("TWO.TAP")));
    load("BOTH.TAP");
    const std::vector<std::string> list = tap_tape_list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].substr(0, 12), "  1 B \"ONE\" ");
    EXPECT_EQ(list[1].substr(0, 12), "> 2 B \"TWO\" ");
    EXPECT_NE(listing().find("20 LOAD \"TWO\""), std::string::npos) << screen();

    run_command("LOAD \"\"");
    EXPECT_FALSE(waiting());
    EXPECT_EQ(next_tap_record(), 2u);
    EXPECT_EQ(tap_tape_list()[1].substr(0, 2), "  ") << "no record is next";
    EXPECT_NE(listing().find("10 PRINT \"TWO RAN\""), std::string::npos) << screen();

    // Past the last record the load waits, says so once, and shows it.
    run_command("LOAD \"\"", 120);
    EXPECT_TRUE(waiting());
    const std::string said =
        "LOAD waits for the next record: BOTH.TAP has no record after 2 (Escape returns to BASIC)";
    EXPECT_EQ(test_host::messages, std::vector<std::string>{said});
    EXPECT_EQ(tap_wait_text(), said);
    const std::string info = tap_tape_info();
    EXPECT_EQ(info.rfind("LOAD waits for the next record:\nBOTH.TAP has no record after 2", 0), 0u)
        << info;
    EXPECT_NE(info.find("\nBOTH.TAP\n  1 B \"ONE\" "), std::string::npos) << info;
    EXPECT_NE(info.find("\nName: TWO \n ID:42 "), std::string::npos) << info;
}

// Which record a command takes from the tape [ONE, CODE, TWO] after the
// tape Load took ONE.
TEST_F(TapTapeTest, CommandsTakeTheNextRecordOrOneOfTheirName) {
    write_file("THREE.TAP", cat(cat(read_file("ONE.TAP"),
                                    record("CODE", 'M', 0x7000, code, 0x7000)),
                                read_file("TWO.TAP")));
    struct take_case {
        const char *command;
        size_t next;        // the tape's next record after it
        const char *waits;  // what it waits for; nullptr when served
    } cases[] = {
        {"MLOAD \"\"", 2, nullptr},
        {"LOAD \"\"", 2, nullptr},
        {"MLOAD \"CODE\"", 2, nullptr},
        {"LOAD \"TWO\"", 3, nullptr},
        // Behind the tape's place: only a file of the name would do.
        {"LOAD \"ONE\"", 1, "LOAD waits for \"ONE\": no ONE.TAP in "},
    };
    fs::remove("ONE.TAP");
    for (const take_case &c : cases) {
        SCOPED_TRACE(c.command);
        type("NEW\r");
        load("THREE.TAP");
        test_host::reset();
        memory.bank1[0x7100] = 0;
        run_command(c.command);
        EXPECT_EQ(next_tap_record(), c.next);
        if (c.waits) {
            EXPECT_TRUE(waiting());
            ASSERT_EQ(test_host::messages.size(), 1u);
            EXPECT_EQ(test_host::messages[0], std::string(c.waits) + fs::current_path().string() +
                                                  " (Escape returns to BASIC)");
            test_host::tap_key(HK_ESCAPE);
            frames(10);
        } else if (c.next == 2) {
            EXPECT_EQ(memory.bank1[0x7100], 0x5A) << "the machine code ran";
        } else {
            EXPECT_FALSE(waiting());
            EXPECT_NE(listing().find("TWO RAN"), std::string::npos) << screen();
        }
        EXPECT_TRUE(test_host::errors.empty());
    }
}

TEST_F(TapTapeTest, EscapeAtAWaitingLoadReturnsToBasic) {
    struct escape_case {
        const char *command;
        uint16_t wait;
        bool typed; // typed as a character; else the host key
        const char *said;
    } cases[] = {
        {"LOAD \"SQ\"", LOAD_WAIT, false, "LOAD waits for \"SQ\": no SQ.TAP in "},
        {"LOAD \"SQ\"", LOAD_WAIT, true, "LOAD waits for \"SQ\": no SQ.TAP in "},
        {"MLOAD \"SQ\"", MLOAD_WAIT, false, "MLOAD waits for \"SQ\": no SQ.TAP in "},
        {"MLOAD \"SQ\"", MLOAD_WAIT, true, "MLOAD waits for \"SQ\": no SQ.TAP in "},
        // A wait of no command the tape serves.
        {"VERIFY \"SQ\"", LOAD_WAIT, false,
         "A tape read waits that TAP mode does not serve (VERIFY, APPEND or a program's own)"},
    };
    for (const escape_case &c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.typed ? " typed" : " key"));
        test_host::reset();
        type("CLS\r");
        run_command(c.command, 60);
        ASSERT_EQ(z80_get_reg(Z80_REG_PC), c.wait);
        ASSERT_EQ(test_host::messages.size(), 1u);
        const std::string in = c.said[0] == 'A' ? "" : fs::current_path().string();
        EXPECT_EQ(test_host::messages[0], c.said + in + " (Escape returns to BASIC)");
        if (c.typed)
            type(std::string(1, TYPED_ESCAPE));
        else
            test_host::tap_key(HK_ESCAPE);
        frames(20);
        EXPECT_FALSE(waiting());
        EXPECT_TRUE(tap_wait_text().empty());
        // BASIC is at its prompt and takes commands again.
        run_command("PRINT 6*7");
        EXPECT_TRUE(shows(" 42")) << screen();
        EXPECT_EQ(test_host::messages.size(), 1u);
    }
}

TEST_F(TapTapeTest, NamesWithAFolderInThemAreNotFollowed) {
    fs::create_directory("tapes");
    fs::create_directory("tapes/A");
    fs::create_directory("A");
    fs::rename("ONE.TAP", "tapes/ONE.TAP");
    // Loadable files wherever such a name could lead from tapes/.
    for (const char *path : {"X.TAP", "tapes/A/B.TAP", "A/B.TAP", "tapes/C:X.TAP", "tapes/...TAP"})
        write_file(path, read_file("TWO.TAP"));
    load("tapes/ONE.TAP");
    const std::string program = listing();
    for (const char *name : {"../X", "A/B", "C:X", ".."}) {
        SCOPED_TRACE(name);
        test_host::reset();
        run_command(std::string("LOAD \"") + name + "\"", 20);
        EXPECT_TRUE(waiting());
        ASSERT_EQ(test_host::messages.size(), 1u);
        EXPECT_NE(test_host::messages[0].find(", not followed"), std::string::npos)
            << test_host::messages[0];
        EXPECT_EQ(fs::path(current_tap_tape().path), fs::path("tapes/ONE.TAP"));
        test_host::tap_key(HK_ESCAPE);
        frames(10);
        EXPECT_EQ(listing(), program) << "nothing was loaded";
    }
}

// NAME.TAP is read in the tape's folder only: a link of that name leading
// out of it (to a tape, or to nothing) is refused as a failure, said once,
// and nothing is loaded; a link to a tape in a folder below is followed.
TEST_F(TapTapeTest, LinksOutOfTheTapesFolderAreNotFollowed) {
    char elsewhere_name[] = "/tmp/rudurar-outside-XXXXXX";
    ASSERT_NE(mkdtemp(elsewhere_name), nullptr);
    const std::string elsewhere = elsewhere_name;
    fs::copy_file("TWO.TAP", elsewhere + "/TWO.TAP");
    fs::create_directory("below");
    fs::rename("TWO.TAP", "below/TWO.TAP");
    fs::create_symlink(elsewhere + "/TWO.TAP", "OUT.TAP");
    fs::create_symlink("../" + fs::path(elsewhere).filename().string() + "/TWO.TAP", "UP.TAP");
    fs::create_symlink(elsewhere + "/GONE.TAP", "GONE.TAP");
    fs::create_symlink("below/TWO.TAP", "IN.TAP");
    const struct {
        const char *name;
        bool loads;
    } cases[] = {{"OUT", false}, {"UP", false}, {"GONE", false}, {"IN", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clear_tap_tape();
        test_host::reset();
        type("NEW\r");
        run_command(std::string("LOAD \"") + c.name + "\"", 20);
        if (c.loads) {
            EXPECT_FALSE(waiting());
            EXPECT_TRUE(test_host::errors.empty());
            EXPECT_NE(listing().find("TWO RAN"), std::string::npos) << screen();
            continue;
        }
        EXPECT_TRUE(waiting());
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_NE(test_host::errors[0].find(std::string(c.name) +
                                            ".TAP is a link that leads out of"),
                  std::string::npos)
            << test_host::errors[0];
        frames(60); // looked for again: said once
        EXPECT_EQ(test_host::errors.size(), 1u);
        EXPECT_TRUE(current_tap_tape().path.empty());
        test_host::tap_key(HK_ESCAPE);
        frames(10);
        EXPECT_EQ(listing().find("TWO RAN"), std::string::npos) << "nothing was loaded";
    }
    EXPECT_FALSE(fs::exists(elsewhere + "/GONE.TAP"));
    fs::remove_all(elsewhere);
}

TEST_F(TapTapeTest, FileNameAsWrittenThenInUpperCase) {
    const std::vector<uint8_t> two = read_file("TWO.TAP"), one = read_file("ONE.TAP");
    struct case_case {
        const char *typed;
        std::vector<const char *> files; // each holding a program of its own
        const char *taken;               // nullptr: none
    } cases[] = {
        {"load \"sq\"", {"SQ.TAP"}, "SQ.TAP"},
        {"load \"sq\"", {"sq.TAP", "SQ.TAP"}, "sq.TAP"},
        {"LOAD \"SQ\"", {"sq.TAP"}, nullptr},
        {"load \"sq\"", {"sq.tap"}, nullptr},
    };
    for (const case_case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " taking " + (c.taken ? c.taken : "none"));
        for (const char *f : {"SQ.TAP", "sq.TAP", "sq.tap"}) fs::remove(f);
        for (const char *f : c.files) write_file(f, std::string(f) == "SQ.TAP" ? two : one);
        clear_tap_tape();
        test_host::reset();
        type("NEW\r");
        run_command(c.typed, 20);
        if (c.taken) {
            EXPECT_FALSE(waiting());
            EXPECT_EQ(fs::path(current_tap_tape().path).filename(), c.taken);
            EXPECT_NE(listing().find(std::string(c.taken) == "SQ.TAP" ? "TWO RAN" : "\"ONE\""),
                      std::string::npos)
                << screen();
        } else {
            EXPECT_TRUE(waiting());
            ASSERT_EQ(test_host::messages.size(), 1u);
            EXPECT_NE(test_host::messages[0].find(": no "), std::string::npos);
            test_host::tap_key(HK_ESCAPE);
            frames(10);
        }
    }
}

// A file of the name that is there but is no tape is a failure (the
// runner's exit status counts it), not only a wait; said once all the same,
// and Escape still ends the wait. A name with no file is only a wait.
TEST_F(TapTapeTest, AFileOfTheNameThatCannotBeLoadedIsAFailure) {
    write_file("BAD.TAP", {'"', 'X'});
    run_command("LOAD \"BAD\"", 20);
    EXPECT_TRUE(waiting());
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_EQ(test_host::errors[0].rfind("LOAD waits for \"BAD\": ", 0), 0u)
        << test_host::errors[0];
    EXPECT_NE(test_host::errors[0].find("no quoted name"), std::string::npos)
        << test_host::errors[0];
    EXPECT_TRUE(test_host::messages.empty());
    frames(120); // looked for twice more
    EXPECT_EQ(test_host::errors.size(), 1u);
    test_host::tap_key(HK_ESCAPE);
    frames(10);
    EXPECT_FALSE(waiting());
    test_host::reset();
    run_command("LOAD \"NONE\"", 20);
    EXPECT_TRUE(test_host::errors.empty());
    EXPECT_EQ(test_host::messages.size(), 1u);
}

TEST_F(TapTapeTest, TapeLoadStillDeliversTheFileChosenToAWaitingLoad) {
    run_command("LOAD \"NONE\"", 20);
    ASSERT_EQ(z80_get_reg(Z80_REG_PC), LOAD_WAIT);
    char info[TAP_INFO_SIZE];
    ASSERT_EQ(load_lynx_tap("TWO.TAP", info), 1);
    frames(5);
    // The ROM left its tape reader and its LOAD for the prompt.
    EXPECT_FALSE(waiting());
    EXPECT_TRUE(tap_wait_text().empty());
    run_command("RUN");
    EXPECT_TRUE(shows("TWO RAN")) << screen();
}

TEST_F(TapTapeTest, ARefusedTapeLoadLeavesTheTapeAsItWas) {
    write_file("BOTH.TAP", cat(read_file("ONE.TAP"), read_file("TWO.TAP")));
    load("BOTH.TAP");
    write_file("BAD.TAP", {'"', 'X'});
    for (const char *path : {"BAD.TAP", "NONE.TAP"}) {
        SCOPED_TRACE(path);
        test_host::reset();
        char info[TAP_INFO_SIZE];
        EXPECT_EQ(load_lynx_tap(path, info), 0);
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_EQ(current_tap_tape().path, "BOTH.TAP");
        EXPECT_EQ(next_tap_record(), 1u);
        // Tape Info says why, below the tape as it was.
        EXPECT_EQ(test_host::tape_info_updates, 1);
        const std::string shown = tap_tape_info();
        EXPECT_EQ(shown.rfind("BOTH.TAP\n", 0), 0u) << shown;
        EXPECT_EQ(shown.substr(shown.size() - test_host::errors[0].size()), test_host::errors[0]);
    }
}

// Tape Info's last lines say what happened last: a record loaded, a SAVE
// written, a SAVE refused; a reset forgets it and a change of tape type
// takes the tape out.
TEST_F(TapTapeTest, TapeInfoSaysWhatHappenedLastUntilAResetOrAnotherTapeType) {
    auto last_lines = [] {
        const std::string info = tap_tape_info();
        const size_t blank = info.rfind("\n\n");
        return blank == std::string::npos ? info : info.substr(blank + 2);
    };
    load("ONE.TAP");
    EXPECT_EQ(last_lines().rfind("Loaded ONE.TAP:\nName: ONE \n", 0), 0u) << last_lines();
    test_host::reset();
    type("NEW\r10 REM\rSAVE \"THREE\"\r");
    frames(20);
    ASSERT_TRUE(fs::is_regular_file("THREE.TAP"));
    // The program alone: not the quoted name, type, length and the zeros after.
    const size_t bytes = read_file("THREE.TAP").size() - (2 + 5 + 1 + 2 + 4);
    EXPECT_EQ(last_lines(), "Saved THREE.TAP:\n" + std::to_string(bytes) + " bytes of BASIC");
    EXPECT_GE(test_host::tape_info_updates, 1);

    // A name that is not a file name: refused, and said there.
    type("SAVE \"A/B\"\r");
    frames(20);
    ASSERT_FALSE(test_host::errors.empty());
    EXPECT_EQ(last_lines(), test_host::errors.back());
    EXPECT_EQ(last_lines().rfind(":( SAVE not written: ", 0), 0u);

    // A reset: the tape stays in, with its next record; nothing has happened.
    reset_emu();
    frames(100);
    EXPECT_EQ(current_tap_tape().path, "ONE.TAP");
    EXPECT_EQ(tap_tape_info().find("Saved"), std::string::npos);
    EXPECT_EQ(tap_tape_info().find(":("), std::string::npos);
    EXPECT_EQ(tap_tape_info().rfind("ONE.TAP\n", 0), 0u) << tap_tape_info();
    note_tap_event("something");
    // Another tape type: the TAP tape is out, Tape Info empty.
    set_t_mode(TAPE_RAW);
    EXPECT_EQ(tap_tape_info(), "");
    EXPECT_TRUE(current_tap_tape().path.empty());
    set_t_mode(TAPE_TAP);
    EXPECT_EQ(tap_tape_info(), "");
}

TEST_F(TapTapeTest, AFileThatComesLaterIsTakenAndADamagedPartIsSaidOnce) {
    run_command("LOAD \"LATE\"", 20);
    ASSERT_EQ(test_host::messages.size(), 1u);
    // A second record cut short: the tape holds the first.
    std::vector<uint8_t> damaged = read_file("TWO.TAP");
    const std::vector<uint8_t> cut = {'"', 'X', '"', 'B', 9, 0, 1};
    damaged.insert(damaged.end(), cut.begin(), cut.end());
    write_file("LATE.TAP", damaged);
    frames(60);
    EXPECT_FALSE(waiting());
    ASSERT_EQ(test_host::messages.size(), 2u);
    EXPECT_EQ(test_host::messages[1],
              "LATE.TAP: record 2 cannot be loaded: the data block runs past the end of the file; "
              "the tape holds the 1 before it");
    EXPECT_EQ(tap_tape_list().size(), 1u);
    run_command("RUN");
    EXPECT_TRUE(shows("TWO RAN")) << screen();
}

// A record whose data do not add up to its checksum is damaged: first in
// the file, the file is not loaded (said as a failure, the LOAD waits on);
// later, the tape ends before it.
TEST_F(TapTapeTest, ARecordWithAWrongChecksumIsNeverLoaded) {
    const std::vector<uint8_t> bad_code =
        record("SUM", 'M', 0x7000, {0x3E, 0x5A, 0x32, 0x00, 0x71, 0xC9}, 0x7000, false, 0x00);
    write_file("SUM.TAP", bad_code);
    memory.bank1[0x7100] = 0;
    run_command("MLOAD \"SUM\"", 20);
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_NE(test_host::errors[0].find("SUM.TAP: its checksum is wrong (the data add up to "
                                        "04, the record says 00): the record is damaged"),
              std::string::npos)
        << test_host::errors[0];
    EXPECT_TRUE(waiting()) << "the LOAD goes on waiting";
    EXPECT_NE(memory.bank1[0x7000], 0x3E) << "the damaged code went in";
    EXPECT_EQ(memory.bank1[0x7100], 0) << "the damaged code ran";

    // After a sound record: the tape holds the sound one.
    std::vector<uint8_t> both = read_file("TWO.TAP");
    both.insert(both.end(), bad_code.begin(), bad_code.end());
    write_file("BOTH.TAP", both);
    test_host::reset();
    run_command("\x1b", 5);
    run_command("LOAD \"BOTH\"", 60);
    EXPECT_TRUE(test_host::errors.empty());
    ASSERT_EQ(test_host::messages.size(), 1u);
    EXPECT_EQ(test_host::messages[0].rfind("BOTH.TAP: record 2 cannot be loaded: its checksum is "
                                           "wrong",
                                           0),
              0u)
        << test_host::messages[0];
    EXPECT_EQ(tap_tape_list().size(), 1u);
}

// ---- The runner ----------------------------------------------------------

TEST_F(TapTapeTest, RunnerLoadsTheNextProgramAndListsTheTape) {
    fs::create_directory("tapes");
    fs::rename("ONE.TAP", "tapes/ONE.TAP");
    fs::rename("TWO.TAP", "tapes/TWO.TAP");
    write_file("tapes/BOTH.TAP", cat(read_file("tapes/ONE.TAP"),
                                     record("CODE", 'M', 0x7000, code, 0x7000)));
    auto r = run({"--frames", "150", "--tape-list", "--load-tape", "tapes/BOTH.TAP",
                  "--tape-list", "--type", "RUN\\r", "--frames", "30", "--tape-list",
                  "--type", "RUN\\r", "--frames", "20", "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("--tape-list: no TAP file is in the tape"), std::string::npos) << r.err;
    const std::vector<std::string> out = lines(r.out);
    ASSERT_GE(out.size(), 10u);
    // The information text of the record loaded, then the lists.
    EXPECT_EQ(out[0], "Name: ONE ");
    const uint16_t sob = word1(SOB_ADDR);
    char one[64], two[64];
    std::snprintf(one, sizeof one, "  1 B \"ONE\" 0x%04X-0x%04X", sob,
                  unsigned(sob + read_file("tapes/ONE.TAP")[6] - 1));
    std::snprintf(two, sizeof two, "  1 B \"TWO\" 0x%04X-0x%04X", sob,
                  unsigned(sob + read_file("tapes/TWO.TAP")[6] - 1));
    EXPECT_EQ(out[7], one);
    EXPECT_EQ(out[8], "> 2 M \"CODE\" 0x7000-0x7005 run 0x7000");
    // ONE's LOAD "TWO": no record of the name on the tape, so TWO.TAP
    // beside it, now the tape.
    EXPECT_EQ(out[9], two);
    EXPECT_NE(r.out.find("TWO RAN"), std::string::npos) << r.out;
}

// A TAP file given before any frame has run (as the desktop program's
// command line gives it) loads once the machine has reached its prompt,
// where the ROM has set where BASIC programs start.
TEST_F(TapTapeTest, RunnerLoadsATapeGivenBeforeTheFirstFrame) {
    const auto r = run({"--load-tape", "TWO.TAP", "--type", "RUN\\r", "--frames", "30",
                        "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("TWO RAN"), std::string::npos) << r.out;
}

TEST_F(TapTapeTest, RunnerSaysOnceWhatALoadWaitsForAndEscapeEndsIt) {
    auto r = run({"--frames", "150", "--type", "LOAD \"SQ\"\\r", "--frames", "200", "--type",
                  "\\e", "--frames", "10", "--type", "PRINT 6*7\\r", "--frames", "10",
                  "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.err), std::vector<std::string>{"LOAD waits for \"SQ\": no SQ.TAP in " +
                                                     fs::current_path().string() +
                                                     " (Escape returns to BASIC)"});
    EXPECT_NE(r.out.find(" 42"), std::string::npos) << r.out;
}

} // namespace
