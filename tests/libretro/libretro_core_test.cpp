// The libretro core as a frontend runs it: a small frontend of our own
// dlopens rudurar_libretro.so, gives it its callbacks and a system folder
// with the ROM files in rudurar/, loads content and runs frames. The
// content (a TAP record, a WAV recording and an LSF snapshot of a BASIC
// program, a blank LDF disk) is made by the headless runner with the ROM's
// own SAVE. Covered: content by kind, no content, missing ROM files, the
// picture and the sound's amount, keys by character and by position, the
// RetroPad and its options, save states of one size that play on exactly
// as the machine did (mid-LOAD, mid-typing), damaged states refused with
// the machine unchanged, and what the Lynx SAVEs onto a WAV tape kept in
// its states (the tape put back exactly as at the state; a recording that
// outgrows a state refused and said once).
//
// Each test runs in a process of its own (the core is one machine per
// process, as in a frontend).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libretro-common/libretro.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "test_data.h"

namespace fs = std::filesystem;

namespace {

// ---- The frontend ----------------------------------------------------------------------

struct frontend {
    // The core gets a pointer into this string, so it has to stay unchanged once the core has
    // asked for the folder.
    std::string system_dir;
    // Holds just what a test sets. A key that is not here is answered with false, not with the
    // default from `declared`.
    std::map<std::string, std::string> options;
    std::map<std::string, std::string> declared; // key -> "desc; a|b|c"
    // Good for one reading: the core's query clears it. A test edits `options` first and then sets
    // this.
    bool options_changed = false;
    std::vector<std::string> messages;
    std::vector<std::string> logs;
    // Null until the core registers its callback; key() and type() call it without looking, so
    // they belong after the core has done so.
    retro_keyboard_event_t keyboard = nullptr;
    // Starts as the format libretro assumes when a core names none. video() copies four bytes a
    // pixel, which fits the XRGB8888 the first test asks for.
    retro_pixel_format format = RETRO_PIXEL_FORMAT_0RGB1555;
    // Rows packed without gaps, so pixel (x, y) is at y * width + x whatever pitch the core used.
    std::vector<uint32_t> picture;
    unsigned width = 0, height = 0;
    // Counts calls of the video callback, including those that bring no new picture.
    size_t frames_shown = 0;
    // One frame here is a left and a right sample, so this is half the number of int16_t values
    // received.
    size_t audio_frames = 0;
    int16_t audio_min = 0, audio_max = 0; // over every sample handed in
    bool audio_channels_alike = true;
    // Indexed by RETRO_DEVICE_ID_JOYPAD_*; a button counts as held for as long as its entry is
    // true.
    bool buttons[16] = {};
    bool shutdown = false;
};
// The libretro callbacks carry no user pointer, so what they record has to be reachable globally.
// SetUp replaces it with a fresh one before the core sees any callback.
frontend fe;

// A line longer than the buffer is cut to 4095 characters and its terminating zero, so a test
// looking for text in `logs` sees at most that much.
void RETRO_CALLCONV log_line(retro_log_level, const char *fmt, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    fe.logs.emplace_back(buf);
}

// Answers the core's requests from `fe` and records what it announces. False tells the core that
// the request is not supported or, for an option, that there is no value.
bool RETRO_CALLCONV environment(unsigned cmd, void *data) {
    switch (cmd) {
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
        *static_cast<const char **>(data) = fe.system_dir.c_str();
        return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        static_cast<retro_log_callback *>(data)->log = log_line;
        return true;
    case RETRO_ENVIRONMENT_SET_MESSAGE_EXT:
        fe.messages.emplace_back(static_cast<const retro_message_ext *>(data)->msg);
        return true;
    case RETRO_ENVIRONMENT_SET_MESSAGE:
        fe.messages.emplace_back(static_cast<const retro_message *>(data)->msg);
        return true;
    case RETRO_ENVIRONMENT_SET_VARIABLES:
        // The array carries no count; an entry with a null key ends it.
        for (auto *v = static_cast<const retro_variable *>(data); v->key; ++v)
            fe.declared[v->key] = v->value;
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto *v = static_cast<retro_variable *>(data);
        const auto it = fe.options.find(v->key);
        if (it == fe.options.end()) return false;
        // Lent, not copied: the pointer holds until this option's string is changed, which the
        // tests do between frames.
        v->value = it->second.c_str();
        return true;
    }
    // Reading and clearing go together, so one change of the options is reported once and not at
    // every later frame.
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool *>(data) = fe.options_changed;
        fe.options_changed = false;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        fe.format = *static_cast<const retro_pixel_format *>(data);
        return true;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
        fe.keyboard = static_cast<const retro_keyboard_callback *>(data)->callback;
        return true;
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
    // Accepted without being recorded, as no test looks at them.
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
        return true;
    case RETRO_ENVIRONMENT_SHUTDOWN:
        fe.shutdown = true;
        return true;
    default:
        return false;
    }
}

