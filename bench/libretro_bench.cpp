// The libretro core as a frontend drives it, unpaced: frames a second of
// retro_run (the Lynx 48K at its prompt, and running a BASIC loop that
// prints), and the time of retro_serialize and retro_unserialize with the
// state's size, which rewind and run-ahead spend at every frame. Each
// figure is the median of a number of rounds, with its spread.
//
//   build/bench/libretro_bench [rounds]
//
// The core is loaded with dlopen, as a frontend loads it; the ROM images
// come from $RUDURAR_ROM_DIR or ../shared/roms.
#include <dlfcn.h>
#include <libretro-common/libretro.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_dir.h"
#include "bench_stats.h"

namespace fs = std::filesystem;

namespace {

using steady = std::chrono::steady_clock;
// The environment callback hands the core a bare pointer into this string, so main fills it before
// passing that callback over and leaves it unchanged afterwards.
std::string system_dir;
retro_keyboard_event_t keyboard = nullptr;

// False tells the core that a request is not supported, leaving it to do without. The settings
// answered with true are accepted and not stored, since nothing here is displayed or configured.
bool RETRO_CALLCONV environment(unsigned cmd, void *data) {
    switch (cmd) {
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
        *static_cast<const char **>(data) = system_dir.c_str();
        return true;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
        keyboard = static_cast<const retro_keyboard_callback *>(data)->callback;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
    case RETRO_ENVIRONMENT_SET_VARIABLES:
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
        return true;
    default:
        return false;
    }
}
void RETRO_CALLCONV video(const void *, unsigned, unsigned, size_t) {}
// Returning n says that every sample frame was taken, so the core has nothing left over to send
// again.
size_t RETRO_CALLCONV audio(const int16_t *, size_t n) { return n; }
void RETRO_CALLCONV poll() {}
int16_t RETRO_CALLCONV input(unsigned, unsigned, unsigned, unsigned) { return 0; }

// F has to match the function's real signature, as a cast from dlsym checks nothing. A missing
// name ends the program, so callers can call the result at once.
template <class F> F sym(void *h, const char *name) {
    F f = reinterpret_cast<F>(dlsym(h, name));
    if (!f) {
        std::fprintf(stderr, "libretro_bench: %s not in the core\n", name);
        std::exit(1);
    }
    return f;
}

double ms_since(steady::time_point t0) {
    return std::chrono::duration<double, std::milli>(steady::now() - t0).count();
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? parse_runs("libretro_bench", argv[1]) : 9;
    if (rounds == 0) return 2;
    const fs::path work = make_bench_dir("libretro");
    if (work.empty()) return 1;
    // The core looks for its images below the system directory it is told of, so the two ROMs are
    // copied from the work directory into a subdirectory there.
    fs::create_directories(work / "system" / "rudurar");
    for (const char *f : {"lynx48-1.rom", "lynx48-2.rom"})
        fs::copy_file(work / f, work / "system" / "rudurar" / f);
    system_dir = (work / "system").string();

    // RTLD_NOW resolves every symbol here, so that an unresolved one fails at loading and no
    // lookup falls into a timed round.
    void *h = dlopen(RUDURAR_LIBRETRO_CORE, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "libretro_bench: %s\n", dlerror());
        return 1;
    }
    // libretro wants the environment callback set before retro_init, and the other callbacks
    // before the first retro_run.
    sym<void (*)(retro_environment_t)>(h, "retro_set_environment")(environment);
    sym<void (*)(retro_video_refresh_t)>(h, "retro_set_video_refresh")(video);
    sym<void (*)(retro_audio_sample_batch_t)>(h, "retro_set_audio_sample_batch")(audio);
    sym<void (*)(retro_input_poll_t)>(h, "retro_set_input_poll")(poll);
    sym<void (*)(retro_input_state_t)>(h, "retro_set_input_state")(input);
    sym<void (*)()>(h, "retro_init")();
    if (!sym<bool (*)(const retro_game_info *)>(h, "retro_load_game")(nullptr)) {
        std::fprintf(stderr, "libretro_bench: the core refused to start\n");
        return 1;
    }
    retro_system_av_info av;
    sym<void (*)(retro_system_av_info *)>(h, "retro_get_system_av_info")(&av);
    auto run = sym<void (*)()>(h, "retro_run");
    auto size_of = sym<size_t (*)()>(h, "retro_serialize_size");
    auto serialize = sym<bool (*)(void *, size_t)>(h, "retro_serialize");
    auto unserialize = sym<bool (*)(const void *, size_t)>(h, "retro_unserialize");
    // Untimed frames, to bring the machine to its prompt before the first measurement.
    for (int i = 0; i < 150; ++i) run();

