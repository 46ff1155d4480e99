// Recordings in real time, as a cassette recorder makes them from a real
// Lynx, loaded through the 48K ROM's own LOAD and MLOAD. The recording is
// taken from the speaker, whose levels are timed to the T-state, while the
// ROM saves a BASIC program (SAVE) and a machine-code block (the D command
// of the ROM's monitor: the 48K's BASIC has no keyword of its own for it);
// sox makes copies of it at other rates, depths and channel counts,
// quieter, inverted, with a DC offset and with noise. Also: a SAVE's WAV
// file lasts as long as the SAVE did, and a recording made the old way,
// one sample per poll, still loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "keyboard/key_queue.h"
#include "loaders/open_file.h"
#include "loaders/tape_files.h"
#include "machine/machine.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "sound/sound.h"
#include "sound/sound_ring.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"
#include "test_host.h"
#include "tool_commands.h"
#include "video/screen_text.h"

namespace {

// The 48K's clock: the speaker's durations are its T-states.
constexpr double CPU_HZ = 4000000.0;
// The rate the speaker's levels are sampled at for the capture.
constexpr int CAPTURE_RATE = 48000;

// One level of the speaker and the T-states it lasted.
struct speaker_level {
    uint8_t level;
    uint32_t t_states;
};

// The levels the speaker recorded since the last call, taken out of the
// sound ring (nothing plays them in the tests).
void drain_speaker(std::vector<speaker_level> &out) {
    uint32_t b = sound_ring.ptr_b.load();
    const uint32_t a = sound_ring.ptr_a.load();
    for (uint32_t i = (b + 1) % SOUND_RING_SIZE; i != a; i = (i + 1) % SOUND_RING_SIZE) {
        out.push_back({sound_ring.linbuf[i], sound_ring.timings[i]});
        b = i;
    }
    sound_ring.ptr_b.store(b);
}

// Samples of a capture at `rate`: half a second of the quiet middle level,
// the levels (each sample the level in effect at its middle), half a second
// of the middle level again.
std::vector<uint8_t> sampled(const std::vector<speaker_level> &levels, int rate) {
    std::vector<uint8_t> s(size_t(rate / 2), TAPE_SILENCE);
    double t = 0; // T-states from the first level
    size_t k = 0;
    for (const speaker_level &l : levels) {
        const double end = t + l.t_states;
        for (; (double(k) + 0.5) * CPU_HZ / rate < end; ++k) s.push_back(l.level);
        t = end;
    }
    s.insert(s.end(), size_t(rate / 2), TAPE_SILENCE);
    return s;
}

double seconds_of(const std::vector<speaker_level> &levels) {
    double t = 0;
    for (const speaker_level &l : levels) t += l.t_states;
    return t / CPU_HZ;
}

// Prints "OK" through the ROM's character output (RST 8) and returns.
const std::vector<uint8_t> print_ok = {0x3E, 'O', 0xCF, 0x3E, 'K', 0xCF, 0x3E, 0x0D, 0xCF, 0xC9};
constexpr uint16_t CODE_AT = 0x7000;

// The copies sox makes of a capture, each a sox effect chain and format.
struct variant {
    const char *what;
    const char *sox_output; // output options and effects, "%s" the file
};
const variant variants[] = {
    {"22,050 Hz, 8 bits, mono", "-r 22050 -b 8 -c 1 %s"},
    {"44,100 Hz, 16 bits, stereo", "-r 44100 -b 16 -c 2 %s"},
    {"48,000 Hz, 16 bits, mono", "-r 48000 -b 16 -c 1 %s"},
    {"48,000 Hz, 8 bits, stereo", "-r 48000 -b 8 -c 2 %s"},
    {"at -20 dB", "-r 44100 -b 16 %s vol -20dB"},
    {"at -20 dB, 8 bits", "-r 22050 -b 8 %s vol -20dB"},
    {"inverted", "-r 44100 -b 16 %s vol -1"},
    {"inverted at -20 dB, 8 bits, stereo", "-r 22050 -b 8 -c 2 %s vol -0.1"},
    {"with a DC offset up", "-r 44100 -b 16 %s vol 0.5 dcshift 0.3"},
    {"with a DC offset down", "-r 22050 -b 8 %s vol 0.5 dcshift -0.3"},
};

class RealTimeRecording : public Lynx48Test {
protected:
    void SetUp() override {
        Lynx48Test::SetUp();
        if (IsSkipped()) return;
        if (!run_ok("sox --version >/dev/null")) GTEST_SKIP() << "sox is not installed";
        tape_deck.tape_auto_threshold = 1; // the program's start value
    }
    void TearDown() override {
        SoundEnable = 0;
        tap.tape_mode = TAPE_TAP;
        tape_deck.raw_sample_rate = TAPE_BASE_RATE;
    }


