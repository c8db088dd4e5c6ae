// (e) vestrel-export's whole work on a file of 1,000 costumes with --sheet
// and --gif (still images, sheet, sheet data and one GIF per table, all
// encoded, nothing written), against the PNG encoding alone of the same
// images at the same settings, after the same decode.
#include <benchmark/benchmark.h>

#include <allegro.h>

#include <vector>

#include "bench_support.h"
#include "costume/costume.h"
#include "exporter/compose.h"
#include "exporter/export_run.h"
#include "exporter/options.h"
#include "exporter/png_writer.h"
#include "exporter/survey.h"
#include "resfile/lecfile.h"

namespace {

constexpr int kRooms = 10, kCostumesPerRoom = 100, kTables = 4, kImagesPerTable = 6;

struct Lcg {
    uint32_t s = 54321;
    uint32_t next(uint32_t n) {
        s = s * 1103515245u + 12345u;
        return (s >> 16) % n;
    }
};

// A walking figure's frames: 24 to 40 x 40 to 70 pixels standing on the
// reference point, a few pixels of sway between frames, column strokes of
// 16 colours as drawn sprites have.
lecb::CostumeSpec sprite_costume(Lcg &rng) {
    lecb::CostumeSpec c;
    for (int i = 0; i < 16; ++i) c.color_map[size_t(i)] = uint8_t(16 + i * 7 + rng.next(5));
    for (int t = 0; t < kTables; ++t) {
        std::vector<lecb::Slot> table;
        for (int i = 0; i < kImagesPerTable; ++i) {
            lecb::Image img;
            img.width = uint16_t(24 + rng.next(17));
            img.height = uint16_t(40 + rng.next(31));
            img.x = int16_t(-img.width / 2 + int(rng.next(5)) - 2);
            img.y = int16_t(-img.height + int(rng.next(3)));
            img.pixels.assign(size_t(img.width) * img.height, 0);
            for (int x = 0; x < img.width; ++x) {
                int y = int(rng.next(10));
                const int end = img.height - int(rng.next(10));
                while (y < end) {
                    const int len = 1 + int(rng.next(12));
                    const uint8_t colour = uint8_t(1 + rng.next(15));
                    for (int k = 0; k < len && y < end; ++k, ++y) img.pixels[size_t(y) * img.width + size_t(x)] = colour;
                }
            }
            table.push_back(lecb::Slot::of(int(c.images.size())));
            c.images.push_back(std::move(img));
        }
        c.tables.push_back(std::move(table));
    }
    return c;
}

void load_many_costumes() {
    bench_start();
    Lcg rng;
    std::vector<lecb::Room> rooms;
    for (int r = 0; r < kRooms; ++r) {
        lecb::Room room{{lecb::clut(lecb::ramp_palette())}, {}};
        for (int k = 0; k < kCostumesPerRoom; ++k) room.lflf_blocks.push_back(lecb::costume(sprite_costume(rng)));
        rooms.push_back(std::move(room));
    }
    bench_load_bytes(lecb::lec_file(rooms));
}

ExportOptions sheet_and_gif() {
    ExportOptions options;
    options.sheet = true;
    options.gif = true;
    return options;
}

uint64_t image_pixels(const std::vector<CostumeSurvey> &costumes) {
    uint64_t n = 0;
    for (const CostumeSurvey &s : costumes) {
        for (const ImageEntry &e : s.images) n += uint64_t(e.width) * e.height;
    }
    return n;
}

}  // namespace

// What `vestrel-export FILE --sheet --gif` does but for writing: the survey
// and, per costume, one decode and every file encoded.
static void BM_ExportSheetGif1000(benchmark::State &state) {
    load_many_costumes();
    const ExportOptions options = sheet_and_gif();
    const std::vector<bool> selected(size_t(lec_index.count), true);
    uint64_t pixels = 0;
    for (auto _ : state) {
        std::vector<CostumeSurvey> costumes = survey_costumes(selected);
        for (CostumeSurvey &s : costumes) {
            CostumeResult result;
            if (!s.readable || !export_costume(s, options, result, nullptr)) state.SkipWithError("export failed");
        }
        pixels = image_pixels(costumes);
    }
    state.counters["images"] = double(lec_index.count) * kTables * kImagesPerTable;
    state.counters["pixels/s"] = benchmark::Counter(double(pixels) * double(state.iterations()), benchmark::Counter::kIsRate);
    release_lec_file();
}
BENCHMARK(BM_ExportSheetGif1000)->Unit(benchmark::kMillisecond);

// The baseline: the same decode, and each image encoded as a PNG as the
// exporter encodes it (its colours, no transparency), nothing else.
static void BM_ExportBaseline_PngOnly(benchmark::State &state) {
    load_many_costumes();
    const std::vector<bool> selected(size_t(lec_index.count), true);
    const std::vector<CostumeSurvey> costumes = survey_costumes(selected);
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        for (const CostumeSurvey &s : costumes) {
            if (!decode_costume_indexed(lec_index.entries[size_t(s.number)].costume_block)) {
                state.SkipWithError("decode failed");
            }
            for (const ImageEntry &e : s.images) {
                if (!encode_indexed_png(slot_image(s, costume.tables[e.table].slots[e.slot].bitmap, -1), bytes)) {
                    state.SkipWithError("encode failed");
                }
                benchmark::DoNotOptimize(bytes.data());
            }
            release_costume_bitmaps();
        }
    }
    state.counters["pixels/s"] =
        benchmark::Counter(double(image_pixels(costumes)) * double(state.iterations()), benchmark::Counter::kIsRate);
    release_lec_file();
}
BENCHMARK(BM_ExportBaseline_PngOnly)->Unit(benchmark::kMillisecond);
