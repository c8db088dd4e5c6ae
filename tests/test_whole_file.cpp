// Files written whole or not at all, through the platform layer: a new
// file, a file replaced in one step (a plain rename cannot replace on
// Windows), a name outside ASCII, and a failure that leaves nothing.
//
// On Linux also what a power loss would show: the data flushed to the disk
// before the rename and the folder after it, and a failed flush or a full
// disk that leave the old file whole. The flushes are watched through this
// program's own fsync, which the linker takes before the C library's for
// the writer linked into it; the product knows nothing of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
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

TEST_F(WholeFileTest, AFailureLeavesNothingAndSaysWhy) {
    Error error;
    EXPECT_FALSE(write_file_whole(dir + "/missing/c0_t0_i0.pcx", std::string("bytes"), error));
    EXPECT_EQ(error.code, ErrorCode::Other);
    EXPECT_FALSE(error.detail.empty());
    EXPECT_TRUE(names().empty());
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
            EXPECT_EQ(error.detail, std::strerror(c.file_errno));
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
        EXPECT_EQ(error.detail, std::strerror(ENOSPC));
        EXPECT_EQ(read(path), "old file");
        EXPECT_EQ(names(disk), std::vector<std::string>{"c0_t0_i0.pcx"}) << "no temporary file is left";
    }
}

#endif

}  // namespace