    // `command` typed and entered in the RAW tape type with the speaker
    // listened to: the levels of the tape signal it wrote, from the first
    // to the motor stopping. Return is pressed as a user presses it, at a
    // frame end, so that the command runs in the frames, whose T-states
    // the speaker counts (typing runs the machine in slices of its own).
    std::vector<speaker_level> record(const std::string &command) {
        set_t_mode(TAPE_RAW);
        tape_clear();
        SoundEnable = 1;
        type(command);
        frames(5);
        sound_ring_reset();
        key_event(HK_RETURN, 1);
        frames(5);
        key_event(HK_RETURN, 0);
        std::vector<speaker_level> heard;
        EXPECT_TRUE(run_tape_to_end(3000, [&] { drain_speaker(heard); }))
            << "the tape did not stop\n" << screen();
        SoundEnable = 0;
        // The first entries are the level before the first write, held
        // since long before the recording: an interval longer than an entry
        // holds comes as entries of SOUND_ENTRY_MAX T-states, then the rest.
        size_t before = 0;
        while (before < heard.size() && heard[before].t_states == SOUND_ENTRY_MAX) ++before;
        if (before < heard.size()) ++before;
        heard.erase(heard.begin(), heard.begin() + long(before));
        return heard;
    }

    // The capture written as WAV file `name` at CAPTURE_RATE, 8-bit mono.
    static void write_capture(const std::vector<speaker_level> &levels, const std::string &name) {
        write_file("capture.u8", sampled(levels, CAPTURE_RATE));
        ASSERT_TRUE(run_ok("sox -t u8 -r " + std::to_string(CAPTURE_RATE) +
                           " -c 1 capture.u8 " + name));
    }

    // A fresh machine in the WAV type with `file` loaded and rewound, then
    // `command` typed and run until the tape stops.
    void load(const std::string &file, const std::string &command) {
        ASSERT_EQ(initialise_Lynx(), 1);
        frames(150);
        set_t_mode(TAPE_WAV);
        char info[TAP_INFO_SIZE] = "";
        ASSERT_EQ(tape_load_file(file.c_str(), info), 1)
            << (test_host::errors.empty() ? "" : test_host::errors[0]);
        rewind_raw();
        type(command);
        ASSERT_TRUE(run_tape_to_end()) << "the tape did not stop\n" << screen();
    }

