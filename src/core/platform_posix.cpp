// The platform layer on POSIX systems (Linux, and the C library that
// Emscripten provides for the browser).
#include "core/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

// strerror_r comes in two forms: the GNU C library's returns the text,
// which may be a constant of its own rather than buf; the POSIX one (musl,
// which Emscripten uses, and glibc without _GNU_SOURCE) fills buf and
// returns 0. Overloads on the result take whichever the headers declare.
[[maybe_unused]] const char *reason_text(const char *gnu, const char *) { return gnu; }
[[maybe_unused]] const char *reason_text(int posix, const char *buf) { return posix == 0 ? buf : nullptr; }

}  // namespace

std::string system_reason(int errnum) {
    char buf[256] = "";
    const char *text = reason_text(strerror_r(errnum, buf, sizeof buf), buf);
    if (!text || !*text) return "error " + std::to_string(errnum);
    return text;
}

FILE *open_file(const std::string &path, const char *mode) { return std::fopen(path.c_str(), mode); }

bool open_file_size(FILE *file, uint64_t &size) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return false;
    // A directory opens for reading here but cannot be read.
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    size = uint64_t(st.st_size);
    return true;
}

// Not mkstemp: its file is the owner's alone, and widening it to what a
// plain create gives needs the process's umask, which can only be read by
// setting it (umask(0), then back), and that races with any other thread
// creating a file meanwhile (an export's workers write at once). A create
// with O_EXCL applies the umask itself and still never opens a file that
// exists; a name that is taken is tried again with other letters.
FILE *create_unique_file(const std::string &prefix, std::string &name) {
    std::random_device seed;
    std::mt19937_64 random{(uint64_t(seed()) << 32) ^ seed()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (int i = 0; i < kUniqueSuffixLength; ++i) {
            name += kUniqueSuffixLetters[random() % (sizeof kUniqueSuffixLetters - 1)];
        }
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        FILE *stream = fdopen(fd, "wb");
        if (!stream) {
            const int saved = errno;
            close(fd);
            unlink(name.c_str());
            errno = saved;
        }
        return stream;
    }
    errno = EEXIST;
    return nullptr;
}

bool replace_file(const std::string &from, const std::string &to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool flush_to_disk(FILE *file) { return fsync(fileno(file)) == 0; }

// A rename changes the folder, not the file: the new name is on the disk
// only once the folder is, and the folder is flushed through a descriptor
// of its own.
bool flush_folder_of(const std::string &path) {
    const std::filesystem::path parent = fs_path(path).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : utf8_string(parent);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be written but not read (mode -wx) cannot be
    // opened for this: nothing here can flush it, which is no fault of
    // the disk.
    if (fd < 0) return errno == EACCES;
    const bool flushed = fsync(fd) == 0;
    const int reason = errno;
    close(fd);
    if (flushed) return true;
    // The answers of a file system that has no flush for a folder: EINVAL
    // and ENOTSUP from those that do not implement it, EROFS from some
    // read-only mounts, EBADF from systems that refuse it on a descriptor
    // opened for reading (a folder opens no other way).
    errno = reason;
    return reason == EINVAL || reason == ENOTSUP || reason == EOPNOTSUPP || reason == EROFS || reason == EBADF;
}

void remove_file_quietly(const std::string &path) {
    const int saved = errno;
    unlink(path.c_str());
    errno = saved;
}

void use_binary_standard_streams() {}  // POSIX streams never translate

void write_text(FILE *stream, const std::string &utf8) { std::fputs(utf8.c_str(), stream); }

std::string native_separators(std::string path) { return path; }

std::vector<std::string> expand_wildcards(const std::string &argument) { return {argument}; }

bool stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }

// Faulting the pages of a large buffer in one by one during the read and
// again at the first touch made loading half as slow again as the read
// alone; in bulk it costs a few per cent. Only a hint: the whole pages
// inside the allocation are given, and a kernel that does not know the
// request (before Linux 5.14) is simply not asked again.
void prefault_for_write(uint8_t *data, size_t size) {
#ifdef __linux__
    constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE
    constexpr size_t kWorthIt = size_t{1} << 20;
    // A kernel without the hint answers EINVAL at once, which costs less
    // than remembering it would be worth.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    if (size < kWorthIt) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
    if (begin < end) madvise(reinterpret_cast<void *>(begin), end - begin, kPopulateWrite);
#else
    (void)data;
    (void)size;
#endif
}
