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

#include "core/defaults.h"
#include "core/error.h"
#include "core/platform.h"
#include "core/whole_file.h"
#include "document/jobs.h"
#include "options.h"

int main(int argc, char **argv) {
    ThumbnailerOptions o;
    if (int status; !parse_thumbnailer_options(argc, argv, o, status)) return status;
    const Program &program = thumbnailer_program();
    std::vector<uint8_t> png;
    Error error;
    if (!file_thumbnail(o.lec, o.size, png, error)) {
        write_text(stderr, std::string(program.name) + ": " + o.lec + ": " + error.explained() + "\n");
        return 1;
    }
    // The writer's message names the picture's file itself.
    if (!write_file_whole(o.output, png, error)) {
        write_text(stderr, std::string(program.name) + ": " + error.explained() + "\n");
        return 1;
    }
    return 0;
}
