// The page's Save all, planned (web/src/save_all.h): how many workers, the
// share of each, and their parts merged in costume order, so that the
// files and messages are one run's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/document.h"
#include "encoders/json_text.h"
#include "kept_files.h"
#include "lec_builder.h"
#include "save_all.h"

namespace {

// One mebibyte, 2^20 = 1,048,576 bytes; the cases give file sizes in these units, so 400 * kMiB is
// 419,430,400 bytes.
constexpr uint64_t kMiB = uint64_t{1} << 20;

// A survey of count costumes, all selected.
std::vector<CostumeSurvey> survey_of(int count) {
    // The costumes are numbered by their position and all are selected, so the plan waits on every
    // one. A count of 0 gives an empty survey.
    std::vector<CostumeSurvey> survey(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
        survey[size_t(n)].number = n;
        survey[size_t(n)].selected = true;
    }
    return survey;
}

// Each case gives the cores, whether the worker count was given, the file size and the costume
// count, and expects a worker count. For example, with 4 cores and a 400 MiB file, 2 workers are
// expected, and with a 2048 MiB file only 1.
TEST(SaveAllPlan, OneWorkerACoreWithinTheCostumesAndTheMemory) {
    const struct {
        const char *what;
        int cores;
        bool given;
        uint64_t file_size;
        int costumes;
        int workers;
    } cases[] = {
        {"a core each", 4, false, 1 * kMiB, 10, 4},
        {"two copies of the file fit the memory", 4, false, 400 * kMiB, 10, 2},
        {"a file larger than the memory: one", 4, false, 2048 * kMiB, 10, 1},
        {"no more workers than costumes", 8, false, 1, 3, 3},
        {"no costumes: one", 4, false, 1, 0, 1},
        {"no cores reported: one", 0, false, 1, 10, 1},
        {"an empty file counts as a byte", 2, false, 0, 10, 2},
        {"a count given is held to the costumes", 3, true, 1, 2, 2},
        {"a count given is not held to the memory", 3, true, 2048 * kMiB, 10, 3},
    };
    // All costumes are selected, so besides the worker count the plan must list every one of them.
    for (const auto &c : cases) {
        const SaveAllPlan plan = plan_save_all(survey_of(c.costumes), c.cores, c.given, c.file_size);
        EXPECT_EQ(plan.workers, c.workers) << c.what;
        EXPECT_EQ(plan.costumes.size(), size_t(c.costumes)) << c.what;
    }
    // The costumes waited for are the selected ones; shares are dealt in
    // turn, as ExportRun::keep_share deals them.
    std::vector<CostumeSurvey> survey = survey_of(5);
    // Unselecting costume 1 drops it from the costumes the plan waits for.
    survey[1].selected = false;
    const SaveAllPlan plan = plan_save_all(survey, 2, false, kMiB);
    EXPECT_EQ(plan.costumes, (std::vector<int>{0, 2, 3, 4}));
    // share_of takes a costume number. With two workers each expected share here equals that
    // number modulo 2: costume 3 goes to worker 1, and costumes 0 and 4 go to worker 0.
    EXPECT_EQ(plan.share_of(0), 0);
    EXPECT_EQ(plan.share_of(3), 1);
    EXPECT_EQ(plan.share_of(4), 0);
}

TEST(SaveAllMerge, PartsTakenInAnyOrderGoOnInCostumeOrder) {
    SaveAllMerge merge({0, 1, 2, 3, 4});
    Error error;
    // Builds a one-entry failure list for a costume. Odd costumes send one, and even costumes send
    // "[]".
    const auto failures = [](int costume) {
        return Json::array({Json{{"costume", costume}, {"message", "bad " + std::to_string(costume)}}}).dump();
    };
    const struct {
        int costume;
        std::vector<int> released;
    } steps[] = {{3, {}}, {0, {0}}, {2, {}}, {1, {1, 2, 3}}, {4, {4}}};
    for (const auto &step : steps) {
        EXPECT_FALSE(merge.whole());
        ASSERT_TRUE(merge.take(step.costume, "\"o" + std::to_string(step.costume) + "\"",
                               step.costume % 2 ? failures(step.costume) : "[]", error))
            << error.explained();
        // Each costume is released once. A take that completes no run releases nothing.
        EXPECT_EQ(merge.release(), step.released) << step.costume;
    }
    EXPECT_TRUE(merge.whole());
    EXPECT_EQ(merge.released(), 5u);
    // Outcomes come back in costume order. Each outcome's text is kept as a JSON string, not
    // parsed.
    EXPECT_EQ(merge.outcomes(), R"(["\"o0\"","\"o1\"","\"o2\"","\"o3\"","\"o4\""])");
    // Workers' failures are listed in costume order, and the list passed in follows them. Its
    // entry for costume -1 shows only its message.
    EXPECT_EQ(merge.failure_lines(Json::array({Json{{"costume", -1}, {"message", "index.json"}}})),
              "costume 1: bad 1\ncostume 3: bad 3\nindex.json");

