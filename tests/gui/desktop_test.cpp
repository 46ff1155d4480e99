// The desktop program as a person uses it: a real window on an X display
// (Xvfb), keys pressed with xdotool, the picture read back from the X
// server, the sound written by SDL's disk audio driver, and the speed
// measured against the host clock. Runs under xvfb-run (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <FL/x.H>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "gui/panel_widgets.h"
#include "typing_texts.h"
#include "core/port_image.h"
#include "core/z80/z80.h"
#include "gui/desktop.h"
#include "gui/pacing.h"
#include "gui/panel_widgets.h"
#include "keyboard/key_queue.h"
#include "keyboard/keyboard.h"
#include "keyboard/rom_keys.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "memory/models.h"
#include "machine/typing.h"
#include "sound/playback.h"
#include "sound/sdl_audio.h"
#include "sound/sound.h"
#include "video/display.h"
#include "video/renderer.h"
#include "video/screen_text.h"
#include "video/sdl_display.h"
#include "work_dir.h"

namespace {

TEST_F(Desktop, WindowHasItsCaptionAndA512By512ClientArea) {
    EXPECT_STREQ(SDL_GetWindowTitle(display_window), "RuduRAR");
    EXPECT_EQ(x_window_place().w, 512);
    EXPECT_EQ(x_window_place().h, 512);
    EXPECT_EQ(get_display_w(), 512);
    EXPECT_EQ(get_display_h(), 512);
}

// Each host pixel of the window is the Lynx colour of the frame-buffer
// pixel that the mode's layout puts there.
struct mode_case {
    int mode;
    const char *label;
    int w, h;          // window size
    int x_div, y_div;  // host pixels per frame-buffer pixel across and down
    int fb_row_step;   // frame-buffer rows per Lynx line
};

class DisplayModes : public Desktop, public ::testing::WithParamInterface<mode_case> {};

TEST_P(DisplayModes, WindowPixelsEqualTheFrameBufferInTheLynxPalette) {
    const mode_case &m = GetParam();
    // The screen has no room for 2x beside the panel: the panel hidden
    // (the window keeps clear only of a panel that is shown).
    if (m.mode == 2) mainwind->hide();
    set_display(m.mode);
    boot_and_freeze();
    // The window reports its new size as a resize; the mode stays as set,
    // and the window can be resized in every mode.
    EXPECT_TRUE(SDL_GetWindowFlags(display_window) & SDL_WINDOW_RESIZABLE);
    EXPECT_EQ(emu_display, m.mode);
    // Below the prompt, bands of all eight colours, as the renderer would
    // leave them in the frame buffer.
    const int rows_per_line = m.fb_row_step;
    for (int line = 200; line < 256; ++line)
        for (int x = 0; x < FRAME_WIDTH; ++x)
            for (int r = 0; r < rows_per_line; ++r)
                renderer.frame_pixels[size_t(line * rows_per_line + r) * FRAME_WIDTH + x] =
                    uint8_t((x / 8 + line) & 7);
    if (StretchEnable)
        host_present_frame();
    else
        host_update_rows(0, FRAME_HEIGHT);
    show_now();
    const screenshot s = grab_window();
    ASSERT_EQ(s.w, m.w);
    ASSERT_EQ(s.h, m.h);
    int differing = 0, shown = 0;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const uint8_t index = renderer.frame_pixels[size_t(y / m.y_div) * FRAME_WIDTH + x / m.x_div];
            if (s.at(x, y) != lynx_rgb(index) && ++differing <= 5)
                ADD_FAILURE() << m.label << ": pixel (" << x << ", " << y << ") is " << std::hex
                              << s.at(x, y) << ", frame buffer colour " << lynx_rgb(index);
            if (index && y / m.y_div < 200 * m.fb_row_step) ++shown;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(shown, 500) << "the start-up screen is missing";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DisplayModes,
    ::testing::Values(mode_case{1, "1x (Fast)", 512, 512, 1, 1, 2},
                      mode_case{0, "Custom", 512, 512, 1, 2, 1},
                      mode_case{2, "2x", 1024, 1024, 2, 4, 1}),
    [](const auto &info) { return std::string(info.param.mode == 1 ? "Fast1x" : info.param.mode == 0 ? "Custom" : "Double2x"); });


// The tones of a recording: the rising edges of the square waves, split
// where the period changes by more than a quarter.
struct tone_run {
    size_t periods = 0, median = 0, min = 0, max = 0;
    size_t samples = 0; // first rise to last rise
    uint8_t level = 0;  // highest sample
};

// The disk driver's file (16-bit samples as the player made them) as the
// machine's levels, rounded; 0 below a tenth of the top level, where the
// band-limited steps ripple around the silence.
std::vector<double> levels_of(const std::vector<uint8_t> &bytes) {
    std::vector<double> out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const double level = double(int16_t(bytes[i] | bytes[i + 1] << 8)) / PLAYBACK_SCALE + 128.0;
        out.push_back(level < 25.0 ? 0 : level);
    }
    return out;
}

