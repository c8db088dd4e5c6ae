// The import: pictures read and matched to a costume's colours, records
// encoded and laid out, the new file checked; on files built here, read
// back with the decoder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "encoders/png_reader.h"
#include "encoders/png_writer.h"
#include "export/compose.h"
#include "export/sheet_data.h"
#include "model/survey.h"
#include "heap_in_use.h"
#include "import/import.h"
#include "import/sheet_import.h"
#include "lec/costume.h"
#include "lec/lecfile.h"
#include "lec/run_encoder.h"
#include "lec_builder.h"
#include "test_support.h"

namespace {

using lecb::Bytes;

// Palette entries 0..15 are grey levels (17 apart), so that grey pictures
// can be tested; entry 40 repeats entry 33's colour, for a colour map with
// two entries of one colour. The rest stay distinct.
lecb::Palette test_palette() {
    lecb::Palette p = lecb::ramp_palette();
    for (int i = 0; i < 16; ++i) p[size_t(i)] = lecb::Rgb{uint8_t(17 * i), uint8_t(17 * i), uint8_t(17 * i)};
    p[40] = p[33];
    return p;
}

// Costume 0 (16 colours, MI2): colour-map entry c names palette entry c
// (grey levels), but entry 9 names 33 and entry 10 names 40: the same
// colour twice. Images, their records one after the other with one byte
// of runs a pixel: 0 (6 x 5), 1 (4 x 4), 2 (3 x 7), the third in slot 0 of
// table 0 and slot 0 of table 1 (a shared record).
// Costume 1 (32 colours, DOTT): two images.
lecb::CostumeSpec costume0() {
    lecb::CostumeSpec spec;
    for (int c = 0; c < 16; ++c) spec.color_map[size_t(c)] = uint8_t(c);
    spec.color_map[9] = 33;
    spec.color_map[10] = 40;
    spec.images = {lecb::one_byte_runs(lecb::image_of(6, 5, -3, -5, [](int x, int y) { return uint8_t((x + y) % 4 + 1); })),
                   lecb::one_byte_runs(lecb::image_of(4, 4, 1, 2, [](int x, int y) { return uint8_t(x == y ? 10 : 2); })),
                   lecb::one_byte_runs(lecb::image_of(3, 7, 0, 0, [](int x, int) { return uint8_t(x + 5); }))};
    spec.tables = {{lecb::Slot::of(2), lecb::Slot::of(0), lecb::Slot::of(1), lecb::Slot::none()},
                   {lecb::Slot::of(2)}};
    return spec;
}

lecb::CostumeSpec costume1() {
    lecb::CostumeSpec spec;
    spec.dott = true;
    spec.colors = 32;
    for (int c = 0; c < 32; ++c) spec.color_map[size_t(c)] = uint8_t(100 + c);
    spec.images = {lecb::image_of(9, 9, 0, 0, [](int x, int y) { return uint8_t((x * 3 + y) % 32); }),
                   lecb::image_of(2, 40, 5, 5, [](int, int y) { return uint8_t(y / 10 + 20); })};
    spec.tables = {{lecb::Slot::of(0), lecb::Slot::of(1)}};
    return spec;
}

Bytes test_file() {
    return lecb::lec_file({lecb::Room{{lecb::clut(test_palette())}, {lecb::costume(costume0()), lecb::costume(costume1())}}});
}

// A slot's image: indices, size and offsets.
struct Picture {
    uint16_t width = 0, height = 0;
    int16_t x = 0, y = 0;
    std::vector<uint8_t> pixels;
    bool operator==(const Picture &) const = default;
};

Picture decoded(const LecFile &lec, int costume, int table, int slot) {
    Costume c;
    Error error;
    EXPECT_TRUE(decode_costume_indices(lec.view(), lec.index.entries[size_t(costume)].costume_block, c, error));
    const ImageSlot &s = c.tables[table].slots[slot];
    EXPECT_TRUE(s.valid);
    if (!s.valid) return {};
    return Picture{s.width, s.height, s.x, s.y, std::vector<uint8_t>(s.pixels, s.pixels + size_t(s.width) * s.height)};
}

std::vector<CostumeSurvey> survey(const LecFile &lec) {
    return survey_costumes(lec, std::vector<bool>(size_t(lec.index.count), true));
}

// A PNG as the exporter writes it: indices with the costume's colours as
// its palette, entry `transparent` transparent.
Bytes exported_png(const CostumeSurvey &s, const Picture &p, int transparent = kDefaultTransparentIndex) {
    ImageSlot slot;
    slot.width = p.width;
    slot.height = p.height;
    slot.pixels = p.pixels.data();
    slot.valid = true;
    std::vector<uint8_t> bytes;
    Error error;
    EXPECT_TRUE(encode_indexed_png(slot_image(s, slot, transparent), bytes, error));
    return Bytes(bytes.begin(), bytes.end());
}

// Any PNG, through libpng: samples row by row at the given depth (16-bit
// samples big-endian, as PNG stores them).
struct PngSpec {
    uint32_t width, height;
    int colour_type, bit_depth;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<uint8_t> palette_alpha;
    std::vector<uint8_t> samples;  // packed rows, as png_write_row takes them
};

void write_to(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

Bytes write_png(const PngSpec &spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng failed";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, write_to, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.colour_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
    if (!spec.palette_alpha.empty()) {
        png_set_tRNS(png, info, spec.palette_alpha.data(), int(spec.palette_alpha.size()), nullptr);
    }
    png_write_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < spec.height; ++y) png_write_row(png, spec.samples.data() + y * row_bytes);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The picture's pixels as 8-bit RGBA from the costume's colours (alpha
// 255), the form the other writers start from.
std::vector<uint8_t> rgba_of(const CostumeSurvey &s, const Picture &p) {
    std::vector<uint8_t> out;
    for (uint8_t i : p.pixels) out.insert(out.end(), {s.rgb[i].r, s.rgb[i].g, s.rgb[i].b, 255});
    return out;
}

struct Outcome {
    bool ok = false;
    ImportResult result;
    std::vector<std::string> refusals;
    std::string refusal_text() const {
        std::string t;
        for (const std::string &r : refusals) t += r + "\n";
        return t;
    }
};

Outcome import(const LecFile &lec, const std::vector<ImageSubmission> &images, const ImageOffsets &offsets = {},
           ImportOptions options = {}, const Limits &limits = {}) {
    Outcome run;
    run.ok = import_images(lec, images, offsets, options, run.result, run.refusals, limits);
    EXPECT_EQ(run.ok, run.refusals.empty());
    if (!run.ok) {
        EXPECT_TRUE(run.result.file.empty());
    }
    return run;
}

ImageSubmission submit(int costume, int table, int slot, Bytes png) {
    return ImageSubmission{image_file_name(costume, table, slot, "png"), costume, table, slot, std::move(png)};
}

class Import : public testing::Test {
protected:
    Bytes file = test_file();
    LecFile lec = lec_of(file);
    std::vector<CostumeSurvey> surveys = survey(lec);

    // Imports and loads the new file; the test fails when it is refused.
    LecFile import_ok(const std::vector<ImageSubmission> &images, const ImageOffsets &offsets = {},
                      ImportOptions options = {}, const Limits &limits = {}) {
        Outcome run = import(lec, images, offsets, options, limits);
        EXPECT_TRUE(run.ok) << run.refusal_text();
        last = run.result;
        return lec_of(Bytes(run.result.file.begin(), run.result.file.end()));
    }
    ImportResult last;
};

// A header claiming width x height, with the data of a 1 x 1 image. Wider
// than about 2^29, the width is beyond what a row buffer of a 32-bit
// machine may be, which libpng there refuses with the header; the reader's
// answer is the same on every build.
Bytes png_claiming(uint32_t width, uint32_t height) {
    Bytes png = write_png({1, 1, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, {0}});
    lecb::put_be32(png, 16, width);
    lecb::put_be32(png, 20, height);
    lecb::put_be32(png, 29, uint32_t(crc32(crc32(0, nullptr, 0), png.data() + 12, 17)));
    return png;
}

TEST_F(Import, AnUnchangedExportGivesTheSameFile) {
    std::vector<ImageSubmission> images;
    for (int c = 0; c < lec.index.count; ++c) {
        for (const ImageEntry &e : surveys[size_t(c)].images) {
            images.push_back(submit(c, e.table, e.slot, exported_png(surveys[size_t(c)], decoded(lec, c, e.table, e.slot))));
        }
    }
    ASSERT_EQ(images.size(), 6u);
    Outcome run = import(lec, images);
    ASSERT_TRUE(run.ok) << run.refusal_text();
    EXPECT_EQ(Bytes(run.result.file.begin(), run.result.file.end()), file);
    EXPECT_EQ(run.result.images_changed, 0);
    EXPECT_EQ(import_summary(run.result), "0 images of 0 costumes changed\n");
}

// The bytes of the new file that differ from the old one's, as positions.
std::vector<size_t> differing(const Bytes &a, const std::vector<uint8_t> &b) {
    std::vector<size_t> at;
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k] != b[k]) at.push_back(k);
    }
    return at;
}

TEST_F(Import, AChangedImageFitsInItsOwnRecord) {
    Picture p = decoded(lec, 0, 0, 2);  // image 1, 4 x 4
    p.pixels[5] = 3;
    const LecFile out = import_ok({submit(0, 0, 2, exported_png(surveys[0], p))});
    EXPECT_EQ(decoded(out, 0, 0, 2), p);
    for (auto [t, s] : {std::pair{0, 0}, {0, 1}, {1, 0}}) EXPECT_EQ(decoded(out, 0, t, s), decoded(lec, 0, t, s));
    EXPECT_EQ(decoded(out, 1, 0, 1), decoded(lec, 1, 0, 1));
    // Only bytes of image 1's record changed.
    const size_t block = lec.index.entries[0].costume_block;
    const size_t record = block + lecb::costume_layout(costume0()).image_records[1];
    const size_t end = record + kImageRecordSize + 16;
    for (size_t k : differing(file, std::vector<uint8_t>(last.file.begin(), last.file.end()))) {
        EXPECT_TRUE(k >= record && k < end) << "byte " << k << " outside the record";
    }
    EXPECT_EQ(import_summary(last).substr(0, 37), "1 image of 1 costume changed; costume");
}

