#include "core/whole_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/error.h"
#include "core/platform.h"

namespace {

const char *step_text(WriteStep step) {
    switch (step) {
        case WriteStep::Create: return "creating the temporary file failed";
        case WriteStep::Write: return "writing failed";
        case WriteStep::FlushToDisk: return "flushing to disk failed";
        case WriteStep::Close: return "closing failed";
        case WriteStep::Rename: return "renaming into place failed";
        case WriteStep::FlushFolder: return "flushing the folder to disk failed";
    }
    return "writing failed";
}

bool fail_step(Error &error, const std::string &path, WriteStep step, int errnum) {
    return fail(error, write_failure(path, step, errnum));
}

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

// The folder of path, as a path to list ("." for a bare name).
std::filesystem::path folder_of(const std::string &path) {
    std::filesystem::path folder = fs_path(path).parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// Calls found(NAME, path) for each leftover of folder, a regular file
// (never followed through a link). A folder that cannot be listed has
// none to remove: the write that follows says what is wrong with it.
template <typename Found> void list_leftovers(const std::filesystem::path &folder, Found found) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = leftover_for(utf8_string(it->path().filename()));
        if (name.empty() || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        found(name, utf8_string(it->path()));
    }
}

}  // namespace

std::string leftover_for(const std::string &entry) {
    const size_t suffix = size_t(kUniqueSuffixLength) + 1;  // the dot and the letters
    if (entry.size() < 2 + suffix || entry[0] != '.' || entry[entry.size() - suffix] != '.') return {};
    for (size_t k = entry.size() - suffix + 1; k < entry.size(); ++k) {
        if (entry[k] == '\0' || !std::strchr(kUniqueSuffixLetters, entry[k])) return {};
    }
    return entry.substr(1, entry.size() - 1 - suffix);
}

Leftovers::Leftovers(const std::string &folder) {
    list_leftovers(folder.empty() ? std::filesystem::path(".") : fs_path(folder),
                   [&](const std::string &name, const std::string &path) { by_name_[name].push_back(path); });
}

void Leftovers::remove_for(const std::string &path) const {
    const auto found = by_name_.find(utf8_string(fs_path(path).filename()));
    if (found == by_name_.end()) return;
    for (const std::string &leftover : found->second) remove_file_quietly(leftover);
}

std::string cannot_write(const std::string &path, const std::string &reason) {
    return "cannot write " + native_separators(path) + ": " + reason;
}

std::string write_failure(const std::string &path, WriteStep step, int errnum) {
    return cannot_write(path, std::string(step_text(step)) + ": " + system_reason(errnum));
}

WholeFile::~WholeFile() {
    if (stream_) std::fclose(stream_);
    if (!temp_.empty()) remove_file_quietly(temp_);
}

bool WholeFile::open(const std::string &path, Error &error, const Leftovers *leftovers) {
    if (leftovers) {
        leftovers->remove_for(path);
    } else {
        const std::string own = utf8_string(fs_path(path).filename());
        list_leftovers(folder_of(path), [&](const std::string &name, const std::string &leftover) {
            if (name == own) remove_file_quietly(leftover);
        });
    }
    stream_ = create_unique_file(temp_prefix(path), temp_);
    if (!stream_) {
        temp_.clear();
        return fail_step(error, path, WriteStep::Create, errno);
    }
    path_ = path;
    return true;
}

bool WholeFile::commit(Error &error) {
    // The data goes to the disk before the rename: a system that wrote the
    // rename first and lost power before the data would leave an empty or
    // cut file under the final name, the very file this writer is there to
    // prevent. A flush that fails is a failed write like any other.
    WriteStep step = WriteStep::Write;
    bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    if (ok) {
        step = WriteStep::FlushToDisk;
        ok = flush_to_disk(stream_);
    }
    int reason = ok ? 0 : errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (ok && !closed) {
        step = WriteStep::Close;
        reason = errno;
        ok = false;
    }
    if (ok) step = WriteStep::Rename;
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
    return fail_step(error, path_, step, reason ? reason : EIO);
}

bool write_file_whole(const std::string &path, const void *data, size_t size, Error &error,
                      const Leftovers *leftovers) {
    WholeFile file;
    if (!file.open(path, error, leftovers)) return false;
    if (std::fwrite(data, 1, size, file.stream()) != size) return fail_step(error, path, WriteStep::Write, errno);
    return file.commit(error);
}

bool read_exactly(FILE *file, void *data, size_t size, std::string &reason) {
    uint8_t *const bytes = static_cast<uint8_t *>(data);
    size_t got = 0;
    while (got < size) {
        const size_t n = std::fread(bytes + got, 1, size - got, file);
        if (n == 0) break;
        got += n;
    }
    if (got == size) return true;
    // errno before any other call: a caller's fclose may change it.
    reason = std::ferror(file) ? system_reason(errno) : "the file ended before its size";
    return false;
}
