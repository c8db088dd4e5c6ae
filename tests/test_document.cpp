// The document: one opened file, its survey and its decoded costume, with
// failures that keep their reasons and leave nothing half open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/image_folder.h"
#include "encoders/json_text.h"
#include "encoders/png_reader.h"
#include "export/thumbnail.h"
#include "kept_files.h"
#include "lec_builder.h"

namespace {

// Two costumes of one room: costume 1 is 5 x 4 pixels of index x + y.
lecb::Bytes two_costumes() {
    lecb::CostumeSpec small;
    for (int c = 0; c < 16; ++c) small.color_map[size_t(c)] = uint8_t(c);
    small.images = {lecb::image_of(2, 2, 0, 0, [](int, int) { return uint8_t(1); })};
    small.tables = {{lecb::Slot::of(0)}};
    lecb::CostumeSpec large = small;
    large.images = {lecb::image_of(5, 4, 0, 0, [](int x, int y) { return uint8_t(x + y); })};
    return lecb::lec_file({lecb::Room{{lecb::clut(lecb::ramp_palette())}, {lecb::costume(small), lecb::costume(large)}}});
}

bool adopt(Document &doc, const lecb::Bytes &file, Error &error) {
    ByteBuffer buffer(static_cast<uint8_t *>(std::malloc(file.size())));
    if (!buffer) return fail(error, ErrorCode::NoMemory);
    std::memcpy(buffer.get(), file.data(), file.size());
    return doc.adopt(std::move(buffer), file.size(), "two.lec", error);
}

TEST(Document, AFailedOpenKeepsTheReasonAndLeavesNothingOpen) {
    Document doc;
    Error error;
    ASSERT_TRUE(adopt(doc, two_costumes(), error)) << error.explained();
    ASSERT_TRUE(doc.survey({}, error));
    ASSERT_NE(doc.decode(1, error), nullptr);

    EXPECT_FALSE(doc.open("/nonexistent-folder/game.lec", error));
    EXPECT_EQ(error.code, ErrorCode::CannotOpen);
    EXPECT_EQ(error.explained(), "Cannot open LEC file: No such file or directory");
    EXPECT_FALSE(doc.is_open());
    EXPECT_EQ(doc.costume_count(), 0);
    EXPECT_TRUE(doc.costumes().empty());
    EXPECT_EQ(doc.name(), "");

    Error not_lec;
    const lecb::Bytes junk(64, 0x55);
    EXPECT_FALSE(adopt(doc, junk, not_lec));
    EXPECT_EQ(not_lec.code, ErrorCode::NotLec);
    EXPECT_FALSE(doc.is_open());
}

TEST(Document, SurveysTheCostumesAskedForAndDecodesOne) {
    Document doc;
    Error error;
    ASSERT_TRUE(adopt(doc, two_costumes(), error)) << error.explained();
    EXPECT_EQ(doc.costume_count(), 2);

    long count = 0;
    ASSERT_TRUE(doc.count_selected({{1, 1}}, count, error));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(doc.survey({{0, 2}}, error));
    EXPECT_EQ(error.explained(), "costume 2 is not in the file (its costumes are 0 to 1)");
    EXPECT_TRUE(doc.costumes().empty());

    ASSERT_TRUE(doc.survey({{1, 1}}, error));
    ASSERT_EQ(doc.costumes().size(), 2u);
    EXPECT_FALSE(doc.costumes()[0].selected);
    EXPECT_TRUE(doc.costumes()[1].selected);
    EXPECT_TRUE(doc.costumes()[1].readable);

    const Costume *costume = doc.decode(1, error);
    ASSERT_NE(costume, nullptr) << error.explained();
    const ImageSlot &slot = costume->tables[0].slots[0];
    ASSERT_TRUE(slot.valid);
    ASSERT_EQ(slot.width, 5);
    ASSERT_EQ(slot.height, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(slot.pixels[y * 5 + x], x + y) << x << "," << y;
    }
    EXPECT_EQ(doc.decode(1, error), costume);  // kept, not decoded again

    for (const int n : {-1, 2}) {
        Error bad;
        EXPECT_EQ(doc.decode(n, bad), nullptr) << n;
        EXPECT_EQ(bad.explained(), "no such costume");
    }
}

// A second file opened in the same document decodes its own costumes,
// never the first file's costume of the same number, kept from before.
TEST(Document, ASecondFileDecodesItsOwnCostumes) {
    lecb::CostumeSpec wide;
    for (int c = 0; c < 16; ++c) wide.color_map[size_t(c)] = uint8_t(c);
    wide.images = {lecb::image_of(7, 1, 0, 0, [](int x, int) { return uint8_t(x); })};
    wide.tables = {{lecb::Slot::of(0)}};
    const lecb::Bytes other = lecb::lec_file({lecb::Room{{lecb::clut(lecb::ramp_palette())}, {lecb::costume(wide)}}});
    Document doc;
    Error error;
    ASSERT_TRUE(adopt(doc, two_costumes(), error)) << error.explained();
    const Costume *first = doc.decode(0, error);
    ASSERT_NE(first, nullptr) << error.explained();
    ASSERT_EQ(first->tables[0].slots[0].width, 2);
    ASSERT_TRUE(adopt(doc, other, error)) << error.explained();
    const Costume *second = doc.decode(0, error);
    ASSERT_NE(second, nullptr) << error.explained();
    EXPECT_EQ(second->tables[0].slots[0].width, 7);
    EXPECT_EQ(second->tables[0].slots[0].height, 1);
}

// The caller's limits hold for the survey and the decode alike: a costume
// over the pixel cap is unreadable in both, with the same reason; one at
// the cap is read.
TEST(Document, TheCallersPixelCapHoldsForSurveyAndDecode) {
    const uint64_t cost = costume_pixel_cost(5, 4);
    Document doc(Limits{cost - 1});
    Error error;
    ASSERT_TRUE(adopt(doc, two_costumes(), error)) << error.explained();
    ASSERT_TRUE(doc.survey({}, error));
    EXPECT_TRUE(doc.costumes()[0].readable);
    ASSERT_FALSE(doc.costumes()[1].readable);

    Error refused;
    EXPECT_EQ(doc.decode(1, refused), nullptr);
    EXPECT_EQ(refused.explained(), doc.costumes()[1].error);
    EXPECT_NE(doc.decode(0, error), nullptr) << error.explained();

    Document roomy(Limits{cost});
    ASSERT_TRUE(adopt(roomy, two_costumes(), error));
    EXPECT_NE(roomy.decode(1, error), nullptr) << error.explained();
}

// The survey in steps (the web page's, between which it draws) is the
// survey at once: each costume alike, the palette of a room carried into
// the next room that has none, and the document free to move between two
// steps. Until the last step the survey is empty.
TEST(Document, TheSurveyInStepsIsTheSurveyAtOnce) {
    lecb::CostumeSpec spec;
    for (int c = 0; c < 16; ++c) spec.color_map[size_t(c)] = uint8_t(15 - c);
    spec.images = {lecb::image_of(3, 2, -1, -2, [](int x, int) { return uint8_t(x); })};
    spec.tables = {{lecb::Slot::of(0)}, {}, {lecb::Slot::of(0)}};
    const lecb::Bytes file = lecb::lec_file({lecb::Room{{lecb::clut(lecb::ramp_palette())}, {lecb::costume(spec)}},
                                             lecb::Room{{}, {lecb::costume(spec), lecb::costume(spec)}}});
    Document whole, stepped;
    Error error;
    ASSERT_TRUE(adopt(whole, file, error)) << error.explained();
    ASSERT_TRUE(whole.survey({}, error));
    ASSERT_TRUE(adopt(stepped, file, error)) << error.explained();
    EXPECT_FALSE(stepped.survey_begin({{0, 3}}, error));
    EXPECT_EQ(error.explained(), "costume 3 is not in the file (its costumes are 0 to 2)");
    ASSERT_TRUE(stepped.survey_begin({}, error));
    int steps = 1;
    for (; stepped.survey_next(); ++steps) {
        EXPECT_TRUE(stepped.costumes().empty());
        EXPECT_EQ(stepped.surveyed(), steps);
        Document moved = std::move(stepped);
        stepped = std::move(moved);
    }
    EXPECT_EQ(steps, 3);
    EXPECT_FALSE(stepped.survey_next());

    ASSERT_EQ(stepped.costumes().size(), whole.costumes().size());
    for (size_t n = 0; n < whole.costumes().size(); ++n) {
        const CostumeSurvey &a = whole.costumes()[n], &b = stepped.costumes()[n];
        ASSERT_TRUE(a.readable) << a.error;
        EXPECT_TRUE(b.readable) << n << ": " << b.error;
        EXPECT_EQ(b.room, a.room) << n;
        EXPECT_EQ(b.colors, a.colors) << n;
        for (int c = 0; c < a.colors; ++c) {
            EXPECT_EQ(b.rgb[c].r, a.rgb[c].r) << n << " colour " << c;
            EXPECT_EQ(b.rgb[c].g, a.rgb[c].g) << n << " colour " << c;
            EXPECT_EQ(b.rgb[c].b, a.rgb[c].b) << n << " colour " << c;
        }
        EXPECT_EQ(b.images.size(), a.images.size()) << n;
        EXPECT_EQ(b.sheet.tables, a.sheet.tables) << n;
        EXPECT_EQ(b.sheet.cell_width, a.sheet.cell_width) << n;
        EXPECT_EQ(b.image_bytes_used, a.image_bytes_used) << n;
        EXPECT_EQ(b.image_bytes_capacity, a.image_bytes_capacity) << n;
    }
    // The room without a palette keeps the one before it: not black.
    const RgbColor kept = stepped.costumes()[2].rgb[1];
    EXPECT_NE(kept.r + kept.g + kept.b, 0);
}

// A survey made elsewhere (the page's worker, whose bytes the page's module
// unpacks) is taken over a part at a time, in order; a part that is not
// the next costumes of this file's index is refused and leaves what was
// taken; a part alone is not a survey.
TEST(Document, ASurveyHandedOverIsTakenInOrderAndMustBeThisFiles) {
    const lecb::Bytes file = lecb::three_costumes_two_rooms();
    Document there;
    Error error;
    ASSERT_TRUE(adopt(there, file, error)) << error.explained();
    ASSERT_TRUE(there.survey({}, error));
    const std::vector<CostumeSurvey> &all = there.costumes();
    const std::vector<CostumeSurvey> first(all.begin(), all.begin() + 2), second(all.begin() + 2, all.end());

    Document here;
    ASSERT_TRUE(adopt(here, file, error)) << error.explained();
    EXPECT_FALSE(here.adopt_survey(first, error));
    EXPECT_EQ(error.explained(), "the survey handed over is not whole");
    EXPECT_TRUE(here.costumes().empty());
    ASSERT_TRUE(here.adopt_survey_part(first, error)) << error.explained();
    EXPECT_FALSE(here.survey_whole());
    struct Case {
        const char *what;
        std::vector<CostumeSurvey> part;
    };
    std::vector<CostumeSurvey> renumbered = second, other_room = second, other_palette = second, more = second;
    renumbered[0].number = 3;
    other_room[0].room = 0;
    other_palette[0].palette_kind = PaletteKind::Apal;
    more.push_back(second[0]);
    more[1].number = 3;
    const Case refused[] = {
        {"the costumes taken already", first},
        {"another number", renumbered},
        {"another room than the index's", other_room},
        {"another palette kind than the index's", other_palette},
        {"more costumes than the file has", more},
    };
    for (const Case &c : refused) {
        Error why;
        EXPECT_FALSE(here.adopt_survey_part(c.part, why)) << c.what;
        EXPECT_EQ(why.explained(), "the survey handed over is not one of this file") << c.what;
        EXPECT_EQ(here.costumes().size(), 2u) << c.what;
    }
    ASSERT_TRUE(here.adopt_survey_part(second, error)) << error.explained();
    EXPECT_TRUE(here.survey_whole());
    EXPECT_EQ(here.listing_json(), there.listing_json());
    ASSERT_NE(here.decode(2, error), nullptr) << error.explained();
}

// A survey whose figures do not match the costume's block places no pixel:
// the decode for the page and the export's both refuse the costume.
TEST(Document, ASurveyThatDisagreesWithTheBlockIsNotUsed) {
    const lecb::Bytes file = lecb::three_costumes_two_rooms();
    Document there;
    Error error;
    ASSERT_TRUE(adopt(there, file, error)) << error.explained();
    ASSERT_TRUE(there.survey({}, error));
    struct Change {
        const char *what;
        void (*apply)(CostumeSurvey &);
    };
    const Change changes[] = {
        {"wider", [](CostumeSurvey &s) { s.images[0].width += 1; }},
        {"moved", [](CostumeSurvey &s) { s.images[1].x -= 1; }},
        {"another slot", [](CostumeSurvey &s) { s.images[1].slot = 0; }},
        {"a slot past the table", [](CostumeSurvey &s) { s.images[2].slot = 7; }},
        {"a row past the sheet", [](CostumeSurvey &s) { s.images[0].row = 2; }},
        {"a column past the sheet", [](CostumeSurvey &s) { s.images[0].column = 2; }},
        {"a smaller cell", [](CostumeSurvey &s) { s.sheet.cell_width -= 1; }},
        {"the reference point moved", [](CostumeSurvey &s) { s.sheet.origin_y += 1; }},
        {"a row of another table", [](CostumeSurvey &s) { s.sheet.tables[1] = 1; }},
        {"another colour map", [](CostumeSurvey &s) { s.color_map[3] = 99; }},
        {"32 colours", [](CostumeSurvey &s) { s.colors = 32; }},
    };
    for (const Change &c : changes) {
        std::vector<CostumeSurvey> costumes = there.costumes();
        c.apply(costumes[1]);
        Document doc;
        ASSERT_TRUE(adopt(doc, file, error)) << error.explained();
        ASSERT_TRUE(doc.adopt_survey(costumes, error)) << c.what << ": " << error.explained();
        ASSERT_NE(doc.decode(0, error), nullptr) << c.what;
        Error refused;
        EXPECT_EQ(doc.decode(1, refused), nullptr) << c.what;
        EXPECT_EQ(refused.explained(), kSurveyDisagrees) << c.what;
        std::string name;
        std::vector<uint8_t> bytes;
        ExportOptions options;
        options.sheet = true;
        EXPECT_FALSE(doc.costume_file(1, OutputKind::Sheet, 0, 0, options, name, bytes, refused)) << c.what;
    }
}

// The page's Save all on several workers: each exports its share, one run
// takes every costume's outcome in order and finishes. Their files, put
// together in costume order, are one run's, byte for byte, and so are the
// messages and the status; a costume the survey cannot place fails in
// both alike.
TEST(DocumentExport, RunsSharedAmongWorkersWriteWhatOneRunWrites) {
    const lecb::Bytes file = lecb::three_costumes_two_rooms();
    Document doc;
    Error error;
    ASSERT_TRUE(adopt(doc, file, error)) << error.explained();
    ASSERT_TRUE(doc.survey({}, error));
    // Costume 2's survey disagrees with its block: a failure of the run.
    std::vector<CostumeSurvey> costumes = doc.costumes();
    costumes[2].images[0].width += 1;
    ASSERT_TRUE(doc.adopt_survey(costumes, error));
    ExportOptions options;
    options.sheet = options.gif = options.html = true;

    FilesInOrder one_files;
    LogLines one_lines;
    DocumentExport one(doc, options, "out", one_files, one_lines);
    ASSERT_TRUE(one.start());
    while (!one.done()) one.next();
    const int one_status = one.finish();
    EXPECT_EQ(one_status, 1);

    for (int shares : {1, 2, 3, 4}) {
        std::vector<FilesInOrder> files(static_cast<size_t>(shares));
        std::vector<LogLines> lines(static_cast<size_t>(shares));
        std::vector<std::unique_ptr<DocumentExport>> runs;
        std::vector<Json> outcomes(3);
        std::vector<std::vector<std::pair<std::string, std::vector<uint8_t>>>> by_costume(3);
        std::vector<std::vector<std::string>> told(3);
        for (int share = 0; share < shares; ++share) {
            FilesInOrder &out = files[size_t(share)];
            LogLines &log = lines[size_t(share)];
            DocumentExport run(doc, options, "out", out, log);
            run.keep_share(share, shares);
            ASSERT_TRUE(run.start());
            for (int n; (n = run.next_costume()) >= 0;) {
                EXPECT_EQ(n % shares, share);
                const size_t written = out.written.size(), said = log.lines.size();
                run.next();
                outcomes[size_t(n)] = run.outcome(n);
                by_costume[size_t(n)].assign(out.written.begin() + long(written), out.written.end());
                told[size_t(n)].assign(log.lines.begin() + long(said), log.lines.end());
            }
        }
        FilesInOrder last_files;
        LogLines last_lines;
        DocumentExport last(doc, options, "out", last_files, last_lines);
        ASSERT_TRUE(last.start());
        for (const Json &o : outcomes) ASSERT_TRUE(last.take_outcome(Json::parse(o.dump()), error)) << error.explained();
        EXPECT_TRUE(last.done());
        EXPECT_EQ(last.finish(), one_status) << shares;

        std::vector<std::pair<std::string, std::vector<uint8_t>>> together;
        std::vector<std::string> said;
        for (size_t n = 0; n < 3; ++n) {
            together.insert(together.end(), by_costume[n].begin(), by_costume[n].end());
            said.insert(said.end(), told[n].begin(), told[n].end());
        }
        together.insert(together.end(), last_files.written.begin(), last_files.written.end());
        said.insert(said.end(), last_lines.lines.begin(), last_lines.lines.end());
        ASSERT_EQ(together.size(), one_files.written.size()) << shares;
        for (size_t k = 0; k < together.size(); ++k) {
            EXPECT_EQ(together[k].first, one_files.written[k].first) << shares;
            EXPECT_TRUE(together[k].second == one_files.written[k].second) << shares << " " << together[k].first;
        }
        EXPECT_EQ(said, one_lines.lines) << shares;
    }
}

TEST(DocumentExport, AnOutcomeOfAnotherCostumeIsRefused) {
    const lecb::Bytes file = lecb::three_costumes_two_rooms();
    Document doc;
    Error error;
    ASSERT_TRUE(adopt(doc, file, error)) << error.explained();
    ASSERT_TRUE(doc.survey({}, error));
    ExportOptions options;
    FilesInOrder out;
    LogLines log;
    DocumentExport run(doc, options, "out", out, log);
    ASSERT_TRUE(run.start());
    run.next();
    const Json first = run.outcome(0);  // as costume 2's: the same costume
    run.next();
    Json fewer = first;
    fewer["images"].erase(fewer["images"].begin());
    Json other_table = first;
    other_table["animations"] = Json::array({Json::array({5, "c2_t5.gif"})});
    Json damaged = first;
    damaged["image_space"] = "many";
    const struct {
        const char *what;
        Json outcome;
        const char *reason;
    } cases[] = {
        {"an image fewer", fewer, "a worker's outcome is not one of costume 2"},
        {"an animation of a table without images", other_table, "a worker's outcome is not one of costume 2"},
        {"damaged", damaged, "a worker's outcome of a costume is damaged"},
        {"not JSON", Json::parse("{", nullptr, false), "a worker's outcome of a costume is damaged"},
    };
    for (const auto &c : cases) {
        Error refused;
        EXPECT_FALSE(run.take_outcome(c.outcome, refused)) << c.what;
        EXPECT_EQ(refused.explained(), c.reason) << c.what;
        EXPECT_EQ(run.next_costume(), 2) << c.what;
    }
    EXPECT_TRUE(run.take_outcome(first, error)) << error.explained();
    EXPECT_TRUE(run.done());
}

}  // namespace

