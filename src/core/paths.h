// Paths of the exporter's output.
#pragma once

#include <string>

#include "core/error.h"

// dir/name: name alone when dir is "." or empty, and no slash added when
// dir ends in a separator already (or, on Windows, is a drive alone, "C:",
// which names that drive's current folder).
std::string join_path(const std::string &dir, const std::string &name);

// The last part of path, its file name (path itself when it has none:
// when it ends in a separator). Windows takes the backslash as a separator
// too, and a drive before the name ("C:name") as its folder.
std::string base_name(const std::string &path);

// Creates dir and any missing parents. False with the reason in error,
// also when dir exists but is not a directory.
bool make_directories(const std::string &dir, Error &error);

// True when something (a file, a directory, a link) has that name.
bool path_exists(const std::string &path);