// Changed records that still fit their own bytes stay where they are,
// also one of exactly its old size, with room for it in the space that a
// shrunken record before it leaves.
TEST_F(Import, ChangedRecordsThatFitStayInPlace) {
    Picture one_colour = decoded(lec, 0, 0, 1);  // record 0, 6 x 5: 42 bytes, now 14
    std::fill(one_colour.pixels.begin(), one_colour.pixels.end(), 2);
    Picture spans = decoded(lec, 0, 0, 2);  // record 1, 4 x 4: 28 bytes, and still
    for (int k = 0; k < 16; ++k) spans.pixels[size_t(k)] = uint8_t((k % 4 + 2 * (k / 4)) % 3 + 1);
    std::vector<uint8_t> runs;
    encode_image_runs(spans.pixels.data(), 4, 4, 16, runs);
    ASSERT_EQ(runs.size(), 16u);  // a byte a pixel, as the file's own record

    const LecFile out = import_ok({submit(0, 0, 1, exported_png(surveys[0], one_colour)),
                                   submit(0, 0, 2, exported_png(surveys[0], spans))});
    EXPECT_EQ(decoded(out, 0, 0, 1), one_colour);
    EXPECT_EQ(decoded(out, 0, 0, 2), spans);
    const size_t block = lec.index.entries[0].costume_block;
    const lecb::CostumeLayout layout = lecb::costume_layout(costume0());
    const size_t first = block + layout.image_records[0], end = block + layout.image_records[1] + 28;
    for (size_t k : differing(file, std::vector<uint8_t>(last.file.begin(), last.file.end()))) {
        EXPECT_TRUE(k >= first && k < end) << "byte " << k << " outside records 0 and 1";
    }
}

LecFile load_costume(const lecb::CostumeSpec &spec) {
    return lec_of(lecb::lec_file({lecb::Room{{lecb::clut(test_palette())}, {lecb::costume(spec)}}}));
}

// w x 1 pixels of colours 1, 2, 3, 1, ...: every pixel a span of its own,
// w bytes of runs.
Picture row_of_spans(uint16_t w) {
    Picture p{w, 1, 0, 0, {}};
    for (int k = 0; k < w; ++k) p.pixels.push_back(uint8_t(k % 3 + 1));
    return p;
}

// A record may start at 0xFFFF, the last offset a slot can store: there
// a grown record finds the room that a shrunken one left.
TEST(ImportLayout, ARecordMovesToTheLastOffsetASlotReaches) {
    lecb::CostumeSpec spec = costume0();
    const auto spans = [](int x, int y) { return uint8_t((x + 2 * y) % 3 + 1); };
    // Records: 2 x 2 (16 bytes), a filler of width w, 4 x 4 (28 bytes),
    // w such that the last starts at 0xFFFF.
    spec.images = {lecb::one_byte_runs(lecb::image_of(2, 2, 0, 0, spans)), lecb::one_byte_runs(lecb::image_of(1, 1, 0, 0, spans)),
                   lecb::one_byte_runs(lecb::image_of(4, 4, 0, 0, spans))};
    spec.tables = {{lecb::Slot::of(0), lecb::Slot::of(1), lecb::Slot::of(2)}};
    const size_t filler_at = lecb::costume_layout(spec).image_records[1];
    spec.images[1] = lecb::one_byte_runs(lecb::image_of(uint16_t(0xFFFF - filler_at - kImageRecordSize), 1, 0, 0, spans));
    ASSERT_EQ(lecb::costume_layout(spec).image_records[2], 0xFFFFu);
    const LecFile lec = load_costume(spec);
    const CostumeSurvey s = survey(lec)[0];

    // The first grows to 24 bytes, the last shrinks to 13: each takes the
    // other's place.
    Picture grown{3, 4, 0, 0, {}};
    for (int k = 0; k < 12; ++k) grown.pixels.push_back(spans(k % 3, k / 3));
    const Picture shrunk{4, 4, 0, 0, std::vector<uint8_t>(16, 2)};
    Outcome run = import(lec, {submit(0, 0, 0, exported_png(s, grown)), submit(0, 0, 2, exported_png(s, shrunk))});
    ASSERT_TRUE(run.ok) << run.refusal_text();
    const LecFile out = lec_of(Bytes(run.result.file.begin(), run.result.file.end()));
    EXPECT_EQ(decoded(out, 0, 0, 0), grown);
    EXPECT_EQ(decoded(out, 0, 0, 2), shrunk);
    EXPECT_EQ(decoded(out, 0, 0, 1), decoded(lec, 0, 0, 1));
    const size_t at = lec.index.entries[0].costume_block + 0xFFFF;
    EXPECT_EQ(out.bytes[at] | out.bytes[at + 1] << 8, 3);  // the grown record's width, at 0xFFFF
}

// Records that do not fit in order are placed largest first, records of
// one size in the order of their offsets. Four records of 13, 14, 13 and
// 13 bytes; the first two and the last change to 13, 13 and 14 bytes: in
// order the last finds no room, largest first it goes to the start, the
// first after it, the second to the last's place.
TEST(ImportLayout, RecordsOfOneSizeKeepTheirOrder) {
    lecb::CostumeSpec spec = costume0();
    const auto image = [](uint16_t w, std::vector<uint8_t> colours) {
        return lecb::one_byte_runs(lecb::image_of(w, 1, 0, 0, [=](int x, int) { return colours[size_t(x)]; }));
    };
    spec.images = {image(1, {1}), image(2, {1, 2}), image(1, {3}), image(1, {1})};
    spec.tables = {{lecb::Slot::of(0), lecb::Slot::of(1), lecb::Slot::of(2), lecb::Slot::of(3)}};
    const LecFile lec = load_costume(spec);
    const CostumeSurvey s = survey(lec)[0];
    const Picture first{1, 1, 0, 0, {2}}, second{2, 1, 0, 0, {2, 2}}, last{2, 1, 0, 0, {1, 2}};
    Outcome run = import(lec, {submit(0, 0, 0, exported_png(s, first)), submit(0, 0, 1, exported_png(s, second)),
                               submit(0, 0, 3, exported_png(s, last))});
    ASSERT_TRUE(run.ok) << run.refusal_text();
    const LecFile out = lec_of(Bytes(run.result.file.begin(), run.result.file.end()));
    EXPECT_EQ(decoded(out, 0, 0, 0), first);
    EXPECT_EQ(decoded(out, 0, 0, 1), second);
    EXPECT_EQ(decoded(out, 0, 0, 3), last);
    // Each slot's record, from the start of the first record.
    const lecb::CostumeLayout layout = lecb::costume_layout(spec);
    const size_t list = lec.index.entries[0].costume_block + layout.table_lists[0];
    std::vector<int> placed;
    for (int slot = 0; slot < 4; ++slot) {
        const int stored = out.bytes[list + 2 * slot] | out.bytes[list + 2 * slot + 1] << 8;
        placed.push_back(stored + 2 - int(layout.image_records[0]));  // stored offsets count from 2 before
    }
    EXPECT_EQ(placed, (std::vector<int>{14, 40, 27, 0}));
}

// Bytes enough in all, in pieces that cannot hold the records: the
// refusal says so. An empty image's record after record 0 parts the space
// in two, of 42 and 28 + 33 bytes; the new records take 43 and 27, and the
// last keeps its 33 (its pixels alternate in column order: its runs are
// the shortest already).
TEST(ImportLayout, SpaceInPiecesTooSmallIsNamed) {
    lecb::CostumeSpec spec = costume0();
    spec.images.insert(spec.images.begin() + 1, lecb::image_of(0, 5, 0, 0, [](int, int) { return uint8_t(1); }));
    spec.images[3] = lecb::one_byte_runs(lecb::image_of(3, 7, 0, 0, [](int x, int y) { return uint8_t((x * 7 + y) % 2 + 5); }));
    spec.tables = {{lecb::Slot::of(3), lecb::Slot::of(0), lecb::Slot::of(2), lecb::Slot::of(1)}, {lecb::Slot::of(3)}};
    const LecFile lec = load_costume(spec);
    const CostumeSurvey s = survey(lec)[0];
    Outcome run = import(lec, {submit(0, 0, 1, exported_png(s, row_of_spans(31))),
                               submit(0, 0, 2, exported_png(s, row_of_spans(15)))});
    EXPECT_EQ(run.refusal_text(), "c0_t0_i1.png, c0_t0_i2.png: costume 0: the costume's images need 103 bytes, and it "
                                  "has 103, in pieces too small for them\n");
}

// A picture of w x h whose every pixel is a span of its own: w x h bytes of runs.
Picture striped(uint16_t w, uint16_t h, int16_t x, int16_t y) {
    Picture p{w, h, x, y, {}};
    for (int k = 0; k < w * h; ++k) p.pixels.push_back(uint8_t(k % 2 ? 4 : 3));
    return p;
}

