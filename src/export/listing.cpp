/*
 * Summarises the surveyed costumes for --list, counting only the selected ones. totals_of gathers
 * the counts that listing_text, listing_total_json and all_readable share. listing_text builds a
 * fixed-width table through line_of, while listing_json builds the same content from
 * costume_listing_json entries plus the totals. The parts are exposed separately so that a caller
 * can send them one at a time.
 */
#include "export/listing.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/printf_check.h"
#include "encoders/json_text.h"
#include "export/export_run.h"

namespace {

// Counts over the selected costumes. "failed" is the number that could not be read.
struct Totals {
    long costumes = 0, tables = 0, images = 0, failed = 0;
};

Totals totals_of(const std::vector<CostumeSurvey> &costumes) {
    Totals t;
    for (const CostumeSurvey &s : costumes) {
        if (!s.selected) continue;
        ++t.costumes;
        // An unreadable costume still counts toward costumes, and its tables and images are added
        // as they stand.
        if (!s.readable) ++t.failed;
        t.tables += s.tables_with_images();
        t.images += long(s.images.size());
    }
    return t;
}

std::string line_of(const char *format, ...) VESTREL_PRINTF_CHECK(1, 2);
std::string line_of(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    // Output is cut at 511 characters plus the terminator, so a longer formatted line is
    // truncated.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

}  // namespace

// This is also true when nothing is selected or the vector is empty.
bool all_readable(const std::vector<CostumeSurvey> &costumes) { return totals_of(costumes).failed == 0; }

Json costume_listing_json(const CostumeSurvey &s) {
    Json c{{"number", s.number}, {"room", s.room}, {"palette", palette_kind_name(s.palette_kind)}};
    // A costume that could not be read gets only its number, room, palette and error. It has no
    // layout or count fields.
    if (s.readable) {
        c["layout"] = costume_mode_name(s.mode);
        c["colors"] = s.colors;
        c["tables_with_images"] = s.tables_with_images();
        c["valid_images"] = s.images.size();
        c["image_bytes"] = Json{{"used", s.image_bytes_used}, {"capacity", s.image_bytes_capacity}};
    } else {
        c["error"] = s.error;
    }
    return c;
}

Json listing_total_json(const std::vector<CostumeSurvey> &costumes) {
    const Totals t = totals_of(costumes);
    return Json{{"costumes", t.costumes}, {"tables_with_images", t.tables}, {"valid_images", t.images},
                {"failed", t.failed}};
}

Json listing_json(const std::vector<CostumeSurvey> &costumes, const std::string &file) {
    Json list = Json::array();
    for (const CostumeSurvey &s : costumes) {
        if (s.selected) list.push_back(costume_listing_json(s));
    }
    return Json{{"file", file}, {"costumes", list}, {"total", listing_total_json(costumes)}};
}

std::string listing_text(const std::vector<CostumeSurvey> &costumes) {
    const Totals t = totals_of(costumes);
    std::string out = "costume  room  palette  layout  colours  tables  images  image bytes used/capacity\n";
    for (const CostumeSurvey &s : costumes) {
        if (!s.selected) continue;
        const char *palette = palette_kind_name(s.palette_kind);
        if (s.readable) {
            out += line_of("%7d  %4d  %-7s  %-6s  %7d  %6d  %6zu  %9zu/%zu\n", s.number, s.room, palette,
                           costume_mode_name(s.mode), s.colors, s.tables_with_images(), s.images.size(),
                           s.image_bytes_used, s.image_bytes_capacity);
        } else {
            // The error text is appended after line_of rather than passed through it, so a long
            // message is not cut by the 512-byte buffer.
            out += line_of("%7d  %4d  %-7s  not decoded: ", s.number, s.room, palette) + s.error + "\n";
        }
    }
    out += "total: " + plural(t.costumes, "costume", "costumes") + ", " + plural(t.tables, "table", "tables") +
           " with images, " + plural(t.images, "valid image", "valid images");
    // The "not decoded" count is appended only when it is nonzero.
    if (t.failed) out += ", " + std::to_string(t.failed) + " not decoded";
    return out + "\n";
}