void RETRO_CALLCONV video(const void *data, unsigned w, unsigned h, size_t pitch) {
    ++fe.frames_shown;
    // A null picture means in libretro that the last one is shown again: the frame counts, but
    // size and pixels stay as they were.
    if (!data) return;
    fe.width = w;
    fe.height = h;
    fe.picture.resize(size_t(w) * h);
    // Copied row by row because pitch is in bytes and may be more than a row's pixels need: 512
    // pixels take 2048 bytes, and anything up to the next row's start is skipped.
    for (unsigned y = 0; y < h; ++y)
        std::memcpy(&fe.picture[size_t(y) * w], static_cast<const uint8_t *>(data) + y * pitch,
                    w * 4);
}
// Takes all it is offered and returns the full count, so the core has no remainder to hand in
// again.
size_t RETRO_CALLCONV audio_batch(const int16_t *data, size_t frames) {
    fe.audio_frames += frames;
    for (size_t i = 0; i < 2 * frames; ++i) {
        fe.audio_min = std::min(fe.audio_min, data[i]);
        fe.audio_max = std::max(fe.audio_max, data[i]);
    }
    // Once one pair differs the flag stays false, whatever follows.
    for (size_t i = 0; i < frames; ++i) fe.audio_channels_alike &= data[2 * i] == data[2 * i + 1];
    return frames;
}
void RETRO_CALLCONV input_poll() {}
int16_t RETRO_CALLCONV input_state(unsigned port, unsigned device, unsigned, unsigned id) {
    // The test of id comes before the array is read, so an id of 16 or more gives 0 and never
    // reaches past `buttons`. Other ports and devices read as 0 too.
    return port == 0 && device == RETRO_DEVICE_JOYPAD && id < 16 && fe.buttons[id];
}

// The core's entry points.
struct core_api {
    // The function pointers below have no value until SetUp has looked them up, so a null handle
    // is what tells TearDown not to call them.
    void *handle = nullptr;
    void (*set_environment)(retro_environment_t);
    void (*set_video_refresh)(retro_video_refresh_t);
    void (*set_audio_sample_batch)(retro_audio_sample_batch_t);
    void (*set_input_poll)(retro_input_poll_t);
    void (*set_input_state)(retro_input_state_t);
    void (*init)();
    void (*deinit)();
    void (*get_system_av_info)(retro_system_av_info *);
    bool (*load_game)(const retro_game_info *);
    void (*unload_game)();
    void (*run)();
    size_t (*serialize_size)();
    bool (*serialize)(void *, size_t);
    bool (*unserialize)(const void *, size_t);
    const char *(*screen_text)();
    const char *(*refusal)();
    const uint8_t *(*tape)(uint32_t *);
};
core_api core;

template <class F> void find(F &f, const char *name) {
    // F is deduced from the member passed in, so the cast takes the signature declared in
    // core_api. dlsym checks the name alone; a changed signature in the core has to be followed
    // there by hand.
    f = reinterpret_cast<F>(dlsym(core.handle, name));
    ASSERT_NE(f, nullptr) << name << " is not exported";
}

// Gives each test a started core without content: the test sets options or removes files first,
// then calls load(), then runs frames. Options the core reads while loading have to be in
// `fe.options` before load().
class LibretroCore : public ::testing::Test {
protected:
    fs::path work;

