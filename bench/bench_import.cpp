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
#include "core/defaults.h"
#include "core/error.h"
#include "core/file_names.h"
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

// One pixel of the image to its predecessor's colour, in column order,
// where it is a span of its own (any changed pixel if none is).
void change_one_pixel(std::vector<uint8_t> &pixels, uint16_t width, uint16_t height) {
    auto at = [&](size_t k) -> uint8_t & { return pixels[(k % height) * width + k / height]; };
    const size_t n = size_t(width) * height;
    size_t any = 0;
    for (size_t k = 1; k < n; ++k) {
        if (at(k) == at(k - 1)) continue;
        if (any == 0) any = k;
        if (k + 1 == n || at(k + 1) != at(k)) {
            at(k) = at(k - 1);
            return;
        }
    }
    at(any) = at(any - 1);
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
