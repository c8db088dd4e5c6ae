#include "command_line/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>

#include "core/defaults.h"
#include "core/platform.h"
#include "version.h"

namespace {

constexpr int kUsageStatus = 2;
constexpr size_t kHelpColumn = 27;

// The usage error of a bad value.
std::string invalid_value(const std::string &message, const std::string &value) {
    std::string text = message;
    const size_t at = text.find("{}");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// Prints text on standard output: 0, or 1 when it could not take it.
int print(const std::string &text) {
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// A backslash right before a closing quote keeps the quote, in the command
// prompt's reading of a command line: -o "C:\My Sprites\" --sheet arrives
// as the one argument 'C:\My Sprites" --sheet'. No Windows name holds a
// quote, so a name that does is that mistake; the hint shows the name
// without the backslash. False, with the hint, for such a name.
bool check_quotes(const std::vector<std::string> &names, Error &error) {
    for (const std::string &name : names) {
        const size_t quote = name.find('"');
        if (quote == std::string::npos) continue;
        return fail(error, "'" + name + "' holds a quote: a backslash right before a closing quote keeps the quote and "
                                        "joins what follows; write \"" + name.substr(0, quote) +
                               "\" without that backslash");
    }
    return true;
}

}  // namespace

// A help text names a setting's range and default, written once in
// core/defaults.h, as "{min}", "{max}" and "{default}".
std::string with_range(std::string text, const SettingRange &range) {
    const std::pair<const char *, int> fields[] = {
        {"{min}", range.min}, {"{max}", range.max}, {"{default}", range.fallback}};
    for (const auto &[name, value] : fields) {
        for (size_t at; (at = text.find(name)) != std::string::npos;) {
            text.replace(at, std::char_traits<char>::length(name), std::to_string(value));
        }
    }
    return text;
}

bool parse_decimal(const std::string &text, size_t begin, size_t end, int &out) {
    if (begin >= end || end - begin > 9) return false;
    int value = 0;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

// CLI::Range alone reads the value as strtoll with base 0 does: it takes a
// sign, leading blanks and 0x... hexadecimal, and reads a leading 0 as
// octal ("010" is 8, "08" no number), where these options take decimal
// digits only ("08" is 8).
ValueCheck decimal_in(int min, int max) {
    return [min, max](std::string &text) {
        int value;
        if (!parse_decimal(text, 0, text.size(), value) || value < min || value > max) {
            return std::string("not a decimal number in range");
        }
        text = std::to_string(value);
        return std::string();
    };
}

ValueCheck one_of(std::initializer_list<const char *> words) {
    return [allowed = std::vector<std::string>(words.begin(), words.end())](std::string &text) {
        for (const std::string &word : allowed) {
            if (text == word) return std::string();
        }
        return std::string("not one of the words");
    };
}

ValueCheck not_empty() {
    return [](std::string &text) { return text.empty() ? std::string("empty") : std::string(); };
}

int transparent_value(const std::string &checked) {
    return checked == "none" ? kNoTransparentIndex : std::stoi(checked);
}

OptionSpec transparent_option(const char *help) {
    const ValueCheck index = decimal_in(kTransparentIndex.min, kTransparentIndex.max);
    return {"-t", "--transparent", "INDEX", with_range(help, kTransparentIndex),
            [index](std::string &text) { return text == "none" ? std::string() : index(text); },
            with_range("invalid transparent index '{}' (a colour-map index, {min} to {max}, or none)",
                       kTransparentIndex)};
}

OptionSpec force_option(const char *help) { return {"", "--force", nullptr, help}; }
OptionSpec other_file_option(const char *help) { return {"", "--other-file", nullptr, help}; }
OptionSpec quiet_option(const char *help) { return {"-q", "--quiet", nullptr, help}; }
OptionSpec help_option() { return {"-h", "--help", nullptr, "print this help and exit"}; }
OptionSpec version_option() { return {"-V", "--version", nullptr, "print the version and exit"}; }

bool CommandLine::flag(const std::string &long_name) const {
    const auto it = flags.find(long_name);
    return it != flags.end() && it->second;
}

std::string options_help(const std::vector<OptionSpec> &options) {
    std::string text;
    for (const OptionSpec &o : options) {
        std::string line = "  ";
        line += *o.short_name ? std::string(o.short_name) + ", " : "    ";
        line += o.long_name;
        if (o.value) line += std::string(" ") + o.value;
        line.resize(std::max(line.size() + 2, kHelpColumn), ' ');
        for (const char c : o.help) {
            line += c;
            if (c == '\n') line += std::string(kHelpColumn, ' ');
        }
        text += line + "\n";
    }
    return text;
}

int usage_error(const Program &program, const std::string &message) {
    // Names in any letters go out through write_text, which a console
    // shows in those letters.
    write_text(stderr, std::string(program.name) + ": " + message + "\nTry '" + program.name +
                           " --help' for more information.\n");
    return kUsageStatus;
}

bool read_command_line(const Program &program, int argc, char **argv, CommandLine &line, int &status) {
    if (argc == 2 && std::string(argv[1]) == "--bash-completion") {
        status = print(bash_completion(program));
        return false;
    }
#ifdef _WIN32
    // Windows programs print their help for /? as well.
    for (int k = 1; k < argc; ++k) {
        if (std::string(argv[k]) == "/?") {
            status = print(program.usage);
            return false;
        }
    }
#endif
    CLI::App app;
    app.set_help_flag();  // --help is an option of the table
    app.allow_extras();   // unknown options are told below, in our words
    // The checks are not attached to the options (Option::check): the
    // parse would then check every value of an option given twice, where
    // the last one alone counts ("--fps 0 --fps 5" is 5 frames a second);
    // it would report a bad value before seeing --help or --version, which
    // win over any value; and it words its messages its own way.
    std::map<std::string, std::string> values;
    for (const OptionSpec &o : program.options) {
        const std::string names = *o.short_name ? std::string(o.short_name) + "," + o.long_name : o.long_name;
        if (o.value) {
            app.add_option(names, values[o.long_name])->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        } else {
            app.add_flag(names, line.flags[o.long_name]);
        }
    }
    app.add_option("words", line.words);
    // CLI11 reads "--output=", nothing after the '=', as the option without
    // its value and takes the next argument for it: "--output= --force"
    // wrote a file named --force. Given as two arguments it is the empty
    // value, as -o "" gives it. Past "--" every argument is a word.
    std::vector<std::string> arguments(argv, argv + argc);
    for (size_t k = 1; k < arguments.size() && arguments[k] != "--"; ++k) {
        const std::string &a = arguments[k];
        if (a.size() < 2 || a.back() != '=') continue;
        const std::string name = a.substr(0, a.size() - 1);
        const bool takes_value = std::any_of(program.options.begin(), program.options.end(),
                                             [&](const OptionSpec &o) { return o.value && name == o.long_name; });
        if (!takes_value) continue;
        arguments[k] = name;
        arguments.insert(arguments.begin() + long(k) + 1, std::string());
        ++k;
    }
    std::vector<char *> args;
    for (std::string &a : arguments) args.push_back(a.data());
    argc = int(args.size());
    argv = args.data();
    status = kUsageStatus;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ArgumentMismatch &) {
        // Only an option at the very end can lack its value: any later
        // word would have been taken as the value.
        usage_error(program, std::string("option '") + argv[argc - 1] + "' needs an argument");
        return false;
    } catch (const CLI::ParseError &e) {
        usage_error(program, e.what());
        return false;
    }
    for (const std::string &extra : app.remaining()) {
        if (extra != "--") {
            usage_error(program, "unknown option '" + extra + "'");
            return false;
        }
    }
    if (line.flag("--help")) {
        status = print(program.usage);
        return false;
    }
    if (line.flag("--version")) {
        status = print(std::string(program.name) + " " + VESTREL_VERSION + "\n");
        return false;
    }
    // The values given, in the table's order: the first bad one is the
    // error. A check may write its value in a plain form ("08" as "8").
    std::vector<std::string> names = line.words;
    for (const OptionSpec &o : program.options) {
        if (!o.value || app.count(o.long_name) == 0) continue;
        std::string value = values[o.long_name];
        const std::string as_given = value;
        if (o.check && !o.check(value).empty()) {
            usage_error(program, invalid_value(o.invalid, as_given));
            return false;
        }
        if (o.names_a_file) names.push_back(value);
        line.values[o.long_name] = value;
    }
#ifdef _WIN32
    if (Error error; !check_quotes(names, error)) {
        usage_error(program, error.text());
        return false;
    }
#else
    (void)check_quotes;
#endif
    status = 0;
    return true;
}