    void SetUp() override {
        const std::string roms = rom_dir();
        if (!fs::exists(fs::path(roms) / "lynx48-1.rom"))
            MISSING_TEST_DATA("the Lynx 48K ROM files are not in " + roms);
        // The process id in the name keeps tests that run side by side out of each other's
        // folders; a leftover under the same id is removed first.
        work = fs::temp_directory_path() /
               ("rudurar_libretro_" + std::to_string(getpid()));
        fs::remove_all(work);
        fs::create_directories(work / "system" / "rudurar");
        // Just the 48K set is put there. The tests of the 96K and 128K types rely on their files
        // being absent.
        for (const char *f : {"lynx48-1.rom", "lynx48-2.rom"})
            fs::copy_file(fs::path(roms) / f, work / "system" / "rudurar" / f);
        // Must come before set_environment, since a core may already call back from there and
        // would otherwise find the old state or an empty system folder.
        fe = frontend{};
        fe.system_dir = (work / "system").string();
        // RTLD_NOW makes an unresolved symbol fail here, with dlerror's text, and not at some
        // later call. RTLD_LOCAL keeps the core's symbols from being used to resolve those of
        // libraries loaded later.
        core.handle = dlopen(RUDURAR_LIBRETRO_CORE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(core.handle, nullptr) << dlerror();
        find(core.set_environment, "retro_set_environment");
        find(core.set_video_refresh, "retro_set_video_refresh");
        find(core.set_audio_sample_batch, "retro_set_audio_sample_batch");
        find(core.set_input_poll, "retro_set_input_poll");
        find(core.set_input_state, "retro_set_input_state");
        find(core.init, "retro_init");
        find(core.deinit, "retro_deinit");
        find(core.get_system_av_info, "retro_get_system_av_info");
        find(core.load_game, "retro_load_game");
        find(core.unload_game, "retro_unload_game");
        find(core.run, "retro_run");
        find(core.serialize_size, "retro_serialize_size");
        find(core.serialize, "retro_serialize");
        find(core.unserialize, "retro_unserialize");
        find(core.screen_text, "rudurar_libretro_screen_text");
        find(core.refusal, "rudurar_libretro_refusal");
        find(core.tape, "rudurar_libretro_tape");
        // libretro promises a core its environment callback before retro_init, so init comes last,
        // when all five callbacks are in place.
        core.set_environment(environment);
        core.set_video_refresh(video);
        core.set_audio_sample_batch(audio_batch);
        core.set_input_poll(input_poll);
        core.set_input_state(input_state);
        core.init();
    }
    void TearDown() override {
        // Runs after a refused load as well, so unload_game is also called with no content loaded.
        // The library stays open until the process ends.
        if (core.handle) {
            core.unload_game();
            core.deinit();
        }
        if (!work.empty()) fs::remove_all(work);
    }

    // Content made by the runner: the program typed and saved by the ROM.
    // kind: "tap", "wav", "lsf", "state", "ldf".
    std::string make_content(const std::string &kind) {
        const fs::path dir = work / "make";
        fs::create_directories(dir);
        // skip_existing lets one test make several kinds of content in the same folder.
        for (const char *f : {"lynx48-1.rom", "lynx48-2.rom"})
            fs::copy_file(fs::path(rom_dir()) / f, dir / f, fs::copy_options::skip_existing);
        // Escaped twice. After C++ the text holds \r as two characters and \" before each quote;
        // within the shell's double quotes \" becomes a plain quote while \r passes unchanged, so
        // the runner receives 20 PRINT "HELLO LYNX ";I\r and makes the Return itself.
        const std::string program = "10 FOR I=1 TO 20\\r20 PRINT \\\"HELLO LYNX \\\";I\\r30 NEXT I\\r";
        std::string cmd = std::string(RUDURAR_HEADLESS) + " --dir '" + dir.string() + "' --frames 150 ";
        std::string file;
        if (kind == "tap") {
            cmd += "--tape-type 0 --type \"" + program + "\" --type 'SAVE \"HELLO\"\\r' --frames 50";
            file = "HELLO.TAP";
        } else if (kind == "wav") {
            cmd += "--tape-type 4 --type \"" + program +
                   "\" --type 'SAVE \"HELLO\"\\r' --frames 1500 --save-tape hello.wav";
            file = "hello.wav";
        } else if (kind == "lsf") {
            // The program is typed but not run, so the test that loads the snapshot has to type
            // RUN itself.
            cmd += "--type \"" + program + "\" --tape-type 1 --save-tape snap.lsf";
            file = "snap.lsf";
        } else if (kind == "state") {
            // Here RUN is typed too and given 300 frames, so the output is already on the screen
            // held in the state.
            cmd += "--type \"" + program + "RUN\\r\" --frames 300 --save-state lynx.state";
            file = "lynx.state";
        } else {
            // Any other kind ends up here, so a misspelt one yields a blank disk and no error.
            cmd += "--save-disk blank.ldf";
            file = "blank.ldf";
        }
        cmd += " > '" + (dir / "log").string() + "' 2>&1";
        // On failure the path is returned all the same; the test is marked failed here, with the
        // command, before its own load() goes wrong.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return (dir / file).string();
    }

    bool load(const std::string &path) {
        // Only the path is filled in; data stays null and size 0, so the core has to read the file
        // itself.
        retro_game_info info = {};
        info.path = path.c_str();
        // A null info is libretro's way of starting without content, which an empty path stands
        // for here.
        return core.load_game(path.empty() ? nullptr : &info);
    }
    void run(int frames) {
        // Counts the frontend's frames. With fast tape one of them can cover many frames of the
        // Lynx.
        for (int i = 0; i < frames; ++i) core.run();
    }
    std::string screen() { return core.screen_text(); }
    // Whether the machine's tape is `t`.
    bool same_tape(const std::vector<uint8_t> &t) {
        uint32_t n = 0;
        const uint8_t *now = core.tape(&n);
        // Lengths are compared first, and an empty tape ends the test before memcmp, so the
        // pointer is not used when there is nothing behind it.
        return n == t.size() && (n == 0 || std::memcmp(now, t.data(), n) == 0);
    }
    // The tape's samples as the machine has them.
    std::vector<uint8_t> tape() {
        uint32_t n = 0;
        const uint8_t *t = core.tape(&n);
        // Copied out, so the result stays as it was while the machine goes on recording; a null
        // tape gives an empty vector.
        return t ? std::vector<uint8_t>(t, t + n) : std::vector<uint8_t>();
    }
    std::vector<uint8_t> save() {
        // The buffer starts as zeros, so bytes the core might leave unwritten are the same in each
        // save and whole states can be compared.
        std::vector<uint8_t> s(core.serialize_size());
        EXPECT_TRUE(core.serialize(s.data(), s.size()));
        return s;
    }
    // A key pressed and let go, as RetroArch reports it.
    void key(unsigned code, uint32_t character, bool shift = false) {
        // Shift goes down before the key and up after it, as on a real keyboard. No frame runs
        // between these events, nor between the characters of type(), so a whole line reaches the
        // core before the next frame.
        if (shift) fe.keyboard(true, RETROK_LSHIFT, 0, RETROKMOD_SHIFT);
        fe.keyboard(true, code, character, shift ? RETROKMOD_SHIFT : 0);
        fe.keyboard(false, code, 0, shift ? RETROKMOD_SHIFT : 0);
        if (shift) fe.keyboard(false, RETROK_LSHIFT, 0, 0);
    }
    // Text typed on a PC keyboard: each character's key and the character.
    void type(const std::string &text) {
        for (char c : text) {
            // Works because libretro numbers the letter keys in a row: 'P' is 15 after 'A', so it
            // is sent as RETROK_a + 15 with Shift and the character 'P'.
            if (c >= 'A' && c <= 'Z') key(RETROK_a + (c - 'A'), uint32_t(c), true);
            else if (c >= 'a' && c <= 'z') key(RETROK_a + (c - 'a'), uint32_t(c));
            else if (c >= '0' && c <= '9') key(RETROK_0 + (c - '0'), uint32_t(c));
            else if (c == ' ') key(RETROK_SPACE, ' ');
            else if (c == '\r') key(RETROK_RETURN, '\r');
            else if (c == '*') key(RETROK_8, '*', true);
            else if (c == '+') key(RETROK_EQUALS, '+', true);
            else if (c == '"') key(RETROK_QUOTE, '"', true);
            else ADD_FAILURE() << "no key for " << c;
        }
    }
};

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// ---- Starting, content ------------------------------------------------------------------------

TEST_F(LibretroCore, NoContentStartsTheLynxAtItsPromptWithPictureAndSound) {
    ASSERT_TRUE(load(""));
    retro_system_av_info av;
    core.get_system_av_info(&av);
    EXPECT_EQ(av.geometry.base_width, 512u);
    EXPECT_EQ(av.geometry.base_height, 256u);
    // The ratio is that of the whole picture, not of a pixel: 512 by 256 shown as a square makes
    // each pixel half as wide as it is high.
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 1.0f);
    // The machine's own frames: some 104,700 T-states of its 4,013,100 a
    // second on the 48K.
    EXPECT_NEAR(av.timing.fps, 38.3, 0.2);
    EXPECT_EQ(fe.format, RETRO_PIXEL_FORMAT_XRGB8888);
    run(150);
    EXPECT_EQ(fe.frames_shown, 150u);
    EXPECT_EQ(fe.width, 512u);
    EXPECT_EQ(fe.height, 256u);
    // The sound of 150 frames' time at the core's rate, to within 2 % (a
    // frame's T-states vary a little with where its instructions end).
    const double per_frame = av.timing.sample_rate / av.timing.fps;
    EXPECT_NEAR(double(fe.audio_frames), 150 * per_frame, 3 * per_frame);
    // The 48K's prompt: some white pixels on black.
    size_t lit = 0;
    // The mask drops the top byte, which XRGB8888 leaves without meaning, so only red, green and
    // blue decide whether a pixel is lit.
    for (uint32_t p : fe.picture) lit += (p & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 10u);
    // A quarter of 512 * 256 pixels is 32,768; an inverted or garbage picture would go over it.
    EXPECT_LT(lit, fe.picture.size() / 4);
}

