#include "exporter/options.h"

#include <getopt.h>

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

constexpr int kOptJson = 1000;
constexpr int kOptForce = 1001;
constexpr int kOptFps = 1002;
constexpr int kOptHtml = 1003;

const option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"costume", required_argument, nullptr, 'c'},
    {"format", required_argument, nullptr, 'f'},
    {"transparent", required_argument, nullptr, 't'},
    {"sheet", no_argument, nullptr, 's'},
    {"gif", no_argument, nullptr, 'g'},
    {"fps", required_argument, nullptr, kOptFps},
    {"html", no_argument, nullptr, kOptHtml},
    {"list", no_argument, nullptr, 'l'},
    {"json", no_argument, nullptr, kOptJson},
    {"force", no_argument, nullptr, kOptForce},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

const char *usage_text() {
    return "Usage: vestrel-export [OPTIONS] FILE.lec [FILE.lec ...]\n"
           "Writes the costume images of LEC files as PNG or PCX files; needs no display.\n"
           "With several files, each one's output goes to DIR/<its name without .lec>/.\n"
           "\n"
           "  -o, --output DIR         write into DIR, created when missing (default: .)\n"
           "  -c, --costume LIST       only these costumes, as in 0,3,10-12 (the viewer's numbers)\n"
           "  -f, --format png|pcx     image format (default: png)\n"
           "  -t, --transparent INDEX  PNG only: colour-map index INDEX (0 to 31) is transparent\n"
           "  -s, --sheet              also one sprite sheet per costume, c<N>_sheet.png, with its\n"
           "                           frame data for sprite tools, c<N>_sheet.json\n"
           "  -g, --gif                also one animated GIF per table with images, c<N>_t<T>.gif\n"
           "      --fps N              frames per second of GIFs and sheet data, 1 to 50 (default: 10)\n"
           "      --html               also a catalogue page, index.html, that a browser opens from\n"
           "                           the folder (writes the GIFs and PNG images it shows)\n"
           "  -l, --list               write nothing; print the costume index\n"
           "      --json               with --list: print the index as one JSON document\n"
           "      --force              replace files that exist already\n"
           "  -q, --quiet              no progress and no summary line\n"
           "  -h, --help               print this help and exit\n"
           "  -V, --version            print the version and exit\n"
           "\n"
           "Images are named c<costume>_t<table>_i<slot>.png (or .pcx); index.json beside them\n"
           "lists each image's size and offsets. Exit status: 0 on success, 1 when anything\n"
           "failed, 2 for a usage error.\n";
}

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
ParseResult usage(const std::string &reason) {
    fail(reason);
    return ParseResult::UsageError;
}
}  // namespace

ParseResult parse_options(int argc, char **argv, ExportOptions &options) {
    opterr = 0;  // the messages are ours
    optind = 1;
    bool help = false, version = false;
    int c;
    while ((c = getopt_long(argc, argv, ":o:c:f:t:sglqhV", kLongOptions, nullptr)) != -1) {
        const std::string arg = optarg ? optarg : "";
        switch (c) {
            case 'o':
                if (arg.empty()) {
                    return usage("the output directory must not be empty");
                }
                options.output_dir = arg;
                break;
            case 'c':
                if (!parse_costume_list(arg, options.costumes)) {
                    return usage("invalid costume list '" + arg + "' (numbers and ranges, as in 0,3,10-12)");
                }
                break;
            case 'f':
                if (arg == "png") {
                    options.format = ImageFormat::Png;
                } else if (arg == "pcx") {
                    options.format = ImageFormat::Pcx;
                } else {
                    return usage("invalid format '" + arg + "' (png or pcx)");
                }
                break;
            case 't': {
                int index;
                if (!parse_number(arg, 0, arg.size(), index) || index > 31) {
                    return usage("invalid transparent index '" + arg + "' (a colour-map index, 0 to 31)");
                }
                options.transparent = index;
                break;
            }
            case 's': options.sheet = true; break;
            case 'g': options.gif = true; break;
            case kOptHtml: options.html = options.gif = true; break;
            case kOptFps: {
                int fps;
                if (!parse_number(arg, 0, arg.size(), fps) || fps < 1 || fps > 50) {
                    return usage("invalid frame rate '" + arg + "' (frames per second, 1 to 50)");
                }
                options.fps = fps;
                break;
            }
            case 'l': options.list = true; break;
            case kOptJson: options.json = true; break;
            case kOptForce: options.force = true; break;
            case 'q': options.quiet = true; break;
            case 'h': help = true; break;
            case 'V': version = true; break;
            case ':':
                return usage(std::string("option '") + argv[optind - 1] + "' needs an argument");
            default:
                // optopt names a short option; a long one is the argument itself.
                return usage(optopt ? std::string("unknown option '-") + char(optopt) + "'"
                               : std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (help) return ParseResult::Help;
    if (version) return ParseResult::Version;
    if (optind == argc) {
        return usage("no LEC file given");
    }
    options.files.assign(argv + optind, argv + argc);
    options.file = options.files.front();
    if (options.json && !options.list) {
        return usage("--json goes with --list");
    }
    if (options.html && options.format == ImageFormat::Pcx) {
        return usage("--html shows PNG images; it cannot go with --format pcx");
    }
    if (options.transparent >= 0 && options.format == ImageFormat::Pcx) {
        return usage("--transparent applies to PNG only; PCX has no transparency");
    }
    return ParseResult::Run;
}
