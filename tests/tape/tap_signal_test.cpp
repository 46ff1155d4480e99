// TAP records played as a cassette signal on the real Lynx 48K ROM: the
// signal made for a record is the one the ROM's own SAVE records in real
// time for the same program, wave for wave; the ROM's own LOAD and MLOAD read it from the
// tape and the program runs; files that cannot be played leave the tape as
// it was; the panel's and the runner's Load take TAP files in the RAW and
// WAV types.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "headless_runner.h"
#include "loaders/tape_files.h"
#include "machine/machine.h"
#include "machine/typing.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "tape/tap.h"
#include "tape/tap_signal.h"
#include "tape/tape_signal.h"
#include "tap_records.h"
#include "test_host.h"
#include "video/screen_text.h"

namespace {

const char program[] = "10 PRINT \"HELLO WORLD\"\r20 PRINT 6*7\r";

class TapSignalTest : public Lynx48Test {
protected:
    void SetUp() override {
        tap.tape_mode = 0;
        Lynx48Test::SetUp();
    }
    void TearDown() override {
        tap.tape_mode = 0;
        tape_deck.tape_override = TAPE_AUTO;
    }
};

} // namespace

// The rising crossings of the middle level in a signal: where each wave
// begins, in samples.
std::vector<size_t> wave_starts(const std::vector<uint8_t> &s) {
    std::vector<size_t> starts;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0x80 && s[i] >= 0x80) starts.push_back(i);
    return starts;
}

// The program SAVEd by the ROM onto the tape in the RAW type, and the same
// program SAVEd as a TAP file in the TAP type and made into a signal: as
// long, and every wave begins within a sample of where the ROM's begins
// (the few gaps of the record's head and tail that the signal makes some
// T-states longer than the ROM do not add up to a sample).
TEST_F(TapSignalTest, SignalOfATapFileIsWhatTheRomRecords) {
    type(program);
    frames(10);
    type("SAVE \"HELLO\"\r");
    frames(50);
    const std::vector<uint8_t> tap = read_file("HELLO.TAP");
    ASSERT_FALSE(tap.empty());

    set_t_mode(TAPE_RAW);
    raw_clear();
    type("SAVE \"HELLO\"\r");
    ASSERT_TRUE(run_tape_to_end(20000)) << "the ROM did not finish its SAVE";
    const std::vector<uint8_t> recorded(tape_deck.raw_tape,
                                        tape_deck.raw_tape + tape_deck.raw_position);

    tap_record rec;
    std::string why;
    ASSERT_EQ(check_lynx_tap(tap.data(), tap.size(), 0, &rec, &why), 1) << why;
    const std::vector<uint8_t> bytes = tap_tape_bytes(rec, tap.data());
    std::vector<uint8_t> made(tape_signal_length(bytes, TAPE_BASE_RATE));
    write_tape_signal(bytes, TAPE_BASE_RATE, made.data());
    EXPECT_NEAR(double(made.size()), double(recorded.size()), 2.0);
    const std::vector<size_t> made_waves = wave_starts(made), rom_waves = wave_starts(recorded);
    ASSERT_EQ(made_waves.size(), rom_waves.size());
    for (size_t w = 0; w < made_waves.size(); ++w)
        ASSERT_LE(std::max(made_waves[w], rom_waves[w]) - std::min(made_waves[w], rom_waves[w]), 1u)
            << "wave " << w;
    // Identical but for those single samples at some of the levels' edges.
    size_t same = 0;
    for (size_t i = 0; i < std::min(made.size(), recorded.size()); ++i) same += made[i] == recorded[i];
    EXPECT_GT(double(same) / double(recorded.size()), 0.95);
}

namespace {

// A machine-code TAP record: `code` at `load`, started at `run`.
std::vector<uint8_t> code_record(const std::string &name, uint16_t load,
                                 const std::vector<uint8_t> &code, uint16_t run) {
    return record(name, TAP_CODE, load, code, run);
}

// Prints "OK" through the ROM's character output (RST 8) and returns to
// BASIC.
const std::vector<uint8_t> print_ok = {0x3E, 'O', 0xCF,  // LD A,'O'; RST 8
                                       0x3E, 'K', 0xCF,  // LD A,'K'; RST 8
                                       0x3E, 0x0D, 0xCF, // LD A,13; RST 8
                                       0xC9};            // RET

} // namespace

