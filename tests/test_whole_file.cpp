// Files written whole or not at all, through the platform layer: a new
// file, a file replaced in one step (a plain rename cannot replace on
// Windows), a name outside ASCII, and a failure that leaves nothing; on
// Windows, a file that another program holds open, said to be in use.
//
// On Linux also what a power loss would show: the data flushed to the disk
// before the rename and the folder after it, and a failed flush or a full
// disk that leave the old file whole, and each step that fails named in
// the message with the file and the reason. The flushes are watched through this
// program's own fsync, which the linker takes before the C library's for
// the writer linked into it; the product knows nothing of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "core/error.h"
#include "core/platform.h"
#include "core/whole_file.h"

#ifdef __linux__

// One fsync as the writer made it: the file it flushed, whether that was a
// folder, its size then, and what the final name held at that moment.
struct Flush {
    std::string path;
    bool folder = false;
    long long size = 0;
    std::string final_content;
    bool final_exists = false;
};

// Set by a test while it watches; untouched, fsync is the system's own.
struct FlushWatch {
    bool on = false;
    std::string final_path;  // the name being written
    int file_errno = 0;      // fail the flush of a file with this, if not 0
    int folder_errno = 0;    // fail the flush of a folder with this, if not 0
    std::vector<Flush> log;
};
FlushWatch watch;

extern "C" int fsync(int fd) {
    if (watch.on) {
        Flush flush;
        char target[4096];
        const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
        if (n > 0) flush.path.assign(target, size_t(n));
        struct stat st {};
        if (fstat(fd, &st) == 0) {
            flush.folder = S_ISDIR(st.st_mode);
            flush.size = st.st_size;
        }
        std::ifstream in(watch.final_path, std::ios::binary);
        flush.final_exists = bool(in);
        if (in) flush.final_content.assign(std::istreambuf_iterator<char>(in), {});
        watch.log.push_back(flush);
        const int fail = flush.folder ? watch.folder_errno : watch.file_errno;
        if (fail) {
            errno = fail;
            return -1;
        }
    }
    return int(syscall(SYS_fsync, fd));
}

#endif

