/*
 * Runs a program on the emulated Z80 inside a hand-built 64 KiB memory image, turning its OUT
 * instructions into console text and an end-of-run signal. run() builds the image, points the
 * file-level pointers at its result and sink, then emulates in slices; on_out() fills in that
 * result while a slice is executing. Because memory and pointers are shared, only one run can be
 * in progress at a time.
 */
#include "cpm_harness.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/z80/z80.h"
#include "z80_flat_ram.h"

namespace cpm {

std::optional<std::vector<uint8_t>> load_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return data;
}

bool build_memory(Memory &mem, std::span<const uint8_t> program) {
    mem.fill(0);
    if (program.size() > kMaxProgramSize)
        return false;

    // Warm boot: OUT (kExitPort),A.
    mem[kWarmBoot + 0] = 0xD3;
    mem[kWarmBoot + 1] = kExitPort;
    // BDOS entry: JP kBdosTrap.
    mem[kBdosEntry + 0] = 0xC3;
    // The address is stored low byte first: 0xFE00 becomes 0x00, 0xFE.
    mem[kBdosEntry + 1] = kBdosTrap & 0xFF;
    mem[kBdosEntry + 2] = kBdosTrap >> 8;
    // BDOS itself: OUT (kBdosPort),A ; RET.
    mem[kBdosTrap + 0] = 0xD3;
    mem[kBdosTrap + 1] = kBdosPort;
    mem[kBdosTrap + 2] = 0xC9;

    std::copy(program.begin(), program.end(), mem.begin() + kLoadAddress);
    return true;
}

std::string bdos_call(const Memory &mem, uint8_t function, uint16_t de) {
    std::string text;
    switch (function) {
    case 2:  // console output: the character in E
        text.push_back(static_cast<char>(de & 0xFF));
        break;
    case 9:  // print string: from DE up to '$' (at most all of memory)
        for (std::size_t n = 0; n < mem.size(); ++n) {
            // The cast wraps the address at 64 KiB: DE = 0xFFFE with n = 2 reads 0x0000.
            const char c = static_cast<char>(mem[static_cast<uint16_t>(de + n)]);
            if (c == '$')
                break;
            text.push_back(c);
        }
        break;
    default:
        break;
    }
    return text;
}

namespace {

// The processor's handlers are plain functions: they reach the run in
// progress through these.
Memory g_memory;
RunResult *g_result = nullptr;
const TextSink *g_sink = nullptr;

uint8_t on_in(uint16_t) { return 0xFF; }

void on_out(uint16_t port, uint8_t) {
    // OUT (n),A puts A on the upper half of the port address, so only the low byte identifies the
    // port.
    switch (port & 0xFF) {
    case kBdosPort: {
        // The CALL, JP and OUT leading here leave BC and DE alone, so they still hold the caller's
        // arguments.
        const uint8_t function = z80_get_reg(Z80_REG_BC) & 0xFF;
        const std::string text =
            bdos_call(g_memory, function, z80_get_reg(Z80_REG_DE));
        if (!text.empty()) {
            g_result->output += text;
            // Calling an empty std::function would throw, and the default sink is empty.
            if (*g_sink)
                (*g_sink)(text);
        }
        break;
    }
    case kExitPort:
        g_result->finished = true;
        z80_stop_emulating();
        break;
    default:
        break;
    }
}

}  // namespace

RunResult run(std::span<const uint8_t> program, uint64_t tstate_limit,
              const TextSink &sink) {
    RunResult result;
    if (!build_memory(g_memory, program))
        return result;

    g_result = &result;
    g_sink = &sink;

    map_flat_ram(g_memory.data(), on_in, on_out);
    z80_reset();
    z80_set_reg(Z80_REG_PC, kLoadAddress);
    z80_set_reg(Z80_REG_SP, kStackTop);

    // Big slices: the loop costs nothing next to the instructions run.
    constexpr uint64_t kSlice = 100'000'000;
    while (!result.finished && result.tstates < tstate_limit) {
        // Capping the slice keeps it within int. A limit of 250,000,001 starts with 100,000,000;
        // any overshoot is counted and shortens the next slice.
        const uint64_t slice = std::min(kSlice, tstate_limit - result.tstates);
        result.tstates += static_cast<uint64_t>(z80_emulate(static_cast<int>(slice)));
    }

    // Both pointers refer to objects that may not outlive this call.
    g_result = nullptr;
    g_sink = nullptr;
    return result;
}

}  // namespace cpm
