// Shared edits: index.json records the file it was exported from, an
// import into another file is refused unless meant, and an export of
// changes holds the images that differ and puts the edited file back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "core/sha256.h"
#include "document/document.h"
#include "encoders/json_text.h"
#include "kept_files.h"
#include "lec_builder.h"

namespace {

// Costume 0: two images in table 0, one in table 1; pixel (1, 1) of the
// second is mark. Costume 1: one image at offset x.
lecb::CostumeSpec walker(uint8_t mark) {
    lecb::CostumeSpec spec;
    // An identity colour map: colour-map entry c is c.
    for (int c = 0; c < 16; ++c) spec.color_map[size_t(c)] = uint8_t(c);
    spec.images = {lecb::image_of(4, 3, -2, -3, [](int x, int) { return uint8_t(x + 1); }),
                   lecb::image_of(4, 3, -2, -3, [mark](int x, int y) { return x == 1 && y == 1 ? mark : uint8_t(5); }),
                   lecb::image_of(2, 2, 0, 0, [](int, int) { return uint8_t(3); })};
    // Table 0 holds images 0 and 1 and table 1 holds image 2, so the export names the marked image
    // c0_t0_i1.png, as the tests expect.
    spec.tables = {{lecb::Slot::of(0), lecb::Slot::of(1)}, {lecb::Slot::of(2)}};
    return spec;
}

lecb::CostumeSpec single(int16_t offset_x) {
    // Only walker's colour map is kept; the images and tables are replaced. Pixel (1, 2) gets 1 +
    // 3 % 4 = 4, so the values run from 1 to 4.
    lecb::CostumeSpec spec = walker(1);
    spec.images = {lecb::image_of(3, 3, offset_x, 0, [](int x, int y) { return uint8_t(1 + (x + y) % 4); })};
    spec.tables = {{lecb::Slot::of(0)}};
    return spec;
}

lecb::Bytes file_of(const std::vector<lecb::CostumeSpec> &costumes) {
    std::vector<lecb::Bytes> blocks;
    for (const lecb::CostumeSpec &c : costumes) blocks.push_back(lecb::costume(c));
    // One room with the ramp palette as its clut, and the costumes' blocks in the order given, so
    // costume k is the k-th spec.
    return lecb::lec_file({lecb::Room{{lecb::clut(lecb::ramp_palette())}, blocks}});
}

Document open(const std::vector<uint8_t> &file, const std::string &name) {
    Document doc;
    // The ByteBuffer owns the malloc'd copy and is moved into adopt.
    ByteBuffer buffer(static_cast<uint8_t *>(std::malloc(file.size())));
    std::memcpy(buffer.get(), file.data(), file.size());
    Error error;
    // EXPECT rather than ASSERT, so a failed open still returns its document and the test goes on
    // to fail on it.
    EXPECT_TRUE(doc.adopt(std::move(buffer), file.size(), name, error)) << error.explained();
    // The full survey, which measures space; later tests pass SpaceSurvey::Skip to leave it out.
    EXPECT_TRUE(doc.survey({}, error));
    return doc;
}

class Quiet : public ExportLog {
public:
    void failure(int costume, const std::string &message) override {
        // Any per-costume export failure fails the test; the summary is ignored.
        ADD_FAILURE() << costume << ": " << message;
    }
    void summary(const std::string &) override {}
};

// An export of document (of the changes from original, when given).
KeptFiles export_of(const Document &document, const Document *original = nullptr) {
    KeptFiles folder;
    Quiet log;
    ExportOptions options;
    // With original given, the run exports only the changes from it.
    DocumentExport run(document, options, "out", folder, log, original);
    EXPECT_TRUE(run.start());
    while (!run.done()) run.next();
    // A finish other than 0 fails the test.
    EXPECT_EQ(run.finish(), 0);
    return folder;
}

std::string text_of(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

// The images of a folder, and its index's offsets and source, as
// vestrel-import reads them.
struct Submission {
    std::vector<ImageSubmission> images;
    ImageOffsets offsets;
    RecordedSource source;
};
Submission submission_of(const KeptFiles &folder) {
    Submission s;
    // Only names that parse as costume, table and slot PNGs become submissions; index.json is
    // skipped here and read below.
    for (const auto &[name, bytes] : folder.files) {
        ImageSubmission image;
        if (!parse_image_file_name(name, "png", image.costume, image.table, image.slot)) continue;
        image.name = name;
        image.png = bytes;
        s.images.push_back(image);
    }
    std::string reason;
    // at throws when the export wrote no index.json, which fails the test.
    const std::string index = text_of(folder.files.at("index.json"));
    EXPECT_TRUE(read_image_offsets(index, s.offsets, reason)) << reason;
    EXPECT_TRUE(read_recorded_source(index, s.source, reason)) << reason;
    return s;
}

TEST(SourceIdentity, IsRecordedAsSha256sumGivesIt) {
    const lecb::Bytes bytes = file_of({walker(1)});
    const KeptFiles folder = export_of(open(bytes, "game.lec"));
    const Json index = Json::parse(text_of(folder.files.at("index.json")));
    EXPECT_EQ(index["source"], "game.lec");
    // The bytes on disk, masked: what sha256sum reads.
    EXPECT_EQ(index["source_identity"], (Json{{"size", bytes.size()}, {"sha256", sha256_hex(bytes.data(), bytes.size())}}));
    // A plain export has no "edited" key; only an export of changes writes one.
    EXPECT_EQ(index.find("edited"), index.end());
    RecordedSource source;
    std::string reason;
    ASSERT_TRUE(read_recorded_source(text_of(folder.files.at("index.json")), source, reason)) << reason;
    EXPECT_TRUE(source.identified);
    EXPECT_EQ(source.identity.size, bytes.size());
    EXPECT_EQ(source.file, "game.lec");

    // An identity not as the exporter writes it is named; none at all (an
    // older export) is no identity.
    for (const char *bad : {R"({"source_identity": {"size": 3, "sha256": "12ab"}})",
                            R"({"source_identity": {"size": -3, "sha256": ")" "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" R"("}})",
                            R"({"source_identity": "abc"})"}) {
        // Each bad identity (a short hash, a negative size, a value that is not an object) is
        // refused, with a reason that names the key.
        EXPECT_FALSE(read_recorded_source(bad, source, reason)) << bad;
        EXPECT_NE(reason.find("\"source_identity\""), std::string::npos) << reason;
    }
    // An index with a source but no identity still reads: read is true and identified is false.
    ASSERT_TRUE(read_recorded_source(R"({"source": "old.lec", "costumes": []})", source, reason));
    EXPECT_TRUE(source.read);
    EXPECT_FALSE(source.identified);
}

TEST(SourceIdentity, AnImportIntoAnotherFileIsRefusedUnlessMeant) {
    // The two files differ only in the marked pixel of c0_t0_i1.
    const lecb::Bytes original_bytes = file_of({walker(1)}), other_bytes = file_of({walker(2)});
    const Document original = open(original_bytes, "original.lec"), other = open(other_bytes, "other.lec");
    const Submission exported = submission_of(export_of(original));
    ASSERT_EQ(exported.images.size(), 3u);
    std::vector<std::string> refusals;
    ImportResult result;
    ImportOptions options;
    options.source = exported.source;

    // The refusal stops the whole import: false, one refusal, the other_file_refused flag set and
    // no file produced.
    ASSERT_FALSE(other.import(exported.images, exported.offsets, options, result, refusals));
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_TRUE(result.other_file_refused);
    EXPECT_EQ(refusals[0], "the images were exported from original.lec (" + std::to_string(original_bytes.size()) +
                               " bytes, SHA-256 " + sha256_hex(original_bytes.data(), original_bytes.size()) +
                               "), not from other.lec (" + std::to_string(other_bytes.size()) + " bytes, SHA-256 " +
                               sha256_hex(other_bytes.data(), other_bytes.size()) +
                               "): they would replace its images with another file's");
    EXPECT_TRUE(result.file.empty());

    // Meant: the other file takes them, and holds the original's picture.
    refusals.clear();
    // With other_file set, the same submission is taken; only c0_t0_i1 differs, so only it
    // changes, and it then exports as the original's did.
    options.other_file = true;
    ASSERT_TRUE(other.import(exported.images, exported.offsets, options, result, refusals)) << refusals.at(0);
    EXPECT_EQ(result.changed_names, std::vector<std::string>{"c0_t0_i1.png"});
    EXPECT_EQ(export_of(open(result.file, "new.lec")).files.at("c0_t0_i1.png"),
              export_of(original).files.at("c0_t0_i1.png"));
    EXPECT_TRUE(result.warnings.empty());

    // The file it came from takes them without the option, and an index
    // without an identity is taken with a warning.
    options.other_file = false;
    // The recorded identity matches this file, so no option and no warning are needed.
    ASSERT_TRUE(original.import(exported.images, exported.offsets, options, result, refusals));
    EXPECT_TRUE(result.warnings.empty());
    // Clearing identified reads as an index with no identity: another file takes the images, with
    // one warning.
    options.source.identified = false;
    ASSERT_TRUE(other.import(exported.images, exported.offsets, options, result, refusals));
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings[0].find("does not say which file it was exported from"), std::string::npos);
}

TEST(Changes, HoldTheImagesThatDifferAndPutTheEditedFileBack) {
    const lecb::Bytes original_bytes = file_of({walker(1), single(0), single(0)});
    const Document original = open(original_bytes, "original.lec");
    // The edit, made as vestrel-import makes it: one pixel of c0_t0_i1,
    // costume 1's image moved sideways and costume 2's up, its pixels
    // and its width, height and x as they were.
    const Document painted = open(file_of({walker(2), single(0), single(0)}), "painted.lec");
    Submission edit = submission_of(export_of(painted));
    // Three walker images plus one for each single costume.
    ASSERT_EQ(edit.images.size(), 5u);
    // Offsets are keyed by costume, table and slot: costume 1's image moves to x -7, and costume
    // 2's to y -5.
    edit.offsets[{1, 0, 0}] = {-7, 0};
    edit.offsets[{2, 0, 0}] = {0, -5};
    std::vector<std::string> refusals;
    ImportResult result;
    ASSERT_TRUE(original.import(edit.images, edit.offsets, ImportOptions{}, result, refusals)) << refusals.at(0);
    // Three images change: one by its pixels, two by their offsets.
    ASSERT_EQ(result.changed_names, (std::vector<std::string>{"c0_t0_i1.png", "c1_t0_i0.png", "c2_t0_i0.png"}));
    const std::vector<uint8_t> edited_bytes = result.file;
    Document edited = open(edited_bytes, "edited.lec");

    Error error;
    // The space survey is skipped; the comparison with the original follows.
    ASSERT_TRUE(edited.survey({}, error, SpaceSurvey::Skip));
    ASSERT_TRUE(edited.keep_changes_from(original, error)) << error.explained();
    // Passing the original limits the export to the three changed images, plus an index naming
    // both files.
    const KeptFiles changes = export_of(edited, &original);
    std::vector<std::string> names;
    for (const auto &[name, bytes] : changes.files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"c0_t0_i1.png", "c1_t0_i0.png", "c2_t0_i0.png", "index.json"}));
    const Json index = Json::parse(text_of(changes.files.at("index.json")));
    EXPECT_EQ(index["source"], "original.lec");
    EXPECT_EQ(index["source_identity"]["sha256"], sha256_hex(original_bytes.data(), original_bytes.size()));
    EXPECT_EQ(index["edited"]["file"], "edited.lec");
    EXPECT_EQ(index["edited"]["sha256"], sha256_hex(edited_bytes.data(), edited_bytes.size()));
    ASSERT_EQ(index["costumes"].size(), 3u);
    // The offsets in the index are the edited file's, not the original's.
    EXPECT_EQ(index["costumes"][1]["images"][0]["x"], -7);
    EXPECT_EQ(index["costumes"][2]["images"][0]["y"], -5);

    // Applied to the original, the changes give the edited file byte for
    // byte; the edited file itself refuses them.
    const Submission apply = submission_of(changes);
    ImportOptions options;
    options.source = apply.source;
    ASSERT_TRUE(original.import(apply.images, apply.offsets, options, result, refusals)) << refusals.at(0);
    // The round trip is exact: the changes applied to the original reproduce the edited bytes.
    EXPECT_EQ(result.file, edited_bytes);
    // The edited file is not the recorded source, and other_file is unset, so the changes are
    // refused.
    EXPECT_FALSE(edited.import(apply.images, apply.offsets, options, result, refusals));
    EXPECT_TRUE(result.other_file_refused);
}

