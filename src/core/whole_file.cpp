#include "core/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/error.h"

bool fail_errno() { return fail(std::strerror(errno)); }

int create_temp_beside(const std::string &path, std::string &temp) {
    const size_t slash = path.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    temp = path.substr(0, base) + "." + path.substr(base) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return -1;
    // mkstemp makes the file owner-only; give it what a plain create gives.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        const int saved = errno;
        close(fd);
        unlink(temp.c_str());
        errno = saved;
        return -1;
    }
    return fd;
}

bool finish_temp(bool written, const std::string &temp, const std::string &path) {
    if (written && std::rename(temp.c_str(), path.c_str()) == 0) return true;
    const int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    return false;
}

WholeFile::~WholeFile() {
    if (stream_) std::fclose(stream_);
    if (!temp_.empty()) unlink(temp_.c_str());
}

bool WholeFile::open(const std::string &path) {
    const int fd = create_temp_beside(path, temp_);
    if (fd < 0) {
        temp_.clear();
        return fail_errno();
    }
    path_ = path;
    if (!(stream_ = fdopen(fd, "wb"))) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return fail_errno();
    }
    return true;
}

bool WholeFile::commit() {
    bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    int reason = ok ? 0 : errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (ok && !closed) {
        reason = errno;
        ok = false;
    }
    const bool renamed = finish_temp(ok, temp_, path_);
    if (ok && !renamed) reason = errno;
    temp_.clear();  // renamed or removed: nothing left to remove
    if (renamed) return true;
    errno = reason ? reason : EIO;
    return fail_errno();
}

bool write_file_whole(const std::string &path, const void *data, size_t size) {
    WholeFile file;
    if (!file.open(path)) return false;
    if (std::fwrite(data, 1, size, file.stream()) != size) return fail_errno();
    return file.commit();
}
