// vestrel-export: every costume of a LEC file as PNG or PCX files, with
// the offsets beside them in index.json, without a window or a display.
//
// It shares the viewer's core: loader, palette, decoder, file names and
// writers. Status 0 on success, 1 when anything failed (each failure
// reported on standard error), 2 for a usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/headless.h"
#include "exporter/export_run.h"
#include "exporter/listing.h"
#include "exporter/options.h"
#include "exporter/report.h"
#include "exporter/survey.h"
#include "resfile/lecfile.h"
#include "version.h"

namespace {

int usage_error(const std::string &error) {
    std::fprintf(stderr, "vestrel-export: %s\nTry 'vestrel-export --help' for more information.\n", error.c_str());
    return 2;
}

// Marks the costumes that -c names (all without it). False, with the
// reason reported, when a number is not in the file.
bool select_costumes(const ExportOptions &options, std::vector<bool> &selected) {
    const int count = lec_index.count;
    selected.assign(size_t(count), options.costumes.empty());
    for (const auto &[low, high] : options.costumes) {
        if (high >= count) {
            const int bad = low >= count ? low : count;
            return fail("costume " + std::to_string(bad) + " is not in the file (" +
                        (count == 0 ? std::string("it has no costumes")
                                    : "its costumes are 0 to " + std::to_string(count - 1)) +
                        ")");
        }
        for (int n = low; n <= high; ++n) selected[size_t(n)] = true;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    ExportOptions options;
    switch (parse_options(argc, argv, options)) {
        case ParseResult::Help: std::fputs(usage_text(), stdout); return std::fflush(stdout) == 0 ? 0 : 1;
        case ParseResult::Version:
            std::printf("vestrel-export %s\n", VESTREL_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case ParseResult::UsageError: return usage_error(last_error());
        case ParseResult::Run: break;
    }

    // Costumes are decoded into 8-bit bitmaps of colour-map indices; PCX
    // files are painted from them into 32-bit bitmaps, as the viewer's F10
    // writes them at that depth.
    if (!start_headless_graphics(32) || !load_lec_file(options.file.c_str())) {
        report(-1, last_error_line());
        return 1;
    }
    std::vector<bool> selected;
    if (!select_costumes(options, selected)) {
        release_lec_file();
        return usage_error(last_error());
    }
    std::vector<CostumeSurvey> costumes = survey_costumes(selected);
    for (const CostumeSurvey &s : costumes) {
        if (s.selected && !s.readable) report(s.number, s.error);
    }
    const int status = options.list ? print_listing(costumes, options) : export_costumes(costumes, options);
    release_lec_file();
    return status;
}
