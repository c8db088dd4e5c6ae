// The exporter's output paths: folder and name joined with the system's
// separator (a backslash on Windows); the folder's own end kept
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
        {"out/", "c0.png", "out/c0.png"},
        {"/", "c0.png", "/c0.png"},
        {"./", "c0.png", "./c0.png"},
    };
    const std::string sep = kWindows ? "\\" : "/";
    cases.insert(cases.end(), {{"out", "c0.png", "out" + sep + "c0.png"},
                               {"out/sub", "c0.png", "out/sub" + sep + "c0.png"},
                               {"..", "c0.png", ".." + sep + "c0.png"},
                               {"sortie \xc3\xa9", "index.json", "sortie \xc3\xa9" + sep + "index.json"}});
    if (kWindows) {
        cases.insert(cases.end(), {{"out\\", "c0.png", "out\\c0.png"},
                                   {"out\\sub", "c0.png", "out\\sub\\c0.png"},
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

// Names that Windows and macOS take for one: the capitals of ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic folded, the first and the
// last of each range among them; what has no case in these ranges, and
// bytes that are no UTF-8, kept.
TEST(Paths, FoldCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Demo.LEC", "demo.lec"},
        {"AZ@[", "az@["},  // the ends of A-Z, and what lies either side of them
        {"\xc3\x89T\xc3\x89 \xc3\x98\xc3\x97", "\xc3\xa9t\xc3\xa9 \xc3\xb8\xc3\x97"},  // ÉTÉ Ø× -> été ø×
        {"\xc3\x80\xc3\x9e", "\xc3\xa0\xc3\xbe"},  // ÀÞ: the first and last capitals of Latin-1
        {"\xc3\x9f\xc3\xbf", "\xc3\x9f\xc3\xbf"},                                      // ßÿ: no capitals
        {"\xc5\xb8\xc4\x80\xc4\xb9\xc5\x8a\xc5\xbd", "\xc3\xbf\xc4\x81\xc4\xba\xc5\x8b\xc5\xbe"},  // ŸĀĹŊŽ
        {"\xc4\x81\xc4\xba\xc5\x89", "\xc4\x81\xc4\xba\xc5\x89"},               // āĺŉ: small already
        {"\xce\x91\xce\xa3\xce\xa9", "\xce\xb1\xcf\x83\xcf\x89"},               // ΑΣΩ
        {"\xce\x91\xce\xab", "\xce\xb1\xcf\x8b"},  // ΑΫ: the ends of the Greek capitals
        {"\xd0\x81\xd0\x96\xd0\xaf", "\xd1\x91\xd0\xb6\xd1\x8f"},               // ЁЖЯ
        // ЀЏАЯ: the ends of the two Cyrillic ranges (small letters 0x50 and 0x20 on)
        {"\xd0\x80\xd0\x8f\xd0\x90\xd0\xaf", "\xd1\x90\xd1\x9f\xd0\xb0\xd1\x8f"},
        // ňŹž: the ends of the odd/even pairs of Latin Extended-A (ň and ž small)
        {"\xc5\x88\xc5\xb9\xc5\xbe", "\xc5\x88\xc5\xba\xc5\xbe"},
        // U+0800, the first character of three bytes, and a four-byte one (U+1F600): kept
        {"\xe0\xa0\x80\xf0\x9f\x98\x80", "\xe0\xa0\x80\xf0\x9f\x98\x80"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},               // 日本
        {"A\xff" "B\xc3", "a\xff" "b\xc3"},                                             // no UTF-8
    };
    for (const auto &[name, folded] : cases) EXPECT_EQ(fold_case(name), folded) << name;
}

}  // namespace
