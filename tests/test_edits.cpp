// The edits of an opened file: replacements one at a time, each as
// vestrel-import would put all of them at once, refusals that change
// nothing and count against the file as edited so far, undo, the saved
// file and its changes against the original.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/edits.h"
#include "encoders/png_writer.h"
#include "export/compose.h"
#include "kept_files.h"
#include "lec_builder.h"

namespace {

// Costume 0: three images of 16 colours, in verbose records; costume 1:
// one image, which no edit here touches.
lecb::Bytes test_file() {
    lecb::CostumeSpec a;
    for (int c = 0; c < 16; ++c) a.color_map[size_t(c)] = uint8_t(c);
    a.images = {lecb::one_byte_runs(lecb::image_of(8, 6, -3, -5, [](int x, int y) { return uint8_t((x + y) % 4 + 1); })),
                lecb::one_byte_runs(lecb::image_of(6, 6, 1, 2, [](int x, int y) { return uint8_t(x == y ? 10 : 2); })),
                lecb::one_byte_runs(lecb::image_of(5, 7, 0, 0, [](int x, int) { return uint8_t(x + 5); }))};
    a.tables = {{lecb::Slot::of(0), lecb::Slot::of(1), lecb::Slot::of(2)}};
    lecb::CostumeSpec b = a;
    b.images = {lecb::image_of(4, 4, 0, 0, [](int x, int y) { return uint8_t(x * y % 16); })};
    b.tables = {{lecb::Slot::of(0)}};
    return lecb::lec_file({lecb::Room{{lecb::clut(lecb::ramp_palette())}, {lecb::costume(a), lecb::costume(b)}}});
}

bool adopt(Document &doc, const std::vector<uint8_t> &masked, Error &error) {
    ByteBuffer buffer = copy_to_buffer(masked.data(), masked.size());
    return doc.adopt(std::move(buffer), masked.size(), "game.lec", error) && doc.survey({}, error);
}

// An image of costume 0 as the exporter writes it: w x h pixels of
// colour(x, y), at the slot's own offsets.
ImageSubmission image(const Document &doc, int slot, uint16_t w, uint16_t h, uint8_t (*colour)(int, int)) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) pixels.push_back(colour(x, y));
    }
    ImageSlot s;
    s.width = w;
    s.height = h;
    s.pixels = pixels.data();
    s.valid = true;
    std::vector<uint8_t> png;
    Error error;
    EXPECT_TRUE(encode_indexed_png(slot_image(doc.costumes()[0], s, kDefaultTransparentIndex), png, error));
    return ImageSubmission{"c0_t0_i" + std::to_string(slot) + ".png", 0, 0, slot, png};
}

uint8_t stripes(int x, int) { return uint8_t(x % 2 ? 7 : 3); }
uint8_t diagonal(int x, int y) { return uint8_t(x == y ? 12 : 1); }
uint8_t flat(int, int) { return 9; }
// Every pixel a run of its own: the most bytes an image can take.
uint8_t noise(int x, int y) { return uint8_t((x * 7 + y * 3) % 15 + 1); }

// vestrel-import of images into the original, all at once.
std::vector<uint8_t> imported(const Document &doc, const std::vector<ImageSubmission> &images) {
    ImportResult result;
    std::vector<std::string> refusals;
    EXPECT_TRUE(doc.import(images, {}, ImportOptions{}, result, refusals)) << (refusals.empty() ? "" : refusals[0]);
    return result.file;
}

std::vector<uint8_t> saved(const Edits &edits) {
    std::vector<uint8_t> bytes;
    Error error;
    EXPECT_TRUE(edits.save(bytes, error)) << error.explained();
    return bytes;
}

class EditsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const lecb::Bytes file = test_file();
        masked.assign(file.begin(), file.end());
        Error error;
        ASSERT_TRUE(adopt(original, masked, error)) << error.explained();
    }
    // The image space of costume 0 in the file vestrel-import writes.
    ImportResult::CostumeSpace space_of(const std::vector<uint8_t> &file) {
        Document doc;
        Error error;
        EXPECT_TRUE(adopt(doc, file, error)) << error.explained();
        return {0, doc.costumes()[0].image_bytes_used, doc.costumes()[0].image_bytes_capacity};
    }
    std::vector<uint8_t> masked;
    Document original;
};

bool same_space(const ImportResult::CostumeSpace &a, const ImportResult::CostumeSpace &b) {
    return a.costume == b.costume && a.used == b.used && a.capacity == b.capacity;
}

