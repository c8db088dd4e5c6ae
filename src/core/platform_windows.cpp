// The platform layer on Windows. Paths arrive as UTF-8 and go to the
// system as wide-character strings; files are replaced with MoveFileExW,
// since a plain rename refuses to replace an existing file there, and
// written through to the disk with it.
#include "core/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace {

std::wstring wide(const std::string &utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string utf8(const std::wstring &text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The errno value closest to a Windows error code.
int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        default: return EIO;
    }
}

}  // namespace

// strerror_s fills the caller's buffer: no text is shared between threads.
std::string system_reason(int errnum) {
    char buf[256] = "";
    if (strerror_s(buf, sizeof buf, errnum) != 0 || !buf[0]) return "error " + std::to_string(errnum);
    return buf;
}

FILE *open_file(const std::string &path, const char *mode) { return _wfopen(wide(path).c_str(), wide(mode).c_str()); }

bool open_file_size(FILE *file, uint64_t &size) {
    struct _stati64 st;
    if (_fstati64(_fileno(file), &st) != 0) return false;
    if ((st.st_mode & _S_IFMT) == _S_IFDIR) {
        errno = EISDIR;
        return false;
    }
    size = uint64_t(st.st_size);
    return true;
}

FILE *create_unique_file(const std::string &prefix, std::string &name) {
    // A generator of this call's own: several threads create files at once
    // (an export's workers), and one shared generator would be a race.
    std::mt19937_64 random{std::random_device{}() ^ uint64_t(GetCurrentProcessId()) << 32 ^ GetTickCount64() ^
                           GetCurrentThreadId()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (int i = 0; i < kUniqueSuffixLength; ++i) {
            name += kUniqueSuffixLetters[random() % (sizeof kUniqueSuffixLetters - 1)];
        }
        // CREATE_NEW fails when the name is taken: the file is ours alone.
        HANDLE handle = CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            errno = errno_of(error);
            return nullptr;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            DeleteFileW(wide(name).c_str());
            errno = EIO;
            return nullptr;
        }
        FILE *stream = _fdopen(fd, "wb");
        if (!stream) {
            _close(fd);
            DeleteFileW(wide(name).c_str());
            errno = ENOMEM;
        }
        return stream;
    }
    errno = EEXIST;
    return nullptr;
}

// MOVEFILE_WRITE_THROUGH: the call does not return until the move is on
// the disk. Windows has no flush for a folder (flush_folder_of below); NTFS
// keeps the rename in its journal, and this flag is how a program asks for
// the move to be written out before it goes on.
bool replace_file(const std::string &from, const std::string &to) {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    errno = errno_of(GetLastError());
    return false;
}

bool flush_to_disk(FILE *file) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    if (FlushFileBuffers(handle)) return true;
    errno = errno_of(GetLastError());
    return false;
}

// A folder's handle cannot be flushed as a file's can; replace_file has
// written the rename through already.
bool flush_folder_of(const std::string &) { return true; }

void remove_file_quietly(const std::string &path) {
    const int saved = errno;
    DeleteFileW(wide(path).c_str());
    errno = saved;
}

void use_binary_standard_streams() {
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void write_text(FILE *stream, const std::string &utf8) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        std::fputs(utf8.c_str(), stream);
        return;
    }
    // What the stream holds comes first.
    std::fflush(stream);
    const std::wstring text = wide(utf8);
    DWORD written;
    WriteConsoleW(handle, text.data(), DWORD(text.size()), &written, nullptr);
}

std::string native_separators(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::vector<std::string> expand_wildcards(const std::string &argument) {
    if (argument.find_first_of("*?") == std::string::npos) return {argument};
    // The folder part is kept as written: the matches are named as the
    // argument would name them.
    const size_t cut = argument.find_last_of("/\\:");
    const std::string folder = cut == std::string::npos ? "" : argument.substr(0, cut + 1);
    if (folder.find_first_of("*?") != std::string::npos) return {argument};
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(wide(argument).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(folder + utf8(found.cFileName));
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    if (names.empty()) return {argument};
    std::sort(names.begin(), names.end());
    return names;
}

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

void prefault_for_write(uint8_t *, size_t) {}
