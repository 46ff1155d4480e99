// The runner's command line from its table of options: parsing, usage
// errors and the usage text.
#include "headless/runner_options.h"

#include <cctype>
#include <cerrno>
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

// A number in decimal, or in hexadecimal after 0x.
long parse_number(const std::string &option, const char *arg, long lo, long hi) {
    // The base is picked here rather than left to strtol, so a leading zero stays decimal: "010"
    // is ten, not octal eight. The prefix counts only at the very start, so "-0x10" is read as
    // decimal, stops at the x and is refused.
    const bool hex = (arg[0] == '0' && (arg[1] == 'x' || arg[1] == 'X'));
    const char *digits = hex ? arg + 2 : arg;
    char *end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    const long v = std::strtol(digits, &end, hex ? 16 : 10);
    // After 0x, strtol would still take a sign or spaces, so "0x-5" would pass as -5; the digit
    // test refuses it.
    if (!*digits || *end || errno == ERANGE || v < lo || v > hi ||
        (hex && !std::isxdigit(static_cast<unsigned char>(*digits))))
        usage_error(option + " needs a whole number from " + std::to_string(lo) + " to " +
                    std::to_string(hi) + ", not '" + arg + "'");
    return v;
}

std::string unescape(const std::string &option, const char *s) {
    std::string out;
    for (; *s; ++s) {
        if (*s != '\\') {
            out += *s;
            continue;
        }
        // A backslash at the end of the text lands on the terminator and goes to default, which
        // exits, so the loop never steps past the end.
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
        default:
            usage_error(option + ": unknown escape '\\" + (*s ? std::string(1, *s) : "") +
                        "' (use \\r, \\n, \\\" or \\\\)");
        }
    }
    return out;
}

// The index of `word` among the '|'-separated `words`, or -1.
long word_index(const char *words, const std::string &word) {
    long index = 0;
    for (const char *w = words;; ++index) {
        const char *end = std::strchr(w, '|');
        const size_t n = end ? size_t(end - w) : std::strlen(w);
        // Lengths are compared first, so a mere prefix of a word does not match. For "B" in "A|B",
        // the first pass compares "A", the second compares "B" and returns 1.
        if (word.size() == n && word.compare(0, n, w, n) == 0) return index;
        if (!end) return -1;
        w = end + 1;
    }
}

// Usage errors end the program, so a value that is returned has passed its kind's checks. An empty
// file name is let through, an empty folder name is not.
arg_value parse_arg(const std::string &option, const option_arg &a, const char *text) {
    arg_value v;
    switch (a.kind) {
    case ARG_NUMBER: v.number = parse_number(option, text, a.lo, a.hi); break;
    case ARG_FILE: v.text = text; break;
    case ARG_DIR:
        v.text = text;
        if (v.text.empty()) usage_error(option + " needs " + a.what + ", not an empty name");
        break;
    case ARG_TEXT: v.text = unescape(option, text); break;
    case ARG_WORD:
        v.text = text;
        v.number = word_index(a.words, v.text);
        if (v.number < 0)
            usage_error(option + " needs " + a.words_said + ", not '" + v.text + "'");
        break;
    }
    return v;
}

// "--option ARG ARG" as the usage writes it.
std::string spelled(const runner_option &o) {
    std::string s = o.name;
    for (const option_arg &a : o.args) s += std::string(" ") + a.name;
    return s;
}

} // namespace

const char *program_name = "rudurar-headless";

void usage_error(const std::string &message) {
    std::fprintf(stderr, "%s: %s (try --help)\n", program_name, message.c_str());
    std::exit(2);
}

// The table needs at least one entry, since the first one's group is read before the loop.
std::string usage_text(const runner_option *options, int count, const char *about,
                       const char *footer) {
    const std::string head = std::string("usage: ") + program_name + " ";
    // `text` collects the whole usage; `line` mirrors only its current line, to measure the width.
    std::string text = head, line = head;
    const std::string indent(head.size(), ' ');
    int group = options[0].group;
    for (int i = 0; i < count; ++i) {
        std::string item = "[";
        item += spelled(options[i]);
        item += ']';
        // The 1 is the space before the item: after 60 characters an item of 19 still fits in 80,
        // one of 20 wraps.
        const bool fits = line.size() + 1 + item.size() <= SYNOPSIS_WIDTH;
        // The first item of a line never wraps, so an overlong one stands alone instead of leaving
        // a blank line before it.
        if (line != head && line != indent && (options[i].group != group || !fits)) {
            text += "\n" + indent;
            line = indent;
        } else if (line != head && line != indent) {
            text += " ";
            line += " ";
        }
        text += item;
        line += item;
        group = options[i].group;
    }
    text += " ...\n";
    text += about;
    for (int i = 0; i < count; ++i) {
        const runner_option &o = options[i];
        // Such an option still appears in the synopsis above.
        if (!o.help) continue;
        const std::string name = "  " + spelled(o);
        text += name;
        // The name's two leading spaces count: 15 characters get 6 spaces of padding, while
        // exactly 21 get one, which puts the help a column further right.
        if (name.size() < HELP_COLUMN)
            text += std::string(HELP_COLUMN - name.size(), ' ');
        else if (name.size() == HELP_COLUMN)
            text += " ";
        else
            text += "\n" + std::string(HELP_COLUMN, ' ');
        for (const char *h = o.help; *h; ++h) {
            text += *h;
            // Continuation lines are indented here, so help text carries no indentation of its own
            // and needs no final newline.
            if (*h == '\n') text += std::string(HELP_COLUMN, ' ');
        }
        text += "\n";
    }
    text += footer;
    return text;
}

// Nothing is carried out here, so a mistake late in the command line is reported before the caller
// has any options to act on.
std::vector<given_option> parse_options(const runner_option *options, int count, int argc,
                                        char **argv, const std::string &usage) {
    std::vector<given_option> given;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            std::fputs(usage.c_str(), stdout);
            std::exit(0);
        }
        const runner_option *o = nullptr;
        for (int k = 0; k < count && !o; ++k)
            if (name == options[k].name) o = &options[k];
        if (!o) usage_error("unknown option '" + name + "'");
        // This keeps a pointer into the table, which must outlive the result.
        given_option g{o, {}};
        for (const option_arg &a : o->args) {
            if (i + 1 >= argc) usage_error(name + " needs " + a.what);
            // The next word is taken whatever it looks like, so "--help" in an argument's place is
            // that argument.
            g.args.push_back(parse_arg(name, a, argv[++i]));
        }
        given.push_back(std::move(g));
    }
    return given;
}