// The BASIC record that the TAP type's SAVE wrote, played into a fresh
// machine in the RAW type: the ROM's LOAD "HELLO" reads it and it runs.
TEST_F(TapSignalTest, BasicRecordLoadsThroughTheRomsLoadAndRuns) {
    type(program);
    frames(10);
    const uint16_t sob = word1(SOB_ADDR), eob = word1(EOB_ADDR);
    const std::vector<uint8_t> listing(memory.bank1 + sob, memory.bank1 + eob + 1);
    type("SAVE \"HELLO\"\r");
    frames(50);

    set_t_mode(TAPE_RAW); // a reset keeps the tape type
    reset_emu();
    frames(150);
    std::fill(memory.bank1 + sob, memory.bank1 + eob + 1, 0); // whatever the reset left there
    const int n = load_tap_signal("HELLO.TAP");
    ASSERT_GT(n, 0);
    EXPECT_EQ(tape_deck.raw_position, 0u);
    EXPECT_EQ(tape_deck.raw_samples, uint32_t(n));
    type("LOAD \"HELLO\"\r");
    ASSERT_TRUE(run_tape_to_end(20000)) << screen();
    frames(20);
    EXPECT_TRUE(test_host::errors.empty());
    EXPECT_EQ(std::vector<uint8_t>(memory.bank1 + word1(SOB_ADDR), memory.bank1 + word1(EOB_ADDR) + 1), listing);
    type("RUN\r");
    frames(30);
    const std::string s = screen();
    EXPECT_NE(s.find("HELLO WORLD"), std::string::npos) << s;
    EXPECT_NE(s.find(" 42"), std::string::npos) << s;
}

// A machine-code record read by the ROM's MLOAD, which starts it; on a
// tape at the base rate and at higher ones (where the recorder keeps more
// samples per level and playback passes as many per poll).
TEST_F(TapSignalTest, MachineCodeRecordLoadsThroughMloadAndStarts) {
    write_file("CODE.TAP", code_record("CODE", 0x7000, print_ok, 0x7000));
    set_t_mode(TAPE_RAW);
    for (uint32_t rate : {TAPE_BASE_RATE, 44100u, 48000u}) {
        SCOPED_TRACE(rate);
        tape_deck.raw_sample_rate = rate;
        std::fill(memory.bank1 + 0x7000, memory.bank1 + 0x7000 + print_ok.size(), 0);
        type("CLS\r");
        frames(5);
        ASSERT_EQ(screen().find("OK"), std::string::npos);
        ASSERT_GT(load_tap_signal("CODE.TAP"), 0);
        type("MLOAD \"CODE\"\r");
        ASSERT_TRUE(run_tape_to_end(20000)) << screen();
        frames(20);
        EXPECT_TRUE(std::equal(print_ok.begin(), print_ok.end(), memory.bank1 + 0x7000));
        const std::string s = screen();
        EXPECT_NE(s.find("OK"), std::string::npos) << s;
    }
    tape_deck.raw_sample_rate = TAPE_BASE_RATE;
    EXPECT_TRUE(test_host::errors.empty());
}

// A record whose checksum does not match its code: the signal carries the
// file's checksum, so the ROM's MLOAD finds the damage and starts nothing.
TEST_F(TapSignalTest, DamagedMachineCodeRecordIsABadTapeToTheRom) {
    std::vector<uint8_t> file = code_record("CODE", 0x7000, print_ok, 0x7000);
    file[file.size() - 4] ^= 0xFF; // the checksum
    write_file("CODE.TAP", file);
    set_t_mode(TAPE_RAW);
    ASSERT_GT(load_tap_signal("CODE.TAP"), 0);
    type("MLOAD \"CODE\"\r");
    ASSERT_TRUE(run_tape_to_end(20000)) << screen();
    frames(20);
    const std::string s = screen();
    EXPECT_NE(s.find("Bad Tape"), std::string::npos) << s;
    EXPECT_EQ(s.find("OK"), std::string::npos) << s;
}

