#include "core/whole_file.h"

#include <cerrno>
#include <cstring>

#include "core/error.h"
#include "core/platform.h"

bool fail_errno(Error &error) { return fail(error, std::strerror(errno)); }

namespace {

// ".NAME." in the directory of path: the temporary file's name less its
// random suffix. On Windows both separators count, and a drive's own
// current folder ("C:name") stays the folder.
std::string temp_prefix(const std::string &path) {
    std::filesystem::path temp = fs_path(path);
    // Appended in place: GCC 12 at -O2 and above warns falsely
    // (-Wrestrict) about a literal + std::u8string temporary.
    const std::u8string file = temp.filename().u8string();
    std::u8string name;
    name.reserve(file.size() + 2);
    name += u8'.';
    name += file;
    name += u8'.';
    temp.replace_filename(name);
    return utf8_string(temp);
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
    // The data goes to the disk before the rename: a system that wrote the
    // rename first and lost power before the data would leave an empty or
    // cut file under the final name, the very file this writer is there to
    // prevent. A flush that fails is a failed write like any other.
    bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0 && flush_to_disk(stream_);
    int reason = ok ? 0 : errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (ok && !closed) {
        reason = errno;
        ok = false;
    }
    if (ok && replace_file(temp_, path_)) {
        temp_.clear();  // renamed: nothing left to remove
        // Then the folder, which holds the new name. A real failure here
        // (an input/output error; a file system without such a flush is no
        // failure at all) is still not a failed write: the whole file is in
        // place under its name and the old one is gone, which cannot be
        // undone, while a failure must mean that the old file was left as
        // it was. Nor is there a warning to give below the programs
        // (core/error.h): a caller hears of failures only. What is lost is
        // the certainty that the rename outlives a power loss, which could
        // then bring back the old file, but whole, never a cut one: the new
        // file's data was flushed before the rename. A disk in that state
        // will most likely fail the flush of the next file's data, which is
        // reported.
        flush_folder_of(path_);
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
