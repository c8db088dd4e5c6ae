// Files written whole or not at all.
//
// A file is written under a temporary name beside its final name
// (".NAME.XXXXXX" in the same directory, so that the rename never crosses
// a file system) and renamed over the final name only when every step of
// writing it succeeded. A failure part-way, or a disk that fills up, never
// leaves a cut file under a real name and never spoils a file that was
// there before; an existing file is replaced only by a whole one.
//
// Failures are reported through the error channel (core/error.h) with the
// system's reason, for example "No space left on device".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A stdio stream over a temporary file that becomes path on commit().
class WholeFile {
public:
    WholeFile() = default;
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;
    ~WholeFile();  // removes the temporary file unless committed

    // Creates the temporary file for path; false after a reported failure.
    bool open(const std::string &path);
    FILE *stream() const { return stream_; }
    // Flushes, closes and renames over the final name. False after a
    // reported failure (the temporary file removed) when any of it failed.
    bool commit();

private:
    std::string path_, temp_;
    FILE *stream_ = nullptr;
};

// The whole of data as the file path; false after a reported failure.
bool write_file_whole(const std::string &path, const void *data, size_t size);
inline bool write_file_whole(const std::string &path, const std::string &data) {
    return write_file_whole(path, data.data(), data.size());
}
inline bool write_file_whole(const std::string &path, const std::vector<uint8_t> &data) {
    return write_file_whole(path, data.data(), data.size());
}

// The reason of the last failed system call, as the error channel's text.
bool fail_errno();
