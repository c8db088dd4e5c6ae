/*
 * Builds the thumbnailer's program description once and turns argv into ThumbnailerOptions.
 * make_program fills the option table and usage text from kThumbnailSize's range,
 * thumbnailer_program keeps that in a function-local static, and parse_thumbnailer_options reads
 * the command line against it, then copies the two words and any size into the options.
 */
#include "options.h"

#include "core/defaults.h"

namespace {

Program make_program() {
    Program p{"vestrel-thumbnailer", "", {}};
    p.options = {
        {"-s", "--size", "SIZE",
         with_range("the picture's longer side in pixels, {min} to {max} (default: {default})", kThumbnailSize),
         decimal_in(kThumbnailSize.min, kThumbnailSize.max),
         with_range("invalid size '{}' (pixels, {min} to {max})", kThumbnailSize)},
        help_option(),
        version_option(),
    };
    // The usage text is built after p.options is assigned, because options_help lists those
    // options.
    p.usage = std::string("Usage: vestrel-thumbnailer [-s SIZE] FILE.lec OUTPUT.png\n") +
              "Writes the first image of the first costume with images of a LEC file as a PNG\n"
              "picture for file managers, colour-map entry 0 transparent.\n"
              "\n" +
              options_help(p.options) +
              "\n"
              "Exit status: 0 when OUTPUT.png is written, 1 when the file gives no picture\n"
              "(nothing is written), 2 for a usage error.\n";
    return p;
}

}  // namespace

const Program &thumbnailer_program() {
    // Made on the first call and then returned as the same object to main and to the parser alike.
    static const Program program = make_program();
    return program;
}

bool parse_thumbnailer_options(int argc, char **argv, ThumbnailerOptions &options, int &status) {
    const Program &program = thumbnailer_program();
    CommandLine line;
    if (!read_command_line(program, argc, argv, line, status)) return false;
    // Exactly two words, FILE.lec then OUTPUT.png: one or three is a usage error with status set.
    if (line.words.size() != 2) {
        status = usage_error(program, "give the LEC file and the PNG file to write");
        return false;
    }
    options.lec = line.words[0];
    options.output = line.words[1];
    // Without --size, the default from the ThumbnailerOptions initializer stays in options.size.
    if (line.given("--size")) options.size = uint32_t(std::stoi(line.values.at("--size")));
    status = 0;
    return true;
}