// The thumbnail's size: the longer side is the size asked for, the shorter
// one in proportion, rounded, never 0.
TEST(Thumbnail, FitsTheLongerSideKeepingTheAspect) {
    const struct {
        uint32_t width, height, size, fit_width, fit_height;
    } cases[] = {
        {5, 4, 10, 10, 8},     {4, 5, 10, 8, 10},      {24, 38, 128, 81, 128}, {38, 24, 256, 256, 162},
        {300, 2, 128, 128, 1}, {1000, 1, 128, 128, 1}, {7, 7, 3, 3, 3},        {1, 1, 256, 256, 256},
    };
    for (const auto &c : cases) {
        const ThumbnailSize fit = fit_within(c.width, c.height, c.size);
        EXPECT_EQ(fit.width, c.fit_width) << c.width << "x" << c.height << " in " << c.size;
        EXPECT_EQ(fit.height, c.fit_height) << c.width << "x" << c.height << " in " << c.size;
    }
}

// The first costume with images gives the picture: costume 0, whose only
// slot is empty, is passed over; costume 1's 5 x 4 image of x + y comes
// out at 10 x 8, each pixel the source pixel under its centre, index 0
// transparent. A file without any image gives no picture, with the reason.
TEST(Thumbnail, TheFirstImageOfTheFirstCostumeWithImagesScaled) {
    lecb::CostumeSpec empty;
    empty.tables = {{lecb::Slot::none()}};
    lecb::CostumeSpec drawn;
    for (int c = 0; c < 16; ++c) drawn.color_map[size_t(c)] = uint8_t(c);
    drawn.images = {lecb::image_of(5, 4, 0, 0, [](int x, int y) { return uint8_t(x + y); }),
                    lecb::image_of(3, 3, 0, 0, [](int, int) { return uint8_t(9); })};
    drawn.tables = {{lecb::Slot::none(), lecb::Slot::of(0), lecb::Slot::of(1)}};
    const lecb::Bytes file = lecb::lec_file(
        {lecb::Room{{lecb::clut(lecb::ramp_palette())}, {lecb::costume(empty), lecb::costume(drawn)}}});

    Document doc;
    Error error;
    ASSERT_TRUE(adopt(doc, file, error)) << error.explained();
    std::vector<uint8_t> png;
    ASSERT_TRUE(doc.thumbnail(10, png, error)) << error.explained();
    PngPicture picture;
    ASSERT_TRUE(read_png(png.data(), png.size(), 100, 10000, picture, error)) << error.explained();
    ASSERT_TRUE(picture.indexed);
    ASSERT_EQ(picture.width, 10u);
    ASSERT_EQ(picture.height, 8u);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 10; ++x) EXPECT_EQ(picture.pixels[y * 10 + x], x / 2 + y / 2) << x << "," << y;
    }
    EXPECT_EQ(picture.palette[0].a, 0);
    EXPECT_EQ(picture.palette[1].a, 255);

    const lecb::Bytes bare =
        lecb::lec_file({lecb::Room{{lecb::clut(lecb::ramp_palette())}, {lecb::costume(empty)}}});
    ASSERT_TRUE(adopt(doc, bare, error)) << error.explained();
    Error none;
    EXPECT_FALSE(doc.thumbnail(128, png, none));
    EXPECT_EQ(none.code, ErrorCode::NoCostumeWithImages);
}

