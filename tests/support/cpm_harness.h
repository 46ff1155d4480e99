// Just enough CP/M to run the ZEXDOC / ZEXALL instruction exercisers on a
// Z80, shared by the ZEX tests and the Z80 benchmark.
//
// Memory is one flat 64 KiB of RAM:
//   0x0000  OUT (0x01),A  warm boot: the exit port ends the run
//   0x0005  JP 0xFE00     BDOS entry; the word at 0x0006 (0xFE00) is also
//                         where the program puts its stack
//   0x0100  the .com program
//   0xFE00  OUT (0x00),A  the BDOS port: C = 2 prints E, C = 9 prints the
//           RET           '$'-terminated string at DE
// The traps work through OUT, so the processor loop needs no PC checks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cpm {

inline constexpr uint16_t kWarmBoot = 0x0000;
inline constexpr uint16_t kBdosEntry = 0x0005;
inline constexpr uint16_t kLoadAddress = 0x0100;
inline constexpr uint16_t kBdosTrap = 0xFE00;
inline constexpr uint16_t kStackTop = 0xFE00;
inline constexpr uint8_t kBdosPort = 0x00;
inline constexpr uint8_t kExitPort = 0x01;
inline constexpr std::size_t kMaxProgramSize = kBdosTrap - kLoadAddress;

using Memory = std::array<uint8_t, 0x10000>;

// Receives console text as the program prints it.
using TextSink = std::function<void(std::string_view)>;

// The whole file, or nothing when it cannot be read.
std::optional<std::vector<uint8_t>> load_file(const std::string &path);

// Clears `mem` and lays out page zero, the BDOS trap and the program.
// Returns false (leaving `mem` cleared) when the program is too big.
bool build_memory(Memory &mem, std::span<const uint8_t> program);

// The console text of BDOS function `function` called with DE = `de`;
// empty for functions other than 2 and 9.
std::string bdos_call(const Memory &mem, uint8_t function, uint16_t de);

struct RunResult {
    bool finished = false;  // the program jumped to 0x0000
    uint64_t tstates = 0;   // T-states run
    std::string output;     // all console text, as printed
};

// Runs `program` on the emulator's Z80 from 0x0100 (SP = 0xFE00) until it
// jumps to 0x0000 or at least `tstate_limit` T-states have run. Takes over
// the processor's memory map and I/O handlers.
RunResult run(std::span<const uint8_t> program, uint64_t tstate_limit,
              const TextSink &sink = {});

}  // namespace cpm
