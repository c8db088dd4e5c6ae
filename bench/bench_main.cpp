// Runs the benchmarks and prints, after Google Benchmark's own report, each
// measured figure as a ratio to the baseline measured in the same run (the
// median when repeated). Ratios are of times: lower is better. The goal is
// judged on CPU time, which other work on a shared machine disturbs less
// than wall time; both are printed. Every benchmark is single-threaded
// but the whole export by one worker per core, judged on wall time.
#include <benchmark/benchmark.h>

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench_support.h"
#include "viewer/tables.h"
#include "lec/lecfile.h"
#include "core/error.h"
#include "viewer/headless.h"

namespace {

void fatal_ends_run(const char *message) {
    std::fprintf(stderr, "benchmark set-up failed: %s", message);
    std::exit(1);
}

struct Seconds {
    double cpu, real;  // per iteration
};

// Seconds per iteration of each benchmark, by function name: the median
// of the repetitions, or the one run when not repeated.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Seconds> seconds;

    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.iterations == 0) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (median || single) {
                const double n = double(run.iterations);
                seconds[run.run_name.function_name] = {run.cpu_accumulated_time / n, run.real_accumulated_time / n};
            }
        }
    }
};

struct Pair {
    const char *what;
    const char *measured;
    const char *baseline;
    double goal;  // the largest acceptable time ratio
    bool wall = false;  // judged on wall time (work in other threads)
};

const Pair kPairs[] = {
    {"decode into indices / decode into a byte array", "BM_DecodeIndices", "BM_DecodeBaseline_ByteArray", 2.0},
    {"decode at 32 bpp / decode into a byte array", "BM_DecodeCostume32", "BM_DecodeBaseline_ByteArray", 2.0},
    {"load, unmask, index 256 MiB / fread 256 MiB", "BM_LoadAndIndex256MiB", "BM_Fread256MiB", 1.25},
    {"unmask / memcpy (64 MiB)", "BM_Unmask", "BM_Memcpy", 1.5},
    {"compose_screen / stretch_blit alone", "BM_ComposeScreen", "BM_StretchOnly", 2.0},
    // Each image is encoded three times (PNG, sheet, GIF frame) and giflib's
    // LZW encoder is most of the rest: 2.5 measured. The goal guards that
    // figure against a regression.
    {"export --sheet --gif / PNG encoding alone", "BM_ExportSheetGif1000", "BM_ExportBaseline_PngOnly", 2.7},
    {"export with --html / the same without", "BM_ExportHtml1000", "BM_ExportSheetGif1000", 1.5},
    {"import 1,008 changed images / export them", "BM_ImportChanged1000", "BM_ImportBaseline_Export1000", 2.0},
    // A replacement imports and checks only its costume: the file's size
    // should add nothing.
    {"replace one image, 238 MiB file / demo-sized", "BM_ReplaceImageLargeFile", "BM_ReplaceImageBaseline_DemoSized",
     1.5},
    // The same work shared by the workers; the time that counts is the
    // user's wait.
    {"whole export, every core / one core", "BM_WholeExportAllCores", "BM_WholeExportBaseline_OneCore", 0.6, true},
};

}  // namespace

void bench_start() {
    if (!start_headless_graphics(32)) {
        std::fputs("the graphics library did not start\n", stderr);
        std::exit(1);
    }
    set_fatal_sink(fatal_ends_run);
}

void bench_load_bytes(const lecb::Bytes &masked_file) {
    Error error;
    if (!document.adopt(copy_to_buffer(masked_file.data(), masked_file.size()), masked_file.size(), "bench.lec",
                        error)) {
        fatal_ends_run(error.text().c_str());
    }
}

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench_start();
    RatioReporter reporter;  // plain text, no colours: the output often goes to a log
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nRatios of times, measured / baseline (medians of the repetitions):\n");
    std::printf("  %-46s %6s %6s   %s\n", "", "CPU", "wall", "goal (on CPU time unless marked wall)");
    int missed = 0;
    for (const Pair &p : kPairs) {
        const auto m = reporter.seconds.find(p.measured);
        const auto b = reporter.seconds.find(p.baseline);
        if (m == reporter.seconds.end() || b == reporter.seconds.end()) continue;
        const double ratio = m->second.cpu / b->second.cpu;
        const double wall = m->second.real / b->second.real;
        const bool met = (p.wall ? wall : ratio) <= p.goal;
        missed += !met;
        std::printf("  %-46s %6.2f %6.2f   <= %.2f%s %s\n", p.what, ratio, wall, p.goal, p.wall ? " wall" : "",
                    met ? "met" : "MISSED");
    }
    return missed ? 2 : 0;
}