// The records of costume 0 take 42, 28 and 33 bytes, in that order: 103,
// its whole space. A record takes 12 bytes and its runs; striped(5, 8)
// has 36 bytes of runs (spans run on from one column to the next, and
// four pairs of them join), striped(5, 9) 45. The bytes used count each
// record the shortest way: record 2 (three columns of one colour each)
// takes 15 bytes so, record 1 (4 x 4, its diagonal of another colour) 19.
TEST_F(Import, ImagesThatOutgrowTheirRecordsAreLaidOutAgain) {
    Picture one_colour = decoded(lec, 0, 0, 2);  // record 1, 4 x 4: 16 pixels in 2 bytes
    std::fill(one_colour.pixels.begin(), one_colour.pixels.end(), 2);
    Picture one_colour_0 = decoded(lec, 0, 0, 1);  // record 0, 6 x 5
    std::fill(one_colour_0.pixels.begin(), one_colour_0.pixels.end(), 2);
    const Picture one_run{3, 5, 1, 2, std::vector<uint8_t>(15, 2)};  // 15 pixels in 1 byte
    const struct {
        const char *how;
        std::vector<std::pair<std::pair<int, int>, Picture>> changes;
        size_t used;  // bytes of the three records afterwards, the shortest way
    } cases[] = {
        // Record 0 grows to 48 bytes, over record 1's place, which shrinks
        // to 14 and goes after it; record 2 stays.
        {"into the space of the changed records", {{{0, 1}, striped(5, 8, -3, -5)}, {{0, 2}, one_colour}}, 48 + 14 + 15},
        // The same with records 0 and 1 of 57 and 13 bytes: record 1 fills
        // exactly what record 0 leaves of the 70 bytes before record 2.
        {"exactly filling the space left", {{{0, 1}, striped(5, 9, -3, -5)}, {{0, 2}, one_run}}, 57 + 13 + 15},
        // Record 2 grows to 48 bytes; record 0's space is freed but lies
        // before the unchanged record 1: all three are laid out again.
        {"all records again", {{{0, 1}, one_colour_0}, {{0, 0}, striped(5, 8, 0, 0)}}, 14 + 19 + 48},
    };
    for (const auto &c : cases) {
        std::vector<ImageSubmission> images;
        for (const auto &[slot, picture] : c.changes) {
            images.push_back(submit(0, slot.first, slot.second, exported_png(surveys[0], picture)));
        }
        const LecFile out = import_ok(images);
        for (const auto &[slot, picture] : c.changes) EXPECT_EQ(decoded(out, 0, slot.first, slot.second), picture) << c.how;
        for (int slot = 0; slot < 3; ++slot) {
            const bool changed = std::any_of(c.changes.begin(), c.changes.end(),
                                             [&](const auto &ch) { return ch.first == std::pair{0, slot}; });
            if (!changed) {
                EXPECT_EQ(decoded(out, 0, 0, slot), decoded(lec, 0, 0, slot)) << c.how << " slot " << slot;
            }
        }
        EXPECT_EQ(decoded(out, 0, 1, 0), decoded(out, 0, 0, 0)) << c.how;  // still one record
        EXPECT_EQ(decoded(out, 1, 0, 0), decoded(lec, 1, 0, 0)) << c.how;
        ASSERT_EQ(last.costumes.size(), 1u) << c.how;
        EXPECT_EQ(last.costumes[0].capacity, 103u) << c.how;
        EXPECT_EQ(last.costumes[0].used, c.used) << c.how;
    }
}

// A costume may grow to exactly its pixel cap (each slot counted, a shared
// record in each of its slots), not one pixel past it.
TEST_F(Import, ACostumeGrowsToItsPixelCapAndNoFurther) {
    const Picture grown = striped(5, 8, -3, -5);  // record 0, was 6 x 5
    Picture one_colour = decoded(lec, 0, 0, 2);   // record 1, 4 x 4, made smaller to leave room
    std::fill(one_colour.pixels.begin(), one_colour.pixels.end(), 2);
    const Picture image_2 = decoded(lec, 0, 0, 0);  // record 2, in slot 0 of tables 0 and 1
    const uint64_t cost = costume_pixel_cost(grown.width, grown.height) + costume_pixel_cost(4, 4) +
                          2 * costume_pixel_cost(image_2.width, image_2.height);
    const std::vector<ImageSubmission> images = {submit(0, 0, 1, exported_png(surveys[0], grown)),
                                                 submit(0, 0, 2, exported_png(surveys[0], one_colour))};
    Limits limits;
    limits.pixel_cap = cost;
    EXPECT_EQ(decoded(import_ok(images, {}, {}, limits), 0, 0, 1), grown);
    limits.pixel_cap = cost - 1;
    EXPECT_EQ(import(lec, images, {}, {}, limits).refusal_text(),
              "c0_t0_i1.png: costume 0's images would have more than the " + std::to_string(cost - 1) +
                  " pixels a costume may have\n");
}

// A table of all its slots, every one showing one image: a change reaches
// them all through their one record, and no slot past the last is known.
TEST(ImportFullTable, ChangesEverySlotAndKnowsNoneBeyond) {
    lecb::CostumeSpec spec = costume0();
    spec.tables = {std::vector<lecb::Slot>(kSlotsPerTable, lecb::Slot::of(1))};
    const LecFile lec = lec_of(lecb::lec_file({lecb::Room{{lecb::clut(test_palette())}, {lecb::costume(spec)}}}));
    ASSERT_EQ(lec.index.count, 1);
    Picture p = decoded(lec, 0, 0, kSlotsPerTable - 1);
    p.pixels[5] = 3;
    Outcome run = import(lec, {submit(0, 0, kSlotsPerTable - 1, exported_png(survey(lec)[0], p))});
    ASSERT_TRUE(run.ok) << run.refusal_text();
    const LecFile out = lec_of(Bytes(run.result.file.begin(), run.result.file.end()));
    for (int slot : {0, 100, kSlotsPerTable - 1}) EXPECT_EQ(decoded(out, 0, 0, slot), p) << slot;
    run = import(lec, {ImageSubmission{"past the last", 0, 0, kSlotsPerTable, {}}});
    EXPECT_EQ(run.refusal_text(), "past the last: costume 0 has no image in slot " + std::to_string(kSlotsPerTable) +
                                      " of table 0\n");
}

TEST_F(Import, ImagesThatDoNotFitAreRefusedWithTheBytesNeededAndHad) {
    Picture p{60, 60, 0, 0, std::vector<uint8_t>(3600)};
    for (size_t k = 0; k < p.pixels.size(); ++k) p.pixels[k] = uint8_t(k % 3 + 1);
    Outcome run = import(lec, {submit(0, 0, 1, exported_png(surveys[0], p))});
    ASSERT_FALSE(run.ok);
    EXPECT_NE(run.refusal_text().find("c0_t0_i1.png: costume 0: the costume's images need "), std::string::npos)
        << run.refusal_text();
    EXPECT_NE(run.refusal_text().find(" bytes, and it has "), std::string::npos);
}

// Every image of the file, as the exporter writes it.
std::vector<ImageSubmission> export_of(const LecFile &lec) {
    const std::vector<CostumeSurvey> surveys = survey(lec);
    std::vector<ImageSubmission> images;
    for (int c = 0; c < lec.index.count; ++c) {
        for (const ImageEntry &e : surveys[size_t(c)].images) {
            images.push_back(submit(c, e.table, e.slot, exported_png(surveys[size_t(c)], decoded(lec, c, e.table, e.slot))));
        }
    }
    return images;
}

// Every slot's picture of the file.
std::vector<Picture> pictures_of(const LecFile &lec) {
    std::vector<Picture> out;
    const std::vector<CostumeSurvey> surveys = survey(lec);
    for (int c = 0; c < lec.index.count; ++c) {
        for (const ImageEntry &e : surveys[size_t(c)].images) out.push_back(decoded(lec, c, e.table, e.slot));
    }
    return out;
}

// The room of the file's costumes: (used, capacity) of each.
std::vector<std::pair<size_t, size_t>> room_of(const LecFile &lec) {
    std::vector<std::pair<size_t, size_t>> out;
    for (const CostumeSurvey &s : survey(lec)) out.emplace_back(s.image_bytes_used, s.image_bytes_capacity);
    return out;
}

// The room is what the records take, and the used bytes are each distinct
// image's record the shortest way: costume 0's records take 42, 28 and 33
// bytes (a byte of runs a pixel), costume 1's are the encoder's own.
TEST_F(Import, TheRoomIsTheRecordsBytesAndTheUsedTheirShortest) {
    for (int c : {0, 1}) {
        size_t used = 0;
        for (const ImageEntry &e : surveys[size_t(c)].images) {
            if (c == 0 && e.table == 1) continue;  // the record of slot 0 of table 0 again
            const Picture p = decoded(lec, c, e.table, e.slot);
            std::vector<uint8_t> runs;
            encode_image_runs(p.pixels.data(), p.width, p.height, surveys[size_t(c)].colors, runs);
            used += kImageRecordSize + runs.size();
        }
        EXPECT_EQ(surveys[size_t(c)].image_bytes_used, used) << c;
    }
    EXPECT_EQ(surveys[0].image_bytes_capacity, 103u);
    EXPECT_LT(surveys[0].image_bytes_used, 103u);
    EXPECT_EQ(surveys[1].image_bytes_capacity, surveys[1].image_bytes_used);  // shortest already: no room left
}

// The room stated is exactly the room an edit has: an image that needs
// capacity - used bytes more is taken, one byte more is refused, in a
// 16-colour MI2 costume with room and in a 32-colour DOTT one without.
// row_of_spans(w) takes 12 + w bytes.
TEST_F(Import, AnEditOfExactlyTheFreeBytesFitsAndOneByteMoreDoesNot) {
    for (const auto &[c, table, slot] : {std::tuple{0, 0, 1}, {1, 0, 0}}) {
        const CostumeSurvey &s = surveys[size_t(c)];
        const Picture old = decoded(lec, c, table, slot);
        std::vector<uint8_t> runs;
        encode_image_runs(old.pixels.data(), old.width, old.height, s.colors, runs);
        const size_t free = s.image_bytes_capacity - s.image_bytes_used;
        const uint16_t w = uint16_t(runs.size() + free);  // its record grows by free bytes
        Picture wide = row_of_spans(w);
        wide.x = old.x;  // the slot's offsets, kept without an index.json
        wide.y = old.y;
        const LecFile out = import_ok({submit(c, table, slot, exported_png(s, wide))});
        EXPECT_EQ(decoded(out, c, table, slot), wide) << c;
        EXPECT_EQ(room_of(out)[size_t(c)], std::pair(s.image_bytes_capacity, s.image_bytes_capacity)) << c;

        Outcome run = import(lec, {submit(c, table, slot, exported_png(s, row_of_spans(uint16_t(w + 1))))});
        EXPECT_NE(run.refusal_text().find("the costume's images need " + std::to_string(s.image_bytes_capacity + 1) +
                                          " bytes, and it has " + std::to_string(s.image_bytes_capacity) +
                                          " (1 too many: the change needs " + std::to_string(free + 1) +
                                          (free + 1 == 1 ? " byte" : " bytes") + " more, and " +
                                          std::to_string(free) + (free == 1 ? " is" : " are") + " free)"),
                  std::string::npos)
            << run.refusal_text();
    }
}

