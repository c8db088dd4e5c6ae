// A run by several workers gives what one gives: the same files, byte for
// byte, and the same messages in the same order, also when a file cannot
// be written or a writer throws.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/platform.h"
#include "core/whole_file.h"
#include "document/document.h"
#include "lec_builder.h"

namespace {

using lecb::Slot;

// Costume n: a few images whose pixels and offsets depend on n.
lecb::CostumeSpec good_costume(int n) {
    lecb::CostumeSpec c;
    for (int i = 0; i < 16; ++i) c.color_map[size_t(i)] = uint8_t(3 * i + n);
    for (int k = 0; k < 3 + n % 3; ++k) {
        c.images.push_back(lecb::image_of(uint16_t(2 + (n + k) % 5), uint16_t(3 + k), int16_t(-k), int16_t(-n),
                                          [=](int x, int y) { return uint8_t((n + k + x * 3 + y) % 16); }));
    }
    c.tables = {{Slot::of(0), Slot::none(), Slot::of(1)}, {}, {}};
    for (size_t k = 2; k < c.images.size(); ++k) c.tables[2].push_back(Slot::of(uint8_t(k)));
    return c;
}

// Its images so far apart that its sheet is refused: a message of the
// costume's own, told in the middle of the run.
lecb::CostumeSpec sheet_too_large() {
    lecb::CostumeSpec c;
    c.images = {lecb::image_of(1, 1, -32768, -32768, [](int, int) { return uint8_t(1); }),
                lecb::image_of(1, 1, 32767, 32767, [](int, int) { return uint8_t(2); })};
    c.tables = {{Slot::of(0), Slot::of(1)}};
    return c;
}

// Not a costume the survey can read: reported before a run, skipped by it.
lecb::CostumeSpec unreadable() {
    lecb::CostumeSpec c;
    lecb::Image huge;
    huge.width = huge.height = 65535;
    huge.runs = lecb::Bytes{0x01};
    c.images = {huge};
    c.tables = {{Slot::of(0)}};
    return c;
}

// Twelve costumes in two rooms: good ones, two whose sheet is too large
// (0 and 9) and an unreadable one (7).
Document fixture() {
    lecb::Room first{{lecb::clut(lecb::ramp_palette())}, {}}, second{{lecb::clut(lecb::ramp_palette())}, {}};
    for (int n = 0; n < 12; ++n) {
        const lecb::CostumeSpec spec = n == 0 || n == 9 ? sheet_too_large() : n == 7 ? unreadable() : good_costume(n);
        (n < 6 ? first : second).lflf_blocks.push_back(lecb::costume(spec));
    }
    const lecb::Bytes bytes = lecb::lec_file({first, second});
    Document document;
    Error error;
    EXPECT_TRUE(document.adopt(copy_to_buffer(bytes.data(), bytes.size()), bytes.size(), "fixture.lec", error))
        << error.explained();
    EXPECT_TRUE(document.survey({}, error, SpaceSurvey::Skip)) << error.explained();
    return document;
}

// Keeps every file; refuses the one named refused, or throws for the one
// named throws. Workers call it at once. With hold, costume 0's files wait
// until the last costume's last one is written, so that costume 0 is
// finished last (a run with a worker per costume, which does not wait for
// costume 0 to take the others); a run that does not take them waits no
// longer than a minute.
class MemoryFolder : public OutputWriter {
public:
    std::string refused, throws;
    bool hold = false;
    bool exists(const std::string &) const override { return false; }
    bool prepare(Error &) override { return true; }
    bool write(const std::string &name, const std::vector<uint8_t> &bytes, Error &error) override {
        if (name == throws) throw std::bad_alloc();
        std::unique_lock lock(mutex_);
        writes.push_back({std::this_thread::get_id(), name});
        if (name == refused) return fail(error, cannot_write(where(name), "no room left"));
        if (hold && name.rfind("c0_", 0) == 0) {
            EXPECT_TRUE(last_written_.wait_for(lock, std::chrono::minutes(1), [&] { return files.count(kLast) > 0; }))
                << "costume 0 was not held while the others were written";
        }
        files[name] = bytes;
        if (name == kLast) last_written_.notify_all();
        return true;
    }
    std::string where(const std::string &name) const override { return "out/" + name; }
    std::map<std::string, std::vector<uint8_t>> files;
    // Every write asked for, refused or not, in order, with its thread.
    std::vector<std::pair<std::thread::id, std::string>> writes;

private:
    static constexpr const char *kLast = "c11_t2.gif";
    std::mutex mutex_;
    std::condition_variable last_written_;
};

// The messages as the run tells them, and the progress. Called from the
// run's thread only: a second thread here is a fault that the tree built
// with ThreadSanitizer reports.
class Transcript : public ExportLog {
public:
    void failure(int costume, const std::string &message) override {
        lines.push_back(std::to_string(costume) + ": " + message);
    }
    void summary(const std::string &line) override { lines.push_back(line); }
    std::vector<std::string> lines;
    std::vector<long> progress;
};

struct Outcome {
    int status = -1;
    bool threw = false;
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::pair<std::thread::id, std::string>> writes;
    Transcript log;
};

Outcome run(const Document &document, int workers, const std::string &refused = "", const std::string &throws = "",
            bool hold = false) {
    ExportOptions options;
    options.sheet = options.gif = options.html = true;
    options.jobs = workers;
    MemoryFolder out;
    out.refused = refused;
    out.throws = throws;
    out.hold = hold;
    Outcome r;
    DocumentExport run(document, options, "out", out, r.log);
    try {
        r.status = run.run([&](long n) { r.log.progress.push_back(n); });
    } catch (const std::bad_alloc &) {
        r.threw = true;
    }
    r.files = out.files;
    r.writes = out.writes;
    return r;
}

std::vector<long> one_to(long n) {
    std::vector<long> counts;
    for (long k = 1; k <= n; ++k) counts.push_back(k);
    return counts;
}

TEST(ExportWorkers, SeveralGiveOnesFilesAndMessagesInOrder) {
    const Document document = fixture();
    const Outcome one = run(document, 1);
    EXPECT_EQ(one.status, 1);  // the sheet too large, the unreadable costume
    ASSERT_TRUE(one.files.count("index.json") && one.files.count("index.html") && one.files.count("c11_t2_i1.png"));
    const char *const too_large = "the sheet would be 131072 x 65536 pixels, too large; not written";
    const char *const no_gif = "GIF: a screen of 65536 x 65536 pixels; GIF holds 1 to 65535 a side";
    EXPECT_EQ(one.log.lines, (std::vector<std::string>{
                                 "0: " + std::string(too_large), "0: cannot write " + native_separators("out/c0_t0.gif") + ": " + std::string(no_gif),
                                 "9: " + std::string(too_large), "9: cannot write " + native_separators("out/c9_t0.gif") + ": " + std::string(no_gif),
                                 "42 images and 9 sheets, 18 animations of 11 costumes written to out"}));
    EXPECT_EQ(one.log.progress, one_to(12));
    // Each count is its own run: a worker that finishes early is held for
    // its turn at any of them. At 16 (more workers than costumes) costume
    // 0, whose messages come first, is made to finish last.
    for (const int workers : {2, 3, 5, 16, 256}) {
        SCOPED_TRACE(workers);
        const Outcome several = run(document, workers, "", "", workers == 16);
        EXPECT_EQ(several.status, one.status);
        EXPECT_EQ(several.log.lines, one.log.lines);
        EXPECT_EQ(several.log.progress, one.log.progress);
        EXPECT_TRUE(several.files == one.files);  // not printed: a mismatch would be megabytes of bytes
        for (const auto &[name, bytes] : one.files) EXPECT_TRUE(several.files.count(name)) << name;
    }
}

// The first file that cannot be written ends the run with one worker's
// messages; index.json is not written. Files of costumes after it that
// other workers had begun may be there; every file before it is, with its
// bytes.
TEST(ExportWorkers, AFailedWriteEndsTheRunAsWithOne) {
    const Document document = fixture();
    const Outcome whole = run(document, 1);
    const struct {
        const char *refused, *throws;
        int costume;  // the costume of that file
    } cases[] = {
        {"c0_t0_i0.png", "", 0},  // the very first file
        {"c5_sheet.json", "", 5},
        {"c11_t2.gif", "", 11},  // the last costume's last file
        {"", "c4_t2_i1.png", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.refused) + c.throws);
        const Outcome one = run(document, 1, c.refused, c.throws);
        EXPECT_FALSE(one.files.count("index.json"));
        if (*c.refused) {
            EXPECT_EQ(one.status, 1);
            // The failure, then the summary of what was written.
            ASSERT_GE(one.log.lines.size(), 2u);
            EXPECT_EQ(one.log.lines.end()[-2], std::to_string(c.costume) + ": cannot write " + native_separators(std::string("out/") + c.refused) +
                                                   ": no room left; nothing more written of this file");
        } else {
            EXPECT_TRUE(one.threw);
        }
        for (const int workers : {2, 4}) {
            SCOPED_TRACE(workers);
            const Outcome several = run(document, workers, c.refused, c.throws);
            EXPECT_EQ(several.status, one.status);
            EXPECT_EQ(several.threw, one.threw);
            EXPECT_EQ(several.log.lines, one.log.lines);
            for (const auto &[name, bytes] : one.files) {
                EXPECT_TRUE(several.files.count(name) && several.files.at(name) == bytes) << name;
            }
            for (const auto &[name, bytes] : several.files) {
                EXPECT_TRUE(whole.files.count(name) && whole.files.at(name) == bytes) << name;
            }
            EXPECT_FALSE(several.files.count("index.json"));
            if (*c.refused) {
                // No costume is begun after the refusal: its worker takes
                // none, and the others write only of the costumes they
                // were already doing, one each at most.
                const auto refusal = std::find_if(several.writes.begin(), several.writes.end(),
                                                  [&](const auto &w) { return w.second == c.refused; });
                ASSERT_NE(refusal, several.writes.end());
                std::set<std::string> costumes_after;
                for (auto w = refusal + 1; w != several.writes.end(); ++w) {
                    EXPECT_NE(w->first, refusal->first) << "the refused worker went on with " << w->second;
                    costumes_after.insert(w->second.substr(0, w->second.find('_')));
                }
                EXPECT_LE(costumes_after.size(), size_t(workers - 1));
            }
        }
    }
}

}  // namespace