    const struct {
        const char *what;
        int costume;
        const char *failures;
        const char *reason;
    } refused[] = {
        {"a costume taken already", 2, "[]", "a worker sent costume 2 twice"},
        {"a costume not planned", 7, "[]", "a worker sent costume 7, which Save all does not export"},
        {"failures that are not a list", 4, "{", "a worker's failures of costume 4 are damaged"},
    };
    // Costume 0 is never taken, so none of these refused takes can release anything.
    SaveAllMerge again({0, 2, 4});
    ASSERT_TRUE(again.take(2, "{}", "[]", error));
    for (const auto &r : refused) {
        Error why;
        EXPECT_FALSE(again.take(r.costume, "{}", r.failures, why)) << r.what;
        EXPECT_EQ(why.explained(), r.reason) << r.what;
    }
    EXPECT_TRUE(again.release().empty());
}

// Records each failure as a costume and its message in the order told. Summaries are dropped.
class Failures : public ExportLog {
public:
    void failure(int costume, const std::string &message) override {
        told.push_back(Json{{"costume", costume}, {"message", message}});
    }
    void summary(const std::string &) override {}
    Json told = Json::array();
};

// Five costumes, the third one the survey cannot read, the fourth one
// whose sheet is refused.
lecb::Bytes five_costumes() {
    // An identity map for 16 colours, and one 3 x 2 image at offsets -1, -2 whose pixels hold
    // their column.
    lecb::CostumeSpec spec;
    for (int c = 0; c < 16; ++c) spec.color_map[size_t(c)] = uint8_t(c);
    spec.images = {lecb::image_of(3, 2, -1, -2, [](int x, int) { return uint8_t(x); })};
    spec.tables = {{lecb::Slot::of(0)}};
    const lecb::Bytes good = lecb::costume(spec);
    const lecb::Bytes unreadable = lecb::costume(lecb::over_pixel_cap(spec));
    // Images so far apart that its sheet is refused: a failure the run tells.
    lecb::CostumeSpec apart = spec;
    apart.images = {lecb::image_of(1, 1, -32768, -32768, [](int, int) { return uint8_t(1); }),
                    lecb::image_of(1, 1, 32767, 32767, [](int, int) { return uint8_t(2); })};
    apart.tables = {{lecb::Slot::of(0), lecb::Slot::of(1)}};
    // One room and one palette. The costumes are good, good, unreadable, apart, good, so costumes
    // 2 and 3 are the ones that fail.
    return lecb::lec_file({lecb::Room{{lecb::clut(lecb::ramp_palette())},
                                      {good, good, unreadable, lecb::costume(apart), good}}});
}