// The modder's loop: export, edit, import, and the original export put
// back into the edited file gives the original pictures. The edit makes
// images smaller, one to a single pixel, then larger again: the new files
// keep the old one's room, so each import in the chain is taken.
TEST_F(Import, EditsChainAndTheOriginalExportPutsTheFileBack) {
    const std::vector<ImageSubmission> original = export_of(lec);
    Picture one_colour = decoded(lec, 0, 0, 1);
    std::fill(one_colour.pixels.begin(), one_colour.pixels.end(), 2);
    const Picture one_pixel{1, 1, 1, 2, {3}};  // at the slot's offsets
    const LecFile edited = import_ok({submit(0, 0, 1, exported_png(surveys[0], one_colour)),
                                      submit(0, 0, 2, exported_png(surveys[0], one_pixel))});
    EXPECT_EQ(decoded(edited, 0, 0, 1), one_colour);
    EXPECT_EQ(decoded(edited, 0, 0, 2), one_pixel);
    const auto room = room_of(lec), edited_room = room_of(edited);
    for (size_t c = 0; c < room.size(); ++c) EXPECT_EQ(edited_room[c].second, room[c].second) << c;
    EXPECT_LT(edited_room[0].first, room[0].first);

    // A second edit into the edited file, of the room the first freed.
    Outcome run = import(edited, {submit(0, 0, 2, exported_png(surveys[0], striped(6, 8, 1, 2)))});
    ASSERT_TRUE(run.ok) << run.refusal_text();

    // The original export into the edited file.
    run = import(edited, original);
    ASSERT_TRUE(run.ok) << run.refusal_text();
    const LecFile back = lec_of(Bytes(run.result.file.begin(), run.result.file.end()));
    EXPECT_EQ(pictures_of(back), pictures_of(lec));
    EXPECT_EQ(room_of(back), room);
    EXPECT_EQ(run.result.images_changed, 2);
}

// Two slots of one image in records of their own may share one when the
// records are laid out again: the used bytes count the image once, and an
// edit of exactly the free bytes so counted is taken. Records: 6 x 5 and
// its copy (42 bytes each), 4 x 4 (28).
TEST(ImportLayout, IdenticalImagesShareARecordToMakeRoom) {
    lecb::CostumeSpec spec = costume0();
    spec.images = {spec.images[0], spec.images[0], spec.images[1]};
    spec.tables = {{lecb::Slot::of(0), lecb::Slot::of(2)}, {lecb::Slot::of(1)}};
    const LecFile lec = load_costume(spec);
    const CostumeSurvey s = survey(lec)[0];
    ASSERT_EQ(s.image_bytes_capacity, 112u);
    const Picture copy = decoded(lec, 0, 0, 0), small = decoded(lec, 0, 0, 1);
    std::vector<uint8_t> runs_copy, runs_small;
    encode_image_runs(copy.pixels.data(), copy.width, copy.height, 16, runs_copy);
    encode_image_runs(small.pixels.data(), small.width, small.height, 16, runs_small);
    ASSERT_EQ(s.image_bytes_used, 2 * kImageRecordSize + runs_copy.size() + runs_small.size());
    const size_t free = s.image_bytes_capacity - s.image_bytes_used;
    const uint16_t w = uint16_t(runs_small.size() + free);
    Outcome run = import(lec, {submit(0, 0, 1, exported_png(s, row_of_spans(w)))});
    ASSERT_TRUE(run.ok) << run.refusal_text();
    const LecFile out = lec_of(Bytes(run.result.file.begin(), run.result.file.end()));
    Picture wide = row_of_spans(w);
    wide.x = small.x;
    wide.y = small.y;
    EXPECT_EQ(decoded(out, 0, 0, 1), wide);
    EXPECT_EQ(decoded(out, 0, 0, 0), copy);
    EXPECT_EQ(decoded(out, 0, 1, 0), copy);
    // The two slots of the copies now name one record.
    Costume costume;
    Error error;
    ASSERT_TRUE(decode_costume_indices(out.view(), out.index.entries[0].costume_block, costume, error));
    EXPECT_EQ(costume.tables[0].image_offsets[0], costume.tables[1].image_offsets[0]);
    EXPECT_EQ(room_of(out)[0], std::pair(size_t{112}, size_t{112}));
    run = import(lec, {submit(0, 0, 1, exported_png(s, row_of_spans(uint16_t(w + 1))))});
    EXPECT_FALSE(run.ok);
}

// Records without an image (a width or a height of 0) may share one as
// well: the headers of all but the first are space, and an edit that needs
// those bytes takes them, the slots of a covered header then naming the
// first. Records: 6 x 5 (42 bytes), none (12), 4 x 4 (28), none (12),
// the last named by two slots.
TEST(ImportLayout, RecordsWithoutAnImageShareOneToMakeRoom) {
    lecb::CostumeSpec spec = costume0();
    const auto nothing = [](int, int) { return uint8_t(0); };
    spec.images = {spec.images[0], lecb::image_of(0, 0, 7, 9, nothing), spec.images[1],
                   lecb::image_of(0, 3, -1, 2, nothing)};
    spec.tables = {{lecb::Slot::of(0), lecb::Slot::of(1)}, {lecb::Slot::of(2), lecb::Slot::of(3), lecb::Slot::of(3)}};
    const LecFile lec = load_costume(spec);
    const CostumeSurvey s = survey(lec)[0];
    ASSERT_EQ(s.image_bytes_capacity, 42u + 28u + 12u);
    const Picture first = decoded(lec, 0, 0, 0), small = decoded(lec, 0, 1, 0);
    std::vector<uint8_t> runs_small;
    encode_image_runs(small.pixels.data(), small.width, small.height, 16, runs_small);
    const size_t free = s.image_bytes_capacity - s.image_bytes_used;
    const uint16_t w = uint16_t(runs_small.size() + free);
    Outcome run = import(lec, {submit(0, 1, 0, exported_png(s, row_of_spans(w)))});
    ASSERT_TRUE(run.ok) << run.refusal_text();
    const LecFile out = lec_of(Bytes(run.result.file.begin(), run.result.file.end()));
    Picture wide = row_of_spans(w);
    wide.x = small.x;
    wide.y = small.y;
    EXPECT_EQ(decoded(out, 0, 1, 0), wide);
    EXPECT_EQ(decoded(out, 0, 0, 0), first);
    Costume costume;
    Error error;
    ASSERT_TRUE(decode_costume_indices(out.view(), out.index.entries[0].costume_block, costume, error));
    for (int slot : {1, 2}) {
        EXPECT_FALSE(costume.tables[1].slots[slot].valid);
        EXPECT_EQ(costume.tables[1].image_offsets[slot], costume.tables[0].image_offsets[1]) << slot;
    }
    // The room lasts: the bytes of the header given up are now the wide
    // image's, and there is no other record without an image to give.
    EXPECT_EQ(room_of(out)[0], std::pair(s.image_bytes_capacity, s.image_bytes_capacity));
    run = import(lec, {submit(0, 1, 0, exported_png(s, row_of_spans(uint16_t(w + 1))))});
    EXPECT_FALSE(run.ok);
}

// A refusal for room names what is needed and free, and the changed
// images that grew most with their growth; those that shrank are not
// named.
TEST_F(Import, ARefusalForRoomNamesTheImagesThatGrewMost) {
    Picture one_colour = decoded(lec, 0, 0, 2);  // 4 x 4: shrinks
    std::fill(one_colour.pixels.begin(), one_colour.pixels.end(), 2);
    Outcome run = import(lec, {submit(0, 0, 1, exported_png(surveys[0], striped(5, 8, -3, -5))),
                               submit(0, 0, 2, exported_png(surveys[0], one_colour)),
                               submit(0, 1, 0, exported_png(surveys[0], row_of_spans(60)))});
    ASSERT_FALSE(run.ok);
    const std::string text = run.refusal_text();
    EXPECT_NE(text.find("c0_t0_i1.png, c0_t0_i2.png, c0_t1_i0.png: costume 0: the costume's images need "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" are free); grown most: c0_t1_i0.png by "), std::string::npos) << text;
    EXPECT_NE(text.find(" bytes, c0_t0_i1.png by "), std::string::npos) << text;
    EXPECT_EQ(text.find("c0_t0_i2.png by"), std::string::npos) << text;
}

TEST_F(Import, ASharedRecordChangesBothSlots) {
    Picture p = decoded(lec, 0, 1, 0);
    p.pixels[0] = 1;
    const LecFile out = import_ok({submit(0, 1, 0, exported_png(surveys[0], p))});
    EXPECT_EQ(decoded(out, 0, 0, 0), p);
    EXPECT_EQ(decoded(out, 0, 1, 0), p);
    EXPECT_NE(import_summary(last).find("c0_t1_i0.png also changes c0_t0_i0 (the same image record)"), std::string::npos)
        << import_summary(last);

    // Different new pictures for the two slots are refused.
    Picture q = p;
    q.pixels[1] = 1;
    Outcome run = import(lec, {submit(0, 0, 0, exported_png(surveys[0], q)), submit(0, 1, 0, exported_png(surveys[0], p))});
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.refusal_text().find("shares its image record with c0_t0_i0.png, and the two images differ"),
              std::string::npos)
        << run.refusal_text();
}