TEST_F(EditsTest, EachReplacementSavesWhatOneImportOfAllOfThemWrites) {
    Edits edits(original);
    Error error;
    // Replacements one at a time, with the same slot twice and a second
    // image of the costume; after each, what an import of every image
    // replaced so far writes, and its image space.
    const struct {
        int slot;
        uint16_t w, h;
        uint8_t (*colour)(int, int);
    } steps[] = {{1, 6, 6, stripes}, {1, 4, 3, diagonal}, {2, 5, 7, flat}};
    std::map<int, ImageSubmission> so_far;
    std::vector<std::vector<uint8_t>> files;
    for (const auto &s : steps) {
        ASSERT_TRUE(edits.replace(image(original, s.slot, s.w, s.h, s.colour), ImportOptions{}, error))
            << error.explained();
        so_far.insert_or_assign(s.slot, image(original, s.slot, s.w, s.h, s.colour));
        std::vector<ImageSubmission> all;
        for (const auto &[slot, im] : so_far) all.push_back(im);
        files.push_back(imported(original, all));
        EXPECT_EQ(saved(edits), files.back()) << "after slot " << s.slot;
        EXPECT_TRUE(same_space(edits.space(0), space_of(files.back())));
        EXPECT_EQ(edits.last_costumes(), std::vector<int>{0});
    }
    EXPECT_EQ(edits.replaced(), 2);
    EXPECT_EQ(import_summary(edits.summary()).substr(0, 31), "2 images of 1 costume changed; ");
    // The document shows the file as edited.
    const Costume *shown = edits.document_to_decode().decode(0, error);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->tables[0].slots[1].width, 4);
    EXPECT_EQ(shown->tables[0].slots[2].pixels[0], 9);

    // Undo, step by step, back to the file as opened.
    ASSERT_TRUE(edits.undo());
    EXPECT_EQ(saved(edits), files[1]);
    EXPECT_TRUE(same_space(edits.space(0), space_of(files[1])));
    ASSERT_TRUE(edits.undo());
    EXPECT_EQ(saved(edits), files[0]);
    ASSERT_TRUE(edits.undo());
    EXPECT_FALSE(edits.changed());
    EXPECT_FALSE(edits.undo());
    EXPECT_TRUE(same_space(edits.space(0), space_of(masked)));
    const LecFile &now = edits.document().file();
    EXPECT_EQ(std::memcmp(now.bytes.get(), original.file().bytes.get(), now.size), 0);
    std::vector<uint8_t> none;
    EXPECT_FALSE(edits.save(none, error));
    EXPECT_EQ(error.explained(), "no image was replaced");
}

TEST_F(EditsTest, AWorkingCopyMadeInPartsIsTheFileAndItsSurvey) {
    Edits edits(original);
    Error error;
    // A few bytes a part: the file's parts, then its survey's.
    bool made = false;
    int parts = 0;
    while (!made) {
        ASSERT_TRUE(edits.prepare(7, made, error)) << error.explained();
        if (!made) {
            EXPECT_EQ(&edits.document(), &original);  // the file as opened until the copy is whole
        }
        ASSERT_LT(++parts, 100000);
    }
    EXPECT_GT(parts, int(masked.size() / 7));
    EXPECT_NE(&edits.document(), &original);
    EXPECT_EQ(edits.document().file().size, original.file().size);
    EXPECT_EQ(std::memcmp(edits.document().file().bytes.get(), original.file().bytes.get(), masked.size()), 0);
    EXPECT_EQ(edits.document().costumes().size(), original.costumes().size());
    // Made again, nothing changes; a replacement writes into it as into one made at once.
    ASSERT_TRUE(edits.prepare(7, made, error));
    EXPECT_TRUE(made);
    ASSERT_TRUE(edits.replace(image(original, 1, 6, 6, stripes), ImportOptions{}, error)) << error.explained();
    EXPECT_EQ(saved(edits), imported(original, {image(original, 1, 6, 6, stripes)}));
}

TEST_F(EditsTest, ARefusalChangesNothingAndCountsAgainstTheFileAsEdited) {
    Edits edits(original);
    Error error;
    ASSERT_TRUE(edits.replace(image(original, 1, 6, 6, noise), ImportOptions{}, error)) << error.explained();
    const std::vector<uint8_t> before = saved(edits);
    const ImportResult::CostumeSpace space = edits.space(0);
    ASSERT_LT(space_of(masked).used, space.used);  // the first replacement took bytes

    // Too large for what is left: the free bytes are those left now, and
    // the image named is the refused one alone.
    EXPECT_FALSE(edits.replace(image(original, 2, 12, 12, noise), ImportOptions{}, error));
    const std::string said = error.explained();
    const size_t free = space.capacity - space.used;
    EXPECT_EQ(said.rfind("c0_t0_i2.png: costume 0: ", 0), 0u) << said;
    EXPECT_NE(said.find("and " + std::to_string(free) + " are free)"), std::string::npos) << said;
    EXPECT_EQ(said.find("c0_t0_i1.png"), std::string::npos) << said;
    // A colour the costume lacks, and a costume the file lacks.
    ImageSubmission foreign = image(original, 2, 5, 7, flat);
    foreign.png.assign(20, 0);
    EXPECT_FALSE(edits.replace(foreign, ImportOptions{}, error));
    ImageSubmission nowhere = image(original, 0, 2, 2, flat);
    nowhere.costume = 5;
    EXPECT_FALSE(edits.replace(nowhere, ImportOptions{}, error));
    EXPECT_EQ(error.explained(), "c0_t0_i0.png: costume 5 is not in the file (its costumes are 0 to 1)");

    EXPECT_EQ(saved(edits), before);
    EXPECT_TRUE(same_space(edits.space(0), space));
    EXPECT_EQ(edits.steps(), 1);
    EXPECT_EQ(edits.replaced(), 1);
}

