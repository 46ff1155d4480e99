// TAP records played as a cassette signal on the real Lynx 48K ROM: the
// signal made for a record is the one the ROM's own SAVE records for the same
// program, sample for sample; the ROM's own LOAD and MLOAD read it from the
// tape and the program runs; files that cannot be played leave the tape as
// it was; the panel's and the runner's Load take TAP files in the RAW and
// WAV types.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/typing.h"
#include "core/z80.h"
#include "headless_runner.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "tape/tap.h"
#include "tape/tap_signal.h"
#include "tape/tape_files.h"
#include "tape/tape_signal.h"
#include "test_host.h"
#include "video/screen_text.h"

namespace {

void type(const std::string &text) {
    char bad = 0;
    ASSERT_EQ(type_text(text, &bad), 1) << "cannot type '" << bad << "'";
}

void frames(int n) {
    for (int i = 0; i < n; ++i) run_frame();
}

uint16_t word1(uint16_t addr) { return uint16_t(bank1[addr] | bank1[addr + 1] << 8); }

std::string screen() {
    std::string s;
    for (const std::string &l : screen_text()) s += l + "\n";
    return s;
}

const char program[] = "10 PRINT \"HELLO WORLD\"\r20 PRINT 6*7\r";

class TapSignalTest : public Lynx48Test {
protected:
    void SetUp() override {
        tape_mode = 0;
        Lynx48Test::SetUp();
    }
    void TearDown() override {
        tape_mode = 0;
        tape_override = TAPE_AUTO;
    }
    // Run frames until the tape has stood still for half a second (the ROM
    // has switched the motor off: it also does so for a moment while it
    // prints the name it found), at most `limit`.
    static bool run_until_tape_stops(int limit) {
        int still = 0;
        for (int i = 0; i < limit; ++i) {
            run_frame();
            still = raw_motor == 0 && tape_operation == TAPE_IDLE ? still + 1 : 0;
            if (still == 25) return true;
        }
        return false;
    }
};

} // namespace

// The program SAVEd by the ROM onto the tape in the RAW type, and the same
// program SAVEd as a TAP file in the TAP type and made into a signal: the
// same samples.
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
    ASSERT_TRUE(run_until_tape_stops(20000)) << "the ROM did not finish its SAVE";
    const std::vector<uint8_t> recorded(raw_tape, raw_tape + raw_position);

    tap_record rec;
    std::string why;
    ASSERT_EQ(check_lynx_tap(tap.data(), tap.size(), 0, &rec, &why), 1) << why;
    const std::vector<uint8_t> bytes = tap_tape_bytes(rec, tap.data());
    std::vector<uint8_t> made(tape_signal_length(bytes, TAPE_BASE_RATE));
    write_tape_signal(bytes, TAPE_BASE_RATE, made.data());
    ASSERT_EQ(made.size(), recorded.size());
    const auto diff = std::mismatch(made.begin(), made.end(), recorded.begin());
    EXPECT_TRUE(diff.first == made.end())
        << "first difference at sample " << (diff.first - made.begin());
}

namespace {

void put16(std::vector<uint8_t> &v, unsigned w) {
    v.push_back(uint8_t(w));
    v.push_back(uint8_t(w >> 8));
}

// A machine-code TAP record: `code` at `load`, started at `run`.
std::vector<uint8_t> code_record(const std::string &name, uint16_t load,
                                 const std::vector<uint8_t> &code, uint16_t run) {
    std::vector<uint8_t> f{'"'};
    f.insert(f.end(), name.begin(), name.end());
    f.push_back('"');
    f.push_back('M');
    put16(f, unsigned(code.size()));
    put16(f, load);
    f.insert(f.end(), code.begin(), code.end());
    uint8_t sum = 0;
    for (uint8_t b : code) sum = uint8_t(sum + b);
    f.push_back(sum);
    f.push_back(0);
    put16(f, run);
    return f;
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
    const std::vector<uint8_t> listing(bank1 + sob, bank1 + eob + 1);
    type("SAVE \"HELLO\"\r");
    frames(50);

    set_t_mode(TAPE_RAW); // a reset keeps the tape type
    reset_emu();
    frames(150);
    const int n = load_tap_signal("HELLO.TAP");
    ASSERT_GT(n, 0);
    EXPECT_EQ(raw_position, 0u);
    EXPECT_EQ(raw_samples, uint32_t(n));
    type("LOAD \"HELLO\"\r");
    ASSERT_TRUE(run_until_tape_stops(20000)) << screen();
    frames(20);
    EXPECT_TRUE(test_host::errors.empty());
    EXPECT_EQ(std::vector<uint8_t>(bank1 + word1(SOB_ADDR), bank1 + word1(EOB_ADDR) + 1), listing);
    type("RUN\r");
    frames(30);
    const std::string s = screen();
    EXPECT_NE(s.find("HELLO WORLD"), std::string::npos) << s;
    EXPECT_NE(s.find(" 42"), std::string::npos) << s;
}

// A machine-code record read by the ROM's MLOAD, which starts it.
TEST_F(TapSignalTest, MachineCodeRecordLoadsThroughMloadAndStarts) {
    write_file("CODE.TAP", code_record("CODE", 0x7000, print_ok, 0x7000));
    set_t_mode(TAPE_RAW);
    ASSERT_GT(load_tap_signal("CODE.TAP"), 0);
    type("MLOAD \"CODE\"\r");
    ASSERT_TRUE(run_until_tape_stops(20000)) << screen();
    frames(20);
    EXPECT_TRUE(std::equal(print_ok.begin(), print_ok.end(), bank1 + 0x7000));
    const std::string s = screen();
    EXPECT_NE(s.find("OK"), std::string::npos) << s;
    EXPECT_TRUE(test_host::errors.empty());
}
