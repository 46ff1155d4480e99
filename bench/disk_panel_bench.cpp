// What the panel's disk status block costs the disk controller on the
// desktop: the machine refreshes it with every write to ports 0x55 to 0x58,
// so a sector written by the machine refreshes it 512 times and a track
// 6,040 times. Prints the host time of one refresh, of one data byte
// written through the port map with the panel, and of one sector, against
// the Lynx's own time for a sector at 100 % (a tight OUT loop of about 40
// T-states a byte at 4 MHz).
//
//   xvfb-run -a build/bench/disk_panel_bench [bytes]
//
// Needs an X display (Xvfb will do); the panel is built but not shown.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/host.h"
#include "disk/disk_controller.h"
#include "gui/panel.h"
#include "machine/ports.h"

namespace {

using bench_clock = std::chrono::steady_clock;

double seconds_since(bench_clock::time_point t0) {
    return std::chrono::duration<double>(bench_clock::now() - t0).count();
}

} // namespace

int main(int argc, char **argv) {
    const long bytes = argc > 1 ? std::atol(argv[1]) : 2000000;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "disk_panel_bench: needs an X display (run under xvfb-run)\n");
        return 1;
    }
    init_gui();
    reset_disk_stuff();

    auto t0 = bench_clock::now();
    for (long i = 0; i < bytes; ++i) update_disk_gui();
    const double refresh = seconds_since(t0) / double(bytes);

    // A write sector open on drive 2, which has no disk: the bytes go into
    // the sector buffer and only the 512th reaches a drive, and fails; the
    // command is given again after each sector, outside the timing.
    outp(0x58, 0x02);
    double written = 0;
    long sent = 0;
    while (sent < bytes) {
        outp(0x54, 0xA0);
        t0 = bench_clock::now();
        for (int i = 0; i < 511; ++i) outp(0x57, uint8_t(i));
        written += seconds_since(t0);
        sent += 511;
        outp(0x54, 0xD0); // dropped, not written
    }
    const double per_byte = written / double(sent);
    const double lynx_sector = 512 * 40 / 4e6;

    std::printf("panel refresh:        %.3f us\n", refresh * 1e6);
    std::printf("data byte (port 0x57): %.3f us\n", per_byte * 1e6);
    std::printf("sector of 512 bytes:  %.3f ms host, %.3f ms Lynx at 100 %%\n",
                per_byte * 512 * 1e3, lynx_sector * 1e3);
    return 0;
}
