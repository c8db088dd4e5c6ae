/*
 * Plans and writes the files of one export. planned_files lists every output name before anything
 * is written: each costume's images, its sheet and sheet data, its animations, then index.json
 * and, with --html, index.html. With that list start can refuse the whole run when any name
 * exists. ExportRun then moves position_ through the selected costumes. next decodes and writes
 * one in the calling thread, while take records a ready CostumeOutcome for the costume at the
 * current position. count folds each result into the totals, and a failed write stops the run.
 * finish writes the index files from costumes_ and results_ and logs a summary.
 */
#include "export/export_run.h"

#include <algorithm>

#include "core/file_names.h"
#include "core/whole_file.h"
#include "export/catalogue_model.h"
#include "export/compose.h"
#include "export/index_json.h"
#include "core/paths.h"
#include "export/sheet_data.h"

namespace {

// Any format other than PNG is written as PCX.
const char *image_extension(const ExportOptions &options) {
    return options.format == ImageFormat::Png ? "png" : "pcx";
}

// Said after the write that stops a run.
const char *const kRunStopped = "nothing more written of this file";

// A sheet is held to the decoder's cap on a costume's pixels.
bool sheet_fits(const CostumeSurvey &s, const Limits &limits) { return s.sheet.pixels() <= limits.pixel_cap; }

}  // namespace

// Order and item meaning matter: images come in s.images order with item as their index there,
// then the sheet and its data, then one animation per sheet row with item as the row.
// encode_costume_file and export_costume read item by kind, and an unreadable costume plans
// nothing.
std::vector<PlannedFile> costume_files(const CostumeSurvey &s, const ExportOptions &options, const Limits &limits) {
    std::vector<PlannedFile> files;
    if (!s.readable) return files;
    for (size_t k = 0; k < s.images.size(); ++k) {
        const ImageEntry &e = s.images[k];
        files.push_back({OutputKind::Image, image_file_name(s.number, e.table, e.slot, image_extension(options)), int(k)});
    }
    // A sheet too large for the pixel cap is left out of the plan; export_costume reports it.
    if (options.sheet && !s.images.empty() && sheet_fits(s, limits)) {
        files.push_back({OutputKind::Sheet, sheet_file_name(s.number)});
        files.push_back({OutputKind::SheetData, sheet_data_file_name(s.number)});
    }
    if (options.gif) {
        for (size_t row = 0; row < s.sheet.tables.size(); ++row) {
            files.push_back({OutputKind::Animation, table_animation_file_name(s.number, s.sheet.tables[row]), int(row)});
        }
    }
    return files;
}

