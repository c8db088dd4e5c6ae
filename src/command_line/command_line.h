// What the command-line programs share: their options read through one
// parser (CLI11 underneath), the options they have in common, --help and
// Windows' /?, --version, usage errors and the hint for a name that the
// command prompt's quoting broke.
//
// A program states its options once, in a table: the parser is built from
// it and the help text printed from it. A help text may name a setting's
// range and default (core/defaults.h) as {min}, {max} and {default}.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "core/defaults.h"
#include "core/error.h"

// The check of an option's value: empty when the value is good, else why
// not; it may write the value in a plain form ("08" as "8"). An empty
// function checks nothing. (The parser underneath is CLI11; it stays in
// command_line.cpp, whose one compile is the price of its large header.)
using ValueCheck = std::function<std::string(std::string &)>;

// One option of a program.
struct OptionSpec {
    const char *short_name;  // "-o", "" for none
    const char *long_name;   // "--output"
    const char *value;       // the value's name in the help, nullptr for a flag
    std::string help;        // lines after the first start at the help column
    ValueCheck check{};      // for a value: whether it is good
    std::string invalid{};   // the usage error of a bad value, {} standing for the value
    bool names_a_file = false;      // its value is a file or folder name (the quoting hint reads it)
};

// The options the programs share, each stated once.
OptionSpec transparent_option(const char *help);  // -t INDEX|none; {min}, {max}, {default} its range
OptionSpec force_option(const char *help);        // --force
OptionSpec other_file_option(const char *help);   // --other-file
OptionSpec quiet_option(const char *help);        // -q
OptionSpec help_option();                         // -h, --help
OptionSpec version_option();                      // -V, --version

// A decimal number of at most nine digits (costume numbers, colour indices
// and frame rates are far below that), nothing else: no sign, no spaces.
bool parse_decimal(const std::string &text, size_t begin, size_t end, int &out);
// A value check: plain decimal digits, written back without leading zeros
// ("08" is 8), within [min, max].
ValueCheck decimal_in(int min, int max);
// A value check: one of these words, as written.
ValueCheck one_of(std::initializer_list<const char *> words);
// A value check: any text but the empty one.
ValueCheck not_empty();
// The -t value as an index: "none" is kNoTransparentIndex. Only for a
// value the option's check accepted.
int transparent_value(const std::string &checked);

// What the command line said: the last value of each option given, by its
// long name; the flags; the words that are no option.
struct CommandLine {
    std::map<std::string, std::string> values;
    std::map<std::string, bool> flags;
    std::vector<std::string> words;
    bool given(const std::string &long_name) const { return values.count(long_name) > 0; }
    bool flag(const std::string &long_name) const;
};

struct Program {
    const char *name;           // "vestrel-export"
    std::string usage;          // the whole of --help
    std::vector<OptionSpec> options;
};

// text with {min}, {max} and {default} written as the numbers of range.
std::string with_range(std::string text, const SettingRange &range);
// The help text of options, one line each (and the lines of its help),
// aligned at the help column.
std::string options_help(const std::vector<OptionSpec> &options);

// Reads argv. True when the program is to run with what it says. False
// when the program is done, with its exit status in status: --help (or
// /? on Windows) and --version printed (0, or 1 when standard output could
// not take them), a usage error told on standard error (2). A value is
// checked only when it is the last one given for its option, and --help
// and --version win over any bad value. --bash-completion alone prints
// bash_completion(program) (0).
bool read_command_line(const Program &program, int argc, char **argv, CommandLine &line, int &status);

// The bash completion script of the program, from its option table: the
// options after a dash, file names for values that name files and for the
// other words, nothing for other values. read_command_line prints it for
// the one word --bash-completion, which the help does not list: the build
// writes the script so, and the .deb installs it.
std::string bash_completion(const Program &program);

// Tells a usage error on standard error, with the way to the help;
// returns the usage status, 2.
int usage_error(const Program &program, const std::string &message);
