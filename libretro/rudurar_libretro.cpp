// The Lynx as a libretro core (rudurar_libretro.so), for RetroArch and the
// other libretro frontends: the frontend calls in for every frame and the
// core runs the machine one Lynx frame (50 a second), hands back the
// picture (the runner's 512 x 256 frame image in the Lynx colours), the
// speaker's sound for that frame's time, and takes the frontend's keyboard
// (by character or by position) and RetroPad (mapped to Lynx keys).
// Content is opened by its kind as the desktop opens a file; the machine
// state is the frontend's save state, of one size for a given machine type
// and content, for save states, rewind and run-ahead.
//
// The machine keeps its own files (the ROM files, VELTROM.CFG, CURRENT.ROM,
// the working disk images) in <system>/rudurar/: every call into the
// machine runs with that folder as the working directory, and the
// frontend's own is given back before the call returns.
//
// Left out: the debugger, the panel's views, the emulator's function keys
// (the frontend has its own menu, reset and fast-forward), a second
// drive's content, the tape's samples and the disks' images in a state
// (only where the machine stands on them: what the Lynx records on a tape
// or writes to a disk is not in a state).
#include <fcntl.h>
#include <unistd.h>

#include <libretro-common/libretro.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/host.h"
#include "disk/disk_controller.h"
#include "disk/drives.h"
#include "keyboard/key_queue.h"
#include "keyboard/keyboard.h"
#include "keyboard/pad_map.h"
#include "libretro/libretro_state.h"
#include "loaders/open_file.h"
#include "machine/machine.h"
#include "machine/romsets.h"
#include "sound/playback.h"
#include "sound/sound.h"
#include "sound/sound_ring.h"
#include "state/state_file.h"
#include "tape/tape_signal.h"
#include "video/renderer.h"
#include "video/screen_text.h"

