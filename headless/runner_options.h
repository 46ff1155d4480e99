// The runner's command line: one table of options, from which the parser,
// the order of the actions and the usage text all come. Each option names
// its arguments (what they are, their range), its place in the usage's
// synopsis, its help text and the action it runs.
#pragma once

#include <string>
#include <vector>

// What an option's argument is.
enum option_arg_kind {
    ARG_NUMBER, // a whole number from lo to hi, decimal or hexadecimal with 0x
    ARG_FILE,   // a file name, taken as it is
    ARG_DIR,    // a folder's name, not empty
    ARG_TEXT,   // text with the escapes \r, \n, \" and \\ (Return, Return, ", \)
    ARG_WORD    // one of the words in `words` (separated by '|')
};

struct option_arg {
    const char *name; // in the usage: "N", "FILE", "A|B"
    const char *what; // in a usage error: "a number", "a file name"
    option_arg_kind kind;
    long lo = 0, hi = 0;        // ARG_NUMBER
    const char *words = nullptr; // ARG_WORD: "A|B"
    const char *words_said = nullptr; // ARG_WORD, in a usage error: "A or B"
};

// An argument as given: its number (ARG_NUMBER; for ARG_WORD the index of
// the word) and its text (ARG_FILE, ARG_TEXT unescaped, ARG_WORD).
struct arg_value {
    long number = 0;
    std::string text;
};

// What an action tells the runner.
enum action_result { ACTION_DONE = 0, ACTION_FAILED = 1 };

struct runner_option {
    const char *name;
    std::vector<option_arg> args;
    // The synopsis of the usage text is wrapped in groups: an option of
    // another group than the one before begins a new line.
    int group;
    // Lines of the option's help in the usage text; nullptr: not listed.
    const char *help;
    // Carried out in the order given on the command line.
    action_result (*action)(const arg_value *args);
    // Given before every other action (of those that have this), it says
    // where the machine starts instead of being an action.
    void (*at_start)(const arg_value *args) = nullptr;
};

// One option as given on the command line.
struct given_option {
    const runner_option *option;
    std::vector<arg_value> args;
};

// Exit status 2 with "PROGRAM: message (try --help)" on standard error.
[[noreturn]] void usage_error(const std::string &message);

// The table's usage text: the synopsis after "usage: PROGRAM", `about`, each
// listed option with its help, then `footer`.
std::string usage_text(const runner_option *options, int count, const char *about,
                       const char *footer);

// Every option of argv in order, checked against the table: an unknown
// option, a missing argument or one out of its range is a usage error.
// --help or -h prints `usage` and ends the program with status 0.
std::vector<given_option> parse_options(const runner_option *options, int count, int argc,
                                        char **argv, const std::string &usage);

// The program's name for usage errors and the usage text.
extern const char *program_name;
