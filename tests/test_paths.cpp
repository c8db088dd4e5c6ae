// The exporter's output paths: folder and name joined with a slash on
// every system, so that messages read the same; the folder's own end kept
// as given; a file's name found after either separator on Windows, and
// after a drive ("C:demo.lec") there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/paths.h"

namespace {

struct PathCase {
    std::string in, name, joined;  // join_path(in, name)
};

#ifdef _WIN32
const bool kWindows = true;
#else
const bool kWindows = false;
#endif

TEST(Paths, JoinPath) {
    std::vector<PathCase> cases = {
        {".", "c0.png", "c0.png"},
        {"", "c0.png", "c0.png"},
        {"out", "c0.png", "out/c0.png"},
        {"out/", "c0.png", "out/c0.png"},
        {"out/sub", "c0.png", "out/sub/c0.png"},
        {"/", "c0.png", "/c0.png"},
        {"..", "c0.png", "../c0.png"},
        {"./", "c0.png", "./c0.png"},
        {"sortie \xc3\xa9", "index.json", "sortie \xc3\xa9/index.json"},
    };
    if (kWindows) {
        cases.insert(cases.end(), {{"out\\", "c0.png", "out\\c0.png"},
                                   {"out\\sub", "c0.png", "out\\sub/c0.png"},
                                   {"C:\\", "c0.png", "C:\\c0.png"},
                                   {"C:", "c0.png", "C:c0.png"}});
    } else {
        // A backslash is a letter of a name.
        cases.push_back({"out\\", "c0.png", "out\\/c0.png"});
    }
    for (const PathCase &c : cases) EXPECT_EQ(join_path(c.in, c.name), c.joined) << c.in;
}

TEST(Paths, BaseName) {
    std::vector<std::pair<std::string, std::string>> cases = {
        {"demo.lec", "demo.lec"},
        {"games/demo.lec", "demo.lec"},
        {"/games//demo.lec", "demo.lec"},
        {"games/", "games/"},
        {"/", "/"},
        {"..", ".."},
        {"\xc3\xa9t\xc3\xa9/d\xc3\xa9mo \xe6\x97\xa5.lec", "d\xc3\xa9mo \xe6\x97\xa5.lec"},
    };
    if (kWindows) {
        cases.insert(cases.end(), {{"games\\demo.lec", "demo.lec"}, {"C:demo.lec", "demo.lec"}, {"C:\\", "C:\\"}});
    } else {
        cases.push_back({"games\\demo.lec", "games\\demo.lec"});
    }
    for (const auto &[path, name] : cases) EXPECT_EQ(base_name(path), name) << path;
}

}  // namespace
