// Z80 speed: runs the same first stretch of ZEXALL on the emulator's Z80
// and on z80ex (Debian's libz80ex), under the same small CP/M, and prints
// the T-states per second of each. The two take turns (ours, z80ex, ours,
// z80ex, ...) for a number of runs, so that a slower spell of the host
// falls on both alike; each run's figures are printed, then the median and
// the spread (lowest-highest) of each core and of the ratio of the pairs,
// by the wall clock and by the processor time the runs had (which other
// work on the host does not shorten).
//
//   build/bench/z80_bench [T-states-per-run [runs]]     (default 2e9 5)
//
// ZEXALL is looked up in $RUDURAR_Z80TESTS_DIR/zex, else in the z80tests
// folder the build was configured with.
#include <z80ex/z80ex.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "bench_stats.h"
#include "cpm_harness.h"
#include "test_data.h"

namespace {

constexpr uint64_t kDefaultTstates = 2'000'000'000ULL;
constexpr int kDefaultRuns = 5;

struct Timing {
    cpm::RunResult result;
    double seconds = 0;     // wall clock
    double cpu_seconds = 0; // processor time
};

Timing run_ours(std::span<const uint8_t> program, uint64_t tstates) {
    Timing t;
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    t.result = cpm::run(program, tstates);
    t.cpu_seconds = thread_cpu_seconds() - cpu_start;
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return t;
}

// z80ex works through callbacks with a user pointer: all of them go to one
// of these.
struct Z80exMachine {
    cpm::Memory mem;
    cpm::RunResult result;
    Z80EX_CONTEXT *cpu = nullptr;
};

Z80EX_BYTE z80ex_mem_read(Z80EX_CONTEXT *, Z80EX_WORD addr, int, void *user) {
    return static_cast<Z80exMachine *>(user)->mem[addr];
}

void z80ex_mem_write(Z80EX_CONTEXT *, Z80EX_WORD addr, Z80EX_BYTE value, void *user) {
    static_cast<Z80exMachine *>(user)->mem[addr] = value;
}

Z80EX_BYTE z80ex_port_read(Z80EX_CONTEXT *, Z80EX_WORD, void *) { return 0xFF; }

void z80ex_port_write(Z80EX_CONTEXT *cpu, Z80EX_WORD port, Z80EX_BYTE, void *user) {
    auto *m = static_cast<Z80exMachine *>(user);
    switch (port & 0xFF) {
    case cpm::kBdosPort:
        m->result.output += cpm::bdos_call(m->mem, z80ex_get_reg(cpu, regBC) & 0xFF,
                                           z80ex_get_reg(cpu, regDE));
        break;
    case cpm::kExitPort:
        m->result.finished = true;
        break;
    default:
        break;
    }
}

Z80EX_BYTE z80ex_int_read(Z80EX_CONTEXT *, void *) { return 0xFF; }

Timing run_z80ex(std::span<const uint8_t> program, uint64_t tstates) {
    Timing t;
    Z80exMachine m;
    if (!cpm::build_memory(m.mem, program))
        return t;
    m.cpu = z80ex_create(z80ex_mem_read, &m, z80ex_mem_write, &m, z80ex_port_read, &m,
                         z80ex_port_write, &m, z80ex_int_read, &m);
    z80ex_reset(m.cpu);
    // The same start as the emulator's z80_reset plus PC and SP.
    const struct {
        Z80_REG_T reg;
        Z80EX_WORD value;
    } start_regs[] = {
        {regAF, 0x0040}, {regBC, 0}, {regDE, 0}, {regHL, 0}, {regAF_, 0}, {regBC_, 0},
        {regDE_, 0},     {regHL_, 0}, {regIX, 0xFFFF}, {regIY, 0xFFFF}, {regI, 0},
        {regR, 0},       {regR7, 0},  {regIM, 0},      {regIFF1, 0},    {regIFF2, 0},
        {regPC, cpm::kLoadAddress}, {regSP, cpm::kStackTop},
    };
    for (const auto &r : start_regs)
        z80ex_set_reg(m.cpu, r.reg, r.value);

    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    uint64_t done = 0;
    while (!m.result.finished && done < tstates)
        done += static_cast<uint64_t>(z80ex_step(m.cpu));
    t.cpu_seconds = thread_cpu_seconds() - cpu_start;
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    m.result.tstates = done;
    t.result = std::move(m.result);
    z80ex_destroy(m.cpu);
    return t;
}

double mtstates_per_sec(const Timing &t) { return t.result.tstates / t.seconds / 1e6; }
double mtstates_per_cpu_sec(const Timing &t) { return t.result.tstates / t.cpu_seconds / 1e6; }

void report(const char *name, const Timing &t) {
    std::printf("%-14s %14llu T-states in %8.3f s = %9.2f million T-states/s (%.3f s of "
                "processor time)%s\n",
                name, static_cast<unsigned long long>(t.result.tstates), t.seconds,
                mtstates_per_sec(t), t.cpu_seconds, t.result.finished ? " (ZEXALL finished)" : "");
}

// The first line where the two texts part, for the warning.
std::string first_difference(const std::string &a, const std::string &b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const std::size_t line_start = a.rfind('\n', i == 0 ? 0 : i - 1);
    const std::size_t from = line_start == std::string::npos ? 0 : line_start + 1;
    auto line_of = [from](const std::string &s) {
        std::string line = s.substr(from, s.find('\n', from) - from);
        std::erase(line, '\r');
        return line;
    };
    std::string text = "\"";
    text += line_of(a);
    text += "\" against \"";
    text += line_of(b);
    text += '"';
    return text;
}

}  // namespace

