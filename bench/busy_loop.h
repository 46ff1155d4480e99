// The machine benchmarks' work: the whole Lynx 48K on the real ROM, started
// in a bench folder of its own (bench_dir.h), booted to its prompt and
// running a BASIC busy loop (10 A=0, 20 A=A+1, 30 GOTO 20), every scanline
// drawn.
#pragma once

#include <filesystem>
#include <string>

#include "bench_dir.h"
#include "machine/machine.h"
#include "machine/typing.h"

// The folder the machine runs in (the current directory), or an empty path
// after saying which ROM file is missing.
inline std::filesystem::path start_busy_loop(const std::string &name) {
    const std::filesystem::path work = make_bench_dir(name);
    if (work.empty()) return work;
    std::filesystem::current_path(work);
    start_machine();
    for (int i = 0; i < 300; ++i) run_frame();
    char bad;
    type_text("10 A=0\r20 A=A+1\r30 GOTO 20\rRUN\r", &bad);
    return work;
}

// Leave the bench folder and remove it.
inline void end_busy_loop(const std::filesystem::path &work) {
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(work);
}