namespace {

retro_environment_t environ_cb;
retro_video_refresh_t video_cb;
retro_audio_sample_batch_t audio_batch_cb;
retro_input_poll_t input_poll_cb;
retro_input_state_t input_state_cb;
retro_log_printf_t log_cb;

// The folder of the machine's own files; empty until a game is loaded.
std::string work_folder;
bool machine_started = false;
// Why the last start or content was refused (for the tests' frontend too).
std::string last_refusal;

// The picture handed to the frontend.
constexpr int OUT_W = FRAME_WIDTH, OUT_H = FRAME_HEIGHT / 2;
uint32_t picture[OUT_W * OUT_H];
uint32_t palette_rgb[8];

// The sound: the ring played by the machine's time (sound/playback.h), at
// the core's own rate, each frame what the frame's T-states make.
constexpr uint32_t AUDIO_RATE = 44100;
// The machine's frames a second at 100 %: its clock over the T-states of a
// frame as the ROM has set up the 6845 (some 104,700 on the 48K, 38.3
// frames a second), measured once the Lynx stands at its prompt.
double frames_per_second = 50.0;
sound_playback player;
std::vector<int16_t> sound_mono;
std::vector<int16_t> sound_s16;

// The frontend's RetroPad buttons that act, in pad_input order.
const unsigned pad_buttons[PAD_INPUT_COUNT] = {
    RETRO_DEVICE_ID_JOYPAD_UP,     RETRO_DEVICE_ID_JOYPAD_DOWN,  RETRO_DEVICE_ID_JOYPAD_LEFT,
    RETRO_DEVICE_ID_JOYPAD_RIGHT,  RETRO_DEVICE_ID_JOYPAD_B,     RETRO_DEVICE_ID_JOYPAD_A,
    RETRO_DEVICE_ID_JOYPAD_Y,      RETRO_DEVICE_ID_JOYPAD_X,     RETRO_DEVICE_ID_JOYPAD_SELECT,
    RETRO_DEVICE_ID_JOYPAD_START,  RETRO_DEVICE_ID_JOYPAD_L,     RETRO_DEVICE_ID_JOYPAD_R};
const char *const pad_button_labels[PAD_INPUT_COUNT] = {
    "Up", "Down", "Left", "Right", "B (bottom)", "A (right)", "Y (left)", "X (top)",
    "Select", "Start", "L", "R"};
bool pad_down[PAD_INPUT_COUNT];

// While the cassette motor runs a recording with Fast tape on, this many
// Lynx frames go by in each of the frontend's frames.
constexpr int FAST_TAPE_FRAMES = 16;

// The working directory is the machine's folder while one of these lives.
struct in_work_folder {
    int saved = -1;
    in_work_folder() {
        if (work_folder.empty()) return;
        saved = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (chdir(work_folder.c_str()) != 0 && saved >= 0) {
            close(saved);
            saved = -1;
        }
    }
    ~in_work_folder() {
        if (saved < 0) return;
        if (fchdir(saved) != 0 && log_cb)
            log_cb(RETRO_LOG_WARN, "[RUDURAR] the frontend's working directory is gone\n");
        close(saved);
    }
    in_work_folder(const in_work_folder &) = delete;
    in_work_folder &operator=(const in_work_folder &) = delete;
};

// host_exit's way out of the machine, caught where the frontend called in.
struct exit_request {
    int status;
};

void say(retro_log_level level, const char *text, unsigned frames) {
    if (log_cb) log_cb(level, "[RUDURAR] %s\n", text);
    if (!environ_cb) return;
    retro_message_ext ext = {};
    ext.msg = text;
    ext.duration = frames * 20;
    ext.priority = 3;
    ext.level = level == RETRO_LOG_ERROR ? RETRO_LOG_ERROR : RETRO_LOG_INFO;
    ext.target = RETRO_MESSAGE_TARGET_ALL;
    ext.type = RETRO_MESSAGE_TYPE_NOTIFICATION;
    ext.progress = -1;
    if (environ_cb(RETRO_ENVIRONMENT_SET_MESSAGE_EXT, &ext)) return;
    retro_message msg = {text, frames};
    environ_cb(RETRO_ENVIRONMENT_SET_MESSAGE, &msg);
}

// ---- Options -----------------------------------------------------------------------------

std::vector<std::string> option_texts;
std::vector<retro_variable> option_table;
const char *const machine_values = "Lynx 48K|Lynx 96K|Lynx 128K|Lynx 96K Disk|Lynx 128K Disk";

std::string pad_option_key(int input) {
    return std::string("rudurar_pad_") + pad_input_names[input];
}

void declare_options() {
    option_texts.clear();
    option_texts.push_back("Machine type (restarts); " + std::string(machine_values));
    option_texts.push_back("Keyboard; By character|By position");
    option_texts.push_back("Fast tape; enabled|disabled");
    std::vector<std::string> keys = {"rudurar_machine", "rudurar_keyboard", "rudurar_fast_tape"};
    default_pad_map();
    for (int i = 0; i < PAD_INPUT_COUNT; ++i) {
        std::string text = std::string("RetroPad ") + pad_button_labels[i] + "; ";
        const int first = pad_map[i];
        text += pad_key_choices[first].name;
        for (int c = 0; c < pad_key_choice_count; ++c)
            if (c != first) text += std::string("|") + pad_key_choices[c].name;
        option_texts.push_back(text);
        keys.push_back(pad_option_key(i));
    }
    static std::vector<std::string> key_store;
    key_store = keys;
    option_table.clear();
    for (size_t i = 0; i < option_texts.size(); ++i)
        option_table.push_back({key_store[i].c_str(), option_texts[i].c_str()});
    option_table.push_back({nullptr, nullptr});
    environ_cb(RETRO_ENVIRONMENT_SET_VARIABLES, option_table.data());
}

const char *option_value(const char *key) {
    retro_variable var = {key, nullptr};
    if (environ_cb && environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE, &var)) return var.value;
    return nullptr;
}

int machine_option() {
    const char *v = option_value("rudurar_machine");
    if (!v) return 0;
    const char *const names[] = {"Lynx 48K", "Lynx 96K", "Lynx 128K", "Lynx 96K Disk",
                                 "Lynx 128K Disk"};
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(v, names[i]) == 0) return i;
    return 0;
}

