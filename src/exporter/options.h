// The command line of vestrel-export.
#pragma once

#include <string>
#include <utility>
#include <vector>

enum class ImageFormat { Png, Pcx };

struct ExportOptions {
    std::vector<std::string> files;  // the LEC files, one or more
    std::string output_dir = ".";    // -o; with several files, each writes into a folder of its own in it
    // -c: inclusive ranges of costume numbers; empty means every costume.
    std::vector<std::pair<int, int>> costumes;
    ImageFormat format = ImageFormat::Png;  // -f
    int transparent = -1;            // -t: colour-map index, -1 for none
    bool sheet = false;              // -s: a sheet and its data per costume
    bool gif = false;                // -g: an animated GIF per table with images
    bool html = false;               // --html: a catalogue page, index.html (implies gif)
    int fps = 10;                    // --fps: frames per second of GIFs and sheet data
    bool list = false;               // -l
    bool json = false;               // --json (with --list)
    bool force = false;              // --force
    bool quiet = false;              // -q
};

enum class ParseResult { Run, Help, Version, UsageError };

// Reads argv into options. On UsageError, the error channel's last_error()
// says what is wrong (one line, no program name, no line feed).
ParseResult parse_options(int argc, char **argv, ExportOptions &options);

// Parses a costume list such as "0,3,10-12" into inclusive ranges. False
// on anything else (empty items, signs, spaces, a range whose end is below
// its start).
bool parse_costume_list(const std::string &text, std::vector<std::pair<int, int>> &ranges);

// The text of --help.
const char *usage_text();
