// Where the tests find their data (the environment first, else the folder
// the build was configured with, ../shared beside the checkout), and what a
// test does when its data is not there: in CI (CI=true) it fails, since a
// suite that skips its real-data tests proves nothing; run by hand it skips.
// Either way it says what it did not find.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// The Z80 test suites (fuse/, zex/, sst-block/): $RUDURAR_Z80TESTS_DIR or
// the default.
inline std::string z80tests_dir() {
    if (const char *env = std::getenv("RUDURAR_Z80TESTS_DIR"); env && *env) return env;
    return RUDURAR_DEFAULT_Z80TESTS_DIR;
}

// The Lynx ROM images: $RUDURAR_ROM_DIR or the default.
inline std::string rom_dir() {
    if (const char *env = std::getenv("RUDURAR_ROM_DIR"); env && *env) return env;
    return RUDURAR_DEFAULT_ROM_DIR;
}

// True when missing test data must fail the test: CI sets CI=true.
inline bool missing_data_fails() {
    const char *ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

// The message for Z80 test data not found at `path`.
inline std::string z80_data_missing(const std::string &what, const std::string &path) {
    return what + " not found: " + path +
           " (set RUDURAR_Z80TESTS_DIR to the folder holding fuse/, zex/ and sst-block/)";
}

// Ends the running gtest test because its data is missing: a failure under
// CI, a skip otherwise, with `message` in both cases. (A macro so that
// FAIL/GTEST_SKIP return from the test itself; the file using it includes
// gtest.)
#define MISSING_TEST_DATA(message)                                     \
    do {                                                               \
        const std::string missing_test_data_ = (message);              \
        if (missing_data_fails()) FAIL() << missing_test_data_;        \
        GTEST_SKIP() << missing_test_data_;                            \
    } while (0)

// The same outside a test, for a test binary that finds out before gtest
// runs a test (a case listed from data that has gone since): the line on
// stderr carries gtest's skip mark only when a skip is allowed, so ctest
// reports the run skipped by hand and failed (no test passed) under CI.
inline void report_missing_data(const std::string &message) {
    std::fprintf(stderr, "%s%s\n", missing_data_fails() ? "" : "[  SKIPPED ] ", message.c_str());
}
