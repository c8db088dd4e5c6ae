// Files written whole or not at all.
//
// A file is written under a temporary name beside its final name
// (".NAME.XXXXXX" in the same directory, so that the rename never crosses
// a file system) and renamed over the final name only when every step of
// writing it succeeded. A failure part-way, or a disk that fills up, never
// leaves a cut file under a real name and never spoils a file that was
// there before; an existing file is replaced only by a whole one.
//
// The file's data is flushed to the disk itself before the rename, and the
// folder after it: a power loss at any moment leaves either the old file
// or the new one, whole, under the name.
//
// A failure fills the caller's Error (core/error.h) with the system's
// reason, for example "No space left on device".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/error.h"

// A stdio stream over a temporary file that becomes path on commit().
class WholeFile {
public:
    WholeFile() = default;
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;
    ~WholeFile();  // removes the temporary file unless committed

    // Creates the temporary file for path; false with the reason in error.
    bool open(const std::string &path, Error &error);
    FILE *stream() const { return stream_; }
    // Flushes to the disk, closes and renames over the final name, then
    // flushes the folder. False after a failure (the temporary file
    // removed, the reason in error) when any step before the rename
    // failed; after the rename the file is written, and true.
    bool commit(Error &error);

private:
    std::string path_, temp_;
    FILE *stream_ = nullptr;
};

// The whole of data as the file path; false with the reason in error.
bool write_file_whole(const std::string &path, const void *data, size_t size, Error &error);
inline bool write_file_whole(const std::string &path, const std::string &data, Error &error) {
    return write_file_whole(path, data.data(), data.size(), error);
}
inline bool write_file_whole(const std::string &path, const std::vector<uint8_t> &data, Error &error) {
    return write_file_whole(path, data.data(), data.size(), error);
}

// Fills error with the reason of the last failed system call (errno) and
// returns false.
bool fail_errno(Error &error);