namespace {

// A folder held in memory, as the web page holds the files of a zip: a
// name listed without bytes is refused by the reader as too large.
class MemoryFolder : public FolderFiles {
public:
    bool read(const std::string &name, uint64_t max_size, std::vector<uint8_t> &bytes, std::string &reason) override {
        const auto file = files.find(name);
        if (file == files.end()) {
            reason = folder_file_too_large(name, max_size + 1);
            return false;
        }
        bytes = file->second;
        return true;
    }
    std::map<std::string, std::vector<uint8_t>> files;
};

std::vector<uint8_t> bytes_of(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

TEST(ImageFolder, ReadsTheImagesByTheirNamesAndNamesWhatItLeavesOut) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> images;    // read, in this order
        std::vector<std::string> warnings;  // each held by a warning, in this order
        std::string refusal;                // held by the only refusal; "" none
        std::string index = "{}";           // index.json's text, when listed
    };
    const std::string changes = R"({"source": "old.lec", "edited": {"file": "new.lec"}, "costumes": []})";
    const Case cases[] = {
        // By costume, table and slot, whatever the folder's order; other files ignored.
        {{"c1_t0_i0.png", "notes.txt", "c0_t2_i1.png", "c0_t0_i3.png"},
         {"c0_t0_i3.png", "c0_t2_i1.png", "c1_t0_i0.png"},
         {},
         ""},
        // Names meant as images are named; with no image at all, the folder is refused.
        {{"c0_t0_i1 (copy).png", "C0_T0_I0.PNG"},
         {},
         {"C0_T0_I0.PNG is not read", "c0_t0_i1 (copy).png is not read"},
         "mod: no image to put back"},
        {{"c0_t0_i0.pcx"}, {}, {}, "the folder holds 1 PCX image, which vestrel-import does not read"},
        {{"c0_t0_i0.png", "c0_t0_i1.pcx", "c0_t0_i2.pcx"}, {"c0_t0_i0.png"}, {"2 PCX images not read"}, ""},
        // The changes of a file that differs in no image say so; a whole
        // export's index.json alone is a folder without images.
        {{"index.json"}, {}, {}, "mod: no changes to apply: its index.json gives the changes of new.lec from old.lec", changes},
        {{"index.json"}, {}, {}, "mod: no image to put back", R"({"source": "old.lec", "costumes": []})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names.front());
        MemoryFolder folder;
        for (const std::string &name : c.names) folder.files[name] = bytes_of(name == "index.json" ? c.index : "png");
        FolderContents contents;
        EXPECT_EQ(read_folder("mod", c.names, folder, contents), c.refusal.empty());
        std::vector<std::string> images;
        for (const ImageSubmission &image : contents.images) images.push_back(image.name);
        EXPECT_EQ(images, c.images);
        ASSERT_EQ(contents.warnings.size(), c.warnings.size());
        for (size_t k = 0; k < c.warnings.size(); ++k) {
            EXPECT_NE(contents.warnings[k].find(c.warnings[k]), std::string::npos) << contents.warnings[k];
        }
        EXPECT_EQ(contents.no_images, c.images.empty());
        if (c.refusal.empty()) {
            EXPECT_TRUE(contents.refusals.empty());
        } else {
            ASSERT_EQ(contents.refusals.size(), 1u);
            EXPECT_NE(contents.refusals[0].find(c.refusal), std::string::npos) << contents.refusals[0];
        }
    }
}

TEST(ImageFolder, AFileNotReadIsRefusedByNameAndIndexJsonGivesOffsetsAndSource) {
    MemoryFolder folder;
    folder.files["c0_t0_i1.png"] = bytes_of("png");
    folder.files["index.json"] = bytes_of(
        R"({"source": "two.lec", "source_identity": {"size": 12, "sha256": ")" + std::string(64, 'a') +
        R"("}, "costumes": [{"number": 0, "images": [{"table": 0, "slot": 1, "x": -3, "y": 2}]}]})");
    FolderContents contents;
    EXPECT_FALSE(read_folder("mod", {"index.json", "c0_t0_i1.png", "c0_t0_i0.png"}, folder, contents));
    ASSERT_EQ(contents.refusals.size(), 1u);
    EXPECT_EQ(contents.refusals[0], "c0_t0_i0.png: " + folder_file_too_large("c0_t0_i0.png", kMaxFolderFileSize + 1));
    EXPECT_FALSE(contents.no_images);
    EXPECT_TRUE(contents.source.identified);
    EXPECT_EQ(contents.source.file, "two.lec");
    EXPECT_EQ(contents.source.identity.size, 12u);
    const auto offset = contents.offsets.find({0, 0, 1});
    ASSERT_NE(offset, contents.offsets.end());
    EXPECT_EQ(offset->second, (std::pair<int16_t, int16_t>{-3, 2}));
}