TEST_F(Import, OffsetsComeFromTheIndexWhenItGivesThem) {
    ImageOffsets offsets;
    std::string reason;
    ASSERT_TRUE(read_image_offsets(R"({"costumes":[{"number":1,"images":[{"table":0,"slot":1,"x":-7,"y":12}]}]})",
                                   offsets, reason))
        << reason;
    Picture p = decoded(lec, 1, 0, 1);
    const LecFile out = import_ok({submit(1, 0, 1, exported_png(surveys[1], p))}, offsets);
    p.x = -7;
    p.y = 12;
    EXPECT_EQ(decoded(out, 1, 0, 1), p);

}

// The index's offsets at the ends of their ranges are read; one past, or
// a document of another shape, is refused with its reason: the image and
// the field, or the line of a syntax error.
TEST(ImageOffsets, AreReadWithinTheirRanges) {
    ImageOffsets offsets;
    std::string reason;
    ASSERT_TRUE(read_image_offsets(R"({"costumes":[
        {"number":2147483647,"images":[{"table":15,"slot":255,"x":32767,"y":-32768}]},
        {"number":0,"images":[{"table":0,"slot":0,"x":-32768,"y":32767}]},
        {"number":3}]})",
                                   offsets, reason))
        << reason;
    EXPECT_EQ(offsets, (ImageOffsets{{{2147483647, 15, 255}, {32767, -32768}}, {{0, 0, 0}, {-32768, 32767}}}));

    // Each refusal names the costume entry or the image, and its field.
    const auto with_image = [](const std::string &fields) {
        return R"({"costumes":[{"number":0,"images":[{)" + fields + "}]}]}";
    };
    const std::string entry = "costume 0, image entry 1 of \"images\"", image = "image c0_t0_i0.png: ";
    const struct {
        std::string json, reason;
    } cases[] = {
        {"not json", "not a JSON document: line 1, column 2: syntax error while parsing value - invalid literal; "
                     "last read: 'no'"},
        // A stray comma, on the line the parser stops at.
        {"{\"costumes\": [\n  {\"number\": 0},\n]}",
         "not a JSON document: line 3, column 1: syntax error while parsing value - unexpected ']'; expected '[', "
         "'{', or a literal"},
        {"[]", "no \"costumes\" list, as vestrel-export writes it"},
        {"{}", "no \"costumes\" list, as vestrel-export writes it"},
        {R"({"costumes": 3})", "no \"costumes\" list, as vestrel-export writes it"},
        {R"({"costumes":[{"images":[]}]})",
         "costume entry 1 of \"costumes\": \"number\" is missing (a whole number, 0 to 2147483647)"},
        {R"({"costumes":[{"number":0},{"number":-1}]})",
         "costume entry 2 of \"costumes\": \"number\" is -1, outside 0 to 2147483647"},
        {R"({"costumes":[null]})", "costume entry 1 of \"costumes\" is null, not an object"},
        {R"({"costumes":[{"number":0,"images":3}]})", "costume 0: \"images\" is not a list"},
        {R"({"costumes":[{"number":0,"images":[3]}]})", entry + " is 3, not an object"},
        {with_image(R"("table":16,"slot":0,"x":0,"y":0)"), entry + ": \"table\" is 16, outside 0 to 15"},
        {with_image(R"("table":0,"slot":256,"x":0,"y":0)"), entry + ": \"slot\" is 256, outside 0 to 255"},
        {with_image(R"("table":"0","slot":0,"x":0,"y":0)"), entry + ": \"table\" is a string, not a whole number (0 to 15)"},
        {with_image(R"("table":0,"slot":0,"x":40000,"y":0)"), image + "\"x\" is 40000, outside -32768 to 32767"},
        {with_image(R"("table":0,"slot":0,"x":0,"y":-32769)"), image + "\"y\" is -32769, outside -32768 to 32767"},
        {with_image(R"("table":0,"slot":0,"x":0)"), image + "\"y\" is missing (a whole number, -32768 to 32767)"},
        {with_image(R"("table":0,"slot":0,"y":0)"), image + "\"x\" is missing (a whole number, -32768 to 32767)"},
        {with_image(R"("table":0,"slot":0,"x":"12","y":0)"),
         image + "\"x\" is a string, not a whole number (-32768 to 32767)"},
        {with_image(R"("table":0,"slot":0,"x":1.5,"y":0)"), image + "\"x\" is 1.5, not a whole number (-32768 to 32767)"},
        {with_image(R"("table":0,"slot":0,"x":99999,"y":0)"), image + "\"x\" is 99999, outside -32768 to 32767"},
        {with_image(R"("table":0,"slot":0,"x":null,"y":0)"), image + "\"x\" is null, not a whole number (-32768 to 32767)"},
        {with_image(R"("table":0,"slot":0,"x":true,"y":0)"), image + "\"x\" is true, not a whole number (-32768 to 32767)"},
        {with_image(R"("table":0,"slot":0,"x":0,"y":18446744073709551615)"),
         image + "\"y\" is 18446744073709551615, outside -32768 to 32767"},
        // A number past a double's range, which the parser does not take,
        // wherever it stands: its field and place.
        {with_image(R"("table":0,"slot":0,"x":1e400,"y":0)"), "\"x\" is 1e400, a number out of range (line 1, column 60)"},
        {"{\"costumes\": [\n  {\"number\": -1e400}]}", "\"number\" is -1e400, a number out of range (line 2, column 14)"},
        {R"({"costumes": [1e400]})", "\"costumes\" is 1e400, a number out of range (line 1, column 15)"},
        {R"({"costumes": [], "source_identity": {"size": 1E+400}})",
         "\"size\" is 1E+400, a number out of range (line 1, column 46)"},
        {"-1e400", "the document is -1e400, a number out of range (line 1, column 1)"},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(read_image_offsets(c.json, offsets, reason)) << c.json;
        EXPECT_EQ(reason, c.reason) << c.json;
    }
}

// Every kind of picture an editor saves reads back as the same indices.
TEST_F(Import, PicturesAreReadByIndexOrByColourWhateverTheirKind) {
    // Costume 0's image 2 (3 x 7), changed to grey levels 1..6 only
    // (colour-map entries 1..6 are grey 17..102), for the grey pictures.
    Picture p = decoded(lec, 0, 0, 1);
    for (size_t k = 0; k < p.pixels.size(); ++k) p.pixels[k] = uint8_t(1 + k % 6);
    const CostumeSurvey &s = surveys[0];
    const std::vector<uint8_t> rgba = rgba_of(s, p);
    auto samples = [&](const std::function<void(std::vector<uint8_t> &, const uint8_t *px)> &put) {
        std::vector<uint8_t> out;
        for (size_t k = 0; k < p.pixels.size(); ++k) put(out, &rgba[4 * k]);
        return out;
    };
    const std::vector<uint8_t> rgb8 = samples([](auto &o, const uint8_t *px) { o.insert(o.end(), px, px + 3); });
    const std::vector<uint8_t> rgb16 = samples([](auto &o, const uint8_t *px) {
        for (int c = 0; c < 3; ++c) o.insert(o.end(), {px[c], px[c]});  // v * 257, as editors widen
    });
    const std::vector<uint8_t> grey8 = samples([](auto &o, const uint8_t *px) { o.push_back(px[0]); });
    const std::vector<uint8_t> grey16 = samples([](auto &o, const uint8_t *px) { o.insert(o.end(), {px[0], px[0]}); });
    // A palette in reverse order: entry 15 - i holds colour i.
    std::vector<png_color> reversed(16);
    for (int i = 0; i < 16; ++i) reversed[size_t(15 - i)] = png_color{s.rgb[i].r, s.rgb[i].g, s.rgb[i].b};
    std::vector<uint8_t> reversed_indices;
    for (uint8_t i : p.pixels) reversed_indices.push_back(uint8_t(15 - i));
    // The costume's 16 colours in order, read by index, and entry 16 with
    // entry 3's colour: the first index past them, read by colour.
    std::vector<png_color> in_order_and_more;
    for (int i = 0; i < 16; ++i) in_order_and_more.push_back(png_color{s.rgb[i].r, s.rgb[i].g, s.rgb[i].b});
    in_order_and_more.push_back(in_order_and_more[3]);
    std::vector<uint8_t> past_indices = p.pixels;
    std::replace(past_indices.begin(), past_indices.end(), uint8_t{3}, uint8_t{16});
    // The same, packed at 4 bits.
    std::vector<uint8_t> packed4;
    for (size_t y = 0; y < p.height; ++y) {
        for (size_t x = 0; x < p.width; x += 2) {
            const uint8_t hi = reversed_indices[y * p.width + x];
            const uint8_t lo = x + 1 < p.width ? reversed_indices[y * p.width + x + 1] : 0;
            packed4.push_back(uint8_t(hi << 4 | lo));
        }
    }
    const struct {
        const char *kind;
        Bytes png;
    } cases[] = {
        {"the exporter's", exported_png(s, p)},
        {"RGB", write_png({p.width, p.height, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, rgb8})},
        {"RGBA", write_png({p.width, p.height, PNG_COLOR_TYPE_RGBA, 8, false, {}, {}, rgba})},
        {"RGB, 16 bits", write_png({p.width, p.height, PNG_COLOR_TYPE_RGB, 16, false, {}, {}, rgb16})},
        {"RGB, interlaced", write_png({p.width, p.height, PNG_COLOR_TYPE_RGB, 8, true, {}, {}, rgb8})},
        {"grey", write_png({p.width, p.height, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, grey8})},
        {"grey, 16 bits", write_png({p.width, p.height, PNG_COLOR_TYPE_GRAY, 16, false, {}, {}, grey16})},
        {"palette in another order",
         write_png({p.width, p.height, PNG_COLOR_TYPE_PALETTE, 8, false, reversed, {}, reversed_indices})},
        {"palette in another order, 4 bits, interlaced",
         write_png({p.width, p.height, PNG_COLOR_TYPE_PALETTE, 4, true, reversed, {}, packed4})},
        {"the costume's palette and more, index 16 used",
         write_png({p.width, p.height, PNG_COLOR_TYPE_PALETTE, 8, false, in_order_and_more, {}, past_indices})},
    };
    for (const auto &c : cases) {
        const LecFile out = import_ok({submit(0, 0, 1, c.png)});
        EXPECT_EQ(decoded(out, 0, 0, 1), p) << c.kind;
    }
}