TEST_F(LibretroCore, MissingRomFilesAreNamedWithTheFolderAndTheContentRefused) {
    // The core is already initialised at this point, so the files have to be looked for at load
    // time for this to be noticed.
    fs::remove(work / "system" / "rudurar" / "lynx48-2.rom");
    EXPECT_FALSE(load(""));
    ASSERT_FALSE(fe.messages.empty());
    const std::string &m = fe.messages.back();
    EXPECT_TRUE(has(m, "lynx48-2.rom")) << m;
    // Only what is missing may be named: the first ROM file is still in the folder.
    EXPECT_FALSE(has(m, "lynx48-1.rom")) << m;
    EXPECT_TRUE(has(m, (work / "system" / "rudurar").string())) << m;
    EXPECT_FALSE(has(m, "ROM builder")) << "the frontend has none\n" << m;
    // A frame asked for anyway shows nothing and does not crash.
    core.run();
    EXPECT_EQ(fe.frames_shown, 0u);
}

TEST_F(LibretroCore, AMachineTypeWithoutItsRomFilesIsRefusedNamingThem) {
    fe.options["rudurar_machine"] = "Lynx 96K";
    EXPECT_FALSE(load(""));
    ASSERT_FALSE(fe.messages.empty());
    const std::string &m = fe.messages.back();
    for (const char *f : {"lynx96-1.rom", "lynx96-2.rom", "lynx96-3.rom"})
        EXPECT_TRUE(has(m, f)) << m;
}