// Files that cannot be played: each refused with its reason, the tape (its
// samples, position, sample count and rate) exactly as it was.
TEST_F(TapSignalTest, FilesThatCannotBePlayedLeaveTheTapeAlone) {
    const std::vector<uint8_t> good = code_record("CODE", 0x7000, print_ok, 0x7000);
    std::vector<uint8_t> data_record{'"', 'D', '"', 'A', 0x00, 0x70, 0x02, 0x00, 1, 2, 3, 0};
    std::vector<uint8_t> other_record = data_record;
    other_record[3] = 'X';
    std::vector<uint8_t> cut = good;
    cut.resize(12);
    struct refused_case {
        const char *what;
        std::vector<uint8_t> file; // empty with no name: no file at all
        const char *name;
        const char *reason;
    };
    const refused_case cases[] = {
        {"no such file", {}, nullptr, "Couldn't Open TAP file NONE.TAP"},
        {"empty", {}, "EMPTY.TAP", "the file is empty"},
        {"no quoted name", {'B', 1, 0, 0}, "NOQUOTE.TAP", "no quoted name"},
        {"code past the end of the file", cut, "CUT.TAP", "past the end of the file"},
        {"data record", data_record, "DATA.TAP", "type 'A' (0x41) has no tape form"},
        {"unknown record type", other_record, "OTHER.TAP", "type 'X' (0x58) has no tape form"},
    };
    set_t_mode(TAPE_RAW);
    ASSERT_EQ(set_raw_buffer_samples(3'000'000), 1);
    for (uint32_t k = 0; k < tape_deck.raw_buflen; ++k) tape_deck.raw_tape[k] = uint8_t(k * 13);
    const std::vector<uint8_t> before(tape_deck.raw_tape,
                                      tape_deck.raw_tape + tape_deck.raw_buflen);
    tape_deck.raw_position = 4321;
    tape_deck.raw_samples = 777;
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = c.name ? c.name : "NONE.TAP";
        if (c.name) write_file(name, c.file);
        test_host::reset();
        EXPECT_EQ(tape_load_file(name.c_str(), nullptr), 0);
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_NE(test_host::errors[0].find(c.reason), std::string::npos) << test_host::errors[0];
        EXPECT_TRUE(std::equal(before.begin(), before.end(), tape_deck.raw_tape));
        EXPECT_EQ(tape_deck.raw_position, 4321u);
        EXPECT_EQ(tape_deck.raw_samples, 777u);
        EXPECT_EQ(tape_deck.raw_sample_rate, TAPE_BASE_RATE);
    }

    // A signal one sample longer than the tape is refused; one that fits
    // exactly is loaded.
    write_file("CODE.TAP", good);
    tap_record rec;
    std::string why;
    ASSERT_EQ(check_lynx_tap(good.data(), good.size(), 0, &rec, &why), 1);
    const uint64_t length = tape_signal_length(tap_tape_bytes(rec, good.data()), TAPE_BASE_RATE);
    ASSERT_EQ(set_raw_buffer_samples(uint32_t(length - 1)), 1);
    tape_deck.raw_position = 5;
    test_host::reset();
    EXPECT_EQ(tape_load_file("CODE.TAP", nullptr), 0);
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_NE(test_host::errors[0].find("more than the tape's"), std::string::npos)
        << test_host::errors[0];
    EXPECT_EQ(tape_deck.raw_position, 5u);
    EXPECT_EQ(
        std::count(tape_deck.raw_tape, tape_deck.raw_tape + tape_deck.raw_buflen, TAPE_SILENCE),
        tape_deck.raw_buflen);
    ASSERT_EQ(set_raw_buffer_samples(uint32_t(length)), 1);
    test_host::reset();
    EXPECT_EQ(tape_load_file("CODE.TAP", nullptr), 1);
    EXPECT_TRUE(test_host::errors.empty());
    // The counter shows the samples loaded; on a tape they fill, the head
    // stands on the last one (it never passes the tape's end).
    EXPECT_EQ(tape_deck.raw_position, length - 1);
    EXPECT_EQ(tape_deck.raw_samples, length);
    set_rawbuflen(TAPE_START_UNITS);
}

