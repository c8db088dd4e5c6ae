#include "core/pcx_writer.h"

#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/error.h"
#include "core/whole_file.h"

namespace {

// The library's own file writer drops the failure of the last buffer's
// write when it closes the file, so a file that fails only there (a small
// one on a full disk) would pass as written, empty or cut short, and be
// renamed over a good one. The PCX encoder is given this sink instead: it
// writes to a descriptor of ours, remembers the first failure (and its
// errno) and stops writing after it.
struct FdSink {
    int fd;
    int failure;  // errno of the first failed write, 0 while none
    size_t used;
    unsigned char buf[8192];
};

bool sink_flush(FdSink &s) {
    size_t done = 0;
    while (s.failure == 0 && done < s.used) {
        const ssize_t n = write(s.fd, s.buf + done, s.used - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) s.failure = errno;
        else if (n == 0) s.failure = EIO;
        else done += size_t(n);
    }
    s.used = 0;
    return s.failure == 0;
}

int sink_putc(int c, void *user) {
    FdSink &s = *static_cast<FdSink *>(user);
    if (s.failure) return EOF;
    s.buf[s.used++] = static_cast<unsigned char>(c);
    if (s.used == sizeof s.buf && !sink_flush(s)) return EOF;
    return c & 0xFF;
}

long sink_fwrite(const void *p, long n, void *user) {
    const auto *bytes = static_cast<const unsigned char *>(p);
    for (long i = 0; i < n; ++i) {
        if (sink_putc(bytes[i], user) == EOF) return i;
    }
    return n;
}

int sink_fclose(void *user) { return sink_flush(*static_cast<FdSink *>(user)) ? 0 : EOF; }
int sink_getc(void *) { return EOF; }
int sink_ungetc(int, void *) { return EOF; }
long sink_fread(void *, long, void *) { return 0; }
int sink_fseek(void *, int) { return -1; }
int sink_feof(void *) { return 0; }
int sink_ferror(void *user) { return static_cast<FdSink *>(user)->failure != 0; }

PACKFILE_VTABLE fd_sink_vtable = {sink_fclose, sink_getc,  sink_ungetc, sink_fread, sink_putc,
                                  sink_fwrite, sink_fseek, sink_feof,   sink_ferror};

}  // namespace

bool write_pcx_whole(const std::string &path, BITMAP *bmp) {
    std::string temp;
    const int fd = create_temp_beside(path, temp);
    if (fd < 0) return fail_errno();
    FdSink sink{fd, 0, 0, {}};
    PACKFILE *f = pack_fopen_vtable(&fd_sink_vtable, &sink);
    bool ok = f != nullptr;
    if (f) {
        ok = save_pcx_pf(f, bmp, nullptr) == 0;
        ok = pack_ferror(f) == 0 && ok;
        ok = pack_fclose(f) == 0 && ok;  // writes the last buffer
    }
    int reason = sink.failure ? sink.failure : (ok ? 0 : ENOMEM);
    if (close(fd) != 0 && ok) {
        reason = errno;
        ok = false;
    }
    if (finish_temp(ok, temp, path)) return true;
    errno = reason ? reason : errno;
    return fail_errno();
}