// Every option but the machine type, into the machine.
void apply_options() {
    const char *v = option_value("rudurar_keyboard");
    const int mode = v && std::strcmp(v, "By position") == 0 ? KEY_MODE_POSITION
                                                              : KEY_MODE_CHARACTER;
    if (mode != key_mode) set_key_mode(mode);
    v = option_value("rudurar_fast_tape");
    const int fast = v && std::strcmp(v, "disabled") == 0 ? 0 : 1;
    if (fast != fast_tape) set_fast_tape(fast);
    for (int i = 0; i < PAD_INPUT_COUNT; ++i) {
        v = option_value(pad_option_key(i).c_str());
        if (!v) continue;
        for (int c = 0; c < pad_key_choice_count; ++c)
            if (std::strcmp(v, pad_key_choices[c].name) == 0 && pad_map[i] != c) {
                pad_down[i] = false;
                set_pad_key(i, c);
            }
    }
}

// ---- Keyboard -----------------------------------------------------------------------------

struct retro_to_host {
    unsigned retro;
    host_key key;
};
const retro_to_host key_table[] = {
    {RETROK_0, HK_0}, {RETROK_1, HK_1}, {RETROK_2, HK_2}, {RETROK_3, HK_3},
    {RETROK_4, HK_4}, {RETROK_5, HK_5}, {RETROK_6, HK_6}, {RETROK_7, HK_7},
    {RETROK_8, HK_8}, {RETROK_9, HK_9}, {RETROK_a, HK_A}, {RETROK_b, HK_B},
    {RETROK_c, HK_C}, {RETROK_d, HK_D}, {RETROK_e, HK_E}, {RETROK_f, HK_F},
    {RETROK_g, HK_G}, {RETROK_h, HK_H}, {RETROK_i, HK_I}, {RETROK_j, HK_J},
    {RETROK_k, HK_K}, {RETROK_l, HK_L}, {RETROK_m, HK_M}, {RETROK_n, HK_N},
    {RETROK_o, HK_O}, {RETROK_p, HK_P}, {RETROK_q, HK_Q}, {RETROK_r, HK_R},
    {RETROK_s, HK_S}, {RETROK_t, HK_T}, {RETROK_u, HK_U}, {RETROK_v, HK_V},
    {RETROK_w, HK_W}, {RETROK_x, HK_X}, {RETROK_y, HK_Y}, {RETROK_z, HK_Z},
    {RETROK_UP, HK_UP}, {RETROK_DOWN, HK_DOWN}, {RETROK_LEFT, HK_LEFT},
    {RETROK_RIGHT, HK_RIGHT}, {RETROK_ESCAPE, HK_ESCAPE}, {RETROK_LSHIFT, HK_LSHIFT},
    {RETROK_RSHIFT, HK_RSHIFT}, {RETROK_LCTRL, HK_LCTRL}, {RETROK_RCTRL, HK_RCTRL},
    {RETROK_SPACE, HK_SPACE}, {RETROK_COMMA, HK_COMMA}, {RETROK_PERIOD, HK_PERIOD},
    {RETROK_SEMICOLON, HK_SEMICOLON}, {RETROK_MINUS, HK_MINUS}, {RETROK_EQUALS, HK_EQUALS},
    {RETROK_LEFTBRACKET, HK_LEFTBRACKET}, {RETROK_RIGHTBRACKET, HK_RIGHTBRACKET},
    {RETROK_SLASH, HK_SLASH}, {RETROK_QUOTE, HK_QUOTE}, {RETROK_BACKSPACE, HK_BACKSPACE},
    {RETROK_RETURN, HK_RETURN}, {RETROK_KP_ENTER, HK_RETURN}, {RETROK_DELETE, HK_BACKSPACE},
};

