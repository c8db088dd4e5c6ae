/* A fault injector for the crash-point tests (tests/crash/crash_points.py),
 * loaded into a program with LD_PRELOAD.
 *
 * It counts the calls by which a program puts files on the disk: those
 * that create a file (open, openat and creat with O_CREAT; fopen for
 * writing), write into one (fwrite to a regular file; write to one),
 * flush one (fsync, fdatasync) and rename one (rename, renameat,
 * renameat2). The k-th counted call of the run fails, as a full disk, a
 * broken disk or a refused permission would make it fail, or the process
 * is killed there, as a power cut or a kill -9 would end it.
 *
 *   VESTREL_FAULT_AT      k, from 1 (unset: nothing fails, the calls are counted)
 *   VESTREL_FAULT_KIND    which calls count: create, write, flush, rename, or
 *                         any (the default)
 *   VESTREL_FAULT_ACTION  ENOSPC (the default), EIO, EACCES, or KILL
 *   VESTREL_FAULT_REPORT  a file that receives, at the end of the run, the
 *                         number of calls counted, whether the fault was put
 *                         in and whether that call flushed a folder ("calls
 *                         12 fault 1 folder 0"); a killed run writes none
 *
 * The calls are counted across the process's threads (vestrel-export -j).
 * Standard output and error are never counted: they are the program's
 * messages, which the tests read.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

enum kind { KIND_CREATE = 1, KIND_WRITE = 2, KIND_FLUSH = 4, KIND_RENAME = 8, KIND_ANY = 15 };

static long fault_at;       /* 0: none */
static int counted_kinds = KIND_ANY;
static int fault_errno = ENOSPC; /* 0: kill */
static const char *report;
static long calls;
static int fault_done;
static int fault_on_folder; /* the fault was put into the flush of a folder */

static void __attribute__((constructor)) read_settings(void) {
    const char *at = getenv("VESTREL_FAULT_AT");
    const char *kind = getenv("VESTREL_FAULT_KIND");
    const char *action = getenv("VESTREL_FAULT_ACTION");
    fault_at = at ? atol(at) : 0;
    if (kind && strcmp(kind, "create") == 0) counted_kinds = KIND_CREATE;
    else if (kind && strcmp(kind, "write") == 0) counted_kinds = KIND_WRITE;
    else if (kind && strcmp(kind, "flush") == 0) counted_kinds = KIND_FLUSH;
    else if (kind && strcmp(kind, "rename") == 0) counted_kinds = KIND_RENAME;
    if (action && strcmp(action, "EIO") == 0) fault_errno = EIO;
    else if (action && strcmp(action, "EACCES") == 0) fault_errno = EACCES;
    else if (action && strcmp(action, "KILL") == 0) fault_errno = 0;
    report = getenv("VESTREL_FAULT_REPORT");
}

static void __attribute__((destructor)) write_report(void) {
    if (!report) return;
    counted_kinds = 0; /* the report's own file is not the program's */
    char text[64];
    const int n = snprintf(text, sizeof text, "calls %ld fault %d folder %d\n", __atomic_load_n(&calls, __ATOMIC_SEQ_CST),
                           __atomic_load_n(&fault_done, __ATOMIC_SEQ_CST), fault_on_folder);
    const int fd = open(report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, text, (size_t)n) != n) { /* nothing to be done: the driver sees no report */ }
    close(fd);
}

/* Counts a call of kind k (on_folder: a flush of a folder); nonzero when
 * it is to fail (errno set). Does not return when the action is to kill. */
static int fault_here_on(int k, int on_folder) {
    if (!(counted_kinds & k)) return 0;
    const long n = __atomic_add_fetch(&calls, 1, __ATOMIC_SEQ_CST);
    if (fault_at == 0 || n != fault_at) return 0;
    fault_on_folder = on_folder;
    __atomic_store_n(&fault_done, 1, __ATOMIC_SEQ_CST);
    if (fault_errno == 0) {
        kill(getpid(), SIGKILL);
        pause();
    }
    errno = fault_errno;
    return 1;
}

