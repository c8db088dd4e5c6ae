// The command line of vestrel-import.
#pragma once

#include <string>

#include "command_line/command_line.h"

// What the command line asks of a run.
struct ImportProgramOptions {
    std::string lec, folder, output;
    int transparent = kDefaultTransparentIndex;
    bool force = false, quiet = false, dry_run = false, other_file = false;
};

// The program: its name, its help, its options.
const Program &import_program();

// Reads argv into options. True when the program is to run; false when it
// is done, with its exit status in status (help, version, a usage error
// told on standard error).
bool parse_import_options(int argc, char **argv, ImportProgramOptions &options, int &status);
