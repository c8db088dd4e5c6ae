/*
 * Turns the surveyed costumes into the --list output: either a fixed-width table or one JSON
 * document, each closing with totals. totals_of runs once per call, and both renderers receive its
 * result, so the table and the JSON always give the same counts. Costumes that are not selected
 * are skipped everywhere. An unreadable costume shows its error in place of layout and counts, and
 * it raises the failed total.
 */
#include "exporter/listing.h"

#include <cstdio>
#include <string>

#include "exporter/json_text.h"
#include "exporter/report.h"

namespace {

struct Totals {
    long costumes = 0, tables = 0, images = 0, failed = 0;
};

// Counts only selected costumes. An unreadable one still adds to costumes as well as to failed,
// and its tables and images add whatever its survey holds.
Totals totals_of(const std::vector<CostumeSurvey> &costumes) {
    Totals t;
    for (const CostumeSurvey &s : costumes) {
        if (!s.selected) continue;
        ++t.costumes;
        if (!s.readable) ++t.failed;
        t.tables += s.tables_with_images();
        t.images += long(s.images.size());
    }
    return t;
}

// A readable costume gets layout, colours and counts, while an unreadable one gets only "error",
// so a reader of the document must check for "error" before the other fields.
std::string json_of(const std::vector<CostumeSurvey> &costumes, const ExportOptions &options, const Totals &t) {
    Json list = Json::array();
    for (const CostumeSurvey &s : costumes) {
        if (!s.selected) continue;
        Json c{{"number", s.number}, {"room", s.room}, {"palette", palette_kind_name(s.palette_kind)}};
        if (s.readable) {
            c["layout"] = costume_mode_name(s.mode);
            c["colors"] = s.colors;
            c["tables_with_images"] = s.tables_with_images();
            c["valid_images"] = s.images.size();
        } else {
            c["error"] = s.error;
        }
        list.push_back(c);
    }
    const Json document{{"file", options.file},
                        {"costumes", list},
                        {"total", Json{{"costumes", t.costumes},
                                       {"tables_with_images", t.tables},
                                       {"valid_images", t.images},
                                       {"failed", t.failed}}}};
    return json_text(document);
}

void print_table(const std::vector<CostumeSurvey> &costumes, const Totals &t) {
    std::printf("costume  room  palette  layout  colours  tables  images\n");
    for (const CostumeSurvey &s : costumes) {
        if (!s.selected) continue;
        const char *palette = palette_kind_name(s.palette_kind);
        if (s.readable) {
            // Each width matches its header word ("costume" is 7 wide, "room" 4 and so on), and
            // %zu is there because images.size() is a size_t.
            std::printf("%7d  %4d  %-7s  %-6s  %7d  %6d  %6zu\n", s.number, s.room, palette, costume_mode_name(s.mode),
                        s.colors, s.tables_with_images(), s.images.size());
        } else {
            std::printf("%7d  %4d  %-7s  not decoded: %s\n", s.number, s.room, palette, s.error.c_str());
        }
    }
    std::printf("total: %s, %s with images, %s", plural(t.costumes, "costume", "costumes").c_str(),
                plural(t.tables, "table", "tables").c_str(), plural(t.images, "valid image", "valid images").c_str());
    // The failure count appears only when it is nonzero, as in "total: 3 costumes, 5 tables with
    // images, 12 valid images, 1 not decoded".
    if (t.failed) std::printf(", %ld not decoded", t.failed);
    std::printf("\n");
}

}  // namespace

std::string listing_json(const std::vector<CostumeSurvey> &costumes, const ExportOptions &options) {
    return json_of(costumes, options, totals_of(costumes));
}

int print_listing(const std::vector<CostumeSurvey> &costumes, const ExportOptions &options) {
    const Totals t = totals_of(costumes);
    if (options.json) {
        std::fputs(json_of(costumes, options, t).c_str(), stdout);
    } else {
        print_table(costumes, t);
    }
    // Status 1 when the flush fails, so output was lost, or when any selected costume was not
    // decoded; the listing is printed in full either way.
    return std::fflush(stdout) == 0 && t.failed == 0 ? 0 : 1;
}