TEST_F(Import, TransparentPixelsTakeTheTransparentIndex) {
    Picture p = decoded(lec, 0, 0, 1);
    std::vector<uint8_t> rgba = rgba_of(surveys[0], p);
    rgba[3] = 0;  // pixel (0, 0) fully transparent, its colour whatever it was
    const Bytes png = write_png({p.width, p.height, PNG_COLOR_TYPE_RGBA, 8, false, {}, {}, rgba});
    for (int transparent : {0, 7}) {
        ImportOptions options;
        options.transparent = transparent;
        Picture want = p;
        want.pixels[0] = uint8_t(transparent);
        EXPECT_EQ(decoded(import_ok({submit(0, 0, 1, png)}, {}, options), 0, 0, 1), want) << transparent;
    }
    ImportOptions none;
    none.transparent = kNoTransparentIndex;
    Outcome run = import(lec, {submit(0, 0, 1, png)}, {}, none);
    EXPECT_NE(run.refusal_text().find("c0_t0_i1.png: pixel (0, 0) is transparent, and no colour-map entry is "
                                      "transparent (-t none)"),
              std::string::npos)
        << run.refusal_text();
    rgba[3] = 128;
    run = import(lec, {submit(0, 0, 1, write_png({p.width, p.height, PNG_COLOR_TYPE_RGBA, 8, false, {}, {}, rgba}))});
    EXPECT_NE(run.refusal_text().find("pixel (0, 0) is partly transparent (alpha 128)"), std::string::npos)
        << run.refusal_text();
}

// Entries 9 and 10 of costume 0 share one colour.
TEST_F(Import, ASharedColourKeepsItsEntryOrTakesTheLowest) {
    Picture p = decoded(lec, 0, 0, 2);  // entry 10 on the diagonal, 2 elsewhere
    ASSERT_EQ(p.pixels[0], 10);
    p.pixels[1] = 9;  // was 2: now the shared colour
    std::vector<uint8_t> rgb;
    for (uint8_t i : p.pixels) rgb.insert(rgb.end(), {surveys[0].rgb[i].r, surveys[0].rgb[i].g, surveys[0].rgb[i].b});
    const LecFile out = import_ok({submit(0, 0, 2, write_png({p.width, p.height, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, rgb}))});
    const Picture got = decoded(out, 0, 0, 2);
    EXPECT_EQ(got.pixels[0], 10);  // unchanged colour: its entry kept
    EXPECT_EQ(got.pixels[1], 9);   // changed to the colour: the lowest entry
    EXPECT_EQ(got.pixels[5], 10);
}

// Of entries equally near, the lowest is named: entries 9 and 10 share
// colour #21DEE7.
TEST_F(Import, AColourOutsideTheCostumeIsRefusedWithTheNearest) {
    const struct {
        uint8_t r, g, b;
        const char *message;
    } cases[] = {
        {20, 21, 19, "pixel (1, 2) is #141513, not one of the costume's colours; the nearest is #111111 "
                     "(colour-map entry 1)"},
        {34, 222, 231, "pixel (1, 2) is #22DEE7, not one of the costume's colours; the nearest is #21DEE7 "
                       "(colour-map entry 9)"},
    };
    const Picture p = decoded(lec, 0, 0, 1);
    for (const auto &c : cases) {
        std::vector<uint8_t> rgba = rgba_of(surveys[0], p);
        const size_t at = 4 * (2 * p.width + 1);  // pixel (1, 2)
        rgba[at] = c.r, rgba[at + 1] = c.g, rgba[at + 2] = c.b;
        Outcome run =
            import(lec, {submit(0, 0, 1, write_png({p.width, p.height, PNG_COLOR_TYPE_RGBA, 8, false, {}, {}, rgba}))});
        EXPECT_EQ(run.refusal_text(), std::string("c0_t0_i1.png: ") + c.message + "\n");
    }
}

TEST_F(Import, BadInputIsRefusedWithItsReason) {
    Bytes good = exported_png(surveys[0], decoded(lec, 0, 0, 1));
    Bytes cut(good.begin(), good.begin() + long(good.size() / 2));
    // Headers claiming more pixels than they hold.
    const Bytes huge = png_claiming(60000, 60000);
    const Bytes wider_than_32_bits_hold = png_claiming(1577091586, 9);
    // The widest a header may state, and the header alone of a wider image
    // (the signature and the header chunk): where size_t has 32 bits both
    // are taken past libpng's limit of the machine.
    const Bytes widest = png_claiming(0x7fffffff, 9);
    const Bytes header_alone(wider_than_32_bits_hold.begin(), wider_than_32_bits_hold.begin() + 33);
    const Bytes signature(good.begin(), good.begin() + 8);
    const Bytes header_cut(good.begin(), good.begin() + 18);  // in the header chunk's width
    const struct {
        ImageSubmission image;
        const char *message;
    } cases[] = {
        {submit(0, 0, 1, Bytes{'h', 'e', 'l', 'l', 'o'}), "c0_t0_i1.png: not a PNG image"},
        {submit(0, 0, 1, Bytes{'h', 'e', 'l', 'l', 'o', ',', ' ', 'P', 'N', 'G', '!'}), "c0_t0_i1.png: not a PNG image"},
        {submit(0, 0, 1, signature), "c0_t0_i1.png: the PNG image is cut short"},
        {submit(0, 0, 1, header_cut), "c0_t0_i1.png: the PNG image is cut short"},
        {submit(0, 0, 1, header_alone), "c0_t0_i1.png: the PNG image is cut short"},
        {submit(0, 0, 1, cut), "c0_t0_i1.png: the PNG image is cut short"},
        {submit(0, 0, 1, huge), "c0_t0_i1.png: the image is 60000 x 60000 pixels, more than"},
        {submit(0, 0, 1, wider_than_32_bits_hold), "c0_t0_i1.png: the image is 1577091586 x 9 pixels, more than"},
        {submit(0, 0, 1, widest), "c0_t0_i1.png: the image is 2147483647 x 9 pixels, more than"},
        {submit(99, 0, 0, good), "c99_t0_i0.png: costume 99 is not in the file (its costumes are 0 to 1)"},
        {submit(2, 0, 0, good), "c2_t0_i0.png: costume 2 is not in the file (its costumes are 0 to 1)"},
        {submit(0, 0, 3, good), "c0_t0_i3.png: costume 0 has no image in slot 3 of table 0"},
        {submit(0, 15, 0, good), "c0_t15_i0.png: costume 0 has no image in slot 0 of table 15"},
        // No file name gives these, but the page's calls could.
        {ImageSubmission{"table -1", 0, -1, 0, good}, "table -1: costume 0 has no image in slot 0 of table -1"},
        {ImageSubmission{"table 16", 0, 16, 0, good}, "table 16: costume 0 has no image in slot 0 of table 16"},
        {ImageSubmission{"slot -1", 0, 0, -1, good}, "slot -1: costume 0 has no image in slot -1 of table 0"},
    };
    for (const auto &c : cases) {
        const size_t heap_before = heap_in_use();
        Outcome run = import(lec, {c.image});
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.refusal_text().rfind(c.message, 0), 0u) << run.refusal_text();
        EXPECT_LT(heap_in_use(), heap_before + (size_t{16} << 20)) << c.message;
    }
}

// The last guard before writing: whatever a fault in the layout would do
// to the new file, the check finds it.
TEST_F(Import, TheCheckFindsEveryUnintendedDifference) {
    const size_t block = lec.index.entries[0].costume_block;
    const lecb::CostumeLayout layout = lecb::costume_layout(costume0());
    const size_t runs_of_1 = block + layout.image_records[1] + kImageRecordSize;  // slots 2 of table 0
    const size_t colour_map = block + layout.data_start + 2;
    const size_t list_of_0 = block + layout.table_lists[0];
    // Slot 1 of table 0 pointed at image 1's record (stored offsets count
    // from 2 before the block's offsets in this layout).
    const uint16_t stored_1 = uint16_t(layout.image_records[1] - 2);
    // The room's palette gone (its tag spoilt): the costume's entry in the
    // index changes while the costume stays where it was.
    const uint8_t *bytes = lec.bytes.get();
    const size_t clut = size_t(std::search(bytes, bytes + lec.size, "CLUT", "CLUT" + 4) - bytes);
    // The format byte at 32 colours, the table offsets moved to where they
    // are read then: only the colour count differs.
    const size_t format = block + layout.data_start + 1;
    std::vector<uint8_t> at_32(bytes + format, bytes + format + 1 + 32 + 2 + 2 * kTableCount);
    at_32[0] |= 1;
    std::copy_n(bytes + block + layout.table_offsets_at, 2 * kTableCount, at_32.begin() + 1 + 32 + 2);
    const struct {
        const char *what;
        size_t at;
        std::vector<uint8_t> bytes;  // written over the file's at `at`
        bool written;  // the bytes lie in a range the layout says it wrote
        const char *fault;
    } cases[] = {
        {"a stray byte", runs_of_1, {0x31}, false, "bytes outside the rewritten records changed"},
        {"an image's pixels", runs_of_1, {0x31}, true, "image c0_t0_i2 differs in the new file"},
        {"a colour-map entry", colour_map, {7}, true, "costume 0's header changed"},
        {"the colour count", format, at_32, true, "costume 0's header changed"},
        {"the room's palette", clut + 3, {'X'}, true, "costume 0 moved in the new file"},
        {"a table's offset of an image", list_of_0 + 2, {uint8_t(stored_1 & 0xFF), uint8_t(stored_1 >> 8)}, true,
         "image c0_t0_i1 differs in the new file"},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> changed(lec.bytes.get(), lec.bytes.get() + lec.size);
        ASSERT_NE(0, std::memcmp(&changed[c.at], c.bytes.data(), c.bytes.size())) << c.what;
        std::copy(c.bytes.begin(), c.bytes.end(), changed.begin() + long(c.at));
        std::vector<ByteRange> written;
        if (c.written) written.emplace_back(c.at, c.at + c.bytes.size());
        EXPECT_EQ(check_new_file(lec, ByteView{changed.data(), changed.size()}, written, {}), c.fault) << c.what;
    }
    EXPECT_EQ(check_new_file(lec, lec.view(), {}, {}), "");

    // An image the import changed must be in the new file as expected: a
    // difference in any one of its size, offsets or pixels is found.
    const Picture p = decoded(lec, 0, 0, 1);
    std::vector<uint8_t> other_pixels = p.pixels;
    other_pixels.back() ^= 1;
    const char *differs = "image c0_t0_i1 differs in the new file";
    const struct {
        const char *what;
        ExpectedImage want;  // of c0_t0_i1
        const char *fault;
    } expected[] = {
        {"as it is", {p.width, p.height, p.x, p.y, p.pixels.data()}, ""},
        {"narrower", {uint16_t(p.width - 1), p.height, p.x, p.y, p.pixels.data()}, differs},
        {"lower", {p.width, uint16_t(p.height - 1), p.x, p.y, p.pixels.data()}, differs},
        {"elsewhere across", {p.width, p.height, int16_t(p.x + 1), p.y, p.pixels.data()}, differs},
        {"elsewhere down", {p.width, p.height, p.x, int16_t(p.y + 1), p.pixels.data()}, differs},
        {"other pixels", {p.width, p.height, p.x, p.y, other_pixels.data()}, differs},
    };
    for (const auto &e : expected) {
        EXPECT_EQ(check_new_file(lec, lec.view(), {}, {{{0, 0, 1}, e.want}}), e.fault) << e.what;
    }
}

