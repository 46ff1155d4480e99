// A program's command line from the table of options: parsing, usage
// errors and the usage text.
#include "command_line/options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The synopsis is wrapped at this width; its lines after the first are
// indented under the first option.
constexpr size_t SYNOPSIS_WIDTH = 80;
// Help text starts in this column; an option longer than the room before
// it has its help on the next line.
constexpr size_t HELP_COLUMN = 21;

// A number as the options take it: decimal digits, or hexadecimal digits
// after 0x (0X), and a minus sign before decimal digits where the range
// goes below zero; nothing else, not a blank, a plus sign or a trailing
// letter. `words_said`, when given, names the words the option takes
// instead, in the error.
long parse_number(const std::string &option, const char *arg, long lo, long hi,
                  const char *words_said = nullptr) {
    const std::string text = arg;
    // The prefix alone counts as hexadecimal, so a bare "0x" has no digits left after it and is
    // refused below.
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // Where lo is 0 or more the sign is not skipped, so "-5" fails the digit test instead of being
    // read as a negative number.
    const bool minus = !hex && lo < 0 && !text.empty() && text[0] == '-';
    const size_t first = hex ? 2 : minus ? 1 : 0;
    bool digits = text.size() > first;
    for (size_t i = first; i < text.size() && digits; ++i) {
        // The character tests are undefined for a negative char, so a byte above 127 is made
        // unsigned first.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        digits = hex ? std::isxdigit(c) != 0 : std::isdigit(c) != 0;
    }
    // Every digit past the first significant fifteen only makes it larger:
    // such a number is out of every range the options have.
    long v = 0;
    bool too_large = false;
    if (digits) {
        for (size_t i = first; i < text.size(); ++i) {
            const int d = std::isdigit(static_cast<unsigned char>(text[i]))
                              ? text[i] - '0'
                              : std::tolower(static_cast<unsigned char>(text[i])) - 'a' + 10;
            // Once v passes 2^47 it stops growing and only the flag counts. Up to there v * 16 +
            // 15 stays far inside a 64-bit long, so no input, however long, overflows it. Leading
            // zeros keep v at 0 and do no harm.
            if (v > (1L << 47)) too_large = true;
            else v = v * (hex ? 16 : 10) + d;
        }
        if (minus) v = -v;
    }
    // usage_error does not return, so a value that gets past this test is well formed and within
    // lo..hi.
    if (!digits || too_large || v < lo || v > hi) {
        const std::string range = "a whole number from " + std::to_string(lo) + " to " +
                                  std::to_string(hi);
        usage_error(option + " needs " + (words_said ? std::string(words_said) + " or " : "") +
                    range + ", not '" + arg + "'" +
                    (digits ? "" : ": a number is decimal digits, or hexadecimal digits after 0x"));
    }
    return v;
}

// Copies s, replacing each backslash pair by one character; \r and \n both become a carriage
// return.
std::string unescape(const std::string &option, const char *s) {
    std::string out;
    for (; *s; ++s) {
        if (*s != '\\') {
            out += *s;
            continue;
        }
        // Steps onto the character after the backslash. If the text ends there, this is the
        // terminating zero: the default case exits the program, so the loop's own ++s cannot run
        // past the end.
        switch (*++s) {
        case 'r':
        case 'n':
            out += '\r';
            break;
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case 'e':
            out += '\x1b'; // the ESCAPE key
            break;
        default:
            usage_error(option + ": unknown escape '\\" + (*s ? std::string(1, *s) : "") +
                        "' (use \\r, \\n, \\e, \\\" or \\\\)");
        }
    }
    return out;
}

// The index of `word` among the '|'-separated `words`, or -1.
long word_index(const char *words, const std::string &word) {
    long index = 0;
    // The loop has no condition: it leaves by a match or after the last word. In "A|B", "B" fails
    // against the first word, w moves past the bar, and index 1 is returned.
    for (const char *w = words;; ++index) {
        const char *end = std::strchr(w, '|');
        const size_t n = end ? size_t(end - w) : std::strlen(w);
        // Lengths are compared first, so neither a prefix of a word nor a longer text matches;
        // case matters.
        if (word.size() == n && word.compare(0, n, w, n) == 0) return index;
        if (!end) return -1;
        w = end + 1;
    }
}

// Checks one argument by its kind and fills the fields that kind uses; the others keep their
// defaults. A bad argument ends the program in usage_error, so callers need no failure check.
arg_value parse_arg(const std::string &option, const option_arg &a, const char *text) {
    arg_value v;
    switch (a.kind) {
    case ARG_NUMBER: v.number = parse_number(option, text, a.lo, a.hi); break;
    case ARG_FILE:
    case ARG_DIR:
        v.text = text;
        if (v.text.empty()) usage_error(option + " needs " + a.what + ", not an empty name");
        break;
    case ARG_TEXT:
        // Unescaped before the check, so takes_char judges the characters the action will get,
        // such as a carriage return, not the backslash spelling.
        v.text = unescape(option, text);
        for (char c : v.text)
            if (a.takes_char && !a.takes_char(c)) {
                char code[8];
                // Without the unsigned cast a negative char would be sign-extended and print as
                // eight hexadecimal digits.
                std::snprintf(code, sizeof code, "0x%02x", unsigned(static_cast<unsigned char>(c)));
                usage_error(option + ": " + a.char_refused + " '" + std::string(1, c) + "' (" +
                            code + ")");
            }
        break;
    case ARG_WORD:
        v.text = text;
        v.number = word_index(a.words, v.text);
        if (v.number < 0)
            usage_error(option + " needs " + a.words_said + ", not '" + v.text + "'");
        break;
    case ARG_RANGE: {
        const std::string t = text;
        const size_t colon = t.find(':');
        // The address comes first because it bounds the length: with hi 65535 and address 65520,
        // LEN may be 1 to 16. Without a colon substr takes the whole text and length stays 1;
        // "100:" has an empty length and is refused.
        v.number = parse_number(option, t.substr(0, colon).c_str(), a.lo, a.hi);
        if (colon != std::string::npos)
            v.length = parse_number(option + " (the length after ':')",
                                    t.substr(colon + 1).c_str(), 1, a.hi + 1 - v.number);
        break;
    }
    case ARG_WORD_OR_NUMBER:
        // Words are tried before numbers. A non-empty text in the result is what tells a word's
        // index from a number given as such.
        v.number = word_index(a.words, text);
        if (v.number >= 0)
            v.text = text;
        else
            v.number = parse_number(option, text, a.lo, a.hi, a.words_said);
        break;
    }
    return v;
}

