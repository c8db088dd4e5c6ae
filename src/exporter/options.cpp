/*
 * Reads the command line. One table of option specs both builds the CLI11 parser and prints the
 * --help text, so an entry there gives an option both. Values are gathered as raw text keyed by
 * long name and then checked here with messages of their own; a failure returns UsageError with
 * the reason put into the caller's Error. The steps go in order: parse, reject unknown words,
 * answer help or version, check each value, and last check the combinations of options.
 */
#include "exporter/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/error.h"

namespace {

// A decimal number of at most nine digits (costume numbers and colour
// indices are far below that), nothing else: no sign, no spaces.
bool parse_number(const std::string &text, size_t begin, size_t end, int &out) {
    // Nine digits at most keep the value below 1,000,000,000, well under INT_MAX, so value * 10
    // cannot overflow. An empty span fails, which rejects "" as well as the missing end of "3-".
    if (begin >= end || end - begin > 9) return false;
    int value = 0;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        // For "12": 0 * 10 + 1 = 1, then 1 * 10 + 2 = 12.
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

}  // namespace

// Items are split at commas, and each one is a single number or low-high. The result is built in a
// local vector, so ranges stays untouched when parsing fails. Example: "0,3,10-12" gives (0,0),
// (3,3), (10,12).
bool parse_costume_list(const std::string &text, std::vector<std::pair<int, int>> &ranges) {
    std::vector<std::pair<int, int>> out;
    size_t begin = 0;
    while (true) {
        size_t end = text.find(',', begin);
        if (end == std::string::npos) end = text.size();
        // The dash counts only when it lies before this item's comma; a dash further on belongs to
        // a later item. In "1-2-3" the second part "2-3" holds a dash, and parse_number rejects
        // it.
        const size_t dash = text.find('-', begin);
        int low, high;
        if (dash != std::string::npos && dash < end) {
            if (!parse_number(text, begin, dash, low) || !parse_number(text, dash + 1, end, high)) return false;
            // "5-3" is rejected, while "4-4" is the same as "4".
            if (high < low) return false;
        } else {
            if (!parse_number(text, begin, end, low)) return false;
            high = low;
        }
        out.emplace_back(low, high);
        // A trailing comma leaves an empty last item: for "3," begin becomes 2 with end 2, and
        // parse_number fails.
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

// Every option once: the parser is built from this table and the help
// text printed from it. Options with a value take it as text; the values
// are checked below, with messages of their own.
struct OptionSpec {
    const char *short_name;  // "" for none
    const char *long_name;
    const char *value;       // the value's name in the help, nullptr for a flag
    const char *help;        // lines after the first start at the help column
};

// The order of this table is the order of the help text.
const OptionSpec kOptions[] = {
    {"-o", "--output", "DIR", "write into DIR, created when missing (default: .)"},
    {"-c", "--costume", "LIST", "only these costumes, as in 0,3,10-12 (the viewer's numbers)"},
    {"-f", "--format", "png|pcx", "image format (default: png)"},
    {"-t", "--transparent", "INDEX", "PNG only: colour-map index INDEX (0 to 31) is transparent"},
    {"-s", "--sheet", nullptr,
     "also one sprite sheet per costume, c<N>_sheet.png, with its\nframe data for sprite tools, c<N>_sheet.json"},
    {"-g", "--gif", nullptr, "also one animated GIF per table with images, c<N>_t<T>.gif"},
    {"", "--fps", "N", "frames per second of GIFs and sheet data, 1 to 50 (default: 10)"},
    {"", "--html", nullptr,
     "also a catalogue page, index.html, that a browser opens from\nthe folder (writes the GIFs and PNG images it shows)"},
    {"-l", "--list", nullptr, "write nothing; print the costume index"},
    {"", "--json", nullptr, "with --list: print the index as one JSON document"},
    {"", "--force", nullptr, "replace files that exist already"},
    {"-q", "--quiet", nullptr, "no progress and no summary line"},
    {"-h", "--help", nullptr, "print this help and exit"},
    {"-V", "--version", nullptr, "print the version and exit"},
};

constexpr size_t kHelpColumn = 27;

std::string build_usage_text() {
    std::string text =
        "Usage: vestrel-export [OPTIONS] FILE.lec [FILE.lec ...]\n"
        "Writes the costume images of LEC files as PNG or PCX files; needs no display.\n"
        "With several files, each one's output goes to DIR/<its name without .lec>/.\n"
        "\n";
    for (const OptionSpec &o : kOptions) {
        std::string line = "  ";
        // Without a short name, four spaces keep the long names aligned: "  -o, --output" and "
        // --fps".
        line += *o.short_name ? std::string(o.short_name) + ", " : "    ";
        line += o.long_name;
        if (o.value) line += std::string(" ") + o.value;
        // Pads to column 27, or to two spaces past a longer start, so the help never touches the
        // name. "  -c, --costume LIST" is 20 characters and gets 7 spaces.
        line.resize(std::max(line.size() + 2, kHelpColumn), ' ');
        for (const char *c = o.help; *c; ++c) {
            line += *c;
            // Each embedded line feed is followed by indentation to the help column.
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

}  // namespace

const char *usage_text() {
    // Built on the first call. Being static, the string keeps the returned pointer valid for the
    // rest of the run.
    static const std::string text = build_usage_text();
    return text.c_str();
}

ParseResult parse_options(int argc, char **argv, ExportOptions &options, Error &error) {
    CLI::App app;
    // Called without arguments, set_help_flag removes CLI11's own help flag.
    app.set_help_flag();  // --help is one of ours, above
    app.allow_extras();   // unknown options are reported below, in our words
    // Indexing default-constructs each entry, and the parser keeps references to them; std::map
    // nodes do not move when more entries are added.
    std::map<std::string, std::string> values;  // by long name, the last one given
    std::map<std::string, bool> flags;
    for (const OptionSpec &o : kOptions) {
        const std::string names = *o.short_name ? std::string(o.short_name) + "," + o.long_name : o.long_name;
        if (o.value) {
            // With TakeLast, "-f png -f pcx" leaves pcx.
            app.add_option(names, values[o.long_name])->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        } else {
            app.add_flag(names, flags[o.long_name]);
        }
    }
    std::vector<std::string> files;
    // The positional "files" collects the words that are not options.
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
    // With allow_extras, unknown words end up in remaining(); a bare "--" is allowed there and
    // ignored.
    for (const std::string &extra : app.remaining()) {
        if (extra != "--") return usage(error, "unknown option '" + extra + "'");
    }
    // Help and version win only after unknown options and parse errors, but before any value is
    // checked, so "--help -f gif" prints the help.
    if (flags["--help"]) return ParseResult::Help;
    if (flags["--version"]) return ParseResult::Version;

    // count tells an option that was given from an absent one, since values holds "" either way.
    // This is how "-o ''" reaches the empty-directory message.
    auto given = [&](const char *name) { return app.count(name) > 0; };
    if (given("--output")) {
        if (values["--output"].empty()) return usage(error, "the output directory must not be empty");
        options.output_dir = values["--output"];
    }
    if (given("--costume") && !parse_costume_list(values["--costume"], options.costumes)) {
        return usage(error, "invalid costume list '" + values["--costume"] + "' (numbers and ranges, as in 0,3,10-12)");
    }
    if (given("--format")) {
        const std::string &arg = values["--format"];
        if (arg == "png") {
            options.format = ImageFormat::Png;
        } else if (arg == "pcx") {
            options.format = ImageFormat::Pcx;
        } else {
            return usage(error, "invalid format '" + arg + "' (png or pcx)");
        }
    }
    if (given("--transparent")) {
        const std::string &arg = values["--transparent"];
        int index;
        // parse_number accepts digits only, so "-1" and "+3" fail; together with the bound the
        // index lies in 0 to 31.
        if (!parse_number(arg, 0, arg.size(), index) || index > 31) {
            return usage(error, "invalid transparent index '" + arg + "' (a colour-map index, 0 to 31)");
        }
        options.transparent = index;
    }
    if (given("--fps")) {
        const std::string &arg = values["--fps"];
        int fps;
        if (!parse_number(arg, 0, arg.size(), fps) || fps < 1 || fps > 50) {
            return usage(error, "invalid frame rate '" + arg + "' (frames per second, 1 to 50)");
        }
        options.fps = fps;
    }
    options.sheet = flags["--sheet"];
    options.html = flags["--html"];
    // --html implies --gif, because the page shows the GIFs.
    options.gif = flags["--gif"] || options.html;
    options.list = flags["--list"];
    options.json = flags["--json"];
    options.force = flags["--force"];
    options.quiet = flags["--quiet"];

    // Files are checked only after the flags, so "--version" alone still succeeds.
    if (files.empty()) return usage(error, "no LEC file given");
    options.files = std::move(files);
    // The combinations are checked only after every value is read, so their order on the command
    // line does not matter.
    if (options.json && !options.list) {
        return usage(error, "--json goes with --list");
    }
    if (options.html && options.format == ImageFormat::Pcx) {
        return usage(error, "--html shows PNG images; it cannot go with --format pcx");
    }
    if (options.transparent >= 0 && options.format == ImageFormat::Pcx) {
        return usage(error, "--transparent applies to PNG only; PCX has no transparency");
    }
    return ParseResult::Run;
}
