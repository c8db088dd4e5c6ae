#include "core/paths.h"

#include <cerrno>
#include <system_error>

#include "core/error.h"
#include "core/platform.h"

namespace fs = std::filesystem;

std::string join_path(const std::string &dir, const std::string &name) {
    if (dir == ".") return name;
    // A slash, where path's operator/ would put the system's own separator
    // (a backslash on Windows): the names in the messages are the same on
    // every system, and Windows takes either.
    return fs_path(dir).has_filename() ? dir + "/" + name : dir + name;
}

std::string base_name(const std::string &path) {
    const fs::path p = fs_path(path);
    return p.has_filename() ? utf8_string(p.filename()) : path;
}

bool make_directories(const std::string &dir, Error &error_out) {
    std::error_code error;
    const fs::path path = fs_path(dir);
    fs::create_directories(path, error);
    // create_directories says nothing when the last part exists as a file.
    if (!error && !fs::is_directory(path, error) && !error) error = std::make_error_code(std::errc::not_a_directory);
    if (!error) return true;
    return fail(error_out, std::generic_category().message(error.value() ? error.value() : EIO));
}

bool path_exists(const std::string &path) {
    std::error_code error;
    // symlink_status: a link counts as there even when what it names is not.
    return fs::exists(fs::symlink_status(fs_path(path), error));
}