std::vector<tone_run> find_tones(const std::vector<double> &pcm) {
    std::vector<size_t> rises;
    for (size_t i = 1; i < pcm.size(); ++i)
        if (pcm[i] && !pcm[i - 1]) rises.push_back(i);
    std::vector<tone_run> tones;
    size_t start = 0;
    auto close_run = [&](size_t end) { // rises[start..end]
        if (end - start < 10) return;  // a key click, not a tone
        std::vector<size_t> p;
        for (size_t i = start + 1; i <= end; ++i) p.push_back(rises[i] - rises[i - 1]);
        std::sort(p.begin(), p.end());
        tone_run t;
        t.periods = p.size();
        t.median = p[p.size() / 2];
        t.min = p.front();
        t.max = p.back();
        t.samples = rises[end] - rises[start];
        // The level the waves stand at: the mean of the middle of their
        // high halves (the band-limited steps ripple about it near their
        // edges).
        double sum = 0;
        size_t n = 0;
        for (size_t i = start; i < end; ++i)
            for (size_t k = rises[i] + t.median / 8; k < rises[i] + 3 * t.median / 8; ++k, ++n) sum += pcm[k];
        t.level = uint8_t(std::lround(sum / double(n)));
        tones.push_back(t);
    };
    for (size_t i = 1; i < rises.size(); ++i) {
        const size_t gap = rises[i] - rises[i - 1];
        const size_t prev = i >= 2 ? rises[i - 1] - rises[i - 2] : gap;
        if (i - start >= 2 && (gap * 4 > prev * 5 || gap * 5 < prev * 4)) {
            close_run(i - 1);
            start = i - 1;
            // The period that starts here belongs to the next tone only if
            // the one after agrees with it; a silence ends a tone.
            if (gap > 400) start = i;
        }
    }
    if (!rises.empty()) close_run(rises.size() - 1);
    return tones;
}