// The signal's length at other rates: as long in time, so twice the samples
// at 44,100 Hz, every level held to the sample of the moment the ROM would
// write the next; and the length exactly what is written.
TEST_F(TapSignalTest, AtTwiceTheRateEveryLevelLastsAsLong) {
    const std::vector<uint8_t> bytes = {0x00, 0xFF, 0xA5};
    // 24 bits: 12 zeros and 12 ones; 40 and 80 levels 103 T-states apart,
    // 185 (+1 before a 1 bit) from bit to bit, 371 (+1) from byte to byte
    // (as in a leader), the last held 185: at 4 MHz and 22,050 Hz.
    const uint64_t t = (12 * 40 + 12 * 80 - 24) * 103ull + 21 * 185 + 11 + 2 * 371 + 1 + 185;
    const uint64_t base = tape_signal_length(bytes, TAPE_BASE_RATE);
    EXPECT_EQ(base, t * TAPE_BASE_RATE / 4000000);
    EXPECT_EQ(tape_signal_length(bytes, 2 * TAPE_BASE_RATE), t * 2 * TAPE_BASE_RATE / 4000000);
    std::vector<uint8_t> at_base(base), at_double(2 * base + 1);
    write_tape_signal(bytes, TAPE_BASE_RATE, at_base.data());
    write_tape_signal(bytes, 2 * TAPE_BASE_RATE, at_double.data());
    // A sample holds the level written last before its end: sample k at
    // the base rate ends when sample 2k + 1 at twice the rate does.
    for (size_t k = 0; k < base; ++k) ASSERT_EQ(at_double[2 * k + 1], at_base[k]) << k;
    const uint64_t odd = tape_signal_length(bytes, 48000);
    EXPECT_EQ(odd, t * 48000 / 4000000);
    std::vector<uint8_t> at_odd(odd + 1, 0x11);
    write_tape_signal(bytes, 48000, at_odd.data());
    EXPECT_EQ(at_odd[odd], 0x11) << "exactly the length written";
    EXPECT_NE(at_odd[odd - 1], 0x11);
}

// The tape Load of the RAW and WAV types takes a TAP file by its name, in
// any case; other names still go to the RAW or WAV reader.
TEST_F(TapSignalTest, RawAndWavLoadsTakeTapFilesByTheirName) {
    write_file("code.tap", code_record("CODE", 0x7000, print_ok, 0x7000));
    for (uint32_t mode : {TAPE_RAW, TAPE_WAV}) {
        SCOPED_TRACE(mode);
        set_t_mode(int(mode));
        raw_clear();
        test_host::reset();
        ASSERT_EQ(tape_load_file("code.tap", nullptr), 1);
        EXPECT_TRUE(test_host::errors.empty());
        // Some thirteen seconds of signal, as long as the ROM's MSAVE takes.
        EXPECT_NEAR(double(tape_deck.raw_position) / TAPE_BASE_RATE, 13.3, 0.5);
        EXPECT_EQ(tape_deck.raw_samples, tape_deck.raw_position);
    }
    EXPECT_TRUE(is_tap_name("A.TAP"));
    EXPECT_TRUE(is_tap_name("dir.x/b.Tap"));
    EXPECT_FALSE(is_tap_name("A.RAW"));
    EXPECT_FALSE(is_tap_name("TAP"));
    EXPECT_FALSE(is_tap_name("A.TAPE"));
}

// The signal of a TAP file's record at `rate`, as the recorder keeps it.
std::vector<uint8_t> record_signal(const std::vector<uint8_t> &file, uint32_t rate) {
    tap_record rec;
    std::string why;
    EXPECT_EQ(check_lynx_tap(file.data(), file.size(), 0, &rec, &why), 1) << why;
    const std::vector<uint8_t> bytes = tap_tape_bytes(rec, file.data());
    std::vector<uint8_t> signal(tape_signal_length(bytes, rate));
    write_tape_signal(bytes, rate, signal.data());
    return signal;
}

