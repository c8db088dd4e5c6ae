// (f) vestrel-import's work on 1,000 changed images, against exporting the
// same images as PNG files in the same run.
//
// The file holds 42 costumes of drawn sprites (4 tables of 6 images, 24-40
// x 40-70 pixels, 16 colours): 1,008 images. Before timing, every image is
// exported as the exporter writes it (slot_image with the default
// transparent entry, encode_indexed_png) from a copy of its indices in
// which one pixel took another colour of the costume, as an editor's
// stroke would: the first pixel (in the runs' column order) that differs
// from the one before it takes that one's colour, chosen where it stands
// alone, so that the record does not grow and every image goes back into
// its own place. The measure is import_images over all of them: reading
// the PNGs, matching their colours, encoding, laying out and checking the
// new file. The baseline is the export that made them: the survey, one
// decode per costume and every image encoded as PNG.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "edited_image.h"
#include "core/defaults.h"
#include "core/error.h"
#include "core/file_names.h"
#include "document/document.h"
#include "document/edits.h"
#include "encoders/png_writer.h"
#include "export/compose.h"
#include "model/survey.h"
#include "import/import.h"
#include "lec/costume.h"
#include "lec/lecfile.h"

namespace {

constexpr int kImportCostumes = 42;  // of 24 images: 1,008
constexpr int kImportRooms = 3;

LecFile import_file() {
    Lcg rng{777};
    std::vector<lecb::Room> rooms;
    for (int r = 0; r < kImportRooms; ++r) {
        lecb::Room room{{lecb::clut(lecb::ramp_palette())}, {}};
        for (int k = 0; k < kImportCostumes / kImportRooms; ++k) {
            room.lflf_blocks.push_back(lecb::costume(sprite_costume(rng)));
        }
        rooms.push_back(std::move(room));
    }
    const lecb::Bytes masked = lecb::lec_file(rooms);
    LecFile lec;
    Error error;
    if (!adopt_lec_buffer(copy_to_buffer(masked.data(), masked.size()), masked.size(), lec, error)) {
        std::fprintf(stderr, "benchmark set-up failed: %s\n", error.text().c_str());
        std::exit(1);
    }
    return lec;
}

// The PNG of every valid image as exported; changed: after the edit.
std::vector<ImageSubmission> export_images(const LecFile &lec, bool changed) {
    const std::vector<CostumeSurvey> surveys =
        survey_costumes(lec, std::vector<bool>(size_t(lec.index.count), true));
    std::vector<ImageSubmission> images;
    Costume costume;
    Error error;
    for (const CostumeSurvey &s : surveys) {
        if (!s.readable ||
            !decode_costume_indices(lec.view(), lec.index.entries[size_t(s.number)].costume_block, costume, error)) {
            return {};
        }
        for (const ImageEntry &e : s.images) {
            ImageSlot slot = costume.tables[e.table].slots[e.slot];
            std::vector<uint8_t> pixels(slot.pixels, slot.pixels + size_t(slot.width) * slot.height);
            if (changed) change_one_pixel(pixels, slot.width, slot.height);
            slot.pixels = pixels.data();
            ImageSubmission im;
            im.costume = s.number;
            im.table = e.table;
            im.slot = e.slot;
            im.name = image_name(s.number, e.table, e.slot) + ".png";
            if (!encode_indexed_png(slot_image(s, slot, kDefaultTransparentIndex), im.png, error)) return {};
            images.push_back(std::move(im));
        }
    }
    return images;
}

}  // namespace

static void BM_ImportChanged1000(benchmark::State &state) {
    const LecFile lec = import_file();
    const std::vector<ImageSubmission> images = export_images(lec, true);
    ImportOptions options;
    ImportResult result;
    std::vector<std::string> refusals;
    for (auto _ : state) {
        if (!import_images(lec, images, {}, options, result, refusals) ||
            size_t(result.images_changed) != images.size()) {
            state.SkipWithError(refusals.empty() ? "not every image changed" : refusals.front().c_str());
            break;
        }
        benchmark::DoNotOptimize(result.file.data());
    }
    state.counters["images"] = double(images.size());
}
BENCHMARK(BM_ImportChanged1000)->Unit(benchmark::kMillisecond);