// A file of more costumes than the index first makes room for is checked
// to its last costume, and no further.
TEST(ImportCheck, EveryCostumeOfALargeFile) {
    const Bytes file =
        lecb::lec_file({lecb::Room{{lecb::clut(test_palette())}, std::vector<Bytes>(1100, lecb::costume(costume0()))}});
    const LecFile lec = lec_of(file);
    ASSERT_EQ(lec.index.count, 1100);
    EXPECT_EQ(check_new_file(lec, lec.view(), {}, {}), "");
}

// The reader's caps on 4 x 3 and 3 x 4 pictures: a width or a height of
// max_side and an area of max_pixels are read, one more is refused from
// the header.
TEST(PngReader, APictureOfExactlyItsCapsIsRead) {
    const struct {
        uint32_t width, height, max_side;
        uint64_t max_pixels;
        bool read;
    } cases[] = {
        {4, 3, 4, 12, true},
        {4, 3, 4, 11, false},
        {4, 3, 3, 12, false},
        {3, 4, 4, 12, true},
        {3, 4, 3, 12, false},
    };
    for (const auto &c : cases) {
        const Bytes png =
            write_png({c.width, c.height, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, std::vector<uint8_t>(12, 7)});
        PngPicture picture;
        Error error;
        EXPECT_EQ(read_png(png.data(), png.size(), c.max_side, c.max_pixels, picture, error), c.read)
            << c.width << " x " << c.height << ", " << c.max_side << " " << c.max_pixels;
        if (c.read) {
            EXPECT_EQ(picture.pixels.size(), 48u);  // RGBA
        } else {
            EXPECT_EQ(error.line(), "the image is " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                        " pixels, more than an image record can hold");
        }
    }
}

TEST(PngReader, AWidthNoMachineAddressesIsTooLargeOnEveryBuild) {
    const Bytes png = png_claiming(1577091586, 9);
    PngPicture picture;
    Error error;
    EXPECT_FALSE(read_png(png.data(), png.size(), 0xFFFF, std::numeric_limits<uint64_t>::max(), picture, error));
    EXPECT_EQ(error.line(), "the image is 1577091586 x 9 pixels, more than an image record can hold");
    EXPECT_TRUE(picture.pixels.empty());
}

TEST(ImageFileNames, OnlyTheExportersNamesAreRead) {
    const struct {
        const char *name;
        bool read;
        int c, t, i;
    } cases[] = {
        {"c3_t0_i12.png", true, 3, 0, 12},     {"c0_t15_i255.png", true, 0, 15, 255},
        {"c03_t0_i1.png", false, 0, 0, 0},     {"c3_t0_i1.PNG", false, 0, 0, 0},
        {"c3_t0_i1.png.bak", false, 0, 0, 0},  {"c3_t0.gif", false, 0, 0, 0},
        {"c3_sheet.png", false, 0, 0, 0},      {"index.json", false, 0, 0, 0},
        {"c+3_t0_i1.png", false, 0, 0, 0},     {"c3_t0_i1.pcx", false, 0, 0, 0},
    };
    for (const auto &c : cases) {
        int costume = -1, table = -1, slot = -1;
        EXPECT_EQ(parse_image_file_name(c.name, "png", costume, table, slot), c.read) << c.name;
        if (c.read) {
            EXPECT_EQ(std::tie(costume, table, slot), std::tie(c.c, c.t, c.i)) << c.name;
        }
    }
}

