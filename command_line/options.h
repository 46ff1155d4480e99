// The command lines of RUDURAR's programs: one table of options, from which
// the parser, the order of the actions and the usage text all come. Each
// option names its arguments (what they are, their range), its place in
// the usage's synopsis, its help text, the programs it belongs to and the
// action it runs. The table itself is command_line/lynx_options.h.
#pragma once

#include <string>
#include <vector>

// What an option's argument is.
enum option_arg_kind {
    ARG_NUMBER, // a whole number from lo to hi: decimal digits, or hexadecimal digits
                // after 0x; a minus sign before decimal digits only where lo < 0
    ARG_FILE,   // a file name, taken as it is, not empty
    ARG_DIR,    // a folder's name, not empty
    ARG_TEXT,   // text with the escapes \r, \n, \" and \\ (Return, Return, ", \)
    ARG_WORD,   // one of the words in `words` (separated by '|')
    ARG_WORD_OR_NUMBER, // one of the words in `words`, or a whole number from lo to hi
    ARG_RANGE  // ADDR or ADDR:LEN, numbers as ARG_NUMBER takes them: ADDR from lo
               // to hi, LEN from 1 (the default) to what reaches hi
};

struct option_arg {
    const char *name; // in the usage: "N", "FILE", "A|B"
    const char *what; // in a usage error: "a number", "a file name"
    option_arg_kind kind;
    long lo = 0, hi = 0;              // ARG_NUMBER
    const char *words = nullptr;      // ARG_WORD: "A|B"
    const char *words_said = nullptr; // ARG_WORD, in a usage error: "A or B"
    // ARG_TEXT: the characters it may hold once unescaped (nullptr: any),
    // and what a usage error says of one it may not: "has no key for".
    bool (*takes_char)(char) = nullptr;
    const char *char_refused = nullptr;
};

// An argument as given: its number (ARG_NUMBER; for ARG_WORD the index of
// the word; for ARG_RANGE the address, `length` its length) and its text (ARG_FILE, ARG_DIR, ARG_TEXT unescaped, ARG_WORD).
// ARG_WORD_OR_NUMBER gives a word as ARG_WORD does, a number with an empty
// text.
struct arg_value {
    long number = 0;
    long length = 1; // ARG_RANGE
    std::string text;
};

// What an action tells the program. ACTION_STOPPED: a breakpoint stopped the
// machine, which the action has reported; the actions after it do not run.
enum action_result { ACTION_DONE = 0, ACTION_FAILED = 1, ACTION_STOPPED = 3 };

// The programs an option belongs to.
enum option_programs { FOR_RUNNER = 1, FOR_DESKTOP = 2, FOR_BOTH = 3 };

// When a given option acts.
enum option_time {
    AT_SETUP,  // while the command line is read, before the machine starts (the folder)
    AT_ACTION  // in the order given, once the machine runs
};

struct program_option {
    const char *name;
    std::vector<option_arg> args;
    // The synopsis of the usage text is wrapped in groups: an option of
    // another group than the one before begins a new line.
    int group;
    // Lines of the option's help in the usage text; nullptr: not listed.
    const char *help;
    int programs; // enum option_programs
    option_time time;
    // Carried out at its time.
    action_result (*action)(const arg_value *args);
    // Given before every other action (of those that have this), it says
    // where the machine starts instead of being an action.
    void (*at_start)(const arg_value *args) = nullptr;
};

// One option as given on the command line.
struct given_option {
    const program_option *option;
    std::vector<arg_value> args;
};

// How a program reads its command line.
struct command_line_spec {
    const char *program;  // its name, for the usage and usage errors
    const char *version;  // what --version prints
    int programs;         // the options it takes (enum option_programs)
    const char *operands; // after the options in the synopsis: " ..." or " [FILE]"
    bool file_operand;    // whether one FILE may follow the options
    bool usage_on_error;  // a usage error prints the usage text too
    const char *about;    // after the synopsis
    const char *footer;   // after the options' help
};

// The command line read against the table: the options in the order given
// and the FILE operand ("" when none).
struct parsed_command_line {
    std::vector<given_option> options;
    std::string file;
};

// Exit status 2 with "PROGRAM: message (try --help)" on standard error
// (and the usage text, for a program whose usage_on_error is set).
[[noreturn]] void usage_error(const std::string &message);

// The usage text of `spec`'s program: the synopsis after "usage: PROGRAM",
// the about text, each listed option of its own with its help, the footer.
std::string usage_text(const program_option *options, int count, const command_line_spec &spec);

// Every option of argv in order, checked against the table: an unknown
// option (or one of the other program), a missing argument, a number that
// is not one or out of its range, a word not among its words, an empty
// file or folder name, a text with an unknown escape or a character it may
// not hold, an operand where none is taken or a second one, is a usage
// error. Every argument is checked here, before any action runs, so that a
// usage error changes nothing. --help or -h prints the usage and --version the version, each then
// ending the program with status 0.
parsed_command_line parse_options(const program_option *options, int count, int argc,
                                  char **argv, const command_line_spec &spec);