void utf8_of(uint32_t c, char out[5]) {
    if (c < 0x80) {
        out[0] = char(c);
        out[1] = 0;
    } else if (c < 0x800) {
        out[0] = char(0xC0 | c >> 6);
        out[1] = char(0x80 | (c & 0x3F));
        out[2] = 0;
    } else if (c < 0x10000) {
        out[0] = char(0xE0 | c >> 12);
        out[1] = char(0x80 | (c >> 6 & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        out[3] = 0;
    } else {
        out[0] = char(0xF0 | c >> 18);
        out[1] = char(0x80 | (c >> 12 & 0x3F));
        out[2] = char(0x80 | (c >> 6 & 0x3F));
        out[3] = char(0x80 | (c & 0x3F));
        out[4] = 0;
    }
}

void RETRO_CALLCONV keyboard_event(bool down, unsigned keycode, uint32_t character, uint16_t) {
    if (!machine_started) return;
    for (const retro_to_host &k : key_table)
        if (k.retro == keycode) key_event(k.key, down ? 1 : 0);
    // By character: what the key types goes through the ROM's own tables
    // (the keys that type are not pressed by place in this mode).
    if (key_mode == KEY_MODE_CHARACTER && down && character >= 0x20 && character != 0x7F) {
        char text[5];
        utf8_of(character, text);
        text_event(text);
    }
}

void poll_pad() {
    if (!input_state_cb) return;
    for (int i = 0; i < PAD_INPUT_COUNT; ++i) {
        const bool down = input_state_cb(0, RETRO_DEVICE_JOYPAD, 0, pad_buttons[i]) != 0;
        if (down == pad_down[i]) continue;
        pad_down[i] = down;
        pad_input_changed(i, down ? 1 : 0);
    }
}

// ---- Picture and sound --------------------------------------------------------------------

void make_palette() {
    for (int i = 0; i < 8; ++i)
        palette_rgb[i] = uint32_t(LynxPalette[i].r) << 16 | uint32_t(LynxPalette[i].g) << 8 |
                         LynxPalette[i].b;
}

void show_picture() {
    const uint8_t *src = renderer.frame_pixels;
    for (int i = 0; i < OUT_W * OUT_H; ++i) picture[i] = palette_rgb[src[i] & 7];
    if (video_cb) video_cb(picture, OUT_W, OUT_H, OUT_W * sizeof(uint32_t));
}

// The ring's time since the last frame, played; with `silent` (frames run
// fast for the tape), the ring dropped and one frame of silence instead.
void play_sound(bool silent) {
    if (silent) {
        sound_ring_reset();
        playback_init(&player, AUDIO_RATE, SOUND_CLOCK_HZ);
        sound_mono.assign(AUDIO_RATE / 50, 0);
    } else {
        sound_mono.clear();
        int16_t buf[2048];
        for (;;) {
            const int n = playback_render_available(&player, buf, int(sizeof buf / sizeof buf[0]));
            if (n == 0) break;
            sound_mono.insert(sound_mono.end(), buf, buf + n);
        }
    }
    const size_t n = sound_mono.size();
    sound_s16.resize(2 * n);
    for (size_t i = 0; i < n; ++i) sound_s16[2 * i] = sound_s16[2 * i + 1] = sound_mono[i];
    // The frontend may take fewer at a time than it is given.
    size_t done = 0;
    while (audio_batch_cb && done < n) {
        const size_t took = audio_batch_cb(sound_s16.data() + 2 * done, n - done);
        if (took == 0) break;
        done += took;
    }
}

// The player starts afresh on the ring (a start, a reset, a state loaded):
// what the ring held is dropped. The machine's own sound state is not
// touched, so that a state plays on exactly as it did.
void restart_sound() {
    sound_ring.listened.store(true, std::memory_order_relaxed);
    sound_ring_reset();
    playback_init(&player, AUDIO_RATE, SOUND_CLOCK_HZ);
}

// ---- Starting -----------------------------------------------------------------------------

// One frame run to measure its T-states: the frames a second at 100 %.
void measure_frame_rate() {
    const uint64_t before = machine_run.sound_clock;
    run_frame();
    const uint64_t cycles = machine_run.sound_clock - before;
    if (cycles > 0) frames_per_second = double(SOUND_CLOCK_HZ) / double(cycles);
}

std::string system_folder() {
    const char *dir = nullptr;
    if (environ_cb && environ_cb(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &dir) && dir && *dir)
        return dir;
    return ".";
}

// The machine of type `type` started in the work folder (made when
// missing); false after saying why.
bool start_lynx(int type) {
    std::error_code ec;
    std::filesystem::create_directories(work_folder, ec);
    in_work_folder here;
    try {
        machine_run.mc_type = type;
        load_romsets();
        const std::vector<std::string> missing = romset_missing_files(type);
        if (!missing.empty()) {
            // The desktop's text, less its ROM builder, which a frontend
            // does not have.
            last_refusal = missing_rom_files_text(type, missing);
            const size_t builder = last_refusal.find(", or name other files");
            if (builder != std::string::npos) last_refusal.replace(builder, std::string::npos, ".");
            say(RETRO_LOG_ERROR, last_refusal.c_str(), 600);
            return false;
        }
        last_refusal.clear();
        if (!set_machine(type)) {
            if (last_refusal.empty()) last_refusal = "the Lynx could not start";
            return false;
        }
        set_SoundEnable(1);
        init_tapestuff();
        init_diskstuff();
        machine_run.scanline = 0;
    } catch (const exit_request &) {
        return false;
    }
    machine_started = true;
    restart_sound();
    return true;
}

} // namespace

// ---- The host functions of the machine ----------------------------------------------------

void gui_error(const char *text) {
    last_refusal = text;
    say(RETRO_LOG_ERROR, text, 300);
}
void host_notice(const char *text) { say(RETRO_LOG_WARN, text, 300); }
void host_message(const char *text) { say(RETRO_LOG_INFO, text, 180); }
void host_poll_event() {}
void host_collect_input() {}
int host_set_video_mode(int, int, int) { return 1; }
void host_move_window(int, int) {}
int host_work_area(int *, int *, int *, int *) { return 0; }
int host_keep_clear(int *, int *, int *, int *) { return 0; }
void host_frame_views() {}
void host_update_rows(int, int) {}
void host_present_frame() {}
void host_changed(host_change) {}
void host_setting_changed() {}
void host_roms_missing(int, const char *text) { gui_error(text); }
void host_exit(int status) { throw exit_request{status}; }

// ---- For the project's own frontend in the tests ------------------------------------------

// Why the last start or content was refused ("" when none was).
extern "C" RETRO_API const char *rudurar_libretro_refusal() { return last_refusal.c_str(); }
// The text on the Lynx screen, a line per row (video/screen_text.h).
// The tape's samples and their number, for the tests' frontend.
extern "C" RETRO_API const uint8_t *rudurar_libretro_tape(uint32_t *length) {
    *length = tape_deck.raw_buflen;
    return tape_deck.raw_tape;
}

extern "C" RETRO_API const char *rudurar_libretro_screen_text() {
    static std::string text;
    text.clear();
    if (!machine_started) return text.c_str();
    for (const std::string &line : screen_text()) text += line + "\n";
    return text.c_str();
}

// ---- The libretro interface ---------------------------------------------------------------

RETRO_API void retro_set_environment(retro_environment_t cb) {
    environ_cb = cb;
    bool yes = true;
    cb(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &yes);
    retro_log_callback logging;
    if (cb(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging)) log_cb = logging.log;
    declare_options();
}
RETRO_API void retro_set_video_refresh(retro_video_refresh_t cb) { video_cb = cb; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) { audio_batch_cb = cb; }
RETRO_API void retro_set_input_poll(retro_input_poll_t cb) { input_poll_cb = cb; }
RETRO_API void retro_set_input_state(retro_input_state_t cb) { input_state_cb = cb; }

RETRO_API unsigned retro_api_version() { return RETRO_API_VERSION; }

RETRO_API void retro_init() { make_palette(); }
RETRO_API void retro_deinit() {
    if (!machine_started) return;
    in_work_folder here;
    for (int d = 0; d < DISK_DRIVES; ++d) kill_disk(d);
    machine_started = false;
}

RETRO_API void retro_get_system_info(retro_system_info *info) {
    std::memset(info, 0, sizeof *info);
    info->library_name = "RUDURAR";
    info->library_version = "1.0";
    info->valid_extensions = "tap|lsf|wav|raw|ldf|dsk|yaze|yaz|state";
    info->need_fullpath = true;
    info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info *info) {
    info->geometry.base_width = OUT_W;
    info->geometry.base_height = OUT_H;
    info->geometry.max_width = OUT_W;
    info->geometry.max_height = OUT_H;
    // The picture has the machine's proportions: square, as the desktop's
    // 512 x 512 window shows it.
    info->geometry.aspect_ratio = 1.0f;
    info->timing.fps = frames_per_second;
    info->timing.sample_rate = AUDIO_RATE;
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API void retro_reset() {
    if (!machine_started) return;
    in_work_folder here;
    try {
        reset_emu();
    } catch (const exit_request &) {
    }
    restart_sound();
}

RETRO_API void retro_run() {
    if (!machine_started) return;
    bool updated = false;
    if (environ_cb && environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) && updated) {
        const int type = machine_option();
        in_work_folder here;
        if (type != machine_run.mc_type) {
            // A set that cannot start is said and the machine runs on.
            try {
                if (set_machine(type)) measure_frame_rate();
            } catch (const exit_request &) {
            }
            restart_sound();
            libretro_state_fix_size();
            retro_system_av_info av;
            retro_get_system_av_info(&av);
            environ_cb(RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO, &av);
        }
        apply_options();
    }
    if (input_poll_cb) input_poll_cb();
    poll_pad();
    in_work_folder here;
    bool fast = false;
    try {
        run_frame();
        for (int i = 1; i < FAST_TAPE_FRAMES && tape_wants_fast(); ++i) {
            run_frame();
            fast = true;
        }
    } catch (const exit_request &) {
        environ_cb(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
    }
    libretro_tape_track();
    show_picture();
    play_sound(fast);
}

RETRO_API bool retro_load_game(const retro_game_info *game) {
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!environ_cb(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) return false;
    retro_keyboard_callback kb = {keyboard_event};
    environ_cb(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &kb);
    retro_input_descriptor desc[PAD_INPUT_COUNT + 1] = {};
    for (int i = 0; i < PAD_INPUT_COUNT; ++i)
        desc[i] = {0, RETRO_DEVICE_JOYPAD, 0, pad_buttons[i], pad_button_labels[i]};
    environ_cb(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, desc);

    work_folder = (std::filesystem::absolute(system_folder()) / "rudurar").string();
    // The content's path as the frontend's working directory gives it.
    std::string content;
    if (game && game->path && *game->path)
        content = std::filesystem::absolute(game->path).string();
    if (!start_lynx(machine_option())) return false;
    for (bool &d : pad_down) d = false;
    in_work_folder here;
    apply_options();
    try {
        // The Lynx at its prompt first, as a user opens a file: the ROM
        // then takes a typed LOAD at once, and its frames have their length.
        for (int i = 0; i < 500 && !machine_run.keyboard_at_prompt; ++i) run_frame();
        measure_frame_rate();
    } catch (const exit_request &) {
        machine_started = false;
        return false;
    }
    if (!content.empty()) {
        try {
            std::string done;
            if (!open_lynx_file(content.c_str(), &done)) {
                machine_started = false;
                return false;
            }
            if (log_cb) log_cb(RETRO_LOG_INFO, "[RUDURAR] %s\n", done.c_str());
        } catch (const exit_request &) {
            machine_started = false;
            return false;
        }
    }
    restart_sound();
    libretro_tape_take_pristine();
    libretro_state_fix_size();
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info *, size_t) {
    return false;
}

RETRO_API void retro_unload_game() { retro_deinit(); }

RETRO_API unsigned retro_get_region() { return RETRO_REGION_PAL; }

RETRO_API size_t retro_serialize_size() {
    if (!machine_started) return 0;
    return libretro_state_size();
}

RETRO_API bool retro_serialize(void *data, size_t size) {
    if (!machine_started) return false;
    return libretro_state_save(static_cast<uint8_t *>(data), size);
}

RETRO_API bool retro_unserialize(const void *data, size_t size) {
    if (!machine_started) return false;
    in_work_folder here;
    std::string why;
    if (!libretro_state_load(static_cast<const uint8_t *>(data), size, &why)) {
        if (log_cb) log_cb(RETRO_LOG_WARN, "[RUDURAR] state refused: %s\n", why.c_str());
        return false;
    }
    // The RetroPad's buttons held stay the frontend's: the next frame
    // presses or lets go only what changed.
    restart_sound();
    return true;
}

RETRO_API void *retro_get_memory_data(unsigned) { return nullptr; }
RETRO_API size_t retro_get_memory_size(unsigned) { return 0; }
RETRO_API void retro_cheat_reset() {}
RETRO_API void retro_cheat_set(unsigned, bool, const char *) {}