TEST_F(LibretroCore, ChangingTheMachineTypeWhileRunningKeepsTheOneRunningWhenItCannotStart) {
    ASSERT_TRUE(load(""));
    run(100);
    const size_t size = core.serialize_size();
    fe.options["rudurar_machine"] = "Lynx 128K";
    // Needed besides the new value: the core learns of a change while running through this flag,
    // in the next frame.
    fe.options_changed = true;
    run(1);
    EXPECT_TRUE(has(fe.messages.back(), "lynx128-1.rom")) << fe.messages.back();
    run(50);
    // 100 + 1 + 50: the frame in which the change was refused was shown like the others.
    EXPECT_EQ(fe.frames_shown, 151u);
    EXPECT_EQ(core.serialize_size(), size);
    type("PRINT 6*7\r");
    run(150);
    EXPECT_TRUE(has(screen(), "42")) << screen();
}

TEST_F(LibretroCore, TapContentIsLoadedAndRun) {
    const std::string tap = make_content("tap");
    ASSERT_TRUE(load(tap)) << core.refusal();
    run(100);
    EXPECT_TRUE(has(screen(), "HELLO LYNX 20")) << screen();
}

TEST_F(LibretroCore, WavContentIsPlayedToTheRomsLoadAndRun) {
    const std::string wav = make_content("wav");
    ASSERT_TRUE(load(wav)) << core.refusal();
    // Fast tape: the load goes by at many frames a frame.
    for (int i = 0; i < 1500 && !has(screen(), "HELLO LYNX 20"); ++i) core.run();
    EXPECT_TRUE(has(screen(), "HELLO LYNX 20")) << screen();
}

TEST_F(LibretroCore, ARecordingPlayedWithoutFastTapeIsHeard) {
    fe.options["rudurar_fast_tape"] = "disabled";
    const std::string wav = make_content("wav");
    ASSERT_TRUE(load(wav)) << core.refusal();
    run(50);
    // Cleared so that only the 200 frames that follow are measured, without the start-up before
    // them.
    fe.audio_frames = 0;
    fe.audio_min = fe.audio_max = 0;
    run(200); // the leader and the header: the signal is mixed into the speaker
    retro_system_av_info av;
    core.get_system_av_info(&av);
    const double per_frame = av.timing.sample_rate / av.timing.fps;
    EXPECT_NEAR(double(fe.audio_frames), 200 * per_frame, 4 * per_frame);
    // Both extremes start from 0, so this is the span of the signal including silence: -1200 to
    // 1100 gives 2300 and passes.
    EXPECT_GT(fe.audio_max - fe.audio_min, 2000) << fe.audio_min << " to " << fe.audio_max;
    // Not cleared above, so it covers the sound since the core was started.
    EXPECT_TRUE(fe.audio_channels_alike);
}

TEST_F(LibretroCore, LsfContentResumes) {
    const std::string lsf = make_content("lsf");
    ASSERT_TRUE(load(lsf)) << core.refusal();
    type("RUN\r");
    for (int i = 0; i < 1000 && !has(screen(), "HELLO LYNX 20"); ++i) core.run();
    EXPECT_TRUE(has(screen(), "HELLO LYNX 20")) << screen();
}

TEST_F(LibretroCore, AStateFileGoesOnFromWhereItWasSaved) {
    const std::string state = make_content("state");
    ASSERT_TRUE(load(state)) << core.refusal();
    // Looked at before any frame is run, so the text can only come from the state itself.
    EXPECT_TRUE(has(screen(), "HELLO LYNX 20")) << screen();
    type("PRINT 6*7\r");
    run(150);
    EXPECT_TRUE(has(screen(), "HELLO LYNX 20")) << screen();
    // With the blank before and the line end after it, the match has to be the whole number
    // printed and not digits within a longer one.
    EXPECT_TRUE(has(screen(), " 42\n")) << screen();
}

TEST_F(LibretroCore, DiskContentGoesIntoDriveA) {
    const std::string ldf = make_content("ldf");
    ASSERT_TRUE(load(ldf)) << core.refusal();
    bool said = false;
    // Every log line is searched, as the message may come at any point of the start.
    for (const std::string &l : fe.logs) said |= has(l, "drive A");
    EXPECT_TRUE(said);
    run(10);
    EXPECT_EQ(fe.frames_shown, 10u);
}

