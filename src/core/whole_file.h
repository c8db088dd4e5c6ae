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
// A failure fills the caller's Error (core/error.h) with a whole message
// that names the file, the step that failed and the system's reason:
//
//     cannot write out/c0_t0_i0.png: flushing to disk failed: No space left on device
//
// Callers pass it on as it is (Error::explained()), without naming the
// file again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/error.h"

// The steps of writing a file whole, in their order.
enum class WriteStep : uint8_t {
    Create,       // the temporary file beside the final name
    Write,        // the data, into it (the stream's last bytes go out at commit)
    FlushToDisk,  // the data, from the system's memory to the disk
    Close,
    Rename,       // the temporary file over the final name
    FlushFolder,  // the folder, which holds the new name (commit does not fail for it)
};

// How every writer says that a file was not written: "cannot write PATH:
// REASON", the path with the system's separators (platform.h).
std::string cannot_write(const std::string &path, const std::string &reason);
// cannot_write with the step that failed and the system's reason for
// errnum: "cannot write PATH: renaming into place failed: Is a directory".
std::string write_failure(const std::string &path, WriteStep step, int errnum);

// The temporary files that runs cut short left in a folder: a run that is
// killed, or a machine that loses its power, never removes its temporary
// file, which would stay in the user's folder for good. Each is named
// ".NAME." and the six letters or digits of its random suffix
// (create_unique_file, core/platform.h), and is removed when a file of
// that NAME is written next: that run takes its place, and a leftover of
// another name is left alone, as is a file that merely looks alike (another
// length or other characters, a folder).
class Leftovers {
public:
    Leftovers() = default;
    // The leftovers of folder ("" the current folder), listed once: for a
    // writer of many files into one folder (an export), which would
    // otherwise list the folder again for each.
    explicit Leftovers(const std::string &folder);
    // Removes the leftovers for path, a file of the folder listed. Safe
    // from several threads at once for different paths.
    void remove_for(const std::string &path) const;

private:
    std::map<std::string, std::vector<std::string>> by_name_;  // NAME: their paths
};

// The NAME of a leftover temporary file named entry (".NAME.xxxxxx"); ""
// when entry is no such name.
std::string leftover_for(const std::string &entry);

// A stdio stream over a temporary file that becomes path on commit().
class WholeFile {
public:
    WholeFile() = default;
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;
    ~WholeFile();  // removes the temporary file unless committed

    // Removes the leftovers for path (those listed in leftovers, or else
    // the folder's, listed now), then creates the temporary file for path;
    // false with the message in error.
    bool open(const std::string &path, Error &error, const Leftovers *leftovers = nullptr);
    FILE *stream() const { return stream_; }
    // Flushes to the disk, closes and renames over the final name, then
    // flushes the folder. False after a failure (the temporary file
    // removed, the message in error) when any step up to the rename
    // failed; after the rename the file is written, and true: a failed
    // flush of the folder is not reported (whole_file.cpp says why).
    bool commit(Error &error);

private:
    std::string path_, temp_;
    FILE *stream_ = nullptr;
};

// The whole of data as the file path; false with the message in error.
// leftovers as WholeFile::open takes them.
bool write_file_whole(const std::string &path, const void *data, size_t size, Error &error,
                      const Leftovers *leftovers = nullptr);
inline bool write_file_whole(const std::string &path, const std::string &data, Error &error,
                             const Leftovers *leftovers = nullptr) {
    return write_file_whole(path, data.data(), data.size(), error, leftovers);
}
inline bool write_file_whole(const std::string &path, const std::vector<uint8_t> &data, Error &error,
                             const Leftovers *leftovers = nullptr) {
    return write_file_whole(path, data.data(), data.size(), error, leftovers);
}

// Reads exactly size bytes of file into data. False on a short read, with
// the reason: the system's for a failed read (taken before anything else
// can change errno), or "the file ended before its size" for a file that
// came to its end early (cut while being read, or a size that was wrong).
bool read_exactly(FILE *file, void *data, size_t size, std::string &reason);
