/*
 * Path helpers for the output: joining and base names on strings, using the separators in
 * kPathSeparators, plus directory creation and existence tests through std::filesystem with error
 * codes instead of exceptions.
 */
#include "exporter/paths.h"

#include <cerrno>
#include <system_error>

#include "core/error.h"
#include "core/platform.h"

namespace fs = std::filesystem;

namespace {
bool is_separator(char c) {
    for (const char *s = kPathSeparators; *s; ++s) {
        if (c == *s) return true;
    }
    return false;
}
}  // namespace

std::string join_path(const std::string &dir, const std::string &name) {
    // "." is dropped, so join_path(".", "c3.png") gives "c3.png". A directory that ends in a
    // separator, such as "out/", gives "out/c3.png".
    if (dir == ".") return name;
    if (!dir.empty() && is_separator(dir.back())) return dir + name;
    return dir + "/" + name;
}

std::string base_name(const std::string &path) {
    const size_t slash = path.find_last_of(kPathSeparators);
    // "a/b/" comes back whole, as does "name".
    if (slash == std::string::npos || slash + 1 == path.size()) return path;
    return path.substr(slash + 1);
}

bool ends_in_separator(const std::string &path) { return !path.empty() && is_separator(path.back()); }

bool make_directories(const std::string &dir, Error &error_out) {
    std::error_code error;
    const fs::path path = fs_path(dir);
    fs::create_directories(path, error);
    // create_directories says nothing when the last part exists as a file.
    if (!error && !fs::is_directory(path, error) && !error) error = std::make_error_code(std::errc::not_a_directory);
    if (!error) return true;
    // The reason is the errno text of the error, with EIO used when its value is 0.
    return fail(error_out, std::generic_category().message(error.value() ? error.value() : EIO));
}

bool path_exists(const std::string &path) {
    std::error_code error;
    // symlink_status: a link counts as there even when what it names is not.
    return fs::exists(fs::symlink_status(fs_path(path), error));
}