// A name meant as an image's but not the exporter's is recognised, with
// the name it stands for, so that the import can warn of it; the
// exporter's own names and names of other files are none.
TEST(ImageFileNames, NamesMeantAsImagesAreKnownWithTheNameTheyMean) {
    const struct {
        const char *name, *meant;
    } cases[] = {
        {"C0_T0_I0.PNG", "c0_t0_i0.png"},
        {"c3_t0_i12.PNG", "c3_t0_i12.png"},
        {"c0_t0_i0 (copy).png", "c0_t0_i0.png"},
        {"c0_t0_i0 - Copy.png", "c0_t0_i0.png"},
        {"c2_t1_i5 copy 2.Png", "c2_t1_i5.png"},
        {"c03_t0_i1.png", "c3_t0_i1.png"},
        {"c3_t0_i12.png", ""},  // the exporter's own
        {"c3_t0_i1.png.bak", ""},
        {"c3_t0_i1.pcx", ""},
        {"c3_t0.gif", ""},
        {"c3_sheet.png", ""},
        {"index.json", ""},
        {"c+3_t0_i1.png", ""},
        {"c3_t-1_i1.png", ""},
        {"c3_t0_i 1.png", ""},
        {"copy of c0_t0_i0.png", ""},
        {".png", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(misnamed_image_file(c.name, "png"), c.meant) << c.name;
    EXPECT_EQ(misnamed_image_file("C1_T2_I3.PCX", "pcx"), "c1_t2_i3.pcx");
}

}  // namespace

// --- Sprite sheets put back (import/sheet_import.h). ---

namespace {

// Costume 0's sheet and its frame data as vestrel-export --sheet writes
// them, to be edited: pixels are the sheet's indices (the costume's
// colour-map entries, the background one past them); rgba, when set,
// writes the sheet as an RGBA picture instead, with pixels overridden by
// painted.
struct SheetEdit {
    const CostumeSurvey *s = nullptr;
    std::vector<uint8_t> pixels;
    size_t width = 0;
    nlohmann::ordered_json data;
    std::string text;  // the data's text instead, when not empty
    bool rgba = false;
    std::vector<std::pair<std::pair<size_t, size_t>, RgbaColor>> painted;
    std::vector<ImageSubmission> files;  // image files beside the sheet
    bool has_data = true;

    // The sheet position of pixel (x, y) of image (table, slot).
    std::pair<size_t, size_t> at(int table, int slot, int x, int y) const {
        for (const ImageEntry &e : s->images) {
            if (e.table != table || e.slot != slot) continue;
            return {size_t(e.column * s->sheet.cell_width + s->sheet.origin_x + e.x + x),
                    size_t(e.row * s->sheet.cell_height + s->sheet.origin_y + e.y + y)};
        }
        ADD_FAILURE() << "no image " << table << ", " << slot;
        return {0, 0};
    }
    uint8_t &pixel(int table, int slot, int x, int y) {
        const auto [sx, sy] = at(table, slot, x, y);
        return pixels[sy * width + sx];
    }
};

}  // namespace

class ImportSheet : public Import {
protected:
    SheetEdit exported(int transparent = kDefaultTransparentIndex) {
        SheetEdit edit;
        edit.s = &surveys[0];
        Costume costume;
        Error error;
        EXPECT_TRUE(decode_costume_indices(lec.view(), lec.index.entries[0].costume_block, costume, error));
        sheet = sheet_image(surveys[0], costume, transparent, edit.pixels);
        edit.width = sheet.width;
        edit.data = nlohmann::ordered_json::parse(sheet_data_json(surveys[0], 10));
        return edit;
    }

    // The sheet's file and its cut; false with the refusals.
    bool cut(const SheetEdit &edit, std::vector<ImageSubmission> &images, std::vector<std::string> &refusals) {
        SheetSubmission submission;
        submission.costume = 0;
        submission.name = "c0_sheet.png";
        IndexedImage image = sheet;
        for (size_t y = 0; y < image.height; ++y) image.rows[y] = &edit.pixels[y * edit.width];
        std::vector<uint8_t> png;
        Error error;
        if (!edit.rgba) {
            EXPECT_TRUE(encode_indexed_png(image, png, error));
        } else {
            PngSpec spec{image.width, image.height, PNG_COLOR_TYPE_RGBA, 8, false, {}, {}, {}};
            for (uint8_t i : edit.pixels) {
                const RgbColor c = image.palette[i];
                spec.samples.insert(spec.samples.end(), {c.r, c.g, c.b, i < image.alpha.size() ? image.alpha[i] : uint8_t(255)});
            }
            for (const auto &[place, c] : edit.painted) {
                std::memcpy(&spec.samples[(place.second * edit.width + place.first) * 4], &c, 4);
            }
            const Bytes written = write_png(spec);
            png.assign(written.begin(), written.end());
        }
        submission.png = std::move(png);
        submission.has_data = edit.has_data;
        const std::string text = edit.text.empty() ? edit.data.dump() : edit.text;
        submission.data.assign(text.begin(), text.end());
        images = edit.files;
        return cut_sheet(submission, surveys[0], kCostumePixelCap, images, refusals);
    }

    IndexedImage sheet;
};

TEST_F(ImportSheet, EachImageTakesItsFrameAndGrowsToWhatIsPaintedThere) {
    // Image 1 (4 x 4 at (1, 2)) is in table 0, slot 2; image 2, in slot 0
    // of tables 0 and 1, shares one record.
    const Picture image1 = decoded(lec, 0, 0, 2);
    Picture painted = image1;
    painted.pixels[5] = 3;
    // One pixel painted left of the image's top row: 5 x 4 at (0, 2), the
    // new column transparent (entry 0) but there.
    Picture grown{5, 4, 0, 2, {}};
    for (int y = 0; y < 4; ++y) {
        grown.pixels.push_back(y == 0 ? 4 : 0);
        grown.pixels.insert(grown.pixels.end(), image1.pixels.begin() + y * 4, image1.pixels.begin() + y * 4 + 4);
    }
    const Picture image2 = decoded(lec, 0, 0, 0);
    Picture both = image2;
    both.pixels[0] = 7;
    struct Case {
        const char *what;
        std::function<void(SheetEdit &)> edit;
        std::vector<std::pair<std::pair<int, int>, Picture>> changed;  // slots of costume 0 and their new images
        int images_changed;
    };
    const Case cases[] = {
        {"unchanged", [](SheetEdit &) {}, {}, 0},
        {"one frame painted", [](SheetEdit &e) { e.pixel(0, 2, 1, 1) = 3; }, {{{0, 2}, painted}}, 1},
        {"grown inside its frame", [](SheetEdit &e) { e.pixel(0, 2, -1, 0) = 4; }, {{{0, 2}, grown}}, 1},
        {"grown, read by colour",
         [&](SheetEdit &e) {
             e.rgba = true;
             const RgbColor c = surveys[0].rgb[4];
             e.painted.push_back({e.at(0, 2, -1, 0), RgbaColor{c.r, c.g, c.b, 255}});
         },
         {{{0, 2}, grown}},
         1},
        // A shared record: the one frame changed changes both slots.
        {"a frame of a shared record", [](SheetEdit &e) { e.pixel(1, 0, 0, 0) = 7; }, {{{0, 0}, both}, {{1, 0}, both}},
         1},
        // The image file and the frame agree; an unchanged file beside a
        // changed frame gives way.
        {"a file of the same change",
         [&](SheetEdit &e) {
             e.pixel(0, 2, 1, 1) = 3;
             e.files.push_back(submit(0, 0, 2, exported_png(surveys[0], painted)));
         },
         {{{0, 2}, painted}},
         1},
        {"an unchanged file",
         [&](SheetEdit &e) {
             e.pixel(0, 2, 1, 1) = 3;
             e.files.push_back(submit(0, 0, 2, exported_png(surveys[0], image1)));
         },
         {{{0, 2}, painted}},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SheetEdit edit = exported();
        c.edit(edit);
        std::vector<ImageSubmission> images;
        std::vector<std::string> refusals;
        ASSERT_TRUE(cut(edit, images, refusals)) << refusals.at(0);
        const LecFile out = import_ok(images);
        EXPECT_EQ(last.images_changed, c.images_changed);
        if (c.changed.empty()) {
            EXPECT_EQ(Bytes(last.file.begin(), last.file.end()), file);
        }
        for (const ImageEntry &e : surveys[0].images) {
            const auto want = std::find_if(c.changed.begin(), c.changed.end(),
                                           [&](const auto &ch) { return ch.first == std::pair{e.table, e.slot}; });
            EXPECT_EQ(decoded(out, 0, e.table, e.slot),
                      want == c.changed.end() ? decoded(lec, 0, e.table, e.slot) : want->second)
                << e.table << ", " << e.slot;
        }
    }
}

TEST_F(ImportSheet, WhatCannotBeReadRightIsRefusedByName) {
    Picture other = decoded(lec, 0, 0, 2);
    other.pixels[5] = 5;
    struct Case {
        const char *what;
        std::function<void(SheetEdit &)> edit;
        std::string refusal;  // the whole first refusal, or its start when it ends with "..."
        bool at_cut = true;   // refused as the sheet is cut, else by the import
    };
    const auto sheet_at = [](const SheetEdit &e, int t, int s, int x, int y) {
        const auto [sx, sy] = e.at(t, s, x, y);
        return "(" + std::to_string(sx) + ", " + std::to_string(sy) + ")";
    };
    const Case cases[] = {
        // Row 1 (table 1) has one frame; the cells after it none.
        {"painted outside every frame",
         [](SheetEdit &e) {
             const size_t y = size_t(e.s->sheet.cell_height + 1), x = size_t(e.s->sheet.cell_width);
             for (size_t k = 0; k < 4; ++k) e.pixels[y * e.width + x + k] = 2;
         },
         "c0_sheet.png: 4 pixels are painted outside every frame, first at ..."},
        {"a file and a frame that differ",
         [&](SheetEdit &e) {
             e.pixel(0, 2, 1, 1) = 3;
             e.files.push_back(submit(0, 0, 2, exported_png(surveys[0], other)));
         },
         "c0_t0_i2.png, c0_sheet.png (frame c0_t0_i2): both change image c0_t0_i2, and differently; keep the edit in "
         "one of them",
         false},
        {"a colour not the costume's",
         [&](SheetEdit &e) {
             e.rgba = true;
             e.painted.push_back({e.at(0, 2, 1, 1), RgbaColor{255, 16, 255, 255}});
         },
         "c0_sheet.png (frame c0_t0_i2): pixel " + sheet_at(exported(), 0, 2, 1, 1) +
             " is #FF10FF, not one of the costume's colours; the nearest is ...",
         false},
        {"no frame data", [](SheetEdit &e) { e.has_data = false; },
         "c0_sheet.png: its frame data c0_sheet.json is missing; a sheet is read with the frame data vestrel-export "
         "--sheet writes beside it"},
        {"no JSON", [](SheetEdit &e) { e.text = "{\"frames\": ]"; },
         "c0_sheet.json: not a JSON document: line 1, column 12: syntax error while parsing value - unexpected ']'; "
         "expected '[', '{', or a literal"},
        {"no object", [](SheetEdit &e) { e.data = "x"; }, "c0_sheet.json: the document is a string, not an object"},
        {"nested too deep", [](SheetEdit &e) { e.text = std::string(100000, '['); },
         "c0_sheet.json: nested more than 16 levels deep, far more than vestrel-export writes"},
        {"frames as a list", [](SheetEdit &e) { e.data["frames"] = nlohmann::ordered_json::array(); },
         "c0_sheet.json: \"frames\" is a list, not an object (the \"JSON Hash\" layout that vestrel-export writes)"},
        {"a frame of another name",
         [](SheetEdit &e) {
             e.data["frames"]["c0_t0_i9"] = e.data["frames"]["c0_t0_i2"];
             e.data["frames"].erase("c0_t0_i2");
         },
         "c0_sheet.json: \"frames\" names \"c0_t0_i9\", no image of costume 0"},
        {"a frame missing", [](SheetEdit &e) { e.data["frames"].erase("c0_t1_i0"); },
         "c0_sheet.json: \"frames\" has no frame for c0_t1_i0 of costume 0"},
        {"a frame of another size", [](SheetEdit &e) { e.data["frames"]["c0_t0_i1"]["frame"]["w"] = 1; },
         "c0_sheet.json: frame c0_t0_i1: \"frame\" is at ..."},
        {"a field of the wrong type", [](SheetEdit &e) { e.data["frames"]["c0_t0_i1"]["frame"]["x"] = "0"; },
         "c0_sheet.json: frame c0_t0_i1: \"frame\": \"x\" is a string, not a whole number (0 to 2147483647)"},
        {"a field out of range", [](SheetEdit &e) { e.data["frames"]["c0_t0_i1"]["frame"]["h"] = -1; },
         "c0_sheet.json: frame c0_t0_i1: \"frame\": \"h\" is -1, outside 0 to 2147483647"},
        {"a rotated frame", [](SheetEdit &e) { e.data["frames"]["c0_t0_i1"]["rotated"] = true; },
         "c0_sheet.json: frame c0_t0_i1: \"rotated\" is true, and vestrel-import reads frames as vestrel-export "
         "writes them (false)"},
        {"a sheet of another size", [](SheetEdit &e) { e.data["meta"]["size"]["w"] = 1; },
         "c0_sheet.json: \"meta\": \"size\" is 1 x ..."},
        {"no meta", [](SheetEdit &e) { e.data.erase("meta"); }, "c0_sheet.json: no \"meta\" object"},
        {"another sheet's data", [](SheetEdit &e) { e.data["meta"]["image"] = "c1_sheet.png"; },
         "c0_sheet.json: \"meta\": \"image\" is \"c1_sheet.png\", not \"c0_sheet.png\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SheetEdit edit = exported();
        c.edit(edit);
        std::vector<ImageSubmission> images;
        std::vector<std::string> refusals;
        const bool cut_ok = cut(edit, images, refusals);
        EXPECT_EQ(cut_ok, !c.at_cut);
        if (cut_ok) {
            EXPECT_TRUE(images.size() > edit.files.size());
            const Outcome run = import(lec, images);
            EXPECT_FALSE(run.ok);
            refusals = run.refusals;
        } else {
            EXPECT_EQ(images.size(), edit.files.size()) << "a refused sheet adds no frame";
        }
        ASSERT_FALSE(refusals.empty());
        const std::string &got = refusals[0];
        const bool prefix = c.refusal.size() > 3 && c.refusal.compare(c.refusal.size() - 3, 3, "...") == 0;
        if (prefix) {
            EXPECT_EQ(got.substr(0, c.refusal.size() - 3), c.refusal.substr(0, c.refusal.size() - 3));
        } else {
            EXPECT_EQ(got, c.refusal);
        }
    }
}