TEST_F(LibretroCore, ContentOfNoKindIsRefused) {
    const fs::path junk = work / "notes.txt";
    std::ofstream(junk) << "nothing for the Lynx";
    EXPECT_FALSE(load(junk.string()));
    EXPECT_TRUE(has(core.refusal(), "expected")) << core.refusal();
}

// ---- Input ------------------------------------------------------------------------------------

TEST_F(LibretroCore, KeysByCharacterTypeWhatThePcKeyboardTypes) {
    ASSERT_TRUE(load(""));
    run(100);
    type("PRINT 6*7\r");
    run(150);
    EXPECT_TRUE(has(screen(), "42")) << screen();
}

TEST_F(LibretroCore, KeysByPositionPressTheKeyAtThatPlace) {
    fe.options["rudurar_keyboard"] = "By position";
    ASSERT_TRUE(load(""));
    run(100);
    // Keys without characters: by character they would type nothing.
    for (unsigned k : {RETROK_p, RETROK_r, RETROK_i, RETROK_n, RETROK_t, RETROK_SPACE, RETROK_8,
                       RETROK_0, RETROK_MINUS, RETROK_1, RETROK_RETURN}) {
        // Character 0 on the press as well, so only the key's place can tell the core what is
        // meant.
        fe.keyboard(true, k, 0, 0);
        fe.keyboard(false, k, 0, 0);
    }
    run(150);
    // Asks for the typed line and its answer together: 80 - 1 = 79 proves that the digits and the
    // minus arrived as such.
    EXPECT_TRUE(has(screen(), "PRINT 80-1\n 79\n")) << screen();
}

TEST_F(LibretroCore, KeysWithoutCharactersTypeNothingByCharacter) {
    ASSERT_TRUE(load(""));
    run(100);
    const std::string before = screen();
    for (unsigned k : {RETROK_p, RETROK_r, RETROK_i}) {
        fe.keyboard(true, k, 0, 0);
        fe.keyboard(false, k, 0, 0);
    }
    run(50);
    EXPECT_EQ(screen(), before);
}

TEST_F(LibretroCore, RetroPadButtonsPressTheirLynxKeysAndOptionsChangeThem) {
    ASSERT_TRUE(load(""));
    // Every button has its option, the default first among its values.
    ASSERT_TRUE(fe.declared.count("rudurar_pad_a"));
    // A result of 0 means the text starts like this. The closing bar makes SPACE the complete
    // first value, with others after it; libretro takes the first as the default.
    EXPECT_EQ(fe.declared["rudurar_pad_a"].find("RetroPad B (bottom); SPACE|"), 0u)
        << fe.declared["rudurar_pad_a"];
    EXPECT_EQ(fe.declared["rudurar_pad_up"].find("RetroPad Up; UP|"), 0u);
    EXPECT_EQ(fe.declared["rudurar_pad_back"].find("RetroPad Select; ESCAPE|"), 0u);
    run(100);
    // B (bottom) made the letter Q, Start the letter Z.
    fe.options["rudurar_pad_a"] = "Q";
    fe.options["rudurar_pad_start"] = "Z";
    // Set after both options are changed, so that the single frame below picks up the two
    // together.
    fe.options_changed = true;
    run(1);
    for (unsigned id : {RETRO_DEVICE_ID_JOYPAD_B, RETRO_DEVICE_ID_JOYPAD_START}) {
        // Held for ten frames and released for ten, so that the Lynx sees each press and each
        // release, and the letters arrive in this order.
        fe.buttons[id] = true;
        run(10);
        fe.buttons[id] = false;
        run(10);
    }
    run(30);
    EXPECT_TRUE(has(screen(), "QZ")) << screen();
}

// ---- States -----------------------------------------------------------------------------------

TEST_F(LibretroCore, StatesHaveOneSizeAndReplayExactlyMidLoadAndMidTyping) {
    const std::string wav = make_content("wav");
    ASSERT_TRUE(load(wav)) << core.refusal();
    const size_t size = core.serialize_size();
    ASSERT_GT(size, 0u);
    // Fast tape: 16 Lynx frames a frame while the motor runs.
    for (int moment : {1, 5, 20, 30}) {
        // `moment` only picks the first step and labels the messages. Each round ends 30 frames
        // after its state, so the states are in fact taken at frames 1, 36, 71 and 106.
        run(moment == 1 ? 1 : 5);
        EXPECT_EQ(core.serialize_size(), size) << "at " << moment;
        const std::vector<uint8_t> at = save();
        // Saving must not disturb the machine, and a state must hold nothing that changes from one
        // save to the next, such as an address or a time.
        EXPECT_EQ(save(), at) << "two states of one moment differ";
        run(30);
        const std::vector<uint32_t> picture = fe.picture;
        const std::vector<uint8_t> later = save();
        // Elsewhere, then back.
        run(17);
        ASSERT_TRUE(core.unserialize(at.data(), at.size()));
        run(30);
        // Picture and state are both compared: the picture covers what the frontend is shown, the
        // state what has not reached the screen yet.
        EXPECT_EQ(fe.picture, picture) << "at " << moment;
        EXPECT_EQ(save(), later) << "at " << moment;
    }
    // After all the going back, the load still has to finish and the program to run.
    for (int i = 0; i < 4000 && !has(screen(), "HELLO LYNX 20"); ++i) core.run();
    EXPECT_TRUE(has(screen(), "HELLO LYNX 20")) << screen();
}