// A program of BEEPs typed into BASIC, started with Return pressed in the
// window, recorded through SDL's disk audio driver in real time.
TEST_F(Desktop, BeepHasASteadyPitchAndADurationThatFollowItsArguments) {
    SoundEnable = 0; // no key clicks from the typing below
    run_frames_unpaced(300);
    char bad;
    ASSERT_EQ(type_text("10 BEEP 100,500,63\r20 BEEP 200,500,63\r30 BEEP 100,1000,63\r"
                        "40 BEEP 200,250,30\rRUN",
                        &bad),
              1);
    set_SoundEnable(1); // opens the audio device, as ticking Sound does
    ASSERT_EQ(run_alongside("xdotool windowfocus --sync " + std::to_string(x_window()) +
                                " keydown Return sleep 0.1 keyup Return",
                            4000),
              0);
    close_sound(); // the driver's file is complete once the device is closed
    ASSERT_EQ(hardware_spec.format, AUDIO_S16SYS);
    ASSERT_EQ(hardware_spec.freq, 48000) << "the rate asked for";
    const std::vector<double> pcm = levels_of(read_file(audio_file));
    ASSERT_GT(pcm.size(), 48000u * 4) << "too little sound was written";
    const std::vector<tone_run> tones = find_tones(pcm);
    std::string found;
    for (const tone_run &t : tones)
        found += std::to_string(t.periods) + " waves of " + std::to_string(t.median) + " samples (" +
                 std::to_string(t.min) + " to " + std::to_string(t.max) + "), level " + std::to_string(t.level) +
                 "\n";
    ASSERT_EQ(tones.size(), 4u) << found << screen_dump();
    const struct {
        size_t periods;
        uint8_t level;
    } expected[] = {{500, 0xFC}, {500, 0xFC}, {1000, 0xFC}, {250, 30 * 4}};
    for (size_t k = 0; k < 4; ++k) {
        const tone_run &t = tones[k];
        SCOPED_TRACE("tone " + std::to_string(k + 1));
        // The second argument counts the waves; the first sets their period.
        EXPECT_NEAR(double(t.periods), double(expected[k].periods), 2.0);
        EXPECT_EQ(t.level, expected[k].level);
        // A steady pitch: every wave within a sample of the others (84
        // T-states a sample).
        EXPECT_LE(t.max - t.min, 2u) << "median " << t.median;
    }
    // Pitch 100 twice: the same period; pitch 200: a longer one.
    EXPECT_NEAR(double(tones[0].median), double(tones[2].median), 1.0);
    EXPECT_EQ(tones[1].median, tones[3].median);
    EXPECT_GT(double(tones[1].median), 1.5 * double(tones[0].median));
    // Twice the waves at the same pitch last twice as long.
    EXPECT_NEAR(double(tones[2].samples) / double(tones[0].samples), 2.0, 0.02);
    // The duration in samples is the waves times their period.
    for (const tone_run &t : tones)
        EXPECT_NEAR(double(t.samples), double(t.periods * t.median), 0.02 * double(t.samples));
}

TEST_F(Desktop, KeysTypedInTheWindowReachBasic) {
    key_mode = KEY_MODE_POSITION;
    run_frames_unpaced(300);
    ASSERT_EQ(run_alongside(xdotool(typed({"p", "r", "i", "n", "t", "space", "6", "minus", "2",
                                           "Return"})),
                            500),
              0);
    const std::vector<std::string> text = screen_text();
    size_t at = 0;
    while (at < text.size() && text[at].find("PRINT 6-2") == std::string::npos) ++at;
    ASSERT_LT(at + 1, text.size()) << screen_dump();
    EXPECT_EQ(text[at], " >PRINT 6-2") << screen_dump();
    EXPECT_EQ(text[at + 1], " 4") << screen_dump();
}

// The matrix rows as the Lynx reads them.
std::vector<uint8_t> matrix_rows() {
    std::vector<uint8_t> rows;
    for (int r = 0; r < 10; ++r) rows.push_back(port_image.z80ports_in[0x0080 + 256 * r]);
    return rows;
}

TEST_F(Desktop, HostShiftWithAKeyIsLynxShiftWithThatKey) {
    key_mode = KEY_MODE_POSITION;
    run_frames_unpaced(300);
    // Host Shift+2 would print '@' or '"' depending on the host layout; the
    // Lynx sees SHIFT (row 0 bit 7) and the 2 key (row 2 bit 0).
    ASSERT_EQ(run_alongside(xdotool("keydown Shift_L keydown 2"), 300), 0);
    std::vector<uint8_t> held(10, 0xFF);
    held[0] = 0x7F;
    held[2] = 0xFE;
    EXPECT_EQ(matrix_rows(), held);
    ASSERT_EQ(run_alongside(xdotool("keyup 2 keyup Shift_L"), 300), 0);
    EXPECT_EQ(matrix_rows(), std::vector<uint8_t>(10, 0xFF));
}

