#include "options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/defaults.h"
#include "core/error.h"

namespace {

// A decimal number of at most nine digits (costume numbers and colour
// indices are far below that), nothing else: no sign, no spaces.
bool parse_number(const std::string &text, size_t begin, size_t end, int &out) {
    if (begin >= end || end - begin > 9) return false;
    int value = 0;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

}  // namespace

bool parse_costume_list(const std::string &text, std::vector<std::pair<int, int>> &ranges) {
    std::vector<std::pair<int, int>> out;
    size_t begin = 0;
    while (true) {
        size_t end = text.find(',', begin);
        if (end == std::string::npos) end = text.size();
        const size_t dash = text.find('-', begin);
        int low, high;
        if (dash != std::string::npos && dash < end) {
            if (!parse_number(text, begin, dash, low) || !parse_number(text, dash + 1, end, high)) return false;
            if (high < low) return false;
        } else {
            if (!parse_number(text, begin, end, low)) return false;
            high = low;
        }
        out.emplace_back(low, high);
        if (end == text.size()) break;
        begin = end + 1;
    }
    ranges = std::move(out);
    return true;
}

namespace {

// The reason of a usage error, kept in the parse's own Error.
ParseResult usage(Error &error, const std::string &reason) {
    fail(error, reason);
    return ParseResult::UsageError;
}

// A number of the command line, for CLI::Range behind it: plain decimal
// digits, at most nine, which it writes back without leading zeros.
// CLI::Range alone reads the value as strtoll with base 0 does: it takes a
// sign, leading blanks and 0x... hexadecimal, and reads a leading 0 as
// octal ("010" is 8, "08" no number), where these options take decimal
// digits only ("08" is 8).
const CLI::Validator kDecimal(
    [](std::string &text) {
        int value;
        if (!parse_number(text, 0, text.size(), value)) return std::string("not a decimal number");
        text = std::to_string(value);
        return std::string();
    },
    "DECIMAL");

// -t: a colour-map index, 0 to 31, or "none".
const CLI::Validator kTransparentIndex(
    [](std::string &text) {
        if (text == "none") return std::string();
        return (kDecimal & CLI::Range(0, 31))(text);
    },
    "INDEX|none");

const CLI::Validator kNotEmpty([](std::string &text) { return text.empty() ? std::string("empty") : std::string(); },
                               "NOT EMPTY");

const CLI::Validator kCostumeList(
    [](std::string &text) {
        std::vector<std::pair<int, int>> ranges;
        return parse_costume_list(text, ranges) ? std::string() : std::string("not a costume list");
    },
    "LIST");

// Every option once: the parser is built from this table and the help
// text printed from it. Options with a value take it as text, and the
// value given last is checked by the option's validator (below, after
// the parse: see parse_options).
struct OptionSpec {
    const char *short_name;  // "" for none
    const char *long_name;
    const char *value;       // the value's name in the help, nullptr for a flag
    const char *help;        // lines after the first start at the help column
    CLI::Validator check{};  // for a value: whether it is good (it may write it in a plain form)
    const char *invalid = nullptr;  // the usage error of a bad value, {} standing for the value
};

const OptionSpec kOptions[] = {
    {"-o", "--output", "DIR", "write into DIR, created when missing (default: .)", kNotEmpty,
     "the output directory must not be empty"},
    {"-c", "--costume", "LIST", "only these costumes, as in 0,3,10-12 (the viewer's numbers)", kCostumeList,
     "invalid costume list '{}' (numbers and ranges, as in 0,3,10-12)"},
    {"-f", "--format", "png|pcx", "image format (default: png)", CLI::IsMember({"png", "pcx"}),
     "invalid format '{}' (png or pcx)"},
    {"-t", "--transparent", "INDEX",
     "PNG only: colour-map index INDEX (0 to 31) is transparent\n(default: {default}); none keeps every pixel opaque",
     kTransparentIndex, "invalid transparent index '{}' (a colour-map index, 0 to 31, or none)"},
    {"-s", "--sheet", nullptr,
     "also one sprite sheet per costume, c<N>_sheet.png, with its\nframe data for sprite tools, c<N>_sheet.json"},
    {"-g", "--gif", nullptr, "also one animated GIF per table with images, c<N>_t<T>.gif"},
    {"", "--fps", "N", "frames per second of GIFs and sheet data, 1 to 50 (default: 10)", kDecimal & CLI::Range(1, 50),
     "invalid frame rate '{}' (frames per second, 1 to 50)"},
    {"", "--html", nullptr,
     "also a catalogue page, index.html, that a browser opens from\nthe folder (writes the GIFs and PNG images it shows)"},
    {"-l", "--list", nullptr, "write nothing; print the costume index"},
    {"", "--json", nullptr, "with --list: print the index as one JSON document"},
    {"", "--force", nullptr, "replace files that exist already"},
    {"-q", "--quiet", nullptr, "no progress and no summary line"},
    {"-h", "--help", nullptr, "print this help and exit"},
    {"-V", "--version", nullptr, "print the version and exit"},
};
// The LEC files are not checked here (CLI::ExistingFile): a file that
// cannot be read is no usage error but a failure of that file alone,
// reported when it is loaded, while the other files are still exported.

constexpr size_t kHelpColumn = 27;

std::string build_usage_text() {
    std::string text =
        "Usage: vestrel-export [OPTIONS] FILE.lec [FILE.lec ...]\n"
        "Writes the costume images of LEC files as PNG or PCX files; needs no display.\n"
        "With several files, each one's output goes to DIR/<its name without .lec>/.\n"
        "\n";
    for (const OptionSpec &o : kOptions) {
        std::string line = "  ";
        line += *o.short_name ? std::string(o.short_name) + ", " : "    ";
        line += o.long_name;
        if (o.value) line += std::string(" ") + o.value;
        line.resize(std::max(line.size() + 2, kHelpColumn), ' ');
        // The default transparent index is stated once, in core/defaults.h.
        std::string help = o.help;
        if (const size_t at = help.find("{default}"); at != std::string::npos) {
            help.replace(at, 9, std::to_string(kDefaultTransparentIndex));
        }
        for (const char *c = help.c_str(); *c; ++c) {
            line += *c;
            if (*c == '\n') line += std::string(kHelpColumn, ' ');
        }
        text += line + "\n";
    }
    text +=
        "\n"
        "Images are named c<costume>_t<table>_i<slot>.png (or .pcx); index.json beside them\n"
        "lists each image's size and offsets. Exit status: 0 on success, 1 when anything\n"
        "failed, 2 for a usage error.\n";
    return text;
}

// The usage error of a bad value.
std::string invalid_value(const char *message, const std::string &value) {
    std::string text = message;
    const size_t at = text.find("{}");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

const char *usage_text() {
    static const std::string text = build_usage_text();
    return text.c_str();
}

ParseResult parse_options(int argc, char **argv, ExportOptions &options, Error &error) {
    CLI::App app;
    app.set_help_flag();  // --help is one of ours, above
    app.allow_extras();   // unknown options are reported below, in our words
    // The validators are not attached to the options (Option::check): the
    // parse would then check every value of an option given twice, where
    // the last one alone counts ("--fps 0 --fps 5" is 5 frames a second);
    // it would report a bad value before seeing --help or --version, which
    // win over any value; and it words its messages its own way.
    std::map<std::string, std::string> values;  // by long name, the last one given
    std::map<std::string, bool> flags;
    for (const OptionSpec &o : kOptions) {
        const std::string names = *o.short_name ? std::string(o.short_name) + "," + o.long_name : o.long_name;
        if (o.value) {
            app.add_option(names, values[o.long_name])->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        } else {
            app.add_flag(names, flags[o.long_name]);
        }
    }
    std::vector<std::string> files;
    app.add_option("files", files);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ArgumentMismatch &) {
        // Only an option at the very end can lack its value: any later
        // word would have been taken as the value.
        return usage(error, std::string("option '") + argv[argc - 1] + "' needs an argument");
    } catch (const CLI::ParseError &e) {
        return usage(error, e.what());
    }
    for (const std::string &extra : app.remaining()) {
        if (extra != "--") return usage(error, "unknown option '" + extra + "'");
    }
    if (flags["--help"]) return ParseResult::Help;
    if (flags["--version"]) return ParseResult::Version;

    // The values given, in the table's order: the first bad one is the
    // error. A validator may write its value in a plain form ("08" as "8").
    for (const OptionSpec &o : kOptions) {
        if (!o.value || app.count(o.long_name) == 0) continue;
        std::string &value = values[o.long_name];
        const std::string as_given = value;
        if (!o.check(value).empty()) return usage(error, invalid_value(o.invalid, as_given));
    }
    auto given = [&](const char *name) { return app.count(name) > 0; };
    if (given("--output")) options.output_dir = values["--output"];
    if (given("--costume")) parse_costume_list(values["--costume"], options.costumes);
    if (given("--format")) options.format = values["--format"] == "pcx" ? ImageFormat::Pcx : ImageFormat::Png;
    if (given("--transparent")) {
        const std::string &index = values["--transparent"];
        options.transparent = index == "none" ? kNoTransparentIndex : std::stoi(index);
    }
    if (given("--fps")) options.fps = std::stoi(values["--fps"]);
    options.sheet = flags["--sheet"];
    options.html = flags["--html"];
    options.gif = flags["--gif"] || options.html;
    options.list = flags["--list"];
    options.json = flags["--json"];
    options.force = flags["--force"];
    options.quiet = flags["--quiet"];

    if (files.empty()) return usage(error, "no LEC file given");
    options.files = std::move(files);
    if (options.json && !options.list) {
        return usage(error, "--json goes with --list");
    }
    if (options.html && options.format == ImageFormat::Pcx) {
        return usage(error, "--html shows PNG images; it cannot go with --format pcx");
    }
    if (options.format == ImageFormat::Pcx) {
        // The default index is the PNG files'; an index named for PCX
        // files is a mistake worth telling.
        if (given("--transparent") && options.transparent != kNoTransparentIndex) {
            return usage(error, "--transparent applies to PNG only; PCX has no transparency");
        }
        options.transparent = kNoTransparentIndex;
    }
    return ParseResult::Run;
}
