/*
 * Writes the files of an export run. export_costumes first refuses to start if any planned file
 * already exists (unless force is set), then creates the output directory. For each selected
 * readable costume, export_costume decodes the colour-map indices once, writes each slot image,
 * then the sheet and its frame data, then one animation per table, and releases the bitmaps. Every
 * file goes through put, which reports each failure. A failed file does not stop the others; it
 * only makes the run return 1. index.json, and index.html if asked for, are written last from the
 * collected results.
 */
#include "exporter/export_run.h"

#include <allegro.h>
#include <unistd.h>

#include "core/error.h"
#include "core/file_names.h"
#include "core/pcx_writer.h"
#include "core/whole_file.h"
#include "exporter/catalogue_of.h"
#include "exporter/compose.h"
#include "exporter/index_json.h"
#include "exporter/paths.h"
#include "exporter/report.h"
#include "exporter/sheet_data.h"

namespace {

const char *image_extension(const ExportOptions &options) {
    return options.format == ImageFormat::Png ? "png" : "pcx";
}

bool sheet_wanted(const CostumeSurvey &s, const ExportOptions &options) {
    // A sheet is made only when asked for, when the costume has images, and when its pixel count
    // is within costume_pixel_cap.
    return options.sheet && !s.images.empty() && s.sheet.pixels() <= costume_pixel_cap();
}

// Every file the run would write, in the order it writes them.
std::vector<std::string> planned_files(const std::vector<CostumeSurvey> &costumes, const ExportOptions &options) {
    std::vector<std::string> names;
    for (const CostumeSurvey &s : costumes) {
        // Readable costumes are planned whether selected or not. Unreadable ones are skipped.
        if (!s.readable) continue;
        for (const ImageEntry &e : s.images) names.push_back(image_file_name(s.number, e.table, e.slot, image_extension(options)));
        if (sheet_wanted(s, options)) {
            names.push_back(sheet_file_name(s.number));
            names.push_back(sheet_data_file_name(s.number));
        }
        if (options.gif) {
            for (int table : s.sheet.tables) names.push_back(table_animation_file_name(s.number, table));
        }
    }
    names.push_back("index.json");
    if (options.html) names.push_back("index.html");
    // The output directory is joined on only after every name is listed.
    for (std::string &name : names) name = join_path(options.output_dir, name);
    return names;
}

// Hands one encoded file to the writer; reports a failure.
bool put(const CostumeSurvey &s, const ExportOptions &options, FileWriter write, const std::string &name,
         bool encoded, const std::vector<uint8_t> &bytes) {
    const std::string path = join_path(options.output_dir, name);
    // A file counts as written only if it was encoded and the writer accepted it. With a null
    // writer, an encoded file counts as written without being written. Either failure is reported
    // with the path.
    if (encoded && (!write || write(path, bytes))) return true;
    report_failure(s.number, "cannot write " + path);
    return false;
}

bool encode_slot(const CostumeSurvey &s, const ImageEntry &e, const ExportOptions &options, std::vector<uint8_t> &out) {
    BITMAP *indices = costume.tables[e.table].slots[e.slot].bitmap;
    // PNG keeps the indices with the costume's palette. PCX is encoded from a 32-bit colour
    // bitmap, which is destroyed once encoded.
    if (options.format == ImageFormat::Png) return encode_indexed_png(slot_image(s, indices, options.transparent), out);
    BITMAP *colours = colour_bitmap(s, indices);
    if (!colours) return fail("out of memory");
    const bool ok = encode_pcx(colours, out);
    destroy_bitmap(colours);
    return ok;
}

bool export_images(CostumeSurvey &s, const ExportOptions &options, FileWriter write) {
    bool ok = true;
    std::vector<uint8_t> bytes;
    for (ImageEntry &e : s.images) {
        const std::string name = image_file_name(s.number, e.table, e.slot, image_extension(options));
        // The bytes buffer is reused across slots. e.file is set only on success, so the later
        // counts and the index see only images that were written.
        if (put(s, options, write, name, encode_slot(s, e, options, bytes), bytes)) {
            e.file = name;
        } else {
            ok = false;
        }
    }
    return ok;
}

bool export_sheet(const CostumeSurvey &s, const ExportOptions &options, FileWriter write) {
    std::vector<uint8_t> bytes, pixels;
    // The frame data is written only after the sheet PNG was written.
    if (!put(s, options, write, sheet_file_name(s.number),
             encode_indexed_png(sheet_image(s, options.transparent, pixels), bytes), bytes)) {
        return false;
    }
    const std::string data = sheet_data_json(s, options.fps);
    return put(s, options, write, sheet_data_file_name(s.number), true, std::vector<uint8_t>(data.begin(), data.end()));
}

bool export_animations(const CostumeSurvey &s, const ExportOptions &options, CostumeResult &result, FileWriter write) {
    bool ok = true;
    std::vector<uint8_t> bytes;
    for (size_t row = 0; row < s.sheet.tables.size(); ++row) {
        // storage lives for one table, through that table's GIF encoding.
        std::vector<std::vector<uint8_t>> storage;
        const std::string name = table_animation_file_name(s.number, s.sheet.tables[row]);
        if (put(s, options, write, name,
                encode_gif(table_animation(s, int(row), options.transparent, options.fps, storage), bytes), bytes)) {
            result.animations.emplace_back(s.sheet.tables[row], name);
        } else {
            ok = false;
        }
    }
    return ok;
}

}  // namespace