    // Each round adds one figure to each of the three lists. The machine is not reset between
    // rounds: each goes on from where the last one ended.
    auto measure = [&](const char *what) {
        constexpr int FRAMES = 500;
        std::vector<double> fps, save_ms, load_ms;
        std::vector<uint8_t> state(size_of());
        for (int r = 0; r < rounds; ++r) {
            auto t0 = steady::now();
            for (int i = 0; i < FRAMES; ++i) run();
            // The time is in milliseconds, hence the 1000: 500 frames in 250 ms make 2000 frames a
            // second.
            fps.push_back(FRAMES * 1000.0 / ms_since(t0));
            t0 = steady::now();
            constexpr int STATES = 50;
            for (int i = 0; i < STATES; ++i) serialize(state.data(), state.size());
            save_ms.push_back(ms_since(t0) / STATES);
            t0 = steady::now();
            // The state put back is the one just saved, with no frame run in between, so the next
            // round carries on from the same point.
            for (int i = 0; i < STATES; ++i)
                if (!unserialize(state.data(), state.size())) {
                    std::fprintf(stderr, "libretro_bench: a state was refused\n");
                    std::exit(1);
                }
            load_ms.push_back(ms_since(t0) / STATES);
        }
        std::printf("%s (%d rounds):\n", what, rounds);
        std::printf("    retro_run, unpaced              ");
        print_spread(spread_of(fps), 0);
        std::printf(" frames/s (the machine's own: %.1f)\n", av.timing.fps);
        std::printf("    retro_serialize (%zu bytes) ", state.size());
        print_spread(spread_of(save_ms), 3);
        std::printf(" ms\n    retro_unserialize               ");
        print_spread(spread_of(load_ms), 3);
        std::printf(" ms\n");
    };
    measure("The 48K at its prompt");
    // A BASIC loop that prints for ever.
    const char *program = "10 PRINT \"LYNX \";\r20 GOTO 10\rRUN\r";
    for (const char *c = program; *c; ++c) {
        // Letters map to the unshifted key: 'P' is 15 after 'A', giving RETROK_a + 15. The last
        // branch takes whatever is left as the quote, which holds for this program's text; another
        // character added to it needs a branch of its own.
        const unsigned code = *c == '\r' ? RETROK_RETURN : *c == ' ' ? RETROK_SPACE
                              : *c >= 'A' && *c <= 'Z' ? RETROK_a + (*c - 'A')
                              : *c >= '0' && *c <= '9' ? RETROK_0 + (*c - '0')
                              : *c == ';' ? RETROK_SEMICOLON : RETROK_QUOTE;
        const bool shift = (*c >= 'A' && *c <= 'Z') || *c == '"';
        if (shift) keyboard(true, RETROK_LSHIFT, 0, RETROKMOD_SHIFT);
        keyboard(true, code, uint32_t(*c), 0);
        keyboard(false, code, 0, 0);
        if (shift) keyboard(false, RETROK_LSHIFT, 0, 0);
    }
    // No frame ran while the keys were sent, so these untimed ones let the machine take them in
    // and start the loop.
    for (int i = 0; i < 300; ++i) run();
    measure("The 48K running a BASIC loop that prints");
    sym<void (*)()>(h, "retro_unload_game")();
    sym<void (*)()>(h, "retro_deinit")();
    // Removed only after the core has shut down, as its system directory lies inside.
    fs::remove_all(work);
    return 0;
}
