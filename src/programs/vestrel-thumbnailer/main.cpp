// vestrel-thumbnailer: the picture that a file manager shows for a LEC
// file, run through dist/vestrel.thumbnailer.
//
//   vestrel-thumbnailer [-s SIZE] FILE.lec OUTPUT.png
//
// Writes the first image of the file's first costume with images, scaled
// so that its longer side is SIZE pixels, as a PNG with colour-map entry 0
// transparent. OUTPUT.png is written whole or not at all: a file that
// cannot be read leaves no picture behind, and the file manager shows its
// generic icon. Status 0 when written, 1 when not, 2 for a usage error.
#include <cstdint>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "core/defaults.h"
#include "core/error.h"
#include "core/platform.h"
#include "core/whole_file.h"
#include "document/document.h"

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

int main(int argc, char **argv) {
    const Program program = make_program();
    CommandLine line;
    if (int status; !read_command_line(program, argc, argv, line, status)) return status;
    if (line.words.size() != 2) return usage_error(program, "give the LEC file and the PNG file to write");
    const uint32_t size =
        uint32_t(line.given("--size") ? std::stoi(line.values.at("--size")) : kThumbnailSize.fallback);
    Document document;
    std::vector<uint8_t> png;
    Error error;
    if (!document.open(line.words[0], error) || !document.thumbnail(size, png, error)) {
        write_text(stderr, std::string(program.name) + ": " + line.words[0] + ": " + error.explained() + "\n");
        return 1;
    }
    // The writer's message names the picture's file itself.
    if (!write_file_whole(line.words[1], png, error)) {
        write_text(stderr, std::string(program.name) + ": " + error.explained() + "\n");
        return 1;
    }
    return 0;
}