// The first record's name and type read back from its signal, as the ROM
// reads them: at any rate, after silence and noise, and from a signal of
// the ROM's own SAVE; nothing from signals that hold no whole name block.
TEST(TapeHeader, NameAndTypeReadBackAsTheRomReadsThem) {
    const std::vector<uint8_t> basic{'"', 'H', 'E', 'L', 'L', 'O', '"', 'B', 3, 0, 1, 2, 3, 0, 0};
    const std::vector<uint8_t> code = code_record("My Game 2", 0x7000, print_ok, 0x7000);
    const std::vector<uint8_t> unnamed = code_record("", 0x7000, print_ok, 0x7000);
    // A second of silence (the quiet level reads high) and of a hum of
    // short waves: no leader.
    std::vector<uint8_t> lead_in(TAPE_BASE_RATE, TAPE_SILENCE);
    for (size_t k = 0; k < TAPE_BASE_RATE; ++k) lead_in.push_back(k % 7 < 3 ? 0x10 : 0xF0);
    struct header_case {
        const char *what;
        std::vector<uint8_t> signal;
        const char *name;
        uint8_t type;
    };
    const std::vector<uint8_t> b44 = record_signal(basic, 44100);
    std::vector<uint8_t> after_noise = lead_in;
    after_noise.insert(after_noise.end(), b44.begin(), b44.end());
    const header_case cases[] = {
        {"BASIC at 22,050 Hz", record_signal(basic, TAPE_BASE_RATE), "HELLO", 'B'},
        {"machine code at 48,000 Hz", record_signal(code, 48000), "My Game 2", 'M'},
        {"an empty name", record_signal(unnamed, TAPE_BASE_RATE), "", 'M'},
        {"after silence and noise, at 44,100 Hz", after_noise, "HELLO", 'B'},
    };
    for (const header_case &c : cases) {
        SCOPED_TRACE(c.what);
        tape_header head;
        ASSERT_TRUE(read_tape_header(c.signal.data(), c.signal.size(), 0x70, &head));
        EXPECT_EQ(head.name, c.name);
        EXPECT_EQ(head.type, c.type);
        // A BASIC record is read on to its end: 3 bytes, no run line.
        EXPECT_EQ(head.whole, c.type == 'B');
        EXPECT_EQ(head.length, c.type == 'B' ? 3 : 0);
        EXPECT_EQ(head.run, 0);
    }
    // A run line's address read back; a signal cut inside the program
    // gives the name and type, not the rest.
    const std::vector<uint8_t> runs{'"', 'R', '"', 'B', 2, 0, 9, 9, 0x34, 0x12, 0};
    const std::vector<uint8_t> runs_signal = record_signal(runs, TAPE_BASE_RATE);
    tape_header with_run;
    ASSERT_TRUE(read_tape_header(runs_signal.data(), runs_signal.size(), 0x70, &with_run));
    EXPECT_TRUE(with_run.whole);
    EXPECT_EQ(with_run.length, 2);
    EXPECT_EQ(with_run.run, 0x1234);
    const size_t into_program = size_t(tape_signal_length(
        std::vector<uint8_t>(2 * (TAPE_LEADER_BYTES + 1) + 3 + 4, 0), TAPE_BASE_RATE));
    ASSERT_TRUE(read_tape_header(runs_signal.data(), into_program, 0x70, &with_run));
    EXPECT_EQ(with_run.type, 'B');
    EXPECT_FALSE(with_run.whole);
    EXPECT_EQ(with_run.length, 0);

    // Cut short: the name block and a little of the next leader give the
    // name without a type; cut inside the name, nothing.
    const std::vector<uint8_t> whole = record_signal(basic, TAPE_BASE_RATE);
    const size_t name_block = size_t(tape_signal_length(
        std::vector<uint8_t>(TAPE_LEADER_BYTES + 1 + 7 + 10, 0), TAPE_BASE_RATE));
    tape_header head;
    ASSERT_TRUE(read_tape_header(whole.data(), name_block, 0x70, &head));
    EXPECT_EQ(head.name, "HELLO");
    EXPECT_EQ(head.type, 0);
    EXPECT_FALSE(read_tape_header(whole.data(), name_block / 2, 0x70, &head));
    const size_t inside_name =
        size_t(tape_signal_length(std::vector<uint8_t>(TAPE_LEADER_BYTES + 4, 0), TAPE_BASE_RATE));
    EXPECT_FALSE(read_tape_header(whole.data(), inside_name, 0x70, &head));
    EXPECT_FALSE(read_tape_header(lead_in.data(), lead_in.size(), 0x70, &head));
    EXPECT_FALSE(read_tape_header(nullptr, 0, 0x70, &head));
    // A threshold above every level: no waves at all.
    EXPECT_FALSE(read_tape_header(whole.data(), whole.size(), 0xFF, &head));
}