TEST_F(LibretroCore, MidTypingStateReplaysTheRestOfTheTyping) {
    ASSERT_TRUE(load(""));
    run(100);
    type("PRINT 6*7+100\r");
    run(5); // a few characters in
    // Most of the line has not been typed on the Lynx yet, so the characters still waiting have to
    // be part of the state.
    const std::vector<uint8_t> at = save();
    run(200);
    const std::string done = screen();
    EXPECT_TRUE(has(done, "142")) << done;
    ASSERT_TRUE(core.unserialize(at.data(), at.size()));
    run(200);
    EXPECT_EQ(screen(), done);
}

TEST_F(LibretroCore, DamagedOrTruncatedStatesAreRefusedAndTheMachineStaysAsItWas) {
    ASSERT_TRUE(load(""));
    run(60);
    // Taken before the typing below, so it differs from `now`: a damaged state that was applied
    // even in part would show.
    const std::vector<uint8_t> good = save();
    type("PRINT 1\r");
    run(100);
    const std::vector<uint8_t> now = save();
    struct damage {
        const char *what;
        std::vector<uint8_t> state;
    };
    std::vector<damage> cases;
    cases.push_back({"truncated to half", {good.begin(), good.begin() + good.size() / 2}});
    cases.push_back({"truncated to its head", {good.begin(), good.begin() + 8}});
    cases.push_back({"empty", {}});
    std::vector<uint8_t> flipped = good;
    // Flips a single bit in the middle of the data, where only a check over the contents can
    // notice it.
    flipped[good.size() / 3] ^= 0x40;
    cases.push_back({"a byte changed", flipped});
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    cases.push_back({"another magic", magic});
    std::vector<uint8_t> too_long = good;
    // The first of three bytes set to 0xFF; read as the low bytes of a little-endian number they
    // alone make 16,777,215.
    too_long[4] = 0xFF;
    too_long[5] = 0xFF;
    too_long[6] = 0xFF;
    cases.push_back({"a length past its end", too_long});
    for (const damage &d : cases) {
        EXPECT_FALSE(core.unserialize(d.state.data(), d.state.size())) << d.what;
        // Compared after each case, so the message names the first kind of damage that got through
        // to the machine.
        EXPECT_EQ(save(), now) << d.what << ": the machine changed";
    }
    // The good one still goes back.
    EXPECT_TRUE(core.unserialize(good.data(), good.size()));
    // No frame is run in between: what was just put back has to save as the very same bytes.
    EXPECT_EQ(save(), good);
}

// ---- States and the tape the Lynx records on ---------------------------------------------------

// The first sample where two tapes differ (their length when none).
size_t first_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    // Given both ends, mismatch stops at the shorter tape: {1, 2, 3} against {1, 2} gives 2. A
    // result equal to the expected tape's length therefore means that all of its samples are there
    // and the same.
    const auto d = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return size_t(d.first - a.begin());
}