namespace {

namespace fs = std::filesystem;

class WholeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::u8string utf8 =
            (fs::temp_directory_path() / ("vestrel-whole-" + std::to_string(std::random_device{}()))).u8string();
        dir.assign(utf8.begin(), utf8.end());
        ASSERT_TRUE(fs::create_directory(fs_path(dir)));
    }
    void TearDown() override { fs::remove_all(fs_path(dir)); }

    std::string read(const std::string &path) {
        std::ifstream in(fs_path(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Every name in the folder (the test's own by default).
    std::vector<std::string> names(const std::string &folder = {}) {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(fs_path(folder.empty() ? dir : folder))) {
            const std::u8string n = e.path().filename().u8string();
            out.emplace_back(n.begin(), n.end());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string dir;
};

TEST_F(WholeFileTest, WritesAndReplacesInOneStep) {
    for (const std::string name : {"c0_t0_i0.pcx", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.png"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        Error error;
        ASSERT_TRUE(write_file_whole(path, std::string("first"), error));
        EXPECT_EQ(read(path), "first");
        ASSERT_TRUE(write_file_whole(path, std::string("second, longer"), error));
        EXPECT_EQ(read(path), "second, longer");
        EXPECT_EQ(names(), std::vector<std::string>{name}) << "no temporary file is left";
        fs::remove(fs_path(path));
    }
}

// An Error failed again keeps nothing of the earlier failure: a reason
// left behind would be told with a code it does not belong to.
TEST(Error, AFailureReplacesTheEarlierOneWhole) {
    Error error;
    EXPECT_FALSE(fail(error, ErrorCode::CannotOpen, "No such file or directory"));
    EXPECT_EQ(error.explained(), "Cannot open LEC file: No such file or directory");
    EXPECT_FALSE(fail(error, ErrorCode::NotLec));
    EXPECT_EQ(error.code, ErrorCode::NotLec);
    EXPECT_EQ(error.detail, "");
    EXPECT_EQ(error.explained(), "This is not a valid LEC file");
    EXPECT_FALSE(fail(error, "cannot write out.png: writing failed"));
    EXPECT_FALSE(fail(error, ErrorCode::NoMemory));
    EXPECT_EQ(error.explained(), "Not enough memory");
}

TEST_F(WholeFileTest, AFailureLeavesNothingAndSaysWhy) {
    const std::string path = dir + "/missing/c0_t0_i0.pcx";
    Error error;
    EXPECT_FALSE(write_file_whole(path, std::string("bytes"), error));
    EXPECT_EQ(error.code, ErrorCode::Other);
    EXPECT_EQ(error.detail, "cannot write " + native_separators(path) +
                                ": creating the temporary file failed: " + std::strerror(ENOENT));
    EXPECT_TRUE(names().empty());
}

#ifdef _WIN32

// Windows replaces no file that another program holds open (here a handle
// of this program's own, opened without sharing, as an image viewer may):
// the message says that the file is in use, and the file keeps its bytes.
// A folder in the file's place is refused with the same "access denied"
// from the system, and is not said to be in use.
TEST_F(WholeFileTest, AFileHeldOpenIsSaidToBeInUse) {
    const std::string path = dir + "\\c0_t0_i0.png";
    const std::wstring wide_path = fs_path(path).wstring();
    struct Case {
        const char *what;
        bool held;  // else a folder of that name
        std::string reason;
    };
    const Case cases[] = {
        {"held open", true, "replacing the file failed: the file is in use by another program"},
        {"a folder in its place", false, std::string("renaming into place failed: ") + std::strerror(EACCES)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.held) {
            std::ofstream(fs_path(path), std::ios::binary) << "old file";
            held = CreateFileW(wide_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        } else {
            ASSERT_TRUE(fs::create_directory(fs_path(path)));
        }
        Error error;
        EXPECT_FALSE(write_file_whole(path, std::string("new file"), error));
        EXPECT_EQ(error.detail, "cannot write " + path + ": " + c.reason);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        if (c.held) {
            EXPECT_EQ(read(path), "old file");
        }
        EXPECT_EQ(names(), std::vector<std::string>{"c0_t0_i0.png"}) << "no temporary file is left";
        fs::remove_all(fs_path(path));
    }
}

#endif

// A run cut short leaves its temporary file; the next write of that name
// removes it, and nothing else, whether the folder is listed for the one
// file (the importer, the thumbnailer, the viewer) or once for many (an
// export, through Leftovers).
TEST_F(WholeFileTest, AWriteRemovesTheLeftoversOfItsNameAndNothingElse) {
    const struct {
        const char *name;
        bool removed;
    } entries[] = {
        {".c0.png.abc123", true},
        {".c0.png.0z9y8x", true},
#ifndef _WIN32
        // Windows' folders hold this and the first name as one file.
        {".c0.png.ABC123", false},   // other characters
#endif
        {".c0.png.abc-12", false},
        {".c0.png.abc12", false},    // another length
        {".c0.png.abc1234", false},
        {".c1.png.abc123", false},   // another name
        {".c0.pn.abc123", false},
        {"c0.png.abc123", false},    // no leading dot
        {".c0.png..abc123", false},
    };
    for (const bool listed_once : {false, true}) {
        SCOPED_TRACE(listed_once ? "listed once" : "listed for the file");
        for (const auto &e : entries) std::ofstream(fs_path(dir + "/" + e.name), std::ios::binary) << "cut";
        // A folder that looks like a leftover is not one.
        ASSERT_TRUE(fs::create_directory(fs_path(dir + "/.c0.png.dir999")));
        const Leftovers leftovers(dir);
        Error error;
        ASSERT_TRUE(write_file_whole(dir + "/c0.png", std::string("new"), error, listed_once ? &leftovers : nullptr))
            << error.explained();
        std::vector<std::string> expected{".c0.png.dir999", "c0.png"};
        for (const auto &e : entries) {
            if (!e.removed) expected.push_back(e.name);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names(), expected);
        EXPECT_EQ(read(dir + "/c0.png"), "new");
        for (const auto &entry : fs::directory_iterator(fs_path(dir))) fs::remove_all(entry.path());
    }
    EXPECT_EQ(leftover_for(".index.json.a1b2c3"), "index.json");
    EXPECT_EQ(leftover_for("..a1b2c3"), "");
}

#ifdef __linux__

// Watches fsync for the time of a test, writing to path.
struct Watching {
    explicit Watching(const std::string &path) {
        watch = FlushWatch{};
        watch.final_path = path;
        watch.on = true;
    }
    ~Watching() { watch = FlushWatch{}; }
};

// The order a power loss depends on: the whole data of the temporary file
// flushed while the final name still holds the old file (or nothing), then
// the rename, then the folder flushed with the new file in it.
TEST_F(WholeFileTest, FlushesTheDataBeforeTheRenameAndTheFolderAfter) {
    const std::string folder = fs::canonical(fs_path(dir)).string();
    const std::string path = dir + "/c0_t0_i0.pcx";
    for (const std::string old : {"", "old file"}) {
        SCOPED_TRACE(old.empty() ? "new name" : "replaced");
        fs::remove(fs_path(path));
        if (!old.empty()) std::ofstream(fs_path(path), std::ios::binary) << old;
        Watching watching(path);
        Error error;
        ASSERT_TRUE(write_file_whole(path, std::string("new"), error)) << error.detail;
        EXPECT_EQ(read(path), "new");
        ASSERT_EQ(watch.log.size(), 2u);
        const Flush &data = watch.log[0], &name = watch.log[1];
        EXPECT_FALSE(data.folder);
        EXPECT_EQ(data.path.rfind(folder + "/.c0_t0_i0.pcx.", 0), 0u) << data.path;
        EXPECT_EQ(data.size, 3) << "the stream's buffer is written before the flush";
        EXPECT_EQ(data.final_exists, !old.empty());
        EXPECT_EQ(data.final_content, old) << "flushed before the rename";
        EXPECT_TRUE(name.folder);
        EXPECT_EQ(name.path, folder);
        EXPECT_EQ(name.final_content, "new") << "the folder flushed after the rename";
    }
}

// Every descriptor the writer opens it closes: the temporary file's,
// whether the write is committed or dropped unfinished (as a caller that
// meets a failure of its own drops it), and the folder's, opened for its
// flush. A dropped write leaves no temporary file either.
TEST_F(WholeFileTest, ClosesWhatItOpens) {
    const auto open_descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    const auto before = open_descriptors();
    Error error;
    ASSERT_TRUE(write_file_whole(dir + "/c0_t0_i0.pcx", std::string("bytes"), error)) << error.detail;
    EXPECT_EQ(open_descriptors(), before) << "after a write";
    {
        WholeFile dropped;
        ASSERT_TRUE(dropped.open(dir + "/c0_t1_i0.pcx", error)) << error.detail;
        std::fputs("half", dropped.stream());
    }
    EXPECT_EQ(open_descriptors(), before) << "after a dropped write";
    EXPECT_EQ(names(), std::vector<std::string>{"c0_t0_i0.pcx"});
}

// A flush that fails: the write fails with the system's reason and the old
// file stays whole, with no temporary file beside it. The folder's flush
// comes after the rename: the new file is in place then, and the write
// succeeded, whatever the folder's flush answered; flush_folder_of tells a
// file system without the flush (true) from a failing disk (false).
TEST_F(WholeFileTest, AFailedFlushKeepsTheOldFileWhole) {
    struct Case {
        int file_errno, folder_errno;
        bool written;
        bool folder_flushed;  // flush_folder_of's answer
    };
    const Case cases[] = {
        {EIO, 0, false, true},     // the disk fails the data
        {ENOSPC, 0, false, true},  // no room for it after all
        {0, EINVAL, true, true},   // no flush for a folder on this file system
        {0, ENOTSUP, true, true},  // the same, said another way
        {0, EROFS, true, true},    // nor on this mount
        {0, EIO, true, false},     // the disk fails the folder, after the rename
    };
    const std::string path = dir + "/c0_t0_i0.pcx";
    for (const Case &c : cases) {
        const auto failing = [](int reason) { return reason ? std::strerror(reason) : "flushed"; };
        SCOPED_TRACE(std::string("file: ") + failing(c.file_errno) + ", folder: " + failing(c.folder_errno));
        std::ofstream(fs_path(path), std::ios::binary) << "old file";
        Watching watching(path);
        watch.file_errno = c.file_errno;
        watch.folder_errno = c.folder_errno;
        Error error;
        EXPECT_EQ(write_file_whole(path, std::string("new"), error), c.written);
        EXPECT_EQ(watch.log.size(), c.written ? 2u : 1u);
        if (c.written) {
            EXPECT_EQ(read(path), "new");
            EXPECT_FALSE(error);
        } else {
            EXPECT_EQ(read(path), "old file");
            EXPECT_EQ(error.code, ErrorCode::Other);
            EXPECT_EQ(error.detail, "cannot write " + path + ": flushing to disk failed: " + std::strerror(c.file_errno));
        }
        EXPECT_EQ(names(), std::vector<std::string>{"c0_t0_i0.pcx"}) << "no temporary file is left";
        errno = 0;
        EXPECT_EQ(flush_folder_of(path), c.folder_flushed);
        if (!c.folder_flushed) {
            EXPECT_EQ(errno, c.folder_errno);
        }
    }
}

// A disk that fills up, for real, on a small tmpfs: a file of 64 KB on
// 16 KB fails part-way through its writes; a small one, when the old file
// takes the one page of a 4 KB disk, only as the stream's last bytes go
// out. The old file stays whole either way.
TEST_F(WholeFileTest, AFullDiskKeepsTheOldFileWhole) {
    struct Case {
        const char *what, *options;
        size_t size;
    };
    const Case cases[] = {{"part-way", "size=16k", 64 * 1024}, {"at the last bytes", "size=4k", 100}};
    const std::string disk = dir + "/disk";
    ASSERT_TRUE(fs::create_directory(fs_path(disk)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (mount("tmpfs", disk.c_str(), "tmpfs", 0, c.options) != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        struct Unmount {
            const std::string &point;
            ~Unmount() {
                if (umount(point.c_str()) != 0) umount2(point.c_str(), MNT_DETACH);
            }
        } unmount{disk};
        const std::string path = disk + "/c0_t0_i0.pcx";
        std::ofstream(fs_path(path), std::ios::binary) << "old file";
        Error error;
        EXPECT_FALSE(write_file_whole(path, std::string(c.size, 'x'), error));
        EXPECT_EQ(error.detail, "cannot write " + path + ": writing failed: " + std::strerror(ENOSPC));
        EXPECT_EQ(read(path), "old file");
        EXPECT_EQ(names(disk), std::vector<std::string>{"c0_t0_i0.pcx"}) << "no temporary file is left";
    }
}

// Each step of the write that fails, failed for real, names itself, the
// file and the system's reason, and leaves the name as it was: the
// process may write no file past RLIMIT_FSIZE (EFBIG, with SIGXFSZ
// ignored), which fails the data part-way through its writes, or only as
// the stream's last bytes go out; a folder in the final name's place
// cannot be renamed over. (The creation that fails is
// AFailureLeavesNothingAndSaysWhy, on every system; the flush to the disk,
// AFailedFlushKeepsTheOldFileWhole; a close that fails after a flush that
// worked has no cause a test can give.)
TEST_F(WholeFileTest, AFailedStepIsNamedWithThePathAndTheReason) {
    enum class Before { OldFile, Folder };
    struct Case {
        const char *what, *name;
        Before before;
        size_t size;            // bytes written
        rlim_t largest_file;    // RLIMIT_FSIZE while writing
        const char *step;       // as the message says it
        int reason;
    };
    const Case cases[] = {
        {"too large part-way", "c0_t0_i0.pcx", Before::OldFile, 64 * 1024, 16 * 1024, "writing failed", EFBIG},
        {"too large at the last bytes", "c0_t0_i0.pcx", Before::OldFile, 100, 10, "writing failed", EFBIG},
        {"a folder in its place", "c0_t0_i0.pcx", Before::Folder, 3, RLIM_INFINITY, "renaming into place failed",
         EISDIR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/" + c.name;
        if (c.before == Before::OldFile) std::ofstream(fs_path(path), std::ios::binary) << "old file";
        if (c.before == Before::Folder) {
            ASSERT_TRUE(fs::create_directory(fs_path(path)));
            std::ofstream(fs_path(path + "/kept"), std::ios::binary) << "kept";
        }
        const std::vector<std::string> before = names();
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit writing{std::min(c.largest_file, limit.rlim_cur), limit.rlim_max};
        const auto signal_was = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &writing), 0);
        Error error;
        const bool written = write_file_whole(path, std::string(c.size, 'x'), error);
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, signal_was);
        EXPECT_FALSE(written);
        EXPECT_EQ(error.code, ErrorCode::Other);
        EXPECT_EQ(error.detail, "cannot write " + path + ": " + c.step + ": " + std::strerror(c.reason));
        EXPECT_EQ(names(), before) << "no temporary file is left";
        if (c.before == Before::OldFile) {
            EXPECT_EQ(read(path), "old file");
        } else {
            EXPECT_EQ(read(path + "/kept"), "kept");
        }
        fs::remove_all(fs_path(path));
    }
}

// Reading a file of a known size: a read that fails gives the system's
// reason, also when closing the file afterwards sets errno anew (as a
// close may); one that comes to the file's end early says so. The file is
// a stream of this test's own (fopencookie), whose reads give so many
// bytes and then fail or end.
TEST(ReadExactly, AShortReadSaysWhy) {
    struct Source {
        size_t available;
        int fails_with;  // once the bytes are read, or 0 for the end
    };
    struct Case {
        const char *what;
        Source source;
        bool read;
        const char *reason;
    };
    const Case cases[] = {
        {"whole", {10, EIO}, true, ""},
        {"a failing disk", {4, EIO}, false, "Input/output error"},
        {"cut while read", {4, 0}, false, "the file ended before its size"},
        {"empty", {0, 0}, false, "the file ended before its size"},
    };
    cookie_io_functions_t io{};
    io.read = [](void *cookie, char *buf, size_t size) -> ssize_t {
        Source &s = *static_cast<Source *>(cookie);
        if (s.available == 0) {
            if (s.fails_with == 0) return 0;
            errno = s.fails_with;
            return -1;
        }
        const size_t n = std::min<size_t>({size, s.available, 3});  // a few bytes a read
        std::memset(buf, 'x', n);
        s.available -= n;
        return ssize_t(n);
    };
    io.close = [](void *) {
        errno = EBADF;
        return 0;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Source source = c.source;
        FILE *file = fopencookie(&source, "rb", io);
        ASSERT_NE(file, nullptr);
        std::string data(10, '\0'), reason;
        const bool read = read_exactly(file, data.data(), data.size(), reason);
        std::fclose(file);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(reason, c.reason);
        if (read) {
            EXPECT_EQ(data, std::string(10, 'x'));
        }
    }
}

#endif

}  // namespace