// The machine in real time until `done` holds (true) or `seconds` have
// passed (false): typed keys reach the Lynx a few frames apart, and the
// machine shares two cores with other work.
template <typename F> bool run_until_for(F done, int seconds) {
    const auto until = clock_type::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (clock_type::now() > until) return false;
        run_for_ms(50);
    }
    return true;
}

// The text after the last prompt on the screen, and whether it is `want`
// with nothing still waiting to be typed.
std::string prompt_line() {
    std::string last;
    for (const std::string &l : screen_text())
        if (l.rfind(" >", 0) == 0) last = l.substr(2);
    return last;
}
bool prompt_shows(const std::string &want) {
    return key_queue_length() == 0 && prompt_line() == want;
}

// The screen row below the last one that reads `line` ("" when none).
std::string row_below(const std::string &line) {
    const std::vector<std::string> text = screen_text();
    std::string below;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == line) below = text[i + 1];
    return below;
}

// The shell's quoting of s, for an xdotool argument.
std::string quoted(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// xdotool at its own speed (12 ms a key, quicker than a frame): every key
// reaches the Lynx, in order, in both keyboard modes.
struct typing_case {
    int mode;
    const char *name;
    const char *typed; // what xdotool types
    const char *shown; // the line the Lynx shows
};

class DesktopTyping : public Desktop, public ::testing::WithParamInterface<typing_case> {};

TEST_P(DesktopTyping, NoKeyIsLostAtXdotoolsDefaultSpeed) {
    const typing_case &c = GetParam();
    key_mode = c.mode;
    run_frames_unpaced(300);
    ASSERT_EQ(run_alongside(xdotool("type " + quoted(c.typed)), 100), 0);
    EXPECT_TRUE(run_until_for([&] { return prompt_shows(c.shown); }, 60))
        << "waiting: " << key_queue_length() << "\n" << screen_dump();
    key_mode = KEY_MODE_POSITION;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DesktopTyping,
    ::testing::Values(
        // By position the host keys are the Lynx keys: letters come out in
        // capitals.
        typing_case{KEY_MODE_POSITION, "ByPosition", "10 print 12-3,45/9;6.5;7;8;9;00",
                    "10 PRINT 12-3,45/9;6.5;7;8;9;00"},
        // By character the host's characters, whatever key the Lynx has
        // them on.
        typing_case{KEY_MODE_CHARACTER, "ByCharacter", "10 REM Mixed Case \"=*\" (ok) + 1:2",
                    "10 REM Mixed Case \"=*\" (ok) + 1:2"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Desktop, ByCharacterTheHostsSignsComeOutAsTyped) {
    key_mode = KEY_MODE_CHARACTER;
    run_frames_unpaced(300);
    // `type` takes the rest of its command line as text: one xdotool a
    // step. Line 10 sets A once the program has run.
    ASSERT_EQ(run_alongside(xdotool("type '10 A=2*3'") +
                                " && xdotool key Return && xdotool type RUN && xdotool key Return"
                                " && xdotool type 'PRINT A' && xdotool key Return",
                            100),
              0);
    EXPECT_TRUE(run_until_for([] { return row_below(" >PRINT A") == " 6"; }, 60))
        << screen_dump();
    key_mode = KEY_MODE_POSITION;
}

TEST_F(Desktop, AProgramPastedFromTheClipboardRuns) {
    run_frames_unpaced(300);
    ASSERT_EQ(SDL_SetClipboardText("10 FOR I=1 TO 2\n20 PRINT \"Lynx\";I*21\n30 NEXT I\nRUN\n"),
              0);
    char *clip = SDL_GetClipboardText();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(paste_text(clip), 0);
    SDL_free(clip);
    EXPECT_TRUE(run_until_for(
        [] { return key_queue_length() == 0 && row_below(" >RUN") == " Lynx21"; }, 60))
        << screen_dump();
    run_for_ms(500);
    EXPECT_EQ(row_below(" Lynx21"), " Lynx42") << screen_dump();
}

// The typing table at every speed, 25 % to 32000 %, as a person types:
// every character the Lynx keyboard has, in stretches xdotool types at its
// own pace, each comes out once; a key held for a second repeats, and
// stops with its release.
class DesktopTypingAtEverySpeed : public Desktop, public ::testing::WithParamInterface<int> {};

TEST_P(DesktopTypingAtEverySpeed, EachCharacterOnceAndAHeldKeyRepeats) {
    run_frames_unpaced(300);
    set_speed(GetParam());
    find_rom_key_tables();
    const std::string all = rom_keyboard_characters();
    ASSERT_GE(all.size(), 76u) << all;
    for (size_t at = 0; at < all.size(); at += 20) {
        const std::string stretch = all.substr(at, 20);
        ASSERT_EQ(run_alongside(xdotool("type " + quoted(stretch)), 100), 0);
        EXPECT_TRUE(run_until_for([&] { return prompt_shows(stretch); }, 60))
            << stretch << "\nwaiting: " << key_queue_length() << "\n" << screen_dump();
        ASSERT_EQ(run_alongside(xdotool("key Escape Return"), 100), 0);
        run_until_for([] { return prompt_shows(""); }, 60);
    }
    key_mode = KEY_MODE_POSITION;
    // Held for a second of Lynx time as the machine ran it, and at least a
    // second of the host's: its own clock, since a busy host runs fewer
    // frames in a second than the speed asks for. The second counts from
    // when the key is down in the Lynx's matrix, which on a busy host can
    // be seconds after xdotool sent the press.
    const lynx_key *q = std::find_if(lynx_keys, lynx_keys + lynx_key_count,
                                     [](const lynx_key &k) { return k.ch == 'q'; });
    ASSERT_NE(q, lynx_keys + lynx_key_count);
    const auto q_down = [q] {
        return (port_image.z80ports_in[key_row_port(q->pos.row)] >> q->pos.bit & 1) == 0;
    };
    ASSERT_EQ(run_alongside(xdotool("keydown q"), 0), 0);
    ASSERT_TRUE(run_until_for(q_down, 60)) << "the press never reached the matrix";
    const uint64_t pressed_at = machine_run.sound_clock;
    const auto host_pressed_at = clock_type::now();
    while (machine_run.sound_clock - pressed_at < current_model().cpu_hz ||
           clock_type::now() - host_pressed_at < std::chrono::seconds(1)) {
        ASSERT_LT(clock_type::now() - host_pressed_at, std::chrono::seconds(120));
        desktop_frame();
    }
    ASSERT_EQ(run_alongside(xdotool("keyup q"), 100), 0);
    run_until_for([] { return key_queue_length() == 0; }, 60);
    run_for_ms(300);
    const std::string held = prompt_line();
    EXPECT_GE(held.size(), 2u) << screen_dump();
    EXPECT_EQ(held.find_first_not_of('Q'), std::string::npos) << screen_dump();
    run_for_ms(500);
    EXPECT_EQ(prompt_line(), held) << "the key repeats after its release\n" << screen_dump();
    key_mode = KEY_MODE_CHARACTER;
    set_speed(SPEED_100);
}

INSTANTIATE_TEST_SUITE_P(Speeds, DesktopTypingAtEverySpeed, ::testing::Range(0, SPEED_COUNT));

// A BASIC listing of 2,000 characters pasted at 100 % goes in whole (bench/
// paste_bench prints how long it takes).
TEST_F(Desktop, ALongListingPastedAt100PercentGoesInWhole) {
    run_frames_unpaced(300);
    long sum = 0;
    const std::string listing = summing_listing(&sum);
    ASSERT_GE(listing.size(), 2000u);
    ASSERT_EQ(SDL_SetClipboardText((listing + "RUN\n").c_str()), 0);
    char *clip = SDL_GetClipboardText();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(paste_text(clip), 0);
    SDL_free(clip);
    const std::string printed = " " + std::to_string(sum);
    EXPECT_TRUE(run_until_for(
        [&] { return key_queue_length() == 0 && row_below(" >RUN") == printed; }, 120))
        << "waiting: " << key_queue_length() << ", want" << printed << "\n" << screen_dump();
    EXPECT_EQ(speed.emu_speed, SPEED_100);
}

// Resize the display window from outside, as the user's window manager
// does, and let the machine see the event.
void resize_window(int w, int h) {
    Display *dpy = XOpenDisplay(nullptr);
    XResizeWindow(dpy, x_window(), unsigned(w), unsigned(h));
    XSync(dpy, False);
    XCloseDisplay(dpy);
    run_for_ms(400);
}

// Every frame-buffer pixel in a colour other than black, so that the
// picture's edges show against the black bars; then shown as the scaled
// layout shows it.
void fill_frame_without_black() {
    for (int y = 0; y < FRAME_HEIGHT / 2; ++y)
        for (int x = 0; x < FRAME_WIDTH; ++x)
            renderer.frame_pixels[size_t(y) * FRAME_WIDTH + x] = uint8_t(1 + (x / 4 + y / 3) % 7);
    host_present_frame();
    show_now();
}

// The smallest rectangle holding every pixel that is not black.
display_rect lit_part(const screenshot &s) {
    int x0 = s.w, y0 = s.h, x1 = -1, y1 = -1;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (s.at(x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Whatever the window's shape, the picture keeps the Lynx's proportions
// (512 x 512 as "1x" shows it), centred, black bars beside it; each host
// pixel shows the frame pixel under it, exactly at a whole multiple.
TEST_F(Desktop, ResizedWindowKeepsThePicturesProportionsBetweenBlackBars) {
    set_display(0);
    boot_and_freeze();
    const struct {
        int w, h;
        display_rect picture;
        bool whole; // a whole multiple: every Lynx pixel the same size
    } cases[] = {
        {800, 600, {100, 0, 600, 600}, false}, // wider: bars at the sides
        {600, 800, {0, 100, 600, 600}, false}, // taller: bars above and below
        {1100, 1024, {38, 0, 1024, 1024}, true},
        {600, 400, {100, 0, 400, 400}, false}, // smaller than the picture
        {512, 512, {0, 0, 512, 512}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        resize_window(c.w, c.h);
        ASSERT_EQ(get_display_w(), c.w);
        ASSERT_EQ(get_display_h(), c.h);
        fill_frame_without_black();
        const screenshot s = grab_window();
        ASSERT_EQ(s.w, c.w);
        ASSERT_EQ(s.h, c.h);
        EXPECT_EQ(lit_part(s), c.picture);
        // Inside, no black pixel and each the frame pixel scaled there (or
        // its neighbour, where the scaler rounds the other way).
        const int slack = c.whole ? 0 : 1;
        int wrong = 0;
        for (int y = c.picture.y; y < c.picture.y + c.picture.h; ++y)
            for (int x = c.picture.x; x < c.picture.x + c.picture.w; ++x) {
                const int fx = (x - c.picture.x) * 512 / c.picture.w;
                const int fy = (y - c.picture.y) * 256 / c.picture.h;
                bool match = false;
                for (int dy = -slack; dy <= slack && !match; ++dy)
                    for (int dx = -slack; dx <= slack && !match; ++dx) {
                        const int sx = fx + dx, sy = fy + dy;
                        if (sx < 0 || sy < 0 || sx >= 512 || sy >= 256) continue;
                        match = s.at(x, y) ==
                                lynx_rgb(renderer.frame_pixels[size_t(sy) * FRAME_WIDTH + sx]);
                    }
                if (!match && ++wrong <= 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                                  << s.at(x, y);
            }
        EXPECT_EQ(wrong, 0);
    }
    // "1x (Fast)" stays unscaled in a larger window: 512 x 512 in the middle.
    set_display(1);
    resize_window(800, 700);
    ASSERT_EQ(get_display_w(), 800);
    for (int y = 0; y < FRAME_HEIGHT; ++y)
        for (int x = 0; x < FRAME_WIDTH; ++x)
            renderer.frame_pixels[size_t(y) * FRAME_WIDTH + x] = uint8_t(1 + (x + y) % 7);
    host_update_rows(0, FRAME_HEIGHT);
    show_now();
    const screenshot s = grab_window();
    EXPECT_EQ(lit_part(s), (display_rect{144, 94, 512, 512}));
    EXPECT_EQ(s.at(144, 94), lynx_rgb(renderer.frame_pixels[0]));
    EXPECT_EQ(s.at(144 + 511, 94 + 511), lynx_rgb(renderer.frame_pixels[size_t(511) * FRAME_WIDTH + 511]));
}

TEST_F(Desktop, ClosingTheWindowQuitsTheEmulator) {
    run_frames_unpaced(10);
    ask_window_to_close(x_window());
    const auto until = clock_type::now() + std::chrono::seconds(2);
    while (!finish_emu && clock_type::now() < until) desktop_frame();
    EXPECT_EQ(finish_emu, 1);
}

// The size the window manager's own resize gives (xdotool windowsize), as
// a user's drag gives it: false when it does not take within three seconds.
bool user_resizes(int w, int h) {
    if (run_alongside("xdotool windowsize --sync " + std::to_string(x_window()) + " " +
                          std::to_string(w) + " " + std::to_string(h),
                      300) != 0)
        return false;
    return run_until([&] {
        const window_place p = x_window_place();
        return p.w == w && p.h == h && get_display_w() == w && get_display_h() == h;
    });
}

TEST_F(Desktop, F7FillsTheScreenAndF8BringsBackTheWindowAsItWas) {
    set_display(2);
    run_frames_unpaced(300);
    window_manager wm;
    run_for_ms(1000); // the window manager takes the window over
    ASSERT_TRUE(user_resizes(700, 600)) << "the window cannot be resized";
    const window_place before = x_window_place();

    Display *dpy = XOpenDisplay(nullptr);
    const int screen_w = DisplayWidth(dpy, DefaultScreen(dpy));
    const int screen_h = DisplayHeight(dpy, DefaultScreen(dpy));
    XCloseDisplay(dpy);
    ASSERT_GT(screen_w, screen_h);

    ASSERT_EQ(run_alongside(xdotool(typed({"F7"})), 500), 0);
    EXPECT_EQ(emu_display, 3);
    const window_place whole_screen = {0, 0, screen_w, screen_h};
    ASSERT_TRUE(run_until([&] { return x_window_place() == whole_screen; }))
        << "the window does not cover the screen: it is at " << x_window_place().x << ", "
        << x_window_place().y << ", " << x_window_place().w << " x " << x_window_place().h
        << "; SDL flags " << std::hex << SDL_GetWindowFlags(display_window);
    // The 512 x 512 picture, scaled to the screen's height and centred:
    // the start-up screen shows, with black bands at the sides.
    show_now();
    const screenshot s = grab_window();
    const int band = (screen_w - screen_h) / 2;
    int white = 0, in_band = 0;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            if (s.at(x, y) == 0xFFFFFF) ++white;
            if (s.at(x, y) && (x < band || x >= s.w - band)) ++in_band;
        }
    EXPECT_GT(white, 500);
    EXPECT_EQ(in_band, 0);
    // The screen's size is not the window's.
    EXPECT_EQ(get_display_w(), 700);

    ASSERT_EQ(run_alongside(xdotool(typed({"F8"})), 500), 0);
    EXPECT_EQ(emu_display, 2); // the mode before F7
    EXPECT_EQ(StretchEnable, 1); // F7 and F8 keep the layout
    EXPECT_TRUE(run_until([&] { return x_window_place() == before; }))
        << "the window is at " << x_window_place().x << ", " << x_window_place().y << ", "
        << x_window_place().w << " x " << x_window_place().h << ", not where it was ("
        << before.x << ", " << before.y << ", " << before.w << " x " << before.h << ")";
    EXPECT_FALSE(SDL_GetWindowFlags(display_window) & SDL_WINDOW_FULLSCREEN);
    // And it can still be resized, larger and smaller.
    EXPECT_TRUE(user_resizes(800, 750)) << "the window is locked after F8";
    EXPECT_TRUE(user_resizes(400, 300)) << "the window is locked after F8";
}

// Pause stops the Lynx where it stands and runs it on again, in the Lynx
// window and in the panel alike; F6 does the same on a keyboard without a
// Pause key; F1 opens the Help window. None of them reaches the Lynx.
TEST_F(Desktop, PauseAndF6StopTheLynxAndRunItOnAndF1OpensHelp) {
    run_frames_unpaced(300);
    window_manager wm;
    run_for_ms(1000); // the window manager takes the windows over
    const Window panel = fl_xid(mainwind);
    const struct {
        const char *key;
        Window window;
        const char *where;
    } cases[] = {{"Pause", x_window(), "Lynx window"},
                 {"F6", x_window(), "Lynx window"},
                 {"Pause", panel, "panel"},
                 {"F6", panel, "panel"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in the " + c.where);
        ASSERT_EQ(run_alongside(xdotool(typed({c.key}), c.window), 300), 0);
        ASSERT_EQ(machine_run.run_emu, 0) << "not paused";
        const uint64_t paused_at = z80_get_total_cycles();
        run_for_ms(300);
        EXPECT_EQ(z80_get_total_cycles(), paused_at) << "the Z80 ran on";
        EXPECT_EQ(std::string(txtoMessage->value()).rfind("Paused", 0), 0u);
        ASSERT_EQ(run_alongside(xdotool(typed({c.key}), c.window), 300), 0);
        EXPECT_EQ(machine_run.run_emu, 1) << "not running again";
        EXPECT_GT(z80_get_total_cycles(), paused_at);
        EXPECT_STREQ(txtoMessage->value(), "Running");
        EXPECT_EQ(key_queue_length(), 0) << "a key reached the Lynx";
    }
    ASSERT_EQ(run_alongside(xdotool(typed({"F1"})), 300), 0);
    ASSERT_NE(wndHelp, nullptr);
    EXPECT_TRUE(wndHelp->shown());
    wndHelp->hide();
    EXPECT_EQ(machine_run.run_emu, 1);
}

TEST_F(Desktop, RunsAtTheChosenSpeedInRealTime) {
    run_frames_unpaced(300);
    // 100 %: the Lynx's 4 MHz (182 T-states for each of 22,050 samples a
    // second) within 3 %; 200 %: twice that.
    EXPECT_NEAR(measured_speed(2), 1.0, 0.03);
    EXPECT_NEAR(measured_speed(3), 2.0, 0.06);
}

TEST_F(Program, ShowsTheLynxInItsWindowAndQuitsWhenTheWindowIsClosed) {
    REQUIRE_48K_ROMS();
    ASSERT_NO_FATAL_FAILURE(start_with_roms());
    // The start-up screen: the banner and the prompt in white on black.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const screenshot s = grab_window(win);
    ASSERT_EQ(s.w, 512);
    ASSERT_EQ(s.h, 512);
    int white = 0;
    for (uint32_t p : s.px) white += p == 0xFFFFFF;
    EXPECT_GT(white, 500) << "no start-up screen in the window";
    ask_window_to_close(win);
    EXPECT_EQ(wait_exit(5), 0) << error_output();
}

TEST_F(Program, F12EndsItAtOnceWithStatus1) {
    REQUIRE_48K_ROMS();
    ASSERT_NO_FATAL_FAILURE(start_with_roms());
    ASSERT_EQ(std::system(xdotool("keydown F12 sleep 0.2 keyup F12", win).c_str()), 0);
    EXPECT_EQ(wait_exit(5), 1) << error_output();
}

} // namespace
