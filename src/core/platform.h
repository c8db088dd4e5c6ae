// What differs between the systems Vestrel runs on, in one place.
//
// Paths are UTF-8 strings everywhere in the program. On POSIX systems they
// go to the C library as they are; on Windows the platform file turns them
// into the wide-character paths that the system's file API takes, so that
// names outside ASCII open whatever the process's code page. Everything
// else that is the same on every system (folders, file status, removal)
// goes through std::filesystem, built from UTF-8 by fs_path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// A std::filesystem path from a UTF-8 string (a path made from a plain
// std::string would take the system's code page on Windows).
inline std::filesystem::path fs_path(const std::string &utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The UTF-8 string of a std::filesystem path, the inverse of fs_path. A
// path keeps the separators it was given: Windows takes the backslash as
// well as the slash, and both come back as they were.
inline std::string utf8_string(const std::filesystem::path &path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The system's text for an errno value, "No space left on device": what a
// failure gives as its reason. Safe from several threads at once, unlike
// std::strerror, whose text may sit in one buffer for the whole process
// (an export's workers write files, and fail, at the same time).
std::string system_reason(int errnum);

// fopen with a UTF-8 path.
FILE *open_file(const std::string &path, const char *mode);

// The size of an open file; false for anything that is not a regular file
// that can be read as such (a directory), with errno set.
bool open_file_size(FILE *file, uint64_t &size);

// The random suffix of create_unique_file's names: this many of these
// letters (lower case, so that the names differ on a system that folds
// case as well).
inline constexpr char kUniqueSuffixLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr int kUniqueSuffixLength = 6;

// Creates a new file of a fresh name made from prefix (prefix + a random
// suffix of kUniqueSuffixLength of kUniqueSuffixLetters), for writing, with the permissions a plain create would give,
// and returns its stream, or null with errno set. name receives its path.
// Several threads may call it at once.
FILE *create_unique_file(const std::string &prefix, std::string &name);

// Renames from over to, replacing a file of that name in one step.
// False with errno set.
bool replace_file(const std::string &from, const std::string &to);

// Writes what the system still holds in memory of an open file out to the
// disk itself, and returns when the disk has it (the stream's own buffer
// must have been flushed first). Until then a power loss can leave the
// file empty or cut, even after the program was told it was written.
// False with errno set.
bool flush_to_disk(FILE *file);

// Writes the folder that holds path out to the disk, so that a name just
// renamed into it survives a power loss. True as well where the system or
// the file system has no such flush for a folder (Windows, where
// replace_file writes the rename through itself; a mount that answers that
// it cannot); false with errno set for a real failure, an input/output
// error of the disk.
bool flush_folder_of(const std::string &path);

// Removes a file; errno is kept as it was, for a caller that reports an
// earlier failure.
void remove_file_quietly(const std::string &path);

// Makes standard output and error write their bytes as they are: on
// Windows they would otherwise turn every line feed into CR LF, and a
// listing redirected to a file would differ from the one Linux writes.
void use_binary_standard_streams();

// Writes UTF-8 text to stream (standard output or error). When the stream
// is a console window (Windows), the text goes through the console's
// wide-character API, so that names in any letters read as written there
// whatever the console's code page; files and pipes get the bytes as they
// are, as on every other system.
void write_text(FILE *stream, const std::string &utf8);

// path with the system's own separator: on Windows every slash turned into
// a backslash, for the names in messages; elsewhere path as it is.
std::string native_separators(std::string path);

// The files a command-line argument names. Windows' command prompt hands
// "*.lec" over as it is typed, so there a name holding * or ? is matched
// against the files of its folder (in the order of their names, folders
// left out); one that matches nothing stays as it was, to be reported as
// a file that cannot be opened. Elsewhere the shell has done this already:
// the argument alone.
std::vector<std::string> expand_wildcards(const std::string &argument);

// True when standard error is a terminal (the progress line goes only there).
bool stderr_is_terminal();

// A hint that size bytes from data are about to be written whole, so the
// system may back the pages in bulk; does nothing where there is no such hint.
void prefault_for_write(uint8_t *data, size_t size);