    // Every copy of `capture` loads with `command` and then passes `check`.
    template <typename Check>
    void every_variant_loads(const std::string &capture, const std::string &command, Check check) {
        for (const variant &v : variants) {
            SCOPED_TRACE(v.what);
            char out[200];
            std::snprintf(out, sizeof out, v.sox_output, "copy.wav");
            ASSERT_TRUE(run_ok("sox " + capture + " " + out)) << out;
            load("copy.wav", command);
            check();
        }
        // Light noise: white noise 30 dB below the signal, mixed in.
        SCOPED_TRACE("with noise");
        ASSERT_TRUE(run_ok("sox " + capture + " -r 44100 -b 16 clean.wav"));
        ASSERT_TRUE(run_ok("sox clean.wav noise.wav synth whitenoise vol 0.03"));
        ASSERT_TRUE(run_ok("sox -m clean.wav noise.wav copy.wav"));
        load("copy.wav", command);
        check();
    }
};

const char program[] = "10 PRINT \"REAL OK\"\r20 PRINT 6*7\r";

TEST_F(RealTimeRecording, BasicSaveLoadsInEveryForm) {
    type(program);
    frames(10);
    const std::vector<speaker_level> heard = record("SAVE \"REAL\"");
    // Some thirteen seconds of the ROM's waves.
    EXPECT_GT(seconds_of(heard), 10.0);
    EXPECT_LT(seconds_of(heard), 16.0);
    write_capture(heard, "capture.wav");

    every_variant_loads("capture.wav", "LOAD \"REAL\"\r", [] {
        type("RUN\r");
        frames(30);
        const std::string s = screen();
        EXPECT_NE(s.find("REAL OK\n 42"), std::string::npos) << s;
        EXPECT_EQ(tape_deck.tape_pace, TAPE_PACE_REAL_TIME);
    });
}

TEST_F(RealTimeRecording, MachineCodeSaveLoadsInEveryForm) {
    // The monitor's D command: the block from the first address to the
    // last, started at the third, under the quoted name.
    std::copy(print_ok.begin(), print_ok.end(), memory.bank1 + CODE_AT);
    type("MON\r");
    frames(20);
    const std::vector<speaker_level> heard = record("D 7000 7009 7000 \"CODE\"");
    EXPECT_GT(seconds_of(heard), 10.0);
    write_capture(heard, "capture.wav");

    every_variant_loads("capture.wav", "MLOAD \"CODE\"\r", [&] {
        frames(10);
        EXPECT_TRUE(std::equal(print_ok.begin(), print_ok.end(), memory.bank1 + CODE_AT));
        const std::string s = screen();
        EXPECT_NE(s.find("MLOAD \"CODE\"\n  \"CODE\"OK"), std::string::npos) << s;
    });
}

// The WAV file of a SAVE lasts as long as the SAVE: soxi's duration and
// the length sox plays it for are the seconds the speaker sounded, to a
// millisecond. It loads in a fresh machine.
TEST_F(RealTimeRecording, SavedFileLastsAsLongAsTheSave) {
    type(program);
    frames(10);
    set_t_mode(TAPE_WAV);
    const std::vector<speaker_level> heard = record("SAVE \"REAL\"");
    set_t_mode(TAPE_WAV);
    ASSERT_EQ(tape_save_file("REAL.WAV"), 1);
    const double save_seconds = seconds_of(heard);
    const double file_seconds = std::stod(command_output("soxi -D REAL.WAV"));
    EXPECT_NEAR(file_seconds, save_seconds, 0.001);
    const std::string stat = command_output("sox REAL.WAV -n stat 2>&1 | grep '^Length'");
    ASSERT_EQ(stat.rfind("Length (seconds):", 0), 0u) << stat;
    EXPECT_NEAR(std::stod(stat.substr(stat.find(':') + 1)), save_seconds, 0.001);
    EXPECT_EQ(command_output("soxi -r REAL.WAV"), "22050");

    load("REAL.WAV", "LOAD \"REAL\"\r");
    type("RUN\r");
    frames(30);
    const std::string s = screen();
    EXPECT_NE(s.find("REAL OK\n 42"), std::string::npos) << s;
}

// Opened by its kind (the desktop's command line, a file dropped), a copy
// too quiet for the hand-set threshold and one inverted still have their
// record's name read, so that LOAD "REAL" is typed and the program loads.
TEST_F(RealTimeRecording, OpenedByKindItsNameIsRead) {
    type(program);
    frames(10);
    write_capture(record("SAVE \"REAL\""), "capture.wav");
    for (const char *effect : {"vol -20dB", "vol -1", "vol 0.5 dcshift -0.3"}) {
        SCOPED_TRACE(effect);
        ASSERT_TRUE(run_ok(std::string("sox capture.wav -b 16 copy.wav ") + effect));
        ASSERT_EQ(initialise_Lynx(), 1);
        frames(150);
        std::string done;
        ASSERT_EQ(open_lynx_file("copy.wav", &done), 1) << test_host::errors.size();
        EXPECT_NE(done.find("LOAD \"REAL\" typed"), std::string::npos) << done;
        ASSERT_TRUE(run_tape_to_end()) << screen();
        type("RUN\r");
        frames(30);
        EXPECT_NE(screen().find("REAL OK\n 42"), std::string::npos) << screen();
    }
}

// A recording made the old way, one sample per poll (its waves some 3.4
// times too long), is told by its leader and loads at its own pace.
TEST_F(RealTimeRecording, OldStyleRecordingStillLoads) {
    const std::string fixture = std::string(RUDURAR_TAPE_FIXTURES) + "/old_style_old.wav";
    load(fixture, "LOAD \"OLD\"\r");
    EXPECT_EQ(tape_deck.tape_pace, TAPE_PACE_POLLS);
    type("RUN\r");
    frames(30);
    const std::string s = screen();
    EXPECT_NE(s.find("OLD STYLE"), std::string::npos) << s;

    // And as sox copies it to 44,100 Hz, 16 bits: still told apart.
    ASSERT_TRUE(run_ok("sox " + fixture + " -r 44100 -b 16 old44.wav"));
    load("old44.wav", "LOAD \"OLD\"\r");
    EXPECT_EQ(tape_deck.tape_pace, TAPE_PACE_POLLS);
    type("RUN\r");
    frames(30);
    EXPECT_NE(screen().find("OLD STYLE"), std::string::npos) << screen();
}

// Real cassettes start with noise, hum and clicks. The leader is what
// tells the pace, not what comes before it: a recording in real time after
// 3 s of mains hum at 30 % and after half a second of a 300 Hz tone (waves
// as long as the old kind's), and an old-style one after 0.1 s of a 1 kHz
// beep (waves as short as the new kind's), each made with sox, are told
// right and load.
TEST_F(RealTimeRecording, WhatComesBeforeTheLeaderIsPassedOver) {
    type(program);
    frames(10);
    write_capture(record("SAVE \"REAL\""), "capture.wav");
    ASSERT_TRUE(run_ok("sox -n -r 48000 -b 8 -c 1 hum.wav synth 3 sine 50 vol 0.3"));
    ASSERT_TRUE(run_ok("sox -n -r 48000 -b 8 -c 1 tone.wav synth 0.5 sine 300 vol 0.8"));
    struct before_case {
        const char *what;
        const char *sox;
    };
    const before_case real_time[] = {
        {"3 s of hum at 30 %", "sox hum.wav capture.wav -b 16 copy.wav"},
        {"half a second of a tone", "sox tone.wav capture.wav copy.wav"},
    };
    for (const before_case &c : real_time) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(run_ok(c.sox));
        load("copy.wav", "LOAD \"REAL\"\r");
        EXPECT_EQ(tape_deck.tape_pace, TAPE_PACE_REAL_TIME);
        type("RUN\r");
        frames(30);
        EXPECT_NE(screen().find("REAL OK\n 42"), std::string::npos) << screen();
    }

    SCOPED_TRACE("0.1 s of a beep, then the old kind");
    const std::string fixture = std::string(RUDURAR_TAPE_FIXTURES) + "/old_style_old.wav";
    ASSERT_TRUE(run_ok("sox -n -r 22050 -b 8 -c 1 beep.wav synth 0.1 sine 1000"));
    ASSERT_TRUE(run_ok("sox beep.wav " + fixture + " old.wav"));
    load("old.wav", "LOAD \"OLD\"\r");
    EXPECT_EQ(tape_deck.tape_pace, TAPE_PACE_POLLS);
    type("RUN\r");
    frames(30);
    EXPECT_NE(screen().find("OLD STYLE"), std::string::npos) << screen();
}

} // namespace
