#include "core/whole_file.h"

#include <cerrno>
#include <cstring>

#include "core/error.h"
#include "core/platform.h"

bool fail_errno(Error &error) { return fail(error, std::strerror(errno)); }

namespace {

// ".NAME." in the directory of path: the temporary file's name less its
// random suffix. Both separators count, for Windows paths.
std::string temp_prefix(const std::string &path) {
    const size_t slash = path.find_last_of(kPathSeparators);
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, base) + "." + path.substr(base) + ".";
}

}  // namespace

WholeFile::~WholeFile() {
    if (stream_) std::fclose(stream_);
    if (!temp_.empty()) remove_file_quietly(temp_);
}

bool WholeFile::open(const std::string &path, Error &error) {
    stream_ = create_unique_file(temp_prefix(path), temp_);
    if (!stream_) {
        temp_.clear();
        return fail_errno(error);
    }
    path_ = path;
    return true;
}

bool WholeFile::commit(Error &error) {
    bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    int reason = ok ? 0 : errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (ok && !closed) {
        reason = errno;
        ok = false;
    }
    if (ok && replace_file(temp_, path_)) {
        temp_.clear();  // renamed: nothing left to remove
        return true;
    }
    if (ok) reason = errno;
    remove_file_quietly(temp_);
    temp_.clear();
    errno = reason ? reason : EIO;
    return fail_errno(error);
}

bool write_file_whole(const std::string &path, const void *data, size_t size, Error &error) {
    WholeFile file;
    if (!file.open(path, error)) return false;
    if (std::fwrite(data, 1, size, file.stream()) != size) return fail_errno(error);
    return file.commit(error);
}
