// RAW and WAV tape files without a ROM: what is written, checked by sox;
// what is read, from our files, sox's conversions and WAV files built here
// chunk by chunk; malformed files refused with the tape left exactly as it
// was; files that do not fit; saves that fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "file_checks.h"
#include "large_files.h"
#include "loaders/tape_files.h"
#include "machine_fixture.h"
#include "tape/raw_files.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"
#include "test_host.h"
#include "tool_commands.h"

namespace {

// ---- WAV files built here -------------------------------------------------------

void put16(std::vector<uint8_t> &v, unsigned x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t> &v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

struct chunk {
    std::string id;
    std::vector<uint8_t> body;
    uint32_t size_field = UINT32_MAX; // UINT32_MAX: the body's size
};

// A RIFF WAVE file of these chunks, each padded to an even size.
std::vector<uint8_t> riff(const std::vector<chunk> &chunks) {
    std::vector<uint8_t> body{'W', 'A', 'V', 'E'};
    for (const chunk &c : chunks) {
        body.insert(body.end(), c.id.begin(), c.id.end());
        put32(body, c.size_field == UINT32_MAX ? uint32_t(c.body.size()) : c.size_field);
        body.insert(body.end(), c.body.begin(), c.body.end());
        if (c.body.size() % 2) body.push_back(0);
    }
    std::vector<uint8_t> f{'R', 'I', 'F', 'F'};
    put32(f, uint32_t(body.size()));
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

chunk fmt(unsigned format_tag, unsigned channels, uint32_t rate, unsigned bits) {
    std::vector<uint8_t> b;
    const unsigned align = channels * ((bits + 7) / 8);
    put16(b, format_tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * align);
    put16(b, align);
    put16(b, bits);
    return {"fmt ", b};
}

chunk data(const std::vector<uint8_t> &bytes) { return {"data", bytes}; }

// A LIST chunk as editors write one: INFO with a comment.
chunk list_info() {
    std::vector<uint8_t> b{'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T'};
    const std::string text = "Lynx tape";
    put32(b, uint32_t(text.size() + 1));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return {"LIST", b};
}

// 16-bit signed little-endian samples.
std::vector<uint8_t> pcm16(const std::vector<int> &samples) {
    std::vector<uint8_t> b;
    for (int s : samples) put16(b, unsigned(s) & 0xFFFF);
    return b;
}

// ---- The tape -----------------------------------------------------------------

struct tape_state {
    std::vector<uint8_t> samples;
    uint32_t position, rate, loaded, length;
    bool operator==(const tape_state &) const = default;
};

tape_state tape_now() {
    return {std::vector<uint8_t>(tape_deck.raw_tape, tape_deck.raw_tape + tape_deck.raw_buflen),
            tape_deck.raw_position, tape_deck.raw_sample_rate, tape_deck.raw_samples,
            tape_deck.raw_buflen};
}

std::vector<uint8_t> tape_prefix(size_t n) {
    return std::vector<uint8_t>(tape_deck.raw_tape, tape_deck.raw_tape + n);
}

// A recognisable signal: the waveform of a saved Lynx program is a slow
// swing between low and high levels.
std::vector<uint8_t> signal(size_t n, unsigned seed = 1) {
    std::vector<uint8_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = uint8_t((i * 37 + seed * 11) % 251 + 2);
    return s;
}

class RawFiles : public ::testing::Test {
protected:
    void SetUp() override {
        test_host::reset();
        ASSERT_EQ(set_raw_buffer_samples(4096), 1);
        tape_deck.raw_sample_rate = TAPE_BASE_RATE;
    }
    void TearDown() override {
        tape_deck.raw_sample_rate = TAPE_BASE_RATE;
        tap.tape_mode = TAPE_TAP;
    }

    // The tape holding `s` from its start, the counter after it (as after a
    // recording).
    void record(const std::vector<uint8_t> &s) {
        std::memcpy(tape_deck.raw_tape, s.data(), s.size());
        tape_deck.raw_position = uint32_t(s.size());
    }

    TempWorkDir work;
};

// ---- Writing ----------------------------------------------------------------------

TEST_F(RawFiles, WavWrittenIsTheCanonicalHeaderAndTheSamples) {
    const std::vector<uint8_t> s = signal(1000);
    record(s);
    ASSERT_EQ(save_wav("T.WAV"), 0);
    EXPECT_EQ(tape_deck.raw_position, 1000u) << "a WAV save leaves the counter";
    const std::vector<uint8_t> f = read_file("T.WAV");
    ASSERT_EQ(f.size(), 1044u);
    std::vector<uint8_t> want{'R', 'I', 'F', 'F'};
    put32(want, 1036);
    want.insert(want.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(want, 16);
    put16(want, 1);
    put16(want, 1);
    put32(want, 22050);
    put32(want, 22050);
    put16(want, 1);
    put16(want, 8);
    want.insert(want.end(), {'d', 'a', 't', 'a'});
    put32(want, 1000);
    want.insert(want.end(), s.begin(), s.end());
    EXPECT_EQ(f, want);
    EXPECT_TRUE(test_host::errors.empty());

    // sox reads it as one channel of 8 bits at the tape's rate, with our
    // samples.
    EXPECT_EQ(command_output("soxi -c T.WAV"), "1");
    EXPECT_EQ(command_output("soxi -b T.WAV"), "8");
    EXPECT_EQ(command_output("soxi -r T.WAV"), "22050");
    EXPECT_EQ(command_output("soxi -s T.WAV"), "1000");
    ASSERT_TRUE(run_ok("sox T.WAV -t u8 T.U8"));
    EXPECT_EQ(read_file("T.U8"), s);
}

TEST_F(RawFiles, RawSaveWritesTheSamplesAndRewinds) {
    const std::vector<uint8_t> s = signal(1000);
    record(s);
    ASSERT_EQ(save_raw("T.RAW"), 0);
    EXPECT_EQ(read_file("T.RAW"), s);
    EXPECT_EQ(tape_deck.raw_position, 0u);
}

TEST_F(RawFiles, SavedTapesLoadBack) {
    const std::vector<uint8_t> s = signal(1500, 3);
    for (uint32_t rate : {22050u, 44100u, 48000u}) {
        SCOPED_TRACE(rate);
        tape_deck.raw_sample_rate = rate;
        record(s);
        ASSERT_EQ(save_wav("T.WAV"), 0);
        EXPECT_EQ(command_output("soxi -r T.WAV"), std::to_string(rate));
        // A RAW file holds no rate: only a tape at 22,050 Hz is one.
        std::remove("T.RAW");
        if (rate == TAPE_BASE_RATE) ASSERT_EQ(save_raw("T.RAW"), 0);
        for (const char *file : {"T.WAV", "T.RAW"}) {
            SCOPED_TRACE(file);
            const bool wav = file[2] == 'W';
            if (!wav && rate != TAPE_BASE_RATE) continue;
            tape_clear();
            tape_deck.raw_sample_rate = 96000; // whatever was in the deck before
            EXPECT_EQ((wav ? load_wav : load_raw)(file), 1500);
            EXPECT_EQ(tape_prefix(1500), s);
            EXPECT_EQ(tape_deck.raw_samples, 1500u);
            EXPECT_EQ(tape_deck.raw_position, 0u);
            // A RAW file plays at 22,050 Hz; a WAV file brings its own rate.
            EXPECT_EQ(tape_deck.raw_sample_rate, wav ? rate : TAPE_BASE_RATE);
        }
    }
    EXPECT_TRUE(test_host::errors.empty());
}

// The tape's rate is the rate of what is in the deck: a RAW file loaded
// after a 44,100 Hz WAV file plays at 22,050 Hz, as does an erased tape,
// and a tape at another rate is not saved as a RAW file (which would never
// load at its pace): said, nothing written, the tape as it was.
TEST_F(RawFiles, TheRateIsTheRateOfTheFileInTheDeck) {
    const std::vector<uint8_t> s = signal(1200, 7);
    tape_deck.raw_sample_rate = 44100;
    record(s);
    ASSERT_EQ(save_wav("FAST.WAV"), 0);
    tape_deck.raw_sample_rate = TAPE_BASE_RATE;
    ASSERT_EQ(save_raw("SLOW.RAW"), 0);

    for (const char *after : {"load", "erase"}) {
        SCOPED_TRACE(after);
        tape_clear();
        ASSERT_EQ(load_wav("FAST.WAV"), 1200);
        ASSERT_EQ(tape_deck.raw_sample_rate, 44100u);
        if (after[0] == 'l') {
            ASSERT_EQ(load_raw("SLOW.RAW"), 1200);
            EXPECT_EQ(tape_prefix(1200), s);
        } else {
            tape_clear();
            EXPECT_EQ(tape_deck.raw_samples, 0u);
        }
        EXPECT_EQ(tape_deck.raw_sample_rate, TAPE_BASE_RATE);
        EXPECT_EQ(tape_time_text(22050), "0:01.0");
    }

    // At 44,100 Hz a RAW save is refused and says why and what to do.
    tape_clear();
    ASSERT_EQ(load_wav("FAST.WAV"), 1200);
    tape_deck.raw_position = 1200;
    const tape_state before = tape_now();
    test_host::errors.clear();
    EXPECT_EQ(save_raw("OUT.RAW"), 1);
    EXPECT_NE(access("OUT.RAW", F_OK), 0) << "a file was written";
    EXPECT_TRUE(tape_now() == before) << "the tape changed";
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_EQ(test_host::errors[0],
              ":( OUT.RAW not written: a RAW file holds no sample rate and plays at 22050 Hz, and "
              "this tape is at 44100 Hz - save it as a WAV file, which keeps its rate (the tape is "
              "left as it was)");
    // As a WAV file it keeps its rate.
    EXPECT_EQ(save_wav("OUT.WAV"), 0);
    EXPECT_EQ(command_output("soxi -r OUT.WAV"), "44100");
}

// The panel's and the runner's Load: the counter shows the samples loaded;
// a file not loaded leaves it.
TEST_F(RawFiles, DispatchSetsTheCounterOnlyForALoadedFile) {
    write_file("T.RAW", signal(700));
    tap.tape_mode = TAPE_RAW;
    tape_deck.raw_position = 5;
    char info[TAP_INFO_SIZE] = "";
    EXPECT_EQ(tape_load_file("T.RAW", info), 1);
    EXPECT_EQ(tape_deck.raw_position, 700u);
    tape_deck.raw_position = 5;
    EXPECT_EQ(tape_load_file("MISSING.RAW", info), 0);
    EXPECT_EQ(tape_deck.raw_position, 5u);
    tap.tape_mode = TAPE_WAV;
    EXPECT_EQ(tape_load_file("T.RAW", info), 0);
    EXPECT_EQ(tape_deck.raw_position, 5u);
    // Save goes to the writer of the type.
    tape_deck.raw_position = 10;
    EXPECT_EQ(tape_save_file("U.WAV"), 1);
    EXPECT_EQ(read_file("U.WAV").size(), WAV_HEADER_SIZE + 10);
}

// ---- Reading every ordinary WAV file -------------------------------------------

// sox's conversions of our file: other sizes, channels and rates, and the
// kind of header sox writes for each (WAVE_FORMAT_EXTENSIBLE for 24 bits).
TEST_F(RawFiles, SoxConversionsLoadWithTheSameSamples) {
    const std::vector<uint8_t> s = signal(2000, 5);
    record(s);
    ASSERT_EQ(save_wav("T.WAV"), 0);
    struct conversion {
        const char *options;
        uint32_t rate;
    };
    const conversion cases[] = {{"-b 16", 22050}, {"-b 16 -c 2", 22050}, {"-b 24", 22050},
                                {"-b 24 -c 2", 22050}, {"-c 2", 22050}, {"-b 16 -c 4", 22050}};
    for (const conversion &c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_TRUE(run_ok(std::string("sox T.WAV ") + c.options + " C.WAV"));
        tape_clear();
        EXPECT_EQ(load_wav("C.WAV"), 2000);
        EXPECT_EQ(tape_prefix(2000), s);
        EXPECT_EQ(tape_deck.raw_sample_rate, c.rate);
    }
    EXPECT_TRUE(test_host::errors.empty());
}

// 44,100 Hz: twice the samples, at the file's rate.
TEST_F(RawFiles, SoxResampledFileLoadsAtItsRate) {
    record(signal(2000, 6));
    ASSERT_EQ(save_wav("T.WAV"), 0);
    ASSERT_TRUE(run_ok("sox T.WAV -r 44100 -b 16 -c 2 C.WAV"));
    tape_clear();
    EXPECT_EQ(load_wav("C.WAV"), 4000);
    EXPECT_EQ(tape_deck.raw_sample_rate, 44100u);
    EXPECT_TRUE(test_host::errors.empty());
}

TEST_F(RawFiles, ChunksAnywhereAndChannelsMixed) {
    const std::vector<uint8_t> mono{0x80, 0xFF, 0x00, 0x12, 0x7F};
    struct layout_case {
        const char *what;
        std::vector<uint8_t> file;
        std::vector<uint8_t> want;
    };
    const layout_case cases[] = {
        {"canonical", riff({fmt(1, 1, 22050, 8), data(mono)}), mono},
        {"LIST between fmt and data", riff({fmt(1, 1, 22050, 8), list_info(), data(mono)}), mono},
        {"chunks before fmt and after data",
         riff({list_info(), fmt(1, 1, 22050, 8), data(mono), {"junk", {1, 2, 3}}}), mono},
        {"odd-sized chunk padded", riff({fmt(1, 1, 22050, 8), {"odd ", {9}}, data(mono)}), mono},
        {"stereo 8-bit: the mean of the two",
         riff({fmt(1, 2, 22050, 8), data({0x00, 0xFF, 0x80, 0x80, 0x10, 0x30})}),
         {0x80, 0x80, 0x20}},
        {"stereo 16-bit, opposite channels cancel",
         riff({fmt(1, 2, 44100, 16), data(pcm16({0x4000, -0x4000, 0x7FFF, 0x7FFF, -0x8000, -0x8000}))}),
         {0x80, 0xFF, 0x00}},
        {"16-bit rounded to the nearest level",
         riff({fmt(1, 1, 22050, 16), data(pcm16({0x007F, 0x0080, -0x0081, 0x1234}))}),
         {0x80, 0x81, 0x7F, 0x92}},
        {"24-bit", riff({fmt(1, 1, 96000, 24), data({0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF})}),
         {0xC0, 0x80}},
    };
    for (const layout_case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file("C.WAV", c.file);
        tape_clear();
        EXPECT_EQ(load_wav("C.WAV"), int(c.want.size()));
        EXPECT_EQ(tape_prefix(c.want.size()), c.want);
        EXPECT_EQ(tape_deck.raw_tape[c.want.size()], TAPE_SILENCE);
    }
    EXPECT_TRUE(test_host::errors.empty()) << test_host::errors[0];
}

// A file the WAV fuzzer found, whose damaged LIST chunk sent libsndfile's
// own chunk parser round for ever: only the format and data chunks reach
// the library, so the load comes back at once.
TEST_F(RawFiles, DamagedListChunkDoesNotHangTheLoad) {
    write_file("L.WAV", read_file(std::string(RUDURAR_FUZZ_SEEDS) + "/wav/list_chunk_loop"));
    record(signal(4096, 3));
    const tape_state before = tape_now();
    const int loaded = load_wav("L.WAV");
    if (loaded == 0) {
        EXPECT_TRUE(tape_now() == before) << "a refused file changed the tape";
        EXPECT_EQ(test_host::errors.size(), 1u);
    } else {
        EXPECT_GT(loaded, 0);
    }
}

// A data length past the end of the file: what is there is loaded.
TEST_F(RawFiles, DataLengthPastTheEndLoadsWhatIsThere) {
    const std::vector<uint8_t> s = signal(300);
    write_file("C.WAV", riff({fmt(1, 1, 22050, 8), {"data", s, 0x7FFFFFF0}}));
    EXPECT_EQ(load_wav("C.WAV"), 300);
    EXPECT_EQ(tape_prefix(300), s);
    // Our own file cut short.
    record(signal(1000, 2));
    ASSERT_EQ(save_wav("T.WAV"), 0);
    std::vector<uint8_t> f = read_file("T.WAV");
    f.resize(WAV_HEADER_SIZE + 600);
    write_file("T.WAV", f);
    tape_clear();
    EXPECT_EQ(load_wav("T.WAV"), 600);
    EXPECT_EQ(tape_prefix(600), std::vector<uint8_t>(f.begin() + WAV_HEADER_SIZE, f.end()));
}

// ---- Files that do not fit ------------------------------------------------------

TEST_F(RawFiles, TooBigOnlyWhenTheFileDidNotFit) {
    ASSERT_EQ(set_raw_buffer_samples(100), 1);
    const std::vector<uint8_t> s = signal(101);
    const std::vector<uint8_t> fits(s.begin(), s.begin() + 100);

    write_file("FIT.RAW", fits);
    EXPECT_EQ(load_raw("FIT.RAW"), 100);
    EXPECT_TRUE(test_host::errors.empty());
    write_file("BIG.RAW", s);
    tape_clear();
    EXPECT_EQ(load_raw("BIG.RAW"), 100);
    EXPECT_EQ(tape_prefix(100), fits);
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_EQ(test_host::errors[0], "RAW file too big");

    test_host::errors.clear();
    write_file("FIT.WAV", riff({fmt(1, 1, 22050, 8), data(fits)}));
    EXPECT_EQ(load_wav("FIT.WAV"), 100);
    EXPECT_TRUE(test_host::errors.empty());
    write_file("BIG.WAV", riff({fmt(1, 2, 22050, 8), data(std::vector<uint8_t>(404, 0x90))}));
    tape_clear();
    EXPECT_EQ(load_wav("BIG.WAV"), 100);
    EXPECT_EQ(tape_prefix(100), std::vector<uint8_t>(100, 0x90));
    ASSERT_EQ(test_host::errors.size(), 1u);
    EXPECT_EQ(test_host::errors[0], "WAV file too big");
}

TEST_F(RawFiles, ShortRawFileLeavesTheRestOfTheTape) {
    const std::vector<uint8_t> before = signal(4096, 9);
    record(before);
    write_file("T.RAW", {1, 2, 3});
    EXPECT_EQ(load_raw("T.RAW"), 3);
    std::vector<uint8_t> want = before;
    want[0] = 1, want[1] = 2, want[2] = 3;
    EXPECT_EQ(tape_prefix(4096), want);
}

// ---- Files refused ------------------------------------------------------------------

TEST_F(RawFiles, MalformedFilesLeaveTheTapeAsItWas) {
    const std::vector<uint8_t> mono = signal(50);
    std::vector<uint8_t> canonical = riff({fmt(1, 1, 22050, 8), data(mono)});
    auto cut = [&](size_t n) { return std::vector<uint8_t>(canonical.begin(), canonical.begin() + long(n)); };
    std::vector<uint8_t> huge_fmt = canonical;
    huge_fmt[16] = huge_fmt[17] = huge_fmt[18] = huge_fmt[19] = 0xFF;
    std::vector<uint8_t> aiff{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'};

    struct refused_case {
        const char *what;
        bool wav;
        std::vector<uint8_t> file;
        std::string message; // the whole alert, or its start ending in "..."
    };
    const refused_case cases[] = {
        {"a text file", true, {'h', 'e', 'l', 'l', 'o', '\n'}, ":( NOT A standard RIFF WAV file"},
        {"an AIFF file", true, aiff, ":( NOT A standard RIFF WAV file"},
        {"RIFF but not WAVE", true, {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '},
         ":( NOT A standard RIFF WAV file"},
        {"empty", true, {}, ":( NOT A standard RIFF WAV file"},
        {"header cut in the format chunk", true, cut(30), ":( Couldn't read the WAV file C.WAV: ..."},
        {"header cut after RIFF WAVE", true, cut(12), ":( Couldn't read the WAV file C.WAV: ..."},
        {"no data chunk", true, riff({fmt(1, 1, 22050, 8)}), ":( Couldn't read the WAV file C.WAV: ..."},
        {"format chunk size huge", true, huge_fmt, ":( Couldn't read the WAV file C.WAV: ..."},
        {"no format chunk", true, riff({data(mono)}), ":( Couldn't read the WAV file C.WAV: ..."},
        {"zero channels", true, riff({fmt(1, 0, 22050, 8), data(mono)}),
         ":( Couldn't read the WAV file C.WAV: ..."},
        {"rate 0", true, riff({fmt(1, 1, 0, 8), data(mono)}), ":( ..."},
        {"rate 11025", true, riff({fmt(1, 1, 11025, 8), data(mono)}),
         ":( Invalid Sample Rate 11025 Hz: the tape needs 22050 Hz or more"},
        {"rate 22049", true, riff({fmt(1, 1, 22049, 8), data(mono)}),
         ":( Invalid Sample Rate 22049 Hz: the tape needs 22050 Hz or more"},
        {"float samples", true, riff({fmt(3, 1, 22050, 32), data(std::vector<uint8_t>(40, 0))}),
         ":( The WAV file C.WAV does not hold 8, 16 or 24-bit PCM samples - the tape is left as "
         "it was"},
        {"32-bit PCM", true, riff({fmt(1, 1, 22050, 32), data(std::vector<uint8_t>(40, 0))}),
         ":( The WAV file C.WAV does not hold 8, 16 or 24-bit PCM samples - the tape is left as "
         "it was"},
        {"no samples", true, riff({fmt(1, 1, 22050, 8), data({})}),
         ":( The WAV file C.WAV holds no samples - the tape is left as it was"},
        {"empty RAW", false, {}, ":( The RAW file C.WAV is empty - the tape is left as it was"},
    };
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.what);
        record(signal(4096, 4));
        tape_deck.raw_position = 123;
        tape_deck.raw_sample_rate = 44100;
        tape_deck.raw_samples = 77;
        const tape_state before = tape_now();
        write_file("C.WAV", c.file);
        test_host::errors.clear();
        EXPECT_EQ((c.wav ? load_wav : load_raw)("C.WAV"), 0);
        EXPECT_TRUE(tape_now() == before) << "the tape changed";
        ASSERT_EQ(test_host::errors.size(), 1u);
        const std::string &m = test_host::errors[0];
        if (c.message.size() > 3 && c.message.substr(c.message.size() - 3) == "...")
            EXPECT_EQ(m.substr(0, c.message.size() - 3), c.message.substr(0, c.message.size() - 3)) << m;
        else
            EXPECT_EQ(m, c.message);
    }
}

// A file that goes on and on without the chunks a WAV file needs is given
// up after its first chunks: it is never walked to its end, however long.
TEST_F(RawFiles, EndlessChunksAreGivenUpQuickly) {
    const std::vector<uint8_t> riff_wave{'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF,
                                         'W', 'A', 'V', 'E'};
    // Two thousand tiny junk chunks before the format and the data.
    std::vector<chunk> junk(2000, chunk{"junk", {1, 2}});
    junk.push_back(fmt(1, 1, 22050, 8));
    junk.push_back(data(signal(100)));
    std::vector<uint8_t> after_format = riff({fmt(1, 1, 22050, 8)});
    after_format[4] = after_format[5] = after_format[6] = after_format[7] = 0xFF;

    struct endless_case {
        const char *what;
        std::vector<uint8_t> head;
        uint64_t size;
        std::string reason;
    };
    const endless_case cases[] = {
        {"zeros after RIFF WAVE", riff_wave, 300 * MiB,
         "no format chunk in its first 1000 chunks - not a WAV file of samples"},
        {"zeros after the format chunk", after_format, 2 * GiB,
         "no data chunk in its first 1000 chunks - not a WAV file of samples"},
        {"many tiny junk chunks", riff(junk), 0,
         "no format chunk in its first 1000 chunks - not a WAV file of samples"},
    };
    for (const endless_case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(sparse_file("E.WAV", c.head, std::max<uint64_t>(c.size, c.head.size())));
        record(signal(4096, 5));
        tape_deck.raw_position = 321;
        const tape_state before = tape_now();
        test_host::errors.clear();
        int loaded = -1;
        const work_cost cost = cost_of([&] { loaded = load_wav("E.WAV"); });
        EXPECT_EQ(loaded, 0);
        // Some thousands of headers at most: a few blocks of the file.
        EXPECT_LT(cost.bytes_read, 1 * MiB);
        EXPECT_LT(cost.seconds, 5.0);
        EXPECT_TRUE(tape_now() == before) << "the tape changed";
        EXPECT_EQ(test_host::errors,
                  std::vector<std::string>{":( Couldn't read the WAV file E.WAV: " + c.reason});
    }
}

TEST_F(RawFiles, FilesThatCannotBeReadLeaveTheTape) {
    record(signal(4096, 8));
    const tape_state before = tape_now();
    std::filesystem::create_directory("DIR.WAV");
    for (const char *path : {"MISSING.WAV", "DIR.WAV"})
        for (auto load : {load_raw, load_wav}) {
            SCOPED_TRACE(path);
            test_host::errors.clear();
            EXPECT_EQ(load(path), 0);
            EXPECT_TRUE(tape_now() == before);
            ASSERT_EQ(test_host::errors.size(), 1u);
            EXPECT_EQ(test_host::errors[0].rfind(std::string(":( Couldn't Read the Input file ") + path + ": ", 0), 0u)
                << test_host::errors[0];
        }
}

// ---- Saves that fail --------------------------------------------------------------

TEST_F(RawFiles, FailedSavesKeepTheOldFileAndTheTape) {
    write_file("OLD.WAV", {1, 2, 3});
    write_file("OLD.RAW", {4, 5, 6});
    write_file("NOTADIR", {7});
    record(signal(3000));
    const tape_state before = tape_now();
    const auto files = dir_contents();
    {
        // The disk fills up part way.
        file_size_limit limit(1000);
        EXPECT_EQ(save_wav("OLD.WAV"), 1);
        EXPECT_EQ(save_raw("OLD.RAW"), 1);
    }
    EXPECT_EQ(save_wav("NOTADIR/T.WAV"), 1);
    EXPECT_EQ(save_raw("NOTADIR/T.RAW"), 1);
    EXPECT_TRUE(tape_now() == before) << "a failed RAW save must not rewind";
    EXPECT_EQ(dir_contents(), files);
    ASSERT_EQ(test_host::errors.size(), 4u);
    EXPECT_EQ(test_host::errors[0].rfind(":( Couldn't Write the output file OLD.WAV: ", 0), 0u)
        << test_host::errors[0];
    EXPECT_NE(test_host::errors[0].find(" - any old file is kept"), std::string::npos);
    EXPECT_EQ(test_host::errors[1].rfind(":( Couldn't Write the output file OLD.RAW: ", 0), 0u);
    EXPECT_EQ(test_host::errors[2].rfind(":( Couldn't Open output file NOTADIR/T.WAV: ", 0), 0u)
        << test_host::errors[2];
    EXPECT_EQ(test_host::errors[3].rfind(":( Couldn't Open output file NOTADIR/T.RAW: ", 0), 0u);
}

// Without a tape buffer nothing is loaded or saved, and nothing breaks.
TEST_F(RawFiles, NoBufferNothingLoadedOrSaved) {
    write_file("T.RAW", signal(10));
    write_file("T.WAV", riff({fmt(1, 1, 22050, 8), data(signal(10))}));
    ASSERT_EQ(set_raw_buffer_samples(0), 1);
    EXPECT_EQ(load_raw("T.RAW"), 0);
    EXPECT_EQ(load_wav("T.WAV"), 0);
    EXPECT_EQ(save_raw("U.RAW"), 1);
    EXPECT_EQ(save_wav("U.WAV"), 1);
    EXPECT_FALSE(std::filesystem::exists("U.RAW"));
    EXPECT_FALSE(std::filesystem::exists("U.WAV"));
    ASSERT_EQ(test_host::errors.size(), 4u);
    for (const std::string &e : test_host::errors) EXPECT_EQ(e, ":( There is no tape buffer");
}

} // namespace
