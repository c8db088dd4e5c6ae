// The command line of vestrel-export.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "export/export_options.h"

enum class ParseResult { Run, Help, Version, UsageError };

// Reads argv into options. On UsageError, error says what is wrong (one
// line, no program name, no line feed).
ParseResult parse_options(int argc, char **argv, ExportOptions &options, Error &error);

// Parses a costume list such as "0,3,10-12" into inclusive ranges. False
// on anything else (empty items, signs, spaces, a range whose end is below
// its start).
bool parse_costume_list(const std::string &text, std::vector<std::pair<int, int>> &ranges);

// The text of --help.
const char *usage_text();