// The program reading its command line now.
const command_line_spec *current_spec = nullptr;
// Built by parse_options before it reads any argument, so that usage_error can print it; empty
// until then.
std::string current_usage;

// "--option ARG ARG" as the usage writes it.
std::string spelled(const program_option &o) {
    std::string s = o.name;
    for (const option_arg &a : o.args) s += std::string(" ") + a.name;
    return s;
}

} // namespace

// Callers rely on this not returning: they go on without a check of their own. current_spec stays
// set after parsing, so the spec must outlive any later call.
void usage_error(const std::string &message) {
    const char *program = current_spec ? current_spec->program : "rudurar";
    std::fprintf(stderr, "%s: %s (try --help)\n", program, message.c_str());
    if (current_spec && current_spec->usage_on_error) std::fputs(current_usage.c_str(), stderr);
    std::exit(2);
}

std::string usage_text(const program_option *all, int count, const command_line_spec &spec) {
    std::vector<const program_option *> options;
    for (int i = 0; i < count; ++i)
        if (all[i].programs & spec.programs) options.push_back(&all[i]);
    const std::string head = std::string("usage: ") + spec.program + " ";
    // `text` collects the whole result, while `line` holds just the synopsis line being filled, to
    // measure it.
    std::string text = head, line = head;
    const std::string indent(head.size(), ' ');
    int group = options.empty() ? 0 : options[0]->group;
    for (const program_option *o : options) {
        std::string item = "[";
        item += spelled(*o);
        item += ']';
        // The 1 is the blank before the item: a line of 70 takes an item of 9 (80 in all), but one
        // of 10 wraps.
        const bool fits = line.size() + 1 + item.size() <= SYNOPSIS_WIDTH;
        // A line equal to head or indent has no item yet. Its first item goes in without a break
        // or blank, even when too wide, so no empty line appears.
        if (line != head && line != indent && (o->group != group || !fits)) {
            text += "\n" + indent;
            line = indent;
        } else if (line != head && line != indent) {
            text += " ";
            line += " ";
        }
        text += item;
        line += item;
        group = o->group;
    }
    text += spec.operands;
    text += "\n";
    text += spec.about;
    for (const program_option *o : options) {
        if (!o->help) continue;
        const std::string name = "  " + spelled(*o);
        text += name;
        // A name of 15 characters gets 6 blanks; one of exactly 21 gets a single blank, so its
        // help starts one column later; a longer one moves its help down a line.
        if (name.size() < HELP_COLUMN)
            text += std::string(HELP_COLUMN - name.size(), ' ');
        else if (name.size() == HELP_COLUMN)
            text += " ";
        else
            text += "\n" + std::string(HELP_COLUMN, ' ');
        for (const char *h = o->help; *h; ++h) {
            text += *h;
            if (*h == '\n') text += std::string(HELP_COLUMN, ' ');
        }
        text += "\n";
    }
    text += spec.footer;
    return text;
}

parsed_command_line parse_options(const program_option *options, int count, int argc,
                                  char **argv, const command_line_spec &spec) {
    // Set before anything is parsed, since every usage error below takes the program's name and
    // usage text from these two.
    current_spec = &spec;
    current_usage = usage_text(options, count, spec);
    parsed_command_line parsed;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Acts when reached: a mistake earlier on the line is reported instead, and a --help
        // standing where an option expects its argument is taken as that argument.
        if (name == "--help" || name == "-h") {
            std::fputs(current_usage.c_str(), stdout);
            std::exit(0);
        }
        if (name == "--version") {
            std::printf("%s\n", spec.version);
            std::exit(0);
        }
        if (name.empty() || name[0] != '-' || name == "-") {
            if (!spec.file_operand) usage_error("unknown option '" + name + "'");
            if (!parsed.file.empty())
                usage_error("one file at a time: '" + parsed.file + "' and '" + name + "'");
            // An empty name must not be stored, because an empty parsed.file means that no file
            // has been given yet.
            if (name.empty()) usage_error("an empty file name");
            parsed.file = name;
            continue;
        }
        const program_option *o = nullptr;
        // The program mask is part of the match, so a name may stand in the table once for each
        // program; the first fitting entry wins.
        for (int k = 0; k < count && !o; ++k)
            if (name == options[k].name && (options[k].programs & spec.programs)) o = &options[k];
        if (!o) usage_error("unknown option '" + name + "'");
        // Keeps a pointer into the table, which must therefore outlive the returned result.
        given_option g{o, {}};
        for (const option_arg &a : o->args) {
            if (i + 1 >= argc) usage_error(name + " needs " + a.what);
            // Consumes the next word whatever it looks like, so "-5" can be an argument without
            // being taken for an option.
            g.args.push_back(parse_arg(name, a, argv[++i]));
        }
        parsed.options.push_back(std::move(g));
    }
    return parsed;
}
