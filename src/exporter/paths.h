// Paths of the exporter's output.
#pragma once

#include <string>

#include "core/error.h"

// dir/name, or name alone when dir is ".".
std::string join_path(const std::string &dir, const std::string &name);

// The last part of path, after its last separator (path itself when it
// has none, or when nothing follows the separator). Windows takes the
// backslash as a separator too.
std::string base_name(const std::string &path);

// True when path ends in a separator (it then names a folder, not a file).
bool ends_in_separator(const std::string &path);

// Creates dir and any missing parents. False with the reason in error,
// also when dir exists but is not a directory.
bool make_directories(const std::string &dir, Error &error);

// True when something (a file, a directory, a link) has that name.
bool path_exists(const std::string &path);