static int fault_here(int k) { return fault_here_on(k, 0); }

static int folder_fd(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

static int regular_fd(int fd) {
    struct stat st;
    return fd > STDERR_FILENO && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

#define NEXT(name) ((name##_fn)dlsym(RTLD_NEXT, #name))

typedef int (*open_fn)(const char *, int, ...);
typedef int (*open64_fn)(const char *, int, ...);
typedef int (*openat_fn)(int, const char *, int, ...);
typedef int (*openat64_fn)(int, const char *, int, ...);
typedef int (*creat_fn)(const char *, mode_t);
typedef FILE *(*fopen_fn)(const char *, const char *);
typedef FILE *(*fopen64_fn)(const char *, const char *);
typedef size_t (*fwrite_fn)(const void *, size_t, size_t, FILE *);
typedef ssize_t (*write_fn)(int, const void *, size_t);
typedef int (*fsync_fn)(int);
typedef int (*fdatasync_fn)(int);
typedef int (*rename_fn)(const char *, const char *);
typedef int (*renameat_fn)(int, const char *, int, const char *);
typedef int (*renameat2_fn)(int, const char *, int, const char *, unsigned int);

static mode_t mode_of(int flags, va_list args) {
    return (flags & O_CREAT) ? (mode_t)va_arg(args, int) : 0;
}

int open(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    if ((flags & O_CREAT) && fault_here(KIND_CREATE)) return -1;
    return NEXT(open)(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    if ((flags & O_CREAT) && fault_here(KIND_CREATE)) return -1;
    return NEXT(open64)(path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    if ((flags & O_CREAT) && fault_here(KIND_CREATE)) return -1;
    return NEXT(openat)(dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    if ((flags & O_CREAT) && fault_here(KIND_CREATE)) return -1;
    return NEXT(openat64)(dir, path, flags, mode);
}

int creat(const char *path, mode_t mode) {
    if (fault_here(KIND_CREATE)) return -1;
    return NEXT(creat)(path, mode);
}

static int creates(const char *mode) { return mode && (mode[0] == 'w' || mode[0] == 'a'); }

FILE *fopen(const char *path, const char *mode) {
    if (creates(mode) && fault_here(KIND_CREATE)) return NULL;
    return NEXT(fopen)(path, mode);
}

FILE *fopen64(const char *path, const char *mode) {
    if (creates(mode) && fault_here(KIND_CREATE)) return NULL;
    return NEXT(fopen64)(path, mode);
}

/* The C library writes a stream's buffer with a write of its own that
 * passes by this one, so a stream's writes are counted here: a failed one
 * marks the stream failed, as a real one does. */
size_t fwrite(const void *data, size_t size, size_t count, FILE *stream) {
    if (stream != stdout && stream != stderr && regular_fd(fileno(stream)) && fault_here(KIND_WRITE)) {
        stream->_flags |= 0x20; /* _IO_ERR_SEEN: ferror() is true */
        return 0;
    }
    return NEXT(fwrite)(data, size, count, stream);
}

ssize_t write(int fd, const void *data, size_t size) {
    if (regular_fd(fd) && fault_here(KIND_WRITE)) return -1;
    return NEXT(write)(fd, data, size);
}

int fsync(int fd) {
    if (fault_here_on(KIND_FLUSH, folder_fd(fd))) return -1;
    return NEXT(fsync)(fd);
}

int fdatasync(int fd) {
    if (fault_here_on(KIND_FLUSH, folder_fd(fd))) return -1;
    return NEXT(fdatasync)(fd);
}

int rename(const char *from, const char *to) {
    if (fault_here(KIND_RENAME)) return -1;
    return NEXT(rename)(from, to);
}

int renameat(int from_dir, const char *from, int to_dir, const char *to) {
    if (fault_here(KIND_RENAME)) return -1;
    return NEXT(renameat)(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned int flags) {
    if (fault_here(KIND_RENAME)) return -1;
    return NEXT(renameat2)(from_dir, from, to_dir, to, flags);
}
