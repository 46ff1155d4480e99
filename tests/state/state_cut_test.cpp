// A run cut in two by a state file: the first part ends with --save-state,
// the second is a new runner process in a new working folder that starts
// with --load-state. At the end it must stand exactly where the run in one
// piece stands: every memory bank, the registers and the 6845 (the status
// texts), the picture, the tape counter, and the files the run wrote (the
// working disk image, a recording). The moments: while typed text is still
// queued, half-way through a LOAD from a WAV recording and through a SAVE
// to one, in the middle of a sector written through the disk controller,
// inside an interrupt handler, in HALT, and on machines of the 96K and
// 128K models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "headless_runner.h"
#include "work_dir.h"

namespace fs = std::filesystem;

namespace {

// --poke options putting `code` into main RAM (bank 1) from `at`.
std::vector<std::string> poke_code(uint16_t at, const std::vector<uint8_t> &code) {
    std::vector<std::string> args;
    for (size_t i = 0; i < code.size(); ++i) {
        args.insert(args.end(), {"--poke", "1", std::to_string(at + i), std::to_string(code[i])});
    }
    return args;
}

// At 0x7000, CALLed from BASIC: interrupts in mode 2 through the table at
// 0x71FF (handler 0x7210), a HALT loop counting the interrupts at 0x7300
// and the loops at 0x7302, back to BASIC after 100 interrupts. The handler
// counts, waits a little and sets the 6845's start address from its count.
constexpr uint16_t IM2_MAIN = 0x7000, IM2_HALT = 0x7008, IM2_HANDLER = 0x7210;
std::vector<std::string> im2_program() {
    std::vector<std::string> a = poke_code(
        IM2_MAIN, {0xF3, 0x3E, 0x71, 0xED, 0x47, 0xED, 0x5E, 0xFB,  // DI; LD A,71; LD I,A; IM 2; EI
                   0x76,                                            // loop: HALT
                   0x2A, 0x02, 0x73, 0x23, 0x22, 0x02, 0x73,        // count the loops
                   0x3A, 0x00, 0x73, 0xFE, 0x64, 0x38, 0xF1,        // 100 interrupts yet?
                   0xF3, 0xED, 0x56, 0xC9});                        // DI; IM 1; RET
    for (auto &v : poke_code(0x71FF, {0x10, 0x72})) a.push_back(v);
    for (auto &v : poke_code(IM2_HANDLER,
                             {0xF5, 0xC5, 0x3A, 0x00, 0x73, 0x3C, 0x32, 0x00, 0x73, // count
                              0x06, 0x00, 0x10, 0xFE,                               // wait
                              0x3E, 0x0D, 0xD3, 0x86, 0x3A, 0x00, 0x73, 0xE6, 0x03,
                              0xD3, 0x87,                                           // R13
                              0xC1, 0xF1, 0xFB, 0xED, 0x4D}))                       // RETI
        a.push_back(v);
    return a;
}

// At 0x7400, CALLed from BASIC: sector 2 of track 3 of drive A written
// through the controller's ports, a byte every 20 ms or so (the whole
// sector takes some ten seconds).
std::vector<std::string> disk_writer() {
    return poke_code(0x7400, {0x3E, 0x00, 0xD3, 0x58,        // drive 0, side 0, motor on
                              0x3E, 0x03, 0xD3, 0x55,        // track 3
                              0x3E, 0x02, 0xD3, 0x56,        // sector 2
                              0x3E, 0xA0, 0xD3, 0x54,        // write sector
                              0x21, 0x00, 0x00,              // HL = 0
                              0x7D, 0xAC, 0xC6, 0x11,        // loop: A = L ^ H + 0x11
                              0xD3, 0x57,                    // the data byte
                              0x11, 0xB8, 0x0B,              // DE = 3000
                              0x1B, 0x7A, 0xB3, 0x20, 0xFB,  // wait
                              0x23, 0x7C, 0xFE, 0x02, 0x20, 0xEC, 0xC9});
}

// The ROM of the 96K and 128K fixtures: the stack in main RAM, a few 6845
// registers set, a frame interrupt (mode 1) that counts at 0x8002 and puts
// its count into the 6845's start address, and a main loop that counts at
// 0x8000, writes the count into video RAM through the bank latches (the
// 96K's write goes to main RAM and video RAM at once, through the model's
// write handler) and halts.
std::vector<uint8_t> fixture_rom() {
    std::vector<uint8_t> rom(8192, 0xFF);
    const std::vector<uint8_t> start = {
        0xF3, 0x31, 0x00, 0x9F,                   // DI; LD SP,9F00
        0x3E, 0x00, 0xD3, 0x7F, 0xD3, 0x80,       // both latches 0 (96K)
        0x3E, 0x01, 0xD3, 0x86, 0x3E, 0x20, 0xD3, 0x87,  // R1 = 32
        0x3E, 0x06, 0xD3, 0x86, 0x3E, 0x3F, 0xD3, 0x87,  // R6 = 63
        0x3E, 0x09, 0xD3, 0x86, 0x3E, 0x03, 0xD3, 0x87,  // R9 = 3
        0x3E, 0x0C, 0xD3, 0x86, 0x3E, 0x00, 0xD3, 0x87,  // R12 = 0
        0x3E, 0x0D, 0xD3, 0x86, 0x3E, 0x00, 0xD3, 0x87,  // R13 = 0
    };
    size_t at = 0;
    for (uint8_t b : start) rom[at++] = b;
    // IM 1; EI; JR main
    for (uint8_t b : {0xED, 0x56, 0xFB, 0x18, 0x00}) rom[at++] = b;
    const size_t jr = at - 1;
    const std::vector<uint8_t> handler = {0xF5, 0x3A, 0x02, 0x80, 0x3C, 0x32, 0x02, 0x80, 0x3E,
                                          0x0D, 0xD3, 0x86, 0x3A, 0x02, 0x80, 0xD3, 0x87, 0xF1,
                                          0xFB, 0xED, 0x4D};
    for (size_t i = 0; i < handler.size(); ++i) rom[0x38 + i] = handler[i];
    const size_t main_at = 0x58;
    rom[jr] = uint8_t(main_at - (jr + 1));
    const std::vector<uint8_t> main_loop = {
        0x2A, 0x00, 0x80, 0x23, 0x22, 0x00, 0x80,  // count
        0xF3,                                      // DI: no push into video RAM
        0x3E, 0x02, 0xD3, 0x7F,                    // 96K: writes to main and video RAM
        0x3E, 0xC0, 0xD3, 0x82,                    // 128K: writes to video RAM
        0x7C, 0xE6, 0x1F, 0xF6, 0xA0, 0x67,        // H = 0xA0 | H & 0x1F
        0x75,                                      // LD (HL),L
        0x3E, 0x00, 0xD3, 0x7F, 0xD3, 0x82,        // writes back to main RAM
        0xFB, 0x76,                                // EI; HALT
        0x18, 0x00};                               // JR main
    for (size_t i = 0; i < main_loop.size(); ++i) rom[main_at + i] = main_loop[i];
    rom[main_at + main_loop.size() - 1] = uint8_t(-int(main_loop.size()));
    return rom;
}

// ROM sets 1 (a 96K) and 2 (a 128K) made of the fixture ROM, in `dir`.
void install_fixture_sets(const fs::path &dir) {
    const std::vector<uint8_t> rom = fixture_rom();
    FILE *f = std::fopen((dir / "fixture.rom").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(rom.data(), 1, rom.size(), f);
    std::fclose(f);
    std::string cfg = "RUDURAR rom configuration file\n";
    for (int set = 1; set <= 2; ++set) {
        for (int slot = 0; slot < 8; ++slot)
            cfg += "SET" + std::to_string(set) + "ROM" + std::to_string(slot) + "=" +
                   (slot == 0 ? "fixture.rom" : "none") + "\n";
        cfg += "HWTYPE" + std::to_string(set) + "=" + std::to_string(set) + "\n";
    }
    f = std::fopen((dir / "VELTROM.CFG").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(cfg.c_str(), f);
    std::fclose(f);
}

struct cut_case {
    const char *name;
    int machine;                    // ROM set: 0 the real 48K, 1 and 2 the fixtures
    std::vector<std::string> before; // up to the cut
    std::vector<std::string> after;  // from the cut on
    bool needs_sox;
    // What the state at the cut must show: "" nothing more, "queued" keys
    // still queued, "playing" or "recording" the tape, "sector" a sector
    // write half done, "handler" the PC in the interrupt handler, "halted"
    // the processor in HALT, "mid-frame" the pass in the middle of its frame.
    const char *moment = "";
};

// The payload of section `tag` of a state file.
std::vector<uint8_t> payload(const std::vector<uint8_t> &f, const char *tag) {
    for (size_t pos = 22; pos + 8 <= f.size();) {
        const size_t len = size_t(f[pos + 4]) | size_t(f[pos + 5]) << 8 |
                           size_t(f[pos + 6]) << 16 | size_t(f[pos + 7]) << 24;
        if (std::string(f.begin() + long(pos), f.begin() + long(pos) + 4) == tag)
            return std::vector<uint8_t>(f.begin() + long(pos) + 8, f.begin() + long(pos + 8 + len));
        pos += 8 + len;
    }
    return {};
}

uint32_t le32(const std::vector<uint8_t> &p, size_t at) {
    return uint32_t(p.at(at)) | uint32_t(p.at(at + 1)) << 8 | uint32_t(p.at(at + 2)) << 16 |
           uint32_t(p.at(at + 3)) << 24;
}

// Whether the state at the cut is at the moment the case means (the
// fields' places as README's "State files" gives them).
void expect_moment(const std::string &moment, const std::vector<uint8_t> &state) {
    const auto cpu = payload(state, "CPU "), keyq = payload(state, "KEYQ"),
               tape = payload(state, "TAPE"), fdc = payload(state, "FDC "),
               run_state = payload(state, "RUN ");
    ASSERT_FALSE(cpu.empty() || keyq.empty() || tape.empty() || fdc.empty() || run_state.empty());
    const uint16_t pc = uint16_t(cpu[14] | cpu[15] << 8);
    if (moment == "queued") EXPECT_GT(le32(keyq, 2), 4u) << "no keys queued";
    if (moment == "playing") EXPECT_EQ(tape[21], 1) << "the tape is not playing";
    if (moment == "recording") EXPECT_EQ(tape[21], 2) << "the tape is not recording";
    if (moment == "sector") {
        EXPECT_NE(le32(fdc, 19), 0u) << "no write pending";
        const uint32_t at = le32(fdc, 23 + 512);
        EXPECT_TRUE(at > 0 && at < 512) << "the sector buffer at " << at;
    }
    if (moment == "handler") EXPECT_TRUE(pc > 0x7210 && pc < 0x722E) << "the PC at " << pc;
    if (moment == "halted") EXPECT_EQ(cpu[26 + 6], 1) << "not halted";
    if (moment == "mid-frame" || moment == "handler" || moment == "halted")
        EXPECT_NE(run_state[17], 0) << "at the start of a pass";
}

void PrintTo(const cut_case &c, std::ostream *os) { *os << c.name; }

class StateCut : public ::testing::TestWithParam<cut_case> {
protected:
    TempWorkDir work;

    // A working folder of its own with the ROM files.
    fs::path folder(const std::string &name, int machine) {
        const fs::path d = work.path() / name;
        fs::create_directories(d);
        if (machine == 0) {
            for (const char *rom : {"lynx48-1.rom", "lynx48-2.rom"})
                fs::copy_file(fs::path(rom_dir()) / rom, d / rom);
        } else {
            install_fixture_sets(d);
        }
        return d;
    }

    // The options that show where the machine stands, writing into `d`.
    static std::vector<std::string> outputs(const fs::path &d) {
        std::vector<std::string> a;
        for (int b = 0; b < 5; ++b)
            a.insert(a.end(), {"--dump-bank", std::to_string(b), (d / ("bank" + std::to_string(b))).string()});
        a.insert(a.end(), {"--screenshot", (d / "picture.png").string(), "--status", "--tape-counter"});
        return a;
    }
};

// What the runner printed without the status texts' two lines of the
// sound ring (after the 6845's lines): the host's playback, not the
// machine's state.
std::string machine_lines(const std::string &out) {
    std::string kept;
    int skip = 0;
    for (const std::string &line : lines(out)) {
        if (skip > 0) {
            --skip;
            continue;
        }
        kept += line + "\n";
        if (line.rfind("IntSkew:", 0) == 0) skip = 2;
    }
    return kept;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_P(StateCut, TheSecondHalfEndsWhereTheWholeRunEnds) {
    const cut_case &c = GetParam();
    if (c.machine == 0) REQUIRE_48K_ROMS();
    if (c.needs_sox && std::system("sox --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed";
    const std::vector<std::string> machine = {"--machine", std::to_string(c.machine)};
    const std::string state = (work.path() / "cut.state").string();

    // A recording to load, made by the ROM's own SAVE.
    const std::string wav = (work.path() / "program.wav").string();
    if (std::find(c.before.begin(), c.before.end(), "@WAV") != c.before.end()) {
        const fs::path d = folder("recorder", 0);
        {
            const auto r = run({"--dir", d.string(), "--frames", "300", "--tape-type", "4", "--type",
                                "10 PRINT \"CUT IN TWO\"\\r20 PRINT 6*7\\r", "--paste",
                                "SAVE \"P\"\\r", "--frames", "900", "--save-tape", wav});
            ASSERT_EQ(r.status, 0) << r.err;
        }
    }
    // @WAV the recording, @DIR/ the run's own folder.
    auto expand = [&](std::vector<std::string> args, const fs::path &dir) {
        for (std::string &a : args) {
            if (a == "@WAV") a = wav;
            if (a.rfind("@DIR/", 0) == 0) a = (dir / a.substr(5)).string();
        }
        return args;
    };

    const fs::path whole = folder("whole", c.machine);
    const auto w = run(std::vector<std::string>{"--dir", whole.string()} + machine +
                       expand(c.before, whole) + expand(c.after, whole) + outputs(whole));
    ASSERT_EQ(w.status, 0) << w.err;

    const fs::path first = folder("first", c.machine);
    const auto f = run(std::vector<std::string>{"--dir", first.string()} + machine +
                       expand(c.before, first) + std::vector<std::string>{"--save-state", state});
    ASSERT_EQ(f.status, 0) << f.err;

    expect_moment(c.moment, read_file(state));

    const fs::path second = folder("second", c.machine);
    const auto s = run(std::vector<std::string>{"--dir", second.string()} + machine +
                       std::vector<std::string>{"--load-state", state} + expand(c.after, second) +
                       outputs(second));
    ASSERT_EQ(s.status, 0) << s.err;

    // The status texts (registers, 6845) and the tape counter: the whole
    // run prints the same at its end.
    const std::string whole_out = machine_lines(w.out), second_out = machine_lines(s.out);
    ASSERT_GE(whole_out.size(), second_out.size());
    EXPECT_EQ(whole_out.substr(whole_out.size() - second_out.size()), second_out);
    for (int b = 0; b < 5; ++b)
        EXPECT_TRUE(read_file((whole / ("bank" + std::to_string(b))).string()) ==
                    read_file((second / ("bank" + std::to_string(b))).string()))
            << "bank " << b << " differs";
    EXPECT_TRUE(read_file((whole / "picture.png").string()) ==
                read_file((second / "picture.png").string()))
        << "the picture differs";
    for (const char *file : {"lynxdisk0", "lynxdisk1", "out.wav"})
        EXPECT_TRUE(read_file((whole / file).string()) == read_file((second / file).string()))
            << file << " differs";
}

const std::vector<std::string> boot = {"--frames", "300"};

INSTANTIATE_TEST_SUITE_P(
    Moments, StateCut,
    ::testing::Values(
        cut_case{"AtThePrompt", 0, boot, {"--frames", "100"}, false},
        cut_case{"WhileTypedTextIsQueued", 0,
                 boot + std::vector<std::string>{"--paste", "10 PRINT \"QUEUED\"\\rLIST\\rRUN\\r",
                                                 "--frames", "40"},
                 {"--frames", "400"}, false, "queued"},
        cut_case{"HalfWayThroughAWavLoad", 0,
                 boot + std::vector<std::string>{"--tape-type", "4", "--load-tape", "@WAV",
                                                 "--paste", "LOAD \"P\"\\r", "--frames", "250"},
                 {"--frames", "700", "--type", "RUN\\r", "--frames", "50"}, true, "playing"},
        cut_case{"HalfWayThroughASaveToWav", 0,
                 boot + std::vector<std::string>{"--tape-type", "4", "--type",
                                                 "10 PRINT \"SAVED\"\\r", "--paste",
                                                 "SAVE \"S\"\\r", "--frames", "200"},
                 {"--frames", "700", "--save-tape", "@DIR/out.wav"}, false, "recording"},
        cut_case{"InTheMiddleOfASectorWrite", 0,
                 boot + disk_writer() +
                     std::vector<std::string>{"--paste", "CALL &7400\\r", "--frames", "200"},
                 {"--frames", "600"}, false, "sector"},
        cut_case{"InsideAnInterruptHandler", 0,
                 boot + im2_program() +
                     std::vector<std::string>{"--paste", "CALL &7000\\r", "--frames", "30",
                                              "--until-pc", std::to_string(IM2_HANDLER), "200",
                                              "--step", "5"},
                 {"--frames", "200"}, false, "handler"},
        cut_case{"InHalt", 0,
                 boot + im2_program() +
                     std::vector<std::string>{"--paste", "CALL &7000\\r", "--frames", "30",
                                              "--until-pc", std::to_string(IM2_HALT), "200",
                                              "--step", "1"},
                 {"--frames", "200"}, false, "halted"},
        cut_case{"OnThe96kFixture", 1, {"--frames", "37", "--step", "1000"}, {"--frames", "100"},
                 false, "mid-frame"},
        cut_case{"OnThe128kFixture", 2, {"--frames", "37", "--step", "1000"}, {"--frames", "100"},
                 false, "mid-frame"}),
    [](const ::testing::TestParamInfo<cut_case> &i) { return std::string(i.param.name); });

} // namespace

namespace {

// The runner refuses a state of another machine type and a damaged one:
// exit status 1, the reason said, the actions after it not run, the
// working images as they were.
TEST(StateRunner, RefusesAStateOfAnotherMachineAndADamagedOne) {
    REQUIRE_48K_ROMS();
    TempWorkDir work;
    const fs::path fixture = work.path() / "fixture", lynx = work.path() / "lynx";
    fs::create_directories(fixture);
    fs::create_directories(lynx);
    install_fixture_sets(fixture);
    for (const char *rom : {"lynx48-1.rom", "lynx48-2.rom"})
        fs::copy_file(fs::path(rom_dir()) / rom, lynx / rom);
    const std::string of96 = (work.path() / "96k.state").string();
    auto r = run({"--dir", fixture.string(), "--machine", "1", "--frames", "10", "--save-state", of96});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"--dir", lynx.string(), "--frames", "10"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto disk0 = read_file((lynx / "lynxdisk0").string());
    r = run({"--dir", lynx.string(), "--frames", "10", "--load-state", of96, "--screen-text"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the state is one of a Lynx 96K (ROM set 1, 96K); the machine running "
                         "is a Lynx 48K (ROM set 0, 48K)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "") << "an action after the refused load ran";
    EXPECT_TRUE(read_file((lynx / "lynxdisk0").string()) == disk0);

    std::vector<uint8_t> damaged = read_file(of96);
    damaged[damaged.size() / 2] ^= 0x10;
    const std::string bad = (work.path() / "damaged.state").string();
    FILE *f = std::fopen(bad.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(damaged.data(), 1, damaged.size(), f);
    std::fclose(f);
    r = run({"--dir", fixture.string(), "--machine", "1", "--load-state", bad});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("damaged (its checksum does not match its contents)"), std::string::npos)
        << r.err;
}

} // namespace