bool export_costume(CostumeSurvey &s, const ExportOptions &options, CostumeResult &result, FileWriter write) {
    bool ok = true;
    const bool sheet = sheet_wanted(s, options);
    // A sheet that was asked for but is too large is reported and fails the costume, yet its
    // images are still written. For example, 40 columns of 200-pixel cells is 8000 pixels wide.
    if (options.sheet && !s.images.empty() && !sheet) {
        report(s.number, "the sheet would be " + std::to_string(s.sheet.columns * s.sheet.cell_width) + " x " +
                             std::to_string(s.sheet.rows * s.sheet.cell_height) + " pixels, too large; not written");
        ok = false;
    }
    // Colour-map indices, once: PNG and GIF files take the costume's
    // colours as their palette, PCX files get them painted in.
    if (!decode_costume_indexed(lec_index.entries[size_t(s.number)].costume_block)) {
        // On a decode failure, result.exported stays false, nothing is written for this costume,
        // and the bitmaps are still released.
        result.error = last_error_line();
        report(s.number, result.error);
        release_costume_bitmaps();
        return false;
    }
    // ok is placed after the call so the images are written even when ok is already false.
    ok = export_images(s, options, write) && ok;
    if (sheet) {
        result.sheet_written = export_sheet(s, options, write);
        ok = result.sheet_written && ok;
    }
    if (options.gif) ok = export_animations(s, options, result, write) && ok;
    release_costume_bitmaps();
    // Set even when some files failed, so the index lists the costume with whichever files were
    // written.
    result.exported = true;
    return ok;
}

namespace {
bool write_whole(const std::string &path, const std::vector<uint8_t> &bytes) { return write_file_whole(path, bytes); }
}  // namespace

int export_costumes(std::vector<CostumeSurvey> &costumes, const ExportOptions &options, long &done, long total) {
    bool ok = true;
    for (const CostumeSurvey &s : costumes) {
        // A selected but unreadable costume makes the run fail, though nothing is reported here.
        if (s.selected && !s.readable) ok = false;  // reported after the survey
    }

    // Nothing is written when anything is in the way.
    if (!options.force) {
        // Checked before anything is written, so a clash leaves the directory untouched.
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

    // Progress is shown only when not quiet and stderr is a terminal.
    const bool progress = !options.quiet && isatty(STDERR_FILENO);
    std::vector<CostumeResult> results(costumes.size());
    long exported = 0, images = 0, sheets = 0, animations = 0;
    for (size_t k = 0; k < costumes.size(); ++k) {
        CostumeSurvey &s = costumes[k];
        if (!s.selected) continue;
        // done counts every selected costume, unreadable ones included, so the progress reaches
        // total.
        ++done;
        if (progress) show_progress(done, total);
        if (!s.readable) continue;
        if (!export_costume(s, options, results[k], write_whole)) ok = false;
        if (results[k].exported) ++exported;
        if (results[k].sheet_written) ++sheets;
        animations += long(results[k].animations.size());
        // Only images whose file was written are counted.
        for (const ImageEntry &e : s.images) images += e.file.empty() ? 0 : 1;
    }
    clear_progress();

    const std::string index_path = join_path(options.output_dir, "index.json");
    // The index is written even when some costumes failed, and it lists what was written.
    if (!write_file_whole(index_path, index_json(costumes, results, options))) {
        report_failure(-1, "cannot write " + index_path);
        ok = false;
    }
    if (options.html) {
        const std::string page_path = join_path(options.output_dir, "index.html");
        if (!write_file_whole(page_path, catalogue_html(catalogue_of(costumes, results, options)))) {
            report_failure(-1, "cannot write " + page_path);
            ok = false;
        }
    }
    if (!options.quiet) {
        std::string line = plural(images, "image", "images");
        if (options.sheet) line += " and " + plural(sheets, "sheet", "sheets");
        // With both sheets and animations the line reads, for example, "3 images and 1 sheet, 2
        // animations of 1 costume written to out".
        if (options.gif) line += (options.sheet ? ", " : " and ") + plural(animations, "animation", "animations");
        line += " of " + plural(exported, "costume", "costumes") + " written to " + options.output_dir;
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    // The process exit status: 0 only when every step succeeded.
    return ok ? 0 : 1;
}