// The baseline: the export of the same images, unchanged, as PNG bytes.
static void BM_ImportBaseline_Export1000(benchmark::State &state) {
    const LecFile lec = import_file();
    size_t n = 0;
    for (auto _ : state) {
        const std::vector<ImageSubmission> images = export_images(lec, false);
        if (images.empty()) {
            state.SkipWithError("export failed");
            break;
        }
        n = images.size();
        benchmark::DoNotOptimize(images.data());
    }
    state.counters["images"] = double(n);
}
BENCHMARK(BM_ImportBaseline_Export1000)->Unit(benchmark::kMillisecond);

// (g) One image replaced through Edits, as the web page's "Replace image"
// does, in the large file (make_demo --rooms 250 --costumes 146, about
// 238 MiB) against the same replacement in a file of the demo's size (3
// rooms of 2 costumes). Both files are sprite_file's, whose costumes come
// in the same order whatever the file's size, so costume 0 is the same
// costume in both and the replacement the same work: the ratio shows what
// the file's size adds, which should be nothing.
//
// Outside the time: building, loading and surveying the file (once for
// the run), the first replacement, which makes the working copy of the
// file, and after each timed replacement the undo that gives the state
// back, so that every iteration starts from the same edits (none, the
// working copy made).

namespace {

// An opened, surveyed file with its edits and the image to put in: made
// once for the run, the working copy made by one replacement undone.
struct ReplaceSetUp {
    Document file;
    Edits edits{file};
    ImageSubmission image;
    size_t bytes = 0;

    ReplaceSetUp(int rooms, int costumes) {
        Error error;
        {
            const lecb::Bytes masked = sprite_file(rooms, costumes, kSpriteTables, kSpriteImagesPerTable);
            bytes = masked.size();
            if (!file.adopt(copy_to_buffer(masked.data(), masked.size()), masked.size(), "bench.lec", error)) {
                std::fprintf(stderr, "benchmark set-up failed: %s\n", error.text().c_str());
                std::exit(1);
            }
        }
        if (!file.survey({}, error) || !edited_first_image(file, image)) {
            std::fprintf(stderr, "benchmark set-up failed: costume 0 has no image to change\n");
            std::exit(1);
        }
        if (!edits.replace(image, {}, error) || edits.summary().images_changed != 1 || !edits.undo()) {
            std::fprintf(stderr, "benchmark set-up failed: the image was not replaced: %s\n", error.text().c_str());
            std::exit(1);
        }
    }
};

void replace_one_image(benchmark::State &state, ReplaceSetUp &set_up) {
    Error error;
    for (auto _ : state) {
        if (!set_up.edits.replace(set_up.image, {}, error)) {
            state.SkipWithError(error.text().c_str());
            break;
        }
        state.PauseTiming();
        set_up.edits.undo();
        state.ResumeTiming();
    }
    state.counters["MiB"] = double(set_up.bytes) / (1 << 20);
    state.counters["costumes"] = double(set_up.file.costume_count());
}

}  // namespace

static void BM_ReplaceImageLargeFile(benchmark::State &state) {
    static ReplaceSetUp large(kLargeSpriteRooms, kLargeSpriteCostumesPerRoom);
    replace_one_image(state, large);
}
BENCHMARK(BM_ReplaceImageLargeFile)->Unit(benchmark::kMicrosecond);

static void BM_ReplaceImageBaseline_DemoSized(benchmark::State &state) {
    static ReplaceSetUp demo_sized(3, 2);
    replace_one_image(state, demo_sized);
}
BENCHMARK(BM_ReplaceImageBaseline_DemoSized)->Unit(benchmark::kMicrosecond);