// The page's Save all as its script drives it: the plan's workers each
// export their share, their parts arrive in reverse order, the merge
// releases each costume's files in order and hands every outcome to the
// run that finishes. The files are one run's, byte for byte, and so are
// the failures and the status.
TEST(SaveAllMerge, TheWorkersFilesAndFailuresAreOneRuns) {
    const lecb::Bytes file = five_costumes();
    Document doc;
    Error error;
    // adopt takes the buffer, so the bytes are copied into memory the buffer owns.
    ByteBuffer buffer(static_cast<uint8_t *>(std::malloc(file.size())));
    ASSERT_TRUE(buffer);
    std::memcpy(buffer.get(), file.data(), file.size());
    ASSERT_TRUE(doc.adopt(std::move(buffer), file.size(), "five.lec", error)) << error.explained();
    ASSERT_TRUE(doc.survey({}, error));
    ExportOptions options;
    options.sheet = options.gif = options.html = true;
    options.quiet = true;

    FilesInOrder one_files;
    Failures one_failures;
    // A single run over every costume gives the reference files, failures and status.
    DocumentExport one(doc, options, ".", one_files, one_failures);
    ASSERT_TRUE(one.start());
    while (!one.done()) one.next();
    const int one_status = one.finish();
    // Status 1 is the whole run's result with its failing costumes, and the split run must end
    // with the same status.
    ASSERT_EQ(one_status, 1);

    // The count is given, so the memory does not lower it, and two workers each get a share.
    const SaveAllPlan plan = plan_save_all(doc.costumes(), 2, true, file.size());
    ASSERT_EQ(plan.workers, 2);
    struct Part {
        int costume;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        std::string outcome, failures;
    };
    std::vector<Part> parts;
    for (int share = 0; share < plan.workers; ++share) {
        FilesInOrder out;
        Failures log;
        DocumentExport run(doc, options, ".", out, log);
        run.keep_share(share, plan.workers);
        ASSERT_TRUE(run.start());
        // next_costume gives -1 once the share is done. The files and the log are cleared before
        // each costume, so each part holds only that costume's output.
        for (int n; (n = run.next_costume()) >= 0;) {
            EXPECT_EQ(plan.share_of(size_t(n)), share);
            out.written.clear();
            log.told = Json::array();
            run.next();
            parts.push_back(Part{n, out.written, run.outcome(n).dump(), log.told.dump()});
        }
    }
    // Reversing the parts makes them arrive out of order, as the page's workers may deliver them.
    std::reverse(parts.begin(), parts.end());
    SaveAllMerge merge(plan.costumes);
    std::map<int, const Part *> by_costume;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> zip;
    for (const Part &part : parts) {
        // These pointers into parts stay valid because parts is not resized after this point.
        by_costume[part.costume] = &part;
        ASSERT_TRUE(merge.take(part.costume, part.outcome, part.failures, error)) << error.explained();
        // Released costumes append their files in costume order, whatever order the parts came in.
        for (int n : merge.release()) zip.insert(zip.end(), by_costume[n]->files.begin(), by_costume[n]->files.end());
    }
    ASSERT_TRUE(merge.whole());

    FilesInOrder last_files;
    Failures last_failures;
    // This run exports no costume itself. It takes the merged outcomes, and finish writes what
    // follows the costumes' files.
    DocumentExport last(doc, options, ".", last_files, last_failures);
    ASSERT_TRUE(last.start());
    ASSERT_TRUE(take_outcomes(last, merge.outcomes(), error)) << error.explained();
    EXPECT_EQ(last.finish(), one_status);
    zip.insert(zip.end(), last_files.written.begin(), last_files.written.end());

    // Each file must match by name and by bytes, in the same order.
    ASSERT_EQ(zip.size(), one_files.written.size());
    for (size_t k = 0; k < zip.size(); ++k) {
        EXPECT_EQ(zip[k].first, one_files.written[k].first);
        EXPECT_TRUE(zip[k].second == one_files.written[k].second) << zip[k].first;
    }
    EXPECT_EQ(merge.failure_lines(last_failures.told), run_failure_lines(one_failures.told));
    // The reference's first failure line belongs to costume 3, the one whose sheet is refused.
    EXPECT_EQ(run_failure_lines(one_failures.told).substr(0, 11), "costume 3: ");

    Error damaged;
    // "[1]" is not in the form of the workers' outcomes, so it is refused with this reason.
    EXPECT_FALSE(take_outcomes(last, "[1]", damaged));
    EXPECT_EQ(damaged.explained(), "the workers' outcomes are damaged");
}

}  // namespace
