#include "exporter/export_run.h"

#include <allegro.h>
#include <unistd.h>

#include <string>

#include "core/error.h"
#include "core/file_names.h"
#include "core/pcx_writer.h"
#include "core/whole_file.h"
#include "exporter/compose.h"
#include "exporter/index_json.h"
#include "exporter/paths.h"
#include "exporter/report.h"

namespace {

const char *image_extension(const ExportOptions &options) {
    return options.format == ImageFormat::Png ? "png" : "pcx";
}

bool sheet_wanted(const CostumeSurvey &s, const ExportOptions &options) {
    return options.sheet && !s.images.empty() && s.sheet.pixels() <= kCostumePixelCap;
}

// Every file the run would write, in the order it writes them.
std::vector<std::string> planned_files(const std::vector<CostumeSurvey> &costumes, const ExportOptions &options) {
    std::vector<std::string> files;
    for (const CostumeSurvey &s : costumes) {
        if (!s.readable) continue;
        for (const ImageEntry &e : s.images) {
            files.push_back(join_path(options.output_dir, image_file_name(s.number, e.table, e.slot, image_extension(options))));
        }
        if (sheet_wanted(s, options)) files.push_back(join_path(options.output_dir, sheet_file_name(s.number)));
    }
    files.push_back(join_path(options.output_dir, "index.json"));
    return files;
}

// Writes one slot of the decoded costume in the chosen format.
bool write_slot(const CostumeSurvey &s, const ImageEntry &e, const ExportOptions &options, const std::string &path) {
    BITMAP *indices = costume.tables[e.table].slots[e.slot].bitmap;
    if (options.format == ImageFormat::Png) return write_indexed_png(path, slot_image(s, indices, options.transparent));
    BITMAP *colours = colour_bitmap(s, indices);
    if (!colours) return fail("out of memory");
    const bool ok = write_pcx_whole(path, colours);
    destroy_bitmap(colours);
    return ok;
}

// Decodes one costume and writes its images and sheet. False when anything
// failed (each failure reported); the images written have their file set.
bool export_one(CostumeSurvey &s, const ExportOptions &options, CostumeResult &result) {
    bool ok = true;
    const bool sheet = sheet_wanted(s, options);
    if (options.sheet && !s.images.empty() && !sheet) {
        report(s.number, "the sheet would be " + std::to_string(s.sheet.columns * s.sheet.cell_width) + " x " +
                             std::to_string(s.sheet.rows * s.sheet.cell_height) + " pixels, too large; not written");
        ok = false;
    }
    // Colour-map indices, once: PNG files take the costume's colours as
    // their palette, PCX files get them painted in.
    if (!decode_costume_indexed(lec_index.entries[size_t(s.number)].costume_block)) {
        report(s.number, last_error_line());
        release_costume_bitmaps();
        return false;
    }
    for (ImageEntry &e : s.images) {
        const std::string name = image_file_name(s.number, e.table, e.slot, image_extension(options));
        const std::string path = join_path(options.output_dir, name);
        if (write_slot(s, e, options, path)) {
            e.file = name;
        } else {
            report_failure(s.number, "cannot write " + path);
            ok = false;
        }
    }
    if (sheet) {
        const std::string path = join_path(options.output_dir, sheet_file_name(s.number));
        std::vector<uint8_t> pixels;
        if (write_indexed_png(path, sheet_image(s, options.transparent, pixels))) {
            result.sheet_written = true;
        } else {
            report_failure(s.number, "cannot write " + path);
            ok = false;
        }
    }
    release_costume_bitmaps();
    result.exported = true;
    return ok;
}

}  // namespace

int export_costumes(std::vector<CostumeSurvey> &costumes, const ExportOptions &options) {
    bool ok = true;
    long wanted = 0;
    for (const CostumeSurvey &s : costumes) {
        if (!s.selected) continue;
        ++wanted;
        if (!s.readable) ok = false;  // reported after the survey
    }

    // Nothing is written when anything is in the way.
    if (!options.force) {
        for (const std::string &path : planned_files(costumes, options)) {
            if (path_exists(path)) {
                report(-1, path + " exists; nothing written (--force replaces it)");
                return 1;
            }
        }
    }
    if (!make_directories(options.output_dir)) {
        report_failure(-1, "cannot create directory " + options.output_dir);
        return 1;
    }

    const bool progress = !options.quiet && isatty(STDERR_FILENO);
    std::vector<CostumeResult> results(costumes.size());
    long done = 0, exported = 0, images = 0, sheets = 0;
    for (size_t k = 0; k < costumes.size(); ++k) {
        CostumeSurvey &s = costumes[k];
        if (!s.selected) continue;
        ++done;
        if (progress) show_progress(done, wanted);
        if (!s.readable) continue;
        if (!export_one(s, options, results[k])) ok = false;
        if (results[k].exported) ++exported;
        if (results[k].sheet_written) ++sheets;
        for (const ImageEntry &e : s.images) images += e.file.empty() ? 0 : 1;
    }
    clear_progress();

    const std::string index_path = join_path(options.output_dir, "index.json");
    if (!write_file_whole(index_path, index_json(costumes, results, options))) {
        report_failure(-1, "cannot write " + index_path);
        ok = false;
    }
    if (!options.quiet) {
        std::string line = plural(images, "image", "images");
        if (options.sheet) line += " and " + plural(sheets, "sheet", "sheets");
        line += " of " + plural(exported, "costume", "costumes") + " written to " + options.output_dir;
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    return ok ? 0 : 1;
}