std::vector<PlannedFile> planned_files(const std::vector<CostumeSurvey> &costumes, const ExportOptions &options,
                                       const Limits &limits) {
    std::vector<PlannedFile> files;
    for (const CostumeSurvey &s : costumes) {
        std::vector<PlannedFile> own = costume_files(s, options, limits);
        files.insert(files.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
    // index.json is always planned, so start checks it for an existing file, but only finish
    // writes it, after every costume.
    files.push_back({OutputKind::Index, "index.json"});
    if (options.html) files.push_back({OutputKind::Catalogue, "index.html"});
    return files;
}

bool FolderWriter::exists(const std::string &name) const { return path_exists(join_path(folder_, name)); }

// leftovers_ is made for the folder only once it exists, and every write hands it to
// write_file_whole.
bool FolderWriter::prepare(Error &error) {
    if (!make_directories(folder_, error)) return fail(error, "cannot create directory " + folder_ + ": " + error.text());
    leftovers_ = Leftovers(folder_);
    return true;
}

bool FolderWriter::write(const std::string &name, const std::vector<uint8_t> &bytes, Error &error) {
    return write_file_whole(join_path(folder_, name), bytes, error, &leftovers_);
}

std::string plural(long n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string FolderWriter::where(const std::string &name) const { return join_path(folder_, name); }

// Encodes one planned costume file into bytes by kind. Index and Catalogue describe the whole run,
// are written by finish, and fall through to the failure here.
bool encode_costume_file(const CostumeSurvey &s, const Costume &costume, const PlannedFile &file,
                         const ExportOptions &options, int level, std::vector<uint8_t> &bytes, Error &error) {
    switch (file.kind) {
        case OutputKind::Image: {
            const ImageEntry &e = s.images[size_t(file.item)];
            const ImageSlot &slot = costume.tables[e.table].slots[e.slot];
            if (options.format == ImageFormat::Png) {
                return encode_indexed_png(slot_image(s, slot, options.transparent), bytes, error, level);
            }
            // pcx_image points the image into this array, which lives until encode_pcx returns.
            RgbColor palette[256];
            return encode_pcx(pcx_image(s, slot, palette), bytes, error);
        }
        case OutputKind::Sheet: {
            // pixels and storage are owned here because the composed images point into them until
            // encoding ends.
            std::vector<uint8_t> pixels;
            return encode_indexed_png(sheet_image(s, costume, options.transparent, pixels), bytes, error, level);
        }
        case OutputKind::SheetData: {
            const std::string data = sheet_data_json(s, options.fps);
            bytes.assign(data.begin(), data.end());
            return true;
        }
        case OutputKind::Animation: {
            std::vector<std::vector<uint8_t>> storage;
            return encode_gif(table_animation(s, costume, file.item, options.transparent, options.fps, storage), bytes,
                              error);
        }
        case OutputKind::Index:
        case OutputKind::Catalogue: break;
    }
    return fail(error, "not a file of a costume");
}

// Steps in order: report a sheet too large (the run goes on), decode the indices, check them
// against the survey, measure image space if missing, then encode and write each planned file. The
// result is false after any failure. A decode or disagreement failure returns at once with
// result.exported left false.
bool export_costume(const LecFile &lec, Costume &costume, CostumeSurvey &s, const ExportOptions &options,
                    const Limits &limits, CostumeResult &result, OutputWriter &out, ExportLog &log) {
    bool ok = true;
    // Parallel to s.images; a name is filled in only once its file is written.
    result.image_files.assign(s.images.size(), std::string());
    if (options.sheet && !s.images.empty() && !sheet_fits(s, limits)) {
        log.failure(s.number, "the sheet would be " + std::to_string(s.sheet.columns * s.sheet.cell_width) + " x " +
                             std::to_string(s.sheet.rows * s.sheet.cell_height) + " pixels, too large; not written");
        ok = false;
    }
    // Colour-map indices, once: PNG and GIF files take the costume's
    // colours as their palette, PCX files get them painted in.
    Error error;
    // costume is reused from costume to costume (ExportRun passes costume_), and this decode
    // refills it.
    if (!decode_costume_indices(lec.view(), lec.index.entries[size_t(s.number)].costume_block, costume, error,
                                limits.pixel_cap)) {
        result.error = error.explained();
        log.failure(s.number, result.error);
        return false;
    }
    // The later steps index costume.tables by the survey's table and slot numbers unchecked, so a
    // disagreement stops before any file is written.
    if (!survey_agrees(s, costume)) {
        result.error = kSurveyDisagrees;
        log.failure(s.number, result.error);
        return false;
    }
    // Its image space from this decode, when the survey left it:
    // index.json and the catalogue give it.
    if (!s.space_measured) measure_image_space(s, lec.view(), lec.index.entries[size_t(s.number)].costume_block, costume);
    std::vector<uint8_t> bytes;
    bool sheet_ok = true, sheet_planned = false;
    // bytes is reused for every file of the costume.
    for (const PlannedFile &file : costume_files(s, options, limits)) {
        bool written = false;
        // A failed encode loses only that file; a failed write sets write_failed and ends the loop
        // below.
        if (!encode_costume_file(s, costume, file, options, limits.png_level, bytes, error)) {
            log.failure(s.number, cannot_write(out.where(file.name), error.explained()));
            ok = false;
        } else if (!out.write(file.name, bytes, error)) {
            log.failure(s.number, error.explained() + "; " + kRunStopped);
            result.write_failed = true;
            ok = false;
        } else {
            written = true;
        }
        switch (file.kind) {
            case OutputKind::Image:
                if (written) result.image_files[size_t(file.item)] = file.name;
                break;
            case OutputKind::Sheet:
            case OutputKind::SheetData:
                // sheet_written needs both the sheet image and its data: if either fails, the pair
                // counts as not written.
                sheet_planned = true;
                sheet_ok = sheet_ok && written;
                break;
            case OutputKind::Animation:
                if (written) result.animations.emplace_back(s.sheet.tables[size_t(file.item)], file.name);
                break;
            default: break;
        }
        // Breaking after the bookkeeping keeps a record of every file that was written before the
        // failure.
        if (result.write_failed) break;
    }
    result.sheet_written = sheet_planned && sheet_ok;
    // Set once decoding succeeded, even when some files failed; the catalogue then shows the files
    // that were written.
    result.exported = true;
    return ok;
}

ExportRun::ExportRun(std::vector<CostumeSurvey> &costumes, const ExportSource &source,
                     const ExportOptions &options, OutputWriter &out, ExportLog &log, const Limits &limits)
    : costumes_(costumes), source_(source), options_(options), out_(out), log_(log), limits_(limits),
      results_(costumes.size()) {
    // image_files is sized in step with each survey so index code can read it even for costumes
    // never visited.
    for (size_t k = 0; k < costumes_.size(); ++k) results_[k].image_files.resize(costumes_[k].images.size());
}

// Must run before next or take. A selected unreadable costume clears ok_ here, because next skips
// it without a result. Then the plan is made and checked, the folder is prepared, and position_
// moves to the first selected costume.
bool ExportRun::start() {
    for (const CostumeSurvey &s : costumes_) {
        if (s.selected && !s.readable) ok_ = false;  // reported after the survey
    }
    plan_ = planned_files(costumes_, options_, limits_);
    // Nothing is written when anything is in the way.
    if (!options_.force) {
        for (const PlannedFile &file : plan_) {
            if (out_.exists(file.name)) {
                log_.failure(-1, out_.where(file.name) + " exists; nothing written (--force replaces it)");
                return false;
            }
        }
    }
    if (Error error; !out_.prepare(error)) {
        log_.failure(-1, error.explained());
        return false;
    }
    skip_unselected();
    return true;
}

void ExportRun::skip_unselected() {
    while (position_ < costumes_.size() && !costumes_[position_].selected) ++position_;
}

bool ExportRun::done() const { return position_ >= costumes_.size(); }

// position_ moves on before the export, so a failing costume never stalls the run.
void ExportRun::next() {
    if (done()) return;
    const size_t k = position_++;
    skip_unselected();
    CostumeSurvey &s = costumes_[k];
    if (!s.readable) return;
    results_[k].failed = !export_costume(source_.lec, costume_, s, options_, limits_, results_[k], out_, log_);
    count(k);
}

// A write failure sets stopped_ and jumps position_ to the end: done() becomes true and finish
// writes no index files.
void ExportRun::count(size_t k) {
    const CostumeResult &r = results_[k];
    if (r.failed) ok_ = false;
    if (r.write_failed) {
        stopped_ = true;
        position_ = costumes_.size();
    }
    if (r.exported) ++exported_;
    if (r.sheet_written) ++sheets_;
    animations_ += long(r.animations.size());
    // Only files that were written count; empty names are images that failed.
    for (const std::string &file : r.image_files) images_ += file.empty() ? 0 : 1;
}

// Unselects every costume whose index is not share mod shares: shares 3 and share 1 keep 1, 4, 7
// and so on. A shares value below 1 leaves the selection as it is.
void ExportRun::keep_share(int share, int shares) {
    if (shares < 1) return;
    for (size_t k = 0; k < costumes_.size(); ++k) {
        if (int(k % size_t(shares)) != share) costumes_[k].selected = false;
    }
}

// An index out of range gives a default outcome. Besides the result, the image space goes with it,
// since export_costume may have measured it into the survey.
CostumeOutcome ExportRun::outcome(size_t k) const {
    CostumeOutcome o;
    if (k >= costumes_.size()) return o;
    const CostumeSurvey &s = costumes_[k];
    o.result = results_[k];
    o.image_bytes_used = s.image_bytes_used;
    o.image_bytes_capacity = s.image_bytes_capacity;
    o.space_measured = s.space_measured;
    return o;
}

// Accepts o only for the costume at position_, and only when its image count and every animation's
// table match that costume's survey. On a mismatch it returns false without moving or changing
// anything.
bool ExportRun::take(CostumeOutcome o) {
    if (done()) return false;
    const size_t k = position_;
    CostumeSurvey &s = costumes_[k];
    if (o.result.image_files.size() != s.images.size()) return false;
    for (const auto &[table, file] : o.result.animations) {
        if (std::find(s.sheet.tables.begin(), s.sheet.tables.end(), table) == s.sheet.tables.end()) return false;
    }
    ++position_;
    skip_unselected();
    s.image_bytes_used = o.image_bytes_used;
    s.image_bytes_capacity = o.image_bytes_capacity;
    s.space_measured = o.space_measured;
    results_[k] = std::move(o.result);
    count(k);
    return true;
}

// Frees the shared decode buffer, writes the index files unless the run stopped, and returns the
// exit status: 0 only if nothing failed.
int ExportRun::finish() {
    costume_.release_pixels();

    // The run's own files come last: they describe what was written.
    for (const PlannedFile &file : plan_) {
        if (stopped_) break;
        std::string text;
        if (file.kind == OutputKind::Index) {
            // The source's identity: an import checks that it puts the
            // images back into this very file.
            const IndexSource exported{source_.file, file_identity(source_.lec)};
            // With --changes the index names the original file as its source and passes the edited
            // file as the one exported.
            if (source_.original) {
                const IndexSource original{source_.original_file, file_identity(*source_.original)};
                text = index_json(costumes_, results_, original, options_, &exported);
            } else {
                text = index_json(costumes_, results_, exported, options_);
            }
        } else if (file.kind == OutputKind::Catalogue) {
            text = catalogue_html(catalogue_of(costumes_, results_, source_.file, source_.lec.index.room_count));
        } else {
            continue;
        }
        // A failed index write clears ok_, but the next planned file is still attempted.
        if (Error error; !out_.write(file.name, std::vector<uint8_t>(text.begin(), text.end()), error)) {
            log_.failure(-1, error.explained());
            ok_ = false;
        }
    }
    if (!options_.quiet) {
        std::string line = plural(images_, "image", "images");
        if (options_.sheet) line += " and " + plural(sheets_, "sheet", "sheets");
        // With both options this reads, for example, "12 images and 2 sheets, 3 animations of 2
        // costumes written to out".
        if (options_.gif) line += (options_.sheet ? ", " : " and ") + plural(animations_, "animation", "animations");
        line += " of " + plural(exported_, "costume", "costumes") + " written to " + source_.folder;
        log_.summary(line);
    }
    return ok_ ? 0 : 1;
}
