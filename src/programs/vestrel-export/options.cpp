/*
 * Builds vestrel-export's command-line description once and turns a read command line into
 * ExportOptions. make_program's table gives each option its help text, its value check and the
 * message for a rejected value, and export_program keeps that table for the whole run, so the help
 * and the parsing never disagree. parse_options first copies values and flags, then checks what
 * single options cannot: that a LEC file is named, and that --json, --changes, --html and --format
 * go together. Last, it turns transparency off for PCX. A costume list is parsed twice: once as
 * the option's check, and again into ranges.
 */
#include "options.h"

#include "core/defaults.h"
#include "core/file_names.h"
#include "export/export_run.h"

// Splits the text at commas, and each item is N or N-M. For example, "0,3,10-12" gives (0,0),
// (3,3) and (10,12). ranges is assigned only after every item has parsed, so a refused list leaves
// the caller's ranges as they were.
bool parse_costume_list(const std::string &text, std::vector<std::pair<int, int>> &ranges) {
    std::vector<std::pair<int, int>> out;
    size_t begin = 0;
    while (true) {
        size_t end = text.find(',', begin);
        if (end == std::string::npos) end = text.size();
        // The dash is searched for from this item's start. It counts only when it lies before the
        // item's comma; otherwise it belongs to a later item and this one is read as a single
        // number.
        const size_t dash = text.find('-', begin);
        int low, high;
        if (dash != std::string::npos && dash < end) {
            if (!parse_decimal(text, begin, dash, low) || !parse_decimal(text, dash + 1, end, high)) return false;
            // "12-10" is refused. Equal ends such as "5-5" pass and select one costume.
            if (high < low) return false;
        } else {
            if (!parse_decimal(text, begin, end, low)) return false;
            high = low;
        }
        out.emplace_back(low, high);
        // The item that reaches the end of the text is the last one. Otherwise the next item
        // starts just after the comma, so "1,,2" hands an empty item to parse_decimal.
        if (end == text.size()) break;
        begin = end + 1;
    }
    ranges = std::move(out);
    return true;
}

namespace {

// This is the check that --costume runs with while the line is read. It only asks whether the list
// parses and throws away the ranges. It returns an empty string when the list parses, and a short
// reason when it does not.
std::string check_costume_list(std::string &text) {
    std::vector<std::pair<int, int>> ranges;
    return parse_costume_list(text, ranges) ? std::string() : std::string("not a costume list");
}

Program make_program() {
    Program p{"vestrel-export", "", {}};
    // Each entry holds the short name, the long name, and the value placeholder (nullptr for a
    // plain flag), then the help text. Options with values also carry a check and a refusal
    // message, where '{}' marks the rejected value and {min}, {max} and {default} are filled from
    // a range such as kFramesPerSecond.
    p.options = {
        {"-o", "--output", "DIR", "write into DIR, created when missing (default: .)", not_empty(),
         "the output directory must not be empty", true},
        {"-c", "--costume", "LIST", "only these costumes, as in 0,3,10-12 (the viewer's numbers)", check_costume_list,
         "invalid costume list '{}' (numbers and ranges, as in 0,3,10-12)"},
        {"-f", "--format", "png|pcx", "image format (default: png)", one_of({"png", "pcx"}),
         "invalid format '{}' (png or pcx)"},
        transparent_option("PNG only: colour-map index INDEX ({min} to {max}) is transparent\n"
                           "(default: {default}); none keeps every pixel opaque"),
        {"-s", "--sheet", nullptr,
         "also one sprite sheet per costume, c<N>_sheet.png, with its\n"
         "frame data for sprite tools, c<N>_sheet.json"},
        {"-g", "--gif", nullptr, "also one animated GIF per table with images, c<N>_t<T>.gif"},
        {"", "--fps", "N", with_range("frames per second of GIFs and sheet data, {min} to {max} (default: {default})",
                                      kFramesPerSecond),
         decimal_in(kFramesPerSecond.min, kFramesPerSecond.max),
         with_range("invalid frame rate '{}' (frames per second, {min} to {max})", kFramesPerSecond)},
        {"", "--html", nullptr,
         "also a catalogue page, index.html, that a browser opens from\n"
         "the folder (writes the GIFs and PNG images it shows)"},
        {"", "--changes", "ORIGINAL.lec",
         "write only the images of FILE.lec that differ from those of\n"
         "ORIGINAL.lec, with an index.json that names ORIGINAL.lec: a mod\n"
         "to share, which vestrel-import puts into ORIGINAL.lec",
         not_empty(), "the original file must not be empty", true},
        {"-j", "--jobs", "N",
         with_range("export N costumes at once, {min} to {max} (default: one per\n"
                    "core); the files and messages are the same", kExportJobs),
         decimal_in(kExportJobs.min, kExportJobs.max),
         with_range("invalid number of jobs '{}' (costumes at once, {min} to {max})", kExportJobs)},
        {"-l", "--list", nullptr, "write nothing; print the costume index"},
        {"", "--json", nullptr, "with --list: print the index as one JSON document"},
        force_option("replace files that exist already"),
        quiet_option("no progress and no summary line"),
        help_option(),
        version_option(),
    };
    // The LEC files are not checked here (as existing files): a file that
    // cannot be read is no usage error but a failure of that file alone,
    // reported when it is loaded, while the other files are still exported.
    p.usage = std::string("Usage: vestrel-export [OPTIONS] FILE.lec [FILE.lec ...]\n") +
              "       vestrel-export --changes ORIGINAL.lec [OPTIONS] FILE.lec -o DIR\n" +
              "Writes the costume images of LEC files as PNG or PCX files; needs no display.\n"
              "With several files, each one's output goes to DIR/<its name without .lec>/.\n"
              "\n" +
              options_help(p.options) +
              "\n"
              "Images are named " + std::string(kImageNameTemplate) + ".png (or .pcx); index.json beside them\n"
              "lists each image's size and offsets. Exit status: 0 on success, 1 when anything\n"
              "failed, 2 for a usage error.\n";
    return p;
}

}  // namespace