// The name of the ROM's own recording: SAVE "PROG" in the RAW type.
TEST_F(TapSignalTest, NameOfTheRomsOwnRecordingReadsBack) {
    type(program);
    frames(10);
    set_t_mode(TAPE_RAW);
    raw_clear();
    type("SAVE \"PROG\"\r");
    ASSERT_TRUE(run_tape_to_end(20000)) << "the ROM did not finish its SAVE";
    tape_header head;
    ASSERT_TRUE(read_tape_header(tape_deck.raw_tape, tape_deck.raw_position,
                                 tape_deck.raw_threshold, &head));
    EXPECT_EQ(head.name, "PROG");
    EXPECT_EQ(head.type, 'B');
}

// End to end through the runner: SAVE "HELLO" in the TAP type writes
// HELLO.TAP; in a fresh run in the RAW type, --load-tape HELLO.TAP puts its
// signal on the tape, and after a rewind the ROM's LOAD "HELLO" reads it
// and the program runs.
TEST_F(TapSignalTest, RunnerLoadsATapFileThroughTheRomsLoad) {
    auto r = run({"--frames", "150", "--type", program, "--type", "SAVE \"HELLO\"\r", "--frames",
                  "50"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> tap = read_file("HELLO.TAP");
    ASSERT_FALSE(tap.empty());
    tap_record rec;
    std::string why;
    ASSERT_EQ(check_lynx_tap(tap.data(), tap.size(), 0, &rec, &why), 1) << why;
    const uint64_t length = tape_signal_length(tap_tape_bytes(rec, tap.data()), TAPE_BASE_RATE);

    r = run({"--frames", "150", "--tape-type", "3", "--load-tape", "HELLO.TAP", "--tape-counter",
             "--tape", "rewind", "--type", "LOAD \"HELLO\"\r", "--frames", "1000", "--type",
             "RUN\r", "--frames", "50", "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> out = lines(r.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], std::to_string(length) + " " + tape_time_text(uint32_t(length)))
        << "the counter after the load";
    EXPECT_NE(r.out.find("HELLO WORLD"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 42"), std::string::npos) << r.out;

    // Saved at once in the WAV type, the signal is a WAV file of its
    // samples, which loads alike.
    r = run({"--tape-type", "4", "--load-tape", "HELLO.TAP", "--save-tape", "HELLO.WAV"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("HELLO.WAV").size(), 44 + length);
    r = run({"--frames", "150", "--tape-type", "4", "--load-tape", "HELLO.WAV", "--tape",
             "rewind", "--type", "LOAD \"HELLO\"\r", "--frames", "1000", "--type", "RUN\r",
             "--frames", "50", "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("HELLO WORLD"), std::string::npos) << r.out;

    // Not rewound, the ROM finds no tape to read: nothing loads.
    r = run({"--frames", "150", "--tape-type", "3", "--load-tape", "HELLO.TAP", "--type",
             "LOAD \"HELLO\"\r", "--frames", "300", "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("HELLO WORLD"), std::string::npos) << r.out;

    // A file that cannot be played: exit status 1 and the reason.
    write_file("DATA.TAP", {'"', 'D', '"', 'A', 0x00, 0x70, 0x01, 0x00, 7, 7, 0});
    r = run({"--tape-type", "4", "--load-tape", "DATA.TAP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("has no tape form the Lynx ROM reads"), std::string::npos) << r.err;
}
