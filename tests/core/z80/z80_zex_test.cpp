// ZEXDOC and ZEXALL, Frank D. Cringle's instruction exercisers, run under
// the small CP/M of cpm_harness. Each prints one line per instruction group,
// ending in "OK" or carrying "ERROR **** crc expected:... found:...".
// ZEXDOC checks the documented flags only, ZEXALL also the two undocumented
// ones (bits 3 and 5). Each runs about 4.7e10 T-states.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cpm_harness.h"
#include "test_data.h"

namespace {

// Both programs exercise the same 67 groups (their tests: table).
constexpr int kGroups = 67;

// Far above the ~4.7e10 T-states a good run takes; a processor that loses
// its way stops here instead of running until the ctest time-out.
constexpr uint64_t kTstateLimit = 60'000'000'000ULL;

// The test name and the file stem of each program.
struct ZexProgram {
    const char *name;
};

std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

bool ends_with(const std::string &s, const std::string &tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class ZexTest : public testing::TestWithParam<ZexProgram> {};

TEST_P(ZexTest, EveryGroupPasses) {
    const ZexProgram &zex = GetParam();
    const std::string path = z80tests_dir() + "/zex/" + zex.name + ".com";
    const auto program = cpm::load_file(path);
    if (!program) MISSING_TEST_DATA(z80_data_missing("ZEX test data", path));

    // Show the lines as they come, so a slow or stuck run is visible in the
    // log before the time-out.
    std::cout << "---- " << zex.name << " output ----\n" << std::flush;
    const cpm::RunResult result =
        cpm::run(*program, kTstateLimit, [](std::string_view text) {
            std::cout << text;
            if (text.find('\n') != std::string_view::npos)
                std::cout << std::flush;
        });
    std::cout << "\n---- end of output; " << result.tstates << " T-states ----\n"
              << std::flush;

    const std::vector<std::string> lines = split_lines(result.output);
    int groups = 0;
    std::ostringstream failed;
    for (const std::string &line : lines) {
        const bool error = line.find("ERROR") != std::string::npos;
        if (error)
            failed << "  " << line << '\n';
        if (error || ends_with(line, "  OK"))
            ++groups;
    }

    EXPECT_TRUE(result.finished)
        << zex.name << " did not get back to CP/M within " << kTstateLimit
        << " T-states";
    ASSERT_FALSE(lines.empty()) << zex.name << " printed nothing";
    EXPECT_EQ(lines.front(), "Z80 instruction exerciser");
    EXPECT_EQ(failed.str(), "") << "groups with a wrong CRC:\n" << failed.str();
    EXPECT_EQ(groups, kGroups) << "group lines counted";
    EXPECT_EQ(lines.back(), "Tests complete");

    if (HasFailure())
        ADD_FAILURE() << "whole " << zex.name << " output:\n" << result.output;
}

INSTANTIATE_TEST_SUITE_P(Zex, ZexTest,
                         testing::Values(ZexProgram{"zexdoc"}, ZexProgram{"zexall"}),
                         [](const testing::TestParamInfo<ZexProgram> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
