// build/rudurar-headless run from a test, in the working directory, as a
// script runs it: its exit status and what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "work_dir.h"

struct run_result {
    int status;
    std::string out, err;
};

// A file's whole contents as text.
inline std::string slurp(const std::string &name) {
    const auto bytes = read_file(name);
    return {bytes.begin(), bytes.end()};
}

// Run the headless runner in the working directory. Arguments are passed
// through the shell in single quotes.
inline run_result run(const std::vector<std::string> &args) {
    std::string cmd = RUDURAR_HEADLESS;
    for (const std::string &a : args) {
        std::string quoted = "'";
        for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        cmd += " " + quoted + "'";
    }
    cmd += " >stdout.txt 2>stderr.txt";
    const int raw = std::system(cmd.c_str());
    run_result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp("stdout.txt"), slurp("stderr.txt")};
    std::filesystem::remove("stdout.txt");
    std::filesystem::remove("stderr.txt");
    return r;
}

// A text's lines, without their line ends.
inline std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}
