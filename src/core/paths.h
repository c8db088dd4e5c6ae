// Paths of the exporter's output.
#pragma once

#include <string>

#include "core/error.h"

// dir/name: name alone when dir is "." or empty, and no separator added
// when dir ends in one already (or, on Windows, is a drive alone, "C:",
// which names that drive's current folder). The separator is the system's
// own: a slash, or a backslash on Windows, where messages then name the
// files as Windows users write them.
std::string join_path(const std::string &dir, const std::string &name);

// The last part of path, its file name (path itself when it has none:
// when it ends in a separator). Windows takes the backslash as a separator
// too, and a drive before the name ("C:name") as its folder.
std::string base_name(const std::string &path);

// A name in the letters Windows and macOS ignore the case of when they
// compare file names: A-Z, and the capitals of Latin-1, Latin Extended-A,
// Greek and Cyrillic, each turned into its small letter; everything else
// (other scripts, bytes that are no UTF-8) as it is. Two names that fold
// alike are one file on those systems.
std::string fold_case(const std::string &utf8);

// Creates dir and any missing parents. False with the reason in error,
// also when dir exists but is not a directory.
bool make_directories(const std::string &dir, Error &error);

// True when something (a file, a directory, a link) has that name.
bool path_exists(const std::string &path);