TEST(Changes, AreRefusedBetweenFilesOfAnotherStructure) {
    // Each variant changes one thing: an extra slot in table 0, an emptied slot, or one colour-map
    // entry.
    lecb::CostumeSpec more_images = walker(1), empty_slot = walker(1), other_colours = walker(1);
    more_images.tables[0].push_back(lecb::Slot::of(2));
    empty_slot.tables[0][1] = lecb::Slot::none();
    other_colours.color_map[3] = 40;
    const struct {
        std::vector<lecb::CostumeSpec> edited;
        const char *message;
    } cases[] = {
        {{walker(1), single(0), single(0)}, "original.lec has 2 costumes and edited.lec 3: they are not one file and its edit"},
        {{more_images, single(0)}, "costume 0 has other images in table 0 in edited.lec than in original.lec; only the "
                                   "pictures of images can change"},
        {{empty_slot, single(0)}, "costume 0 has other images in table 0"},
        {{other_colours, single(0)}, "costume 0 has other colours or another layout in edited.lec"},
    };
    // The original has two costumes, so the first case, with three, fails on the count.
    const Document original = open(file_of({walker(1), single(0)}), "original.lec");
    for (const auto &c : cases) {
        Document edited = open(file_of(c.edited), "edited.lec");
        Error error;
        ASSERT_TRUE(edited.survey({}, error, SpaceSurvey::Skip));
        EXPECT_FALSE(edited.keep_changes_from(original, error)) << c.message;
        // rfind at 0 tests for a prefix, so a case gives only the start of the error's
        // explanation.
        EXPECT_EQ(error.explained().rfind(c.message, 0), 0u) << error.explained();
    }
}

