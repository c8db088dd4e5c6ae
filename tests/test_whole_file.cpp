// Files written whole or not at all, through the platform layer: a new
// file, a file replaced in one step (a plain rename cannot replace on
// Windows), a name outside ASCII, and a failure that leaves nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/platform.h"
#include "core/whole_file.h"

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
    // Every name in the folder.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(fs_path(dir))) {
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

}  // namespace