// The table is built on the first call and kept until exit, so the help text and parse_options
// share one table.
const Program &export_program() {
    static const Program program = make_program();
    return program;
}

bool parse_options(int argc, char **argv, ExportOptions &options, int &status) {
    const Program &program = export_program();
    CommandLine line;
    // When this fails, status already holds the outcome (help, version or a usage error), and it
    // is passed on unchanged.
    if (!read_command_line(program, argc, argv, line, status)) return false;
    // usage_error gives the usage status, and the lambda stores it and returns false, so each
    // refusal below takes a single return.
    auto usage = [&](const std::string &message) {
        status = usage_error(program, message);
        return false;
    };
    if (line.given("--output")) options.output_dir = line.values["--output"];
    if (line.given("--costume")) parse_costume_list(line.values["--costume"], options.costumes);
    if (line.given("--format")) options.format = line.values["--format"] == "pcx" ? ImageFormat::Pcx : ImageFormat::Png;
    if (line.given("--transparent")) options.transparent = transparent_value(line.values["--transparent"]);
    if (line.given("--fps")) options.fps = std::stoi(line.values["--fps"]);
    // The number of jobs is always set: it is the given number, or export_jobs_default when -j is
    // absent.
    options.jobs = line.given("--jobs") ? std::stoi(line.values["--jobs"]) : export_jobs_default();
    options.sheet = line.flag("--sheet");
    options.html = line.flag("--html");
    // The catalogue page shows GIFs, so --html turns on GIF writing even without --gif.
    options.gif = line.flag("--gif") || options.html;
    options.list = line.flag("--list");
    options.json = line.flag("--json");
    options.force = line.flag("--force");
    options.quiet = line.flag("--quiet");

    if (line.words.empty()) return usage("no LEC file given");
    // The words are moved out, so from here on line.words is empty and options.files holds the LEC
    // files.
    options.files = std::move(line.words);
    if (options.json && !options.list) return usage("--json goes with --list");
    if (line.given("--changes")) {
        options.changes_of = line.values["--changes"];
        // --changes compares exactly one edited file with the original. It writes PNG images only,
        // so --list, --sheet, --gif, --html and --format pcx are each refused with their own
        // message.
        if (options.files.size() != 1) return usage("--changes compares one edited file with the original");
        const char *alone[] = {"--list", "--sheet", "--gif", "--html"};
        for (const char *option : alone) {
            if (line.flag(option)) return usage(std::string("--changes writes images only; it cannot go with ") + option);
        }
        if (options.format == ImageFormat::Pcx) return usage("--changes writes PNG images, which vestrel-import reads");
    }
    if (options.html && options.format == ImageFormat::Pcx) {
        return usage("--html shows PNG images; it cannot go with --format pcx");
    }
    // With PCX, transparency is always off. Giving "none" explicitly passes, and so does leaving
    // --transparent out, which quietly replaces the PNG default. Any index given on purpose is
    // refused.
    if (options.format == ImageFormat::Pcx) {
        // The default index is the PNG files'; an index named for PCX
        // files is a mistake worth telling.
        if (line.given("--transparent") && options.transparent != kNoTransparentIndex) {
            return usage("--transparent applies to PNG only; PCX has no transparency");
        }
        options.transparent = kNoTransparentIndex;
    }
    // Setting status to 0 and returning true means the program goes on to run.
    status = 0;
    return true;
}