TEST_F(LibretroCore, AStateHoldsWhatTheLynxRecordedAndLoadingItPutsTheTapeBack) {
    const std::string wav = make_content("wav");
    ASSERT_TRUE(load(wav)) << core.refusal();
    const size_t size = core.serialize_size();
    for (int i = 0; i < 4000 && !has(screen(), "HELLO LYNX 20"); ++i) core.run();
    ASSERT_TRUE(has(screen(), "HELLO LYNX 20")) << screen();
    const std::vector<uint8_t> content = tape();
    ASSERT_FALSE(content.empty());
    // The Lynx saves the program after the recording, on the same tape.
    type("SAVE \"AGAIN\"\r");
    // Until the recording starts, then a little way into it.
    for (int i = 0; i < 400 && same_tape(content); ++i) core.run();
    // Two frames further, so the state falls in the middle of the recording and not on its first
    // sample.
    run(2);
    // A frontend may ask for the size once and keep it, so it must not grow with what has been
    // recorded.
    EXPECT_EQ(core.serialize_size(), size);
    const std::vector<uint8_t> mid = save();
    const std::vector<uint8_t> tape_mid = tape();
    ASSERT_NE(tape_mid, content) << "the Lynx recorded nothing";
    run(1500);
    const std::vector<uint8_t> after = save();
    const std::vector<uint8_t> tape_after = tape();
    ASSERT_NE(tape_after, tape_mid) << "the recording did not go on";
    // More recording: over the content's end as well as past the last.
    type("SAVE \"MORE\"\r");
    run(1500);
    const std::vector<uint8_t> tape_more = tape();
    ASSERT_NE(tape_more, tape_after);
    EXPECT_EQ(core.serialize_size(), size);

    // The states go back newest first. By now the machine holds more recording than either, so
    // loading has to take samples away as well as put them back.
    ASSERT_TRUE(core.unserialize(after.data(), after.size()));
    EXPECT_EQ(first_difference(tape(), tape_after), tape_after.size())
        << "the tape is not as it was at the state";
    EXPECT_EQ(save(), after);
    ASSERT_TRUE(core.unserialize(mid.data(), mid.size()));
    EXPECT_EQ(first_difference(tape(), tape_mid), tape_mid.size())
        << "the tape is not as it was mid-SAVE";
    EXPECT_EQ(save(), mid);
    // From mid-SAVE the machine records the rest as it did.
    run(1500);
    // The same 1500 frames as between `mid` and `after`, which is why the state can also be
    // compared byte for byte below.
    EXPECT_EQ(first_difference(tape(), tape_after), tape_after.size());
    EXPECT_EQ(save(), after);
}

TEST_F(LibretroCore, AStateOfBeforeTheRecordingGivesTheContentsTapeBackWhole) {
    const std::string wav = make_content("wav");
    ASSERT_TRUE(load(wav)) << core.refusal();
    for (int i = 0; i < 4000 && !has(screen(), "HELLO LYNX 20"); ++i) core.run();
    // Nothing has been recorded yet, so this state has to lead back to the tape exactly as the
    // content file gave it.
    const std::vector<uint8_t> before = save();
    const std::vector<uint8_t> content = tape();
    type("SAVE \"AGAIN\"\r");
    run(1500);
    // Without this the comparison after loading would pass even if the state left the tape alone.
    ASSERT_NE(tape(), content) << "the Lynx recorded nothing";
    ASSERT_TRUE(core.unserialize(before.data(), before.size()));
    EXPECT_EQ(first_difference(tape(), content), content.size());
    // A damaged state leaves the tape as it is.
    type("SAVE \"AGAIN\"\r");
    run(1500);
    const std::vector<uint8_t> recorded = tape();
    const std::vector<uint8_t> now = save();
    // Built from the state without a recording, while the machine now has one: were it applied,
    // the tape would visibly change.
    std::vector<uint8_t> damaged = before;
    damaged[12] = 0xFF; // the recorded span's end far past the tape's
    damaged[13] = 0xFF;
    damaged[14] = 0xFF;
    EXPECT_FALSE(core.unserialize(damaged.data(), damaged.size()));
    std::vector<uint8_t> cut(now.begin(), now.begin() + now.size() / 4);
    EXPECT_FALSE(core.unserialize(cut.data(), cut.size()));
    // Checked apart from the state below, so that a failure shows whether the tape itself was
    // touched.
    EXPECT_EQ(first_difference(tape(), recorded), recorded.size());
    EXPECT_EQ(save(), now);
}

TEST_F(LibretroCore, ARecordingThatOutgrowsTheStateIsRefusedAndSaidOnce) {
    const std::string wav = make_content("wav");
    ASSERT_TRUE(load(wav)) << core.refusal();
    const size_t size = core.serialize_size();
    for (int i = 0; i < 4000 && !has(screen(), "HELLO LYNX 20"); ++i) core.run();
    std::vector<uint8_t> s(size);
    bool refused = false;
    // Each round adds another recording to the tape; the limit of 40 ends the test if no state
    // ever becomes too large.
    for (int n = 0; n < 40 && !refused; ++n) {
        type("SAVE \"AGAIN\"\r");
        for (int f = 0; f < 1500 && !refused; f += 100) {
            run(100);
            // Tried every 100 frames, as a frontend that rewinds keeps asking for states. The flag
            // ends both loops at the first refusal.
            refused = !core.serialize(s.data(), s.size());
        }
    }
    ASSERT_TRUE(refused) << "40 SAVEs fitted in a state";
    // A second refusal on purpose: it must fail again but add no further message to the count
    // below.
    EXPECT_FALSE(core.serialize(s.data(), s.size()));
    EXPECT_EQ(core.serialize_size(), size);
    const auto said = std::count_if(fe.messages.begin(), fe.messages.end(), [](const std::string &m) {
        return has(m, "more than a state holds");
    });
    // Counts messages shown to the user, through either message call; lines that only go to the
    // log are not included.
    EXPECT_EQ(said, 1) << "said " << said << " times";
}

} // namespace
