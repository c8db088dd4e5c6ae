// The command line of vestrel-thumbnailer.
#pragma once

#include <cstdint>
#include <string>

#include "command_line/command_line.h"

// What the command line asks of a run.
struct ThumbnailerOptions {
    std::string lec, output;
    uint32_t size = uint32_t(kThumbnailSize.fallback);
};

// The program: its name, its help, its options.
const Program &thumbnailer_program();

// Reads argv into options. True when the program is to run; false when it
// is done, with its exit status in status (help, version, a usage error
// told on standard error).
bool parse_thumbnailer_options(int argc, char **argv, ThumbnailerOptions &options, int &status);
