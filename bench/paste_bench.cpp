// How long a BASIC listing of 2,000 characters pasted into the desktop
// program at 100 % takes to go in: from the Paste until every key has
// reached the Lynx and the program, run, has printed its sum. While more
// than one key waits the machine runs as fast as the host allows; the
// figure is host seconds, with the Lynx seconds the same typing took.
//
//   xvfb-run -a build/bench/paste_bench [runs]
//
// The ROM images come from $RUDURAR_ROM_DIR or ../shared/roms. Needs an X
// display (Xvfb will do).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_dir.h"
#include "typing_texts.h"
#include "core/z80/z80.h"
#include "gui/desktop.h"
#include "gui/panel.h"
#include "keyboard/keyboard.h"
#include "keyboard/key_queue.h"
#include "machine/machine.h"
#include "memory/models.h"
#include "video/screen_text.h"

namespace fs = std::filesystem;

namespace {

using bench_clock = std::chrono::steady_clock;

bool shows_row(const std::string &row) {
    for (const std::string &l : screen_text())
        if (l == row) return true;
    return false;
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "paste_bench: no X display (run it under xvfb-run -a)\n");
        return 1;
    }
    const fs::path work = make_bench_dir("paste");
    if (work.empty()) return 1;
    fs::current_path(work);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    gui_alert = [](const char *text) { std::fprintf(stderr, "alert: %s\n", text); };
    desktop_start();
    for (int i = 0; i < 300; ++i) run_frame();
    long sum = 0;
    const std::string text = summing_listing(&sum) + "RUN\n";
    std::printf("Lynx 48K at 100 %%, a BASIC listing of %zu characters pasted\n", text.size());
    int status = 0;
    for (int r = 0; r < runs && !finish_emu; ++r) {
        paste_text("NEW\nCLS\n");
        while (key_queue_length() && !finish_emu) desktop_frame();
        const uint64_t lynx0 = z80_get_total_cycles();
        const auto t0 = bench_clock::now();
        paste_text(text.c_str());
        while (key_queue_length() && !finish_emu) desktop_frame();
        const double typed = std::chrono::duration<double>(bench_clock::now() - t0).count();
        const double lynx =
            double(z80_get_total_cycles() - lynx0) / double(current_model().cpu_hz);
        // The program's sum, printed once it has run.
        const auto until = bench_clock::now() + std::chrono::seconds(10);
        while (!shows_row(" " + std::to_string(sum)) && bench_clock::now() < until)
            desktop_frame();
        const bool right = shows_row(" " + std::to_string(sum));
        std::printf("  run %d: in the machine after %6.2f s (%6.1f s of Lynx time)%s\n", r + 1,
                    typed, lynx, right ? "" : "  -- the sum is wrong or missing");
        if (!right) status = 1;
    }
    desktop_shutdown();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
    return status;
}
