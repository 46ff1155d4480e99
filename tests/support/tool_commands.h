// Independent tools (sox, soxi, ...) run from a test through the shell.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Whether `command` ran and ended with status 0 (its errors hidden).
inline bool run_ok(const std::string &command) {
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// What `command` printed on its standard output, without the trailing
// line ends and spaces.
inline std::string command_output(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}