// A recolour is a step of its own, undone as any: the file saved is what
// vestrel-import writes of the same palette_indices, with the images put
// in after it matched against the new colours.
TEST_F(EditsTest, ARecolourIsAStepThatSavesWhatAnImportWrites) {
    Edits edits(original);
    Error error;
    const CostumeSurvey &was = original.costumes()[0];
    std::vector<uint8_t> indices(was.color_map, was.color_map + was.colors);
    indices[1] = 200;
    ImportOptions options;
    options.colours[0].has_indices = true;
    options.colours[0].palette_indices = indices;
    const auto import_of = [&](const std::vector<ImageSubmission> &images) {
        ImportResult result;
        std::vector<std::string> refusals;
        EXPECT_TRUE(original.import(images, {}, options, result, refusals)) << (refusals.empty() ? "" : refusals[0]);
        return result.file;
    };

    ASSERT_TRUE(edits.recolour(0, indices, error)) << error.explained();
    EXPECT_EQ(saved(edits), import_of({}));
    EXPECT_EQ(edits.document().costumes()[0].color_map[1], 200);
    EXPECT_EQ(edits.document().costumes()[0].rgb[1].r, lecb::ramp_palette()[200].r);
    EXPECT_EQ(import_summary(edits.summary()), "1 costume recoloured\n");
    EXPECT_EQ(edits.last_costumes(), std::vector<int>{0});
    ASSERT_TRUE(edits.replace(image(original, 1, 4, 3, diagonal), ImportOptions{}, error)) << error.explained();
    EXPECT_EQ(saved(edits), import_of({image(original, 1, 4, 3, diagonal)}));
    EXPECT_EQ(import_summary(edits.summary()).substr(0, 50), "1 image of 1 costume changed, 1 costume recoloured");

    // Refused, changing nothing: a list of another length, a costume the
    // file lacks.
    const std::vector<uint8_t> before = saved(edits);
    EXPECT_FALSE(edits.recolour(0, {1, 2, 3}, error));
    EXPECT_EQ(error.explained(), "costume 0: \"palette_indices\" has 3 entries, and the costume has 16 colours");
    EXPECT_FALSE(edits.recolour(7, indices, error));
    EXPECT_EQ(error.explained(), "costume 7 is not in the file");
    EXPECT_EQ(saved(edits), before);
    EXPECT_EQ(edits.steps(), 2);

    // Undone: the image, then the recolour; a recolour back to the
    // colours as opened is none.
    ASSERT_TRUE(edits.undo());
    EXPECT_EQ(saved(edits), import_of({}));
    ASSERT_TRUE(edits.undo());
    EXPECT_FALSE(edits.changed());
    EXPECT_EQ(edits.document().costumes()[0].color_map[1], was.color_map[1]);
    ASSERT_TRUE(edits.recolour(0, indices, error));
    indices[1] = was.color_map[1];
    ASSERT_TRUE(edits.recolour(0, indices, error));
    EXPECT_FALSE(edits.changed());
    const LecFile &now = edits.document().file();
    EXPECT_EQ(std::memcmp(now.bytes.get(), original.file().bytes.get(), now.size), 0);
}

class Quiet : public ExportLog {
public:
    void failure(int, const std::string &message) override { failures += message + "\n"; }
    void summary(const std::string &) override {}
    std::string failures;
};

TEST_F(EditsTest, TheChangesAreThoseOfTheSavedFileAgainstTheOriginal) {
    Edits edits(original);
    Error error;
    ASSERT_TRUE(edits.replace(image(original, 1, 4, 3, diagonal), ImportOptions{}, error)) << error.explained();
    ASSERT_TRUE(edits.replace(image(original, 2, 5, 7, flat), ImportOptions{}, error)) << error.explained();
    ExportOptions options;
    options.quiet = true;
    KeptFiles ours;
    Quiet log;
    ASSERT_EQ(edits.write_changes(options, "game-new-changes", ours, log), 0) << log.failures;

    // vestrel-export --changes game.lec game-new.lec, on the saved file.
    Document edited;
    ASSERT_TRUE(adopt(edited, saved(edits), error));
    ASSERT_TRUE(edited.keep_changes_from(original, error)) << error.explained();
    KeptFiles theirs;
    DocumentExport run(edited, options, "game-new-changes", theirs, log, &original);
    ASSERT_TRUE(run.start());
    while (!run.done()) run.next();
    ASSERT_EQ(run.finish(), 0) << log.failures;
    EXPECT_EQ(ours.files, theirs.files);
    EXPECT_EQ(ours.files.count("c0_t0_i1.png") + ours.files.count("c0_t0_i2.png"), 2u);
    // The working copy's survey is whole again: the costume without
    // changes is still listed.
    EXPECT_EQ(edits.document().costumes()[1].images.size(), 1u);
}

}  // namespace