int main(int argc, char **argv) {
    uint64_t tstates = kDefaultTstates;
    int runs = kDefaultRuns;
    if (argc > 3) {
        std::fprintf(stderr, "usage: %s [T-states-per-run [runs]]\n", argv[0]);
        return 2;
    }
    if (argc >= 2) {
        char *end = nullptr;
        const double value = std::strtod(argv[1], &end);  // 5e9 or 5000000000
        if (end == argv[1] || *end != '\0' || !(value >= 1) || value > 1e15) {
            std::fprintf(stderr, "%s: bad T-state count \"%s\"\n", argv[0], argv[1]);
            return 2;
        }
        tstates = static_cast<uint64_t>(value);
    }
    if (argc == 3 && (runs = parse_runs(argv[0], argv[2])) == 0) return 2;

    const std::string path = z80tests_dir() + "/zex/zexall.com";
    const auto program = cpm::load_file(path);
    if (!program) {
        std::fprintf(stderr, "%s: cannot read %s (set RUDURAR_Z80TESTS_DIR)\n", argv[0],
                     path.c_str());
        return 1;
    }

    std::printf("ZEXALL, first %llu T-states, %d runs of each core in turn\n",
                static_cast<unsigned long long>(tstates), runs);
    std::fflush(stdout);
    const std::string ref_name = std::string("z80ex ") + z80ex_get_version()->as_string;
    std::vector<double> ours_speed, ref_speed, ratio, ours_cpu, ref_cpu, cpu_ratio;
    std::string ours_text, ref_text;
    bool texts_steady = true;
    for (int run = 0; run < runs; ++run) {
        const Timing ours = run_ours(*program, tstates);
        report("RUDURAR Z80", ours);
        std::fflush(stdout);
        const Timing ref = run_z80ex(*program, tstates);
        report(ref_name.c_str(), ref);
        std::fflush(stdout);
        ours_speed.push_back(mtstates_per_sec(ours));
        ref_speed.push_back(mtstates_per_sec(ref));
        ratio.push_back(ours_speed.back() / ref_speed.back());
        ours_cpu.push_back(mtstates_per_cpu_sec(ours));
        ref_cpu.push_back(mtstates_per_cpu_sec(ref));
        cpu_ratio.push_back(ours_cpu.back() / ref_cpu.back());
        if (run == 0) {
            ours_text = ours.result.output;
            ref_text = ref.result.output;
        } else if (ours.result.output != ours_text || ref.result.output != ref_text) {
            texts_steady = false;
        }
    }

    std::printf("RUDURAR Z80 million T-states/s: ");
    print_spread(spread_of(ours_speed), 2);
    std::printf("\n%s million T-states/s: ", ref_name.c_str());
    print_spread(spread_of(ref_speed), 2);
    // The ratio of each pair, taken in turn, so that both cores of a pair
    // ran in the same spell of the host.
    const run_spread r = spread_of(ratio);
    std::printf("\nratio RUDURAR / z80ex: %.2f, the median of the %d pairs (spread %.2f-%.2f)\n",
                r.median, runs, r.min, r.max);
    std::printf("by processor time: RUDURAR Z80 ");
    print_spread(spread_of(ours_cpu), 2);
    std::printf(", z80ex ");
    print_spread(spread_of(ref_cpu), 2);
    std::printf(" million T-states/s, ratio ");
    print_spread(spread_of(cpu_ratio), 2);
    std::printf("\n");

    if (!texts_steady)
        std::printf("WARNING: a core printed a different ZEXALL text in a later run\n");
    if (ours_text != ref_text) {
        std::printf("WARNING: the two cores printed different ZEXALL text: first difference %s\n",
                    first_difference(ours_text, ref_text).c_str());
    } else {
        int lines = 0;
        for (char c : ours_text)
            lines += c == '\n';
        std::printf("both cores printed the same ZEXALL text (%d lines)\n", lines);
    }
    return 0;
}
