// The command line of vestrel-export.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "command_line/command_line.h"
#include "export/export_options.h"

// The program: its name, its help, its options.
const Program &export_program();

// Reads argv into options. True when the program is to run; false when it
// is done, with its exit status in status (help, version, a usage error
// told on standard error).
bool parse_options(int argc, char **argv, ExportOptions &options, int &status);

// Parses a costume list such as "0,3,10-12" into inclusive ranges. False
// on anything else (empty items, signs, spaces, a range whose end is below
// its start).
bool parse_costume_list(const std::string &text, std::vector<std::pair<int, int>> &ranges);
