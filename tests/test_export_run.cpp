// The files an export plans for a surveyed costume, and what it reports
// having written.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/whole_file.h"
#include "export/export_run.h"
#include "lec/lecfile.h"
#include "lec_builder.h"
#include "test_support.h"

namespace {

// A sheet is planned up to exactly the pixels a costume may have.
TEST(ExportPlan, ASheetOfExactlyThePixelCapIsPlanned) {
    CostumeSurvey s;
    s.number = 4;
    s.readable = true;
    s.images = {ImageEntry{0, 0, 3, 2, 0, 0, 0, 0}};
    s.sheet.rows = 2;
    s.sheet.columns = 3;
    s.sheet.cell_width = 5;
    s.sheet.cell_height = 7;  // 210 pixels
    ExportOptions options;
    options.sheet = true;
    // The sheet is 2 x 3 cells of 5 x 7, so a cap of 210 is met exactly and keeps the sheet, while
    // 209 is one pixel short and leaves only the image's file.
    for (const uint64_t cap : {uint64_t{210}, uint64_t{209}}) {
        Limits limits;
        limits.pixel_cap = cap;
        std::vector<std::string> names;
        // Names are kept in the order `costume_files` gives them, so the vector comparison also
        // checks that the image comes before the sheet and the PNG before its JSON.
        for (const PlannedFile &f : costume_files(s, options, limits)) names.push_back(f.name);
        const std::vector<std::string> image = {"c4_t0_i0.png"};
        std::vector<std::string> with_sheet = image;
        with_sheet.insert(with_sheet.end(), {"c4_sheet.png", "c4_sheet.json"});
        EXPECT_EQ(names, cap == 210 ? with_sheet : image) << cap;
    }
}

// Keeps the files in memory; refuses the one named `refused`.
class MemoryWriter : public OutputWriter {
public:
    explicit MemoryWriter(std::string refused) : refused_(std::move(refused)) {}
    bool exists(const std::string &) const override { return false; }
    bool prepare(Error &) override { return true; }
    bool write(const std::string &name, const std::vector<uint8_t> &, Error &error) override {
        // The refused name gets a `cannot_write` error and is never added to `written`, so the set
        // shows which files succeeded.
        if (name == refused_) return fail(error, cannot_write(where(name), "no room left"));
        written.insert(name);
        return true;
    }
    // Giving back the bare name makes failure messages name the file alone, as the expected log
    // line below relies on.
    std::string where(const std::string &name) const override { return name; }
    std::set<std::string> written;

private:
    std::string refused_;
};

// Each failure is recorded as "costume: message"; summaries are dropped because these cases check
// only failures.
class Messages : public ExportLog {
public:
    void failure(int costume, const std::string &message) override {
        lines.push_back(std::to_string(costume) + ": " + message);
    }
    void summary(const std::string &) override {}
    std::vector<std::string> lines;
};

// A costume's sheet counts as written only when both its files are.
TEST(ExportRun, ASheetCountsWhenBothItsFilesAreWritten) {
    lecb::CostumeSpec spec;
    for (int c = 0; c < 16; ++c) spec.color_map[size_t(c)] = uint8_t(c);
    // Pixels are x + y + 1, so none is index 0.
    spec.images = {lecb::image_of(2, 3, 0, 0, [](int x, int y) { return uint8_t(x + y + 1); })};
    spec.tables = {{lecb::Slot::of(0)}};
    const lecb::Bytes file = lecb::lec_file({lecb::Room{{lecb::clut(lecb::ramp_palette())}, {lecb::costume(spec)}}});
    const LecFile lec = lec_of(file);
    ASSERT_EQ(lec.index.count, 1);
    ExportOptions options;
    options.sheet = true;
    // An empty `refused` matches no file name, so every write succeeds. Refusing the sheet's PNG
    // stops the sheet before its JSON is tried. Refusing the JSON leaves the PNG written but the
    // sheet still uncounted.
    const struct {
        const char *refused;
        bool sheet_written;
        std::set<std::string> written;
    } cases[] = {
        {"", true, {"c0_t0_i0.png", "c0_sheet.png", "c0_sheet.json"}},
        {"c0_sheet.png", false, {"c0_t0_i0.png"}},
        {"c0_sheet.json", false, {"c0_t0_i0.png", "c0_sheet.png"}},
    };
    for (const auto &c : cases) {
        // Surveys, costume, result, writer and log are all rebuilt each time, so nothing carries
        // over from the case before.
        std::vector<CostumeSurvey> surveys = survey_costumes(lec, {true});
        Costume costume;
        CostumeResult result;
        MemoryWriter out(c.refused);
        Messages log;
        EXPECT_EQ(export_costume(lec, costume, surveys[0], options, Limits{}, result, out, log), c.sheet_written) << c.refused;
        EXPECT_EQ(result.sheet_written, c.sheet_written) << c.refused;
        EXPECT_EQ(result.write_failed, !c.sheet_written) << c.refused;
        EXPECT_EQ(out.written, c.written) << c.refused;
        if (!c.sheet_written) {
            // A refusal gives exactly one failure line, for costume 0, with the writer's reason
            // and the note that the rest of that costume is skipped.
            EXPECT_EQ(log.lines, (std::vector<std::string>{"0: cannot write " + std::string(c.refused) +
                                                           ": no room left; nothing more written of this file"}));
        }
    }
}

}  // namespace
