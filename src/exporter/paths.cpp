#include "exporter/paths.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/whole_file.h"

std::string join_path(const std::string &dir, const std::string &name) {
    if (dir == ".") return name;
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string base_name(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return path;
    return path.substr(slash + 1);
}

bool make_directories(const std::string &dir) {
    // Each prefix that ends before a slash, then the whole.
    for (size_t pos = dir.find('/', 1);; pos = dir.find('/', pos + 1)) {
        const std::string prefix = dir.substr(0, pos);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return fail_errno();
        if (pos == std::string::npos) break;
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return fail_errno();
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return fail_errno();
    }
    return true;
}

bool path_exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}