// The files of a zip of changes as the page hands them over: each listed
// with the size the zip's directory gives, then its bytes. A size over the
// file's limit is refused unread, bytes that are not the size listed are
// refused (a zip that lies about a size), and a number out of range in
// index.json is refused with its field, not thrown.
TEST(ImageFolder, TheFilesOfAZipAreHeldToTheSizesListed) {
    const std::string index = R"({"costumes": [{"number": 0, "images": [{"table": 0, "slot": 0, "x": 0, "y": 1e400}]}]})";
    const struct {
        const char *what;
        uint64_t index_listed;  // index.json's size as listed; 0: not in the zip
        uint64_t png_listed;    // c0_t0_i0.png's
        size_t png_bytes;       // its bytes handed over
        std::string json;
        std::string refusal;    // "" when the folder is read
    } cases[] = {
        {"as listed", 0, 3, 3, "", ""},
        {"fewer bytes than listed", 0, 10, 3, "",
         "c0_t0_i0.png: the archive gives its size as 10 bytes, but it holds fewer: a damaged or forged archive"},
        {"more bytes than listed", 0, 3, 10, "",
         "c0_t0_i0.png: the archive gives its size as 3 bytes, but it holds more: a damaged or forged archive"},
        {"an image over its limit", 0, kMaxFolderFileSize + 1, 0, "",
         "c0_t0_i0.png: " + folder_file_too_large("c0_t0_i0.png", kMaxFolderFileSize + 1)},
        {"an index.json over its limit", kMaxIndexJsonSize + 1, 3, 3, "",
         "index.json: the file is 67108865 bytes, more than any index.json that vestrel-export writes (at most 64 "
         "MiB)"},
        {"a number out of range", index.size(), 3, 3, index,
         "index.json: \"y\" is 1e400, a number out of range (line 1, column 77)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ListedFiles zip;
        if (c.index_listed > 0 && zip.list("index.json", c.index_listed)) zip.hand_over("index.json", bytes_of(c.json));
        if (zip.list("c0_t0_i0.png", c.png_listed)) zip.hand_over("c0_t0_i0.png", std::vector<uint8_t>(c.png_bytes, 'p'));
        FolderContents contents;
        EXPECT_EQ(read_folder("changes.zip", zip.names(), zip, contents), c.refusal.empty());
        if (c.refusal.empty()) {
            ASSERT_EQ(contents.images.size(), 1u);
            EXPECT_EQ(contents.images[0].png, std::vector<uint8_t>(3, 'p'));
        } else {
            ASSERT_EQ(contents.refusals.size(), 1u);
            EXPECT_EQ(contents.refusals[0], c.refusal);
        }
    }
}
