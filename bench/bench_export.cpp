// (e) vestrel-export's whole work on a file of 1,000 costumes with --sheet
// and --gif (still images, sheet, sheet data and one GIF per table, all
// encoded, nothing written), against the PNG encoding alone of the same
// images at the same settings, after the same decode.
// (f) The whole export, files written, by one worker per core against one.
#include <benchmark/benchmark.h>

#include <allegro.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "viewer/tables.h"
#include "lec/costume.h"
#include "export/catalogue_page.h"
#include "export/catalogue_model.h"
#include "export/compose.h"
#include "export/export_run.h"
#include "export/export_options.h"
#include "encoders/png_writer.h"
#include "model/survey.h"
#include "document/document.h"
#include "lec/lecfile.h"

namespace {


void load_many_costumes() {
    bench_start();
    bench_load_bytes(many_costume_file());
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

// Takes every file and keeps none: the work measured is the encoding.
class Nowhere : public OutputWriter {
public:
    bool exists(const std::string &) const override { return false; }
    bool prepare(Error &) override { return true; }
    bool write(const std::string &, const std::vector<uint8_t> &bytes, Error &) override {
        benchmark::DoNotOptimize(bytes.data());
        return true;
    }
    std::string where(const std::string &name) const override { return name; }
};

// A run's failures end in the benchmark's error, not on standard error.
class Silent : public ExportLog {
public:
    void failure(int, const std::string &) override {}
    void summary(const std::string &) override {}
};

// What `vestrel-export FILE --sheet --gif` (and with --html) does but for
// writing: the survey and, per costume, one decode and every file encoded;
// with --html the catalogue page made too.
void export_all(benchmark::State &state, const ExportOptions &options) {
    load_many_costumes();
    const std::vector<bool> selected(size_t(loaded_file().index.count), true);
    Nowhere nowhere;
    Silent log;
    Costume decoded;
    uint64_t pixels = 0;
    for (auto _ : state) {
        std::vector<CostumeSurvey> costumes = survey_costumes(loaded_file(), selected, kCostumePixelCap, SpaceSurvey::Skip);
        std::vector<CostumeResult> results(costumes.size());
        for (size_t k = 0; k < costumes.size(); ++k) {
            if (!costumes[k].readable ||
                !export_costume(loaded_file(), decoded, costumes[k], options, Limits{}, results[k], nowhere, log)) {
                state.SkipWithError("export failed");
            }
        }
        if (options.html) {
            benchmark::DoNotOptimize(
                catalogue_html(catalogue_of(costumes, results, "bench.lec", loaded_file().index.room_count)).size());
        }
        pixels = image_pixels(costumes);
    }
    state.counters["images"] = double(loaded_file().index.count) * kSpriteTables * kSpriteImagesPerTable;
    state.counters["pixels/s"] = benchmark::Counter(double(pixels) * double(state.iterations()), benchmark::Counter::kIsRate);
    document.close();
}

}  // namespace

static void BM_ExportSheetGif1000(benchmark::State &state) { export_all(state, sheet_and_gif()); }
BENCHMARK(BM_ExportSheetGif1000)->Unit(benchmark::kMillisecond);

// The same export with the catalogue page, against the export without it.
static void BM_ExportHtml1000(benchmark::State &state) {
    ExportOptions options = sheet_and_gif();
    options.html = true;
    export_all(state, options);
}
BENCHMARK(BM_ExportHtml1000)->Unit(benchmark::kMillisecond);

// The baseline: the same decode, and each image encoded as a PNG as the
// exporter encodes it (its colours, no transparency), nothing else.
static void BM_ExportBaseline_PngOnly(benchmark::State &state) {
    load_many_costumes();
    const std::vector<bool> selected(size_t(loaded_file().index.count), true);
    const std::vector<CostumeSurvey> costumes =
        survey_costumes(loaded_file(), selected, kCostumePixelCap, SpaceSurvey::Skip);
    std::vector<uint8_t> bytes;
    Costume decoded;
    Error error;
    for (auto _ : state) {
        for (const CostumeSurvey &s : costumes) {
            if (!decode_costume_indices(loaded_file().view(), loaded_file().index.entries[size_t(s.number)].costume_block,
                                        decoded, error)) {
                state.SkipWithError("decode failed");
            }
            for (const ImageEntry &e : s.images) {
                if (!encode_indexed_png(slot_image(s, decoded.tables[e.table].slots[e.slot], -1), bytes, error)) {
                    state.SkipWithError("encode failed");
                }
                benchmark::DoNotOptimize(bytes.data());
            }
        }
    }
    state.counters["pixels/s"] =
        benchmark::Counter(double(image_pixels(costumes)) * double(state.iterations()), benchmark::Counter::kIsRate);
    document.close();
}
BENCHMARK(BM_ExportBaseline_PngOnly)->Unit(benchmark::kMillisecond);

namespace {

// A fresh folder for a run's files: on /dev/shm, a memory file system, so
// that the measure is the export's work and the file system's, not the
// wait for a shared disk, which varied tenfold between runs here (the
// workers gain more there: their flushes to the disk overlap).
std::string scratch_folder() {
    std::string name = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/vestrel-bench-XXXXXX"
                                                                 : "/tmp/vestrel-bench-XXXXXX";
    if (!mkdtemp(name.data())) return {};
    return name;
}

// What `vestrel-export FILE --sheet --gif --html -j N -o DIR` does: the
// survey, every costume decoded and its files encoded and written whole
// by the program's folder writer, then index.json and the catalogue page.
// The folder is emptied between iterations, outside the time.
void whole_export(benchmark::State &state, int jobs) {
    const lecb::Bytes bytes = many_costume_file();
    Document file;
    Error error;
    if (!file.adopt(copy_to_buffer(bytes.data(), bytes.size()), bytes.size(), "bench.lec", error) ||
        !file.survey({}, error, SpaceSurvey::Skip)) {
        state.SkipWithError(error.explained().c_str());
        return;
    }
    const std::string folder = scratch_folder();
    if (folder.empty()) {
        state.SkipWithError("no folder for the files");
        return;
    }
    ExportOptions options = sheet_and_gif();
    options.html = true;
    options.jobs = jobs;
    for (auto _ : state) {
        FolderWriter out(folder);
        Silent log;
        DocumentExport run(file, options, folder, out, log);
        if (run.run() != 0) state.SkipWithError("export failed");
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.counters["workers"] = jobs;
}

}  // namespace

// Timed by the wall clock: the workers' processor time is not the
// benchmark's thread's.
static void BM_WholeExportAllCores(benchmark::State &state) { whole_export(state, export_jobs_default()); }
BENCHMARK(BM_WholeExportAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_WholeExportBaseline_OneCore(benchmark::State &state) { whole_export(state, 1); }
BENCHMARK(BM_WholeExportBaseline_OneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
