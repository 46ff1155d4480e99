// The figures of a benchmark run several times: the median of the runs and
// their spread (the lowest and the highest), so that one run slowed by the
// rest of the host does not make the figure; the processor time the
// benchmark's thread was given, which a host busy with other work takes
// away from the wall clock but not from it. Reading the count of runs from
// the command line too.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

struct run_spread {
    double median, min, max;
};

// The median (the mean of the middle two for an even count) and the
// extremes of `values`; all 0 for none.
inline run_spread spread_of(std::vector<double> values) {
    if (values.empty()) return {0, 0, 0};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// "median M (spread LO-HI)", each figure with `decimals` decimals.
inline void print_spread(const run_spread &s, int decimals) {
    std::printf("median %.*f (spread %.*f-%.*f)", decimals, s.median, decimals, s.min, decimals,
                s.max);
}

// Seconds of processor time the calling thread has had.
inline double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A count given on the command line (frames, loads, runs): a whole number
// from 1 to `most`, else 0 after saying on standard error what is wrong.
inline long parse_count(const char *program, const char *text, const char *what,
                        long most = 1000000000L) {
    char *end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < 1 || n > most) {
        std::fprintf(stderr, "%s: bad count of %s \"%s\" (1 to %ld)\n", program, what, text, most);
        return 0;
    }
    return n;
}

inline int parse_runs(const char *program, const char *text) {
    return static_cast<int>(parse_count(program, text, "runs", 1000));
}