// The export measures the room from its own decode when the survey
// leaves it: index.json gives the figures a listing's survey gives.
TEST(Changes, AnExportMeasuresTheRoomItsSurveyLeft) {
    // The same file, surveyed once in full, gives the figures the skipped one must reproduce.
    Document measured = open(file_of({walker(1), single(0)}), "game.lec");
    Error error;
    ASSERT_TRUE(measured.survey({}, error));
    Document skipped = open(file_of({walker(1), single(0)}), "game.lec");
    ASSERT_TRUE(skipped.survey({}, error, SpaceSurvey::Skip));
    // With the survey skipped, costume 0's space is left unmeasured.
    EXPECT_FALSE(skipped.costumes()[0].space_measured);
    // The export must measure the skipped costumes from its own decode.
    const Json index = Json::parse(text_of(export_of(skipped).files.at("index.json")));
    for (size_t k = 0; k < 2; ++k) {
        const CostumeSurvey &s = measured.costumes()[k];
        // A nonzero capacity keeps the comparison from passing on empty figures.
        ASSERT_GT(s.image_bytes_capacity, 0u);
        EXPECT_EQ(index["costumes"][k]["image_bytes"], (Json{{"used", s.image_bytes_used}, {"capacity", s.image_bytes_capacity}}));
    }
}

}  // namespace
