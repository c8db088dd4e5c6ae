/*
 * Turns a listing of an import folder into submissions and feeds them to the document's import.
 * ListedFiles records each listed name and size, says which files to read, and hands out each
 * file's bytes once after checking them against the listed size. read_folder sorts names into PNG
 * images, sheets, sheet data and index.json, warns about PCX and misnamed files, and reads what it
 * keeps. import_folder runs read_folder, then cut_folder_sheets, then Document::import. When
 * --other-file is in force and the import fails, it condenses the refusals.
 */
#include "document/image_folder.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "core/file_names.h"
#include "lec/file_identity.h"

namespace {

// The true argument selects the sheet-data form of the name; the costume it parses is discarded.
bool is_sheet_data(const std::string &name) {
    int costume = 0;
    return parse_sheet_file_name(name, true, costume);
}

}  // namespace

// index.json and sheet data each have their own cap; every other name gets the folder-file cap.
uint64_t folder_file_limit(const std::string &name) {
    if (name == "index.json") return kMaxIndexJsonSize;
    return is_sheet_data(name) ? kMaxSheetDataSize : kMaxFolderFileSize;
}

std::string folder_file_too_large(const std::string &name, uint64_t size) {
    const std::string text = "the file is " + std::to_string(size) + " bytes, ";
    if (name == "index.json") {
        return text + "more than any index.json that vestrel-export writes (at most " +
               std::to_string(kMaxIndexJsonSize >> 20) + " MiB)";
    }
    if (is_sheet_data(name)) return sheet_data_too_large(size);
    return text + "too large for an image of a costume";
}

// Every listed name and size is recorded, even for names it turns down, and a name listed twice
// keeps its last size. The result says whether to read the file: a name the folder reads, within
// its limit.
bool ListedFiles::list(const std::string &name, uint64_t size) {
    names_.push_back(name);
    sizes_[name] = size;
    return folder_reads(name) && size <= folder_file_limit(name);
}

// Checks run in order: the listed size against max_size, then that the file was both listed and
// read, then that the bytes match the listed size. Listed at 100 but holding 90 gives "fewer". The
// bytes are moved out and the entry erased, so a second read of the same name fails as not read
// whole.
bool ListedFiles::read(const std::string &name, uint64_t max_size, std::vector<uint8_t> &bytes, std::string &reason) {
    const auto size = sizes_.find(name);
    if (size != sizes_.end() && size->second > max_size) {
        reason = folder_file_too_large(name, size->second);
        return false;
    }
    const auto data = contents_.find(name);
    if (size == sizes_.end() || data == contents_.end()) {
        reason = "it could not be read whole";
        return false;
    }
    if (data->second.size() != size->second) {
        reason = "the archive gives its size as " + std::to_string(size->second) + " bytes, but it holds " +
                 (data->second.size() < size->second ? "fewer" : "more") + ": a damaged or forged archive";
        return false;
    }
    bytes = std::move(data->second);
    contents_.erase(data);
    return true;
}

bool folder_reads(const std::string &name) {
    int costume = 0, table = 0, slot = 0;
    return name == "index.json" || parse_image_file_name(name, "png", costume, table, slot) ||
           parse_sheet_file_name(name, false, costume) || parse_sheet_file_name(name, true, costume);
}

// Refusals are collected rather than stopping the read, so one call reports every unreadable file;
// warnings never make it fail.
bool read_folder(const std::string &folder_name, const std::vector<std::string> &names, FolderFiles &files,
                 FolderContents &outcome) {
    outcome = FolderContents{};
    std::vector<ImageSubmission> &images = outcome.images;
    bool has_index = false;
    // Names that look meant as images but are not read, with the name
    // each stands for; and the exporter's PCX images, which are not read.
    std::vector<std::pair<std::string, std::string>> misnamed;
    int pcx_images = 0;
    std::vector<std::string> sheet_data;
    for (const std::string &name : names) {
        if (name == "index.json") has_index = true;
        // Sheets and sheet data are tried before images, so a name that parses as a sheet is never
        // taken as an image.
        if (SheetSubmission sheet; parse_sheet_file_name(name, false, sheet.costume)) {
            sheet.name = name;
            outcome.sheets.push_back(std::move(sheet));
            continue;
        }
        if (int costume = 0; parse_sheet_file_name(name, true, costume)) {
            sheet_data.push_back(name);
            continue;
        }
        ImageSubmission image;
        if (!parse_image_file_name(name, "png", image.costume, image.table, image.slot)) {
            // PCX images, whether properly named or misnamed, are only counted for one warning.
            // Other names that misnamed_image_file maps to a PNG name are warned about; the rest
            // are ignored.
            if (parse_image_file_name(name, "pcx", image.costume, image.table, image.slot) ||
                !misnamed_image_file(name, "pcx").empty()) {
                ++pcx_images;
            } else if (std::string meant = misnamed_image_file(name, "png"); !meant.empty()) {
                misnamed.emplace_back(name, std::move(meant));
            }
            continue;
        }
        image.name = name;
        images.push_back(std::move(image));
    }
    // A file the user may have meant to import is named, not skipped in
    // silence: an import that leaves an edit out is a mistake found late.
    std::sort(misnamed.begin(), misnamed.end());
    // Sorted, so the warnings come in name order whatever order the listing gave.
    for (const auto &[name, meant] : misnamed) {
        outcome.warnings.push_back(name + " is not read: an image is read only under the name vestrel-export gives it (" +
                                   meant + ")");
    }
    const std::string pcx_text = std::to_string(pcx_images) + (pcx_images == 1 ? " PCX image" : " PCX images");
    std::string index_refusal;
    if (has_index) {
        std::vector<uint8_t> bytes;
        std::string reason;
        // index.json is read once and parsed three times, for offsets, the recorded source and
        // colours. The first failure's reason becomes the refusal, which is held back until the
        // end.
        if (!files.read("index.json", kMaxIndexJsonSize, bytes, reason) ||
            !read_image_offsets(std::string(bytes.begin(), bytes.end()), outcome.offsets, reason) ||
            !read_recorded_source(std::string(bytes.begin(), bytes.end()), outcome.source, reason) ||
            !read_index_colours(std::string(bytes.begin(), bytes.end()), outcome.colours, reason)) {
            index_refusal = "index.json: " + reason;
        }
    }
    outcome.source.folder = true;
    // With neither images nor sheets, the folder passes only if its index names an edited file or
    // recolours. In the recolour case, the no-image reason waits in unless_recoloured.
    if (images.empty() && outcome.sheets.empty()) {
        outcome.no_images = true;
        // The changes of a file that differs from its original in no image
        // (a recolour alone, or an edit undone) are applied all the same:
        // they give the edited file.
        if (index_refusal.empty() && !outcome.source.edited_file.empty()) return true;
        // A copy of the input would pass for an import that did nothing.
        std::string reason;
        {
            reason = folder_name + ": no image to put back; looked for PNG images named as vestrel-export names them, " +
                     kImageNameTemplate + ".png";
            if (pcx_images > 0) {
                reason += "; the folder holds " + pcx_text + ", which vestrel-import does not read (export with --format png)";
            }
        }
        // index.json may recolour a costume without an image; whether it
        // does, the import tells.
        const bool recolours = index_refusal.empty() &&
                               std::any_of(outcome.colours.begin(), outcome.colours.end(),
                                           [](const auto &c) { return c.second.has_indices || c.second.has_rgb; });
        if (recolours) {
            outcome.unless_recoloured = std::move(reason);
            return true;
        }
        outcome.refusals.push_back(std::move(reason));
        return false;
    }
    if (pcx_images > 0) outcome.warnings.push_back(pcx_text + " not read; vestrel-import reads the PNG images");
    // Images are read in costume, table, slot order, so their refusals come in that order too.
    std::sort(images.begin(), images.end(), [](const ImageSubmission &a, const ImageSubmission &b) {
        return std::tie(a.costume, a.table, a.slot) < std::tie(b.costume, b.table, b.slot);
    });
    for (ImageSubmission &image : images) {
        std::string reason;
        if (!files.read(image.name, kMaxFolderFileSize, image.png, reason)) {
            outcome.refusals.push_back(image.name + ": " + reason);
        }
    }
    // A sheet's data alone, without its sheet, is nothing to read.
    std::sort(outcome.sheets.begin(), outcome.sheets.end(),
              [](const SheetSubmission &a, const SheetSubmission &b) { return a.costume < b.costume; });
    for (SheetSubmission &sheet : outcome.sheets) {
        std::string reason;
        if (!files.read(sheet.name, kMaxFolderFileSize, sheet.png, reason)) {
            outcome.refusals.push_back(sheet.name + ": " + reason);
        }
        const std::string data = sheet_data_file_name(sheet.costume);
        sheet.has_data = std::find(sheet_data.begin(), sheet_data.end(), data) != sheet_data.end();
        // Data is read only for a present sheet, under the data file's own limit.
        if (sheet.has_data && !files.read(data, folder_file_limit(data), sheet.data, reason)) {
            outcome.refusals.push_back(data + ": " + reason);
        }
    }
    // The index refusal comes after the per-file ones.
    if (!index_refusal.empty()) outcome.refusals.push_back(std::move(index_refusal));
    return outcome.refusals.empty();
}

// Returns true with nothing cut when there are no sheets or the source does not match the
// document; check_source's lines are dropped here.
bool cut_folder_sheets(const Document &document, const ImportOptions &options, FolderContents &contents) {
    if (contents.sheets.empty()) return true;
    ImportResult source;
    std::vector<std::string> other_file;
    if (!document.check_source(options, source, other_file)) return true;
    // The sheets' costumes surveyed, unless the document has its survey.
    const int count = document.costume_count();
    std::vector<CostumeSurvey> surveyed;
    // Without a whole survey, only the sheets' costumes are surveyed, skipping the space figures.
    if (!document.survey_whole()) {
        std::vector<bool> selected(size_t(count), false);
        for (const SheetSubmission &sheet : contents.sheets) {
            if (sheet.costume < count) selected[size_t(sheet.costume)] = true;
        }
        surveyed = survey_costumes(document.file(), selected, document.limits().pixel_cap, SpaceSurvey::Skip);
    }
    const std::vector<CostumeSurvey> &surveys = document.survey_whole() ? document.costumes() : surveyed;
    bool cut = true;
    for (const SheetSubmission &sheet : contents.sheets) {
        if (sheet.costume >= count) {
            contents.refusals.push_back(sheet.name + ": " + costume_not_in_file(sheet.costume, count));
            cut = false;
            continue;
        }
        // cut_sheet is called before && cut, so every sheet is tried and all refusals are gathered
        // even after one fails.
        cut = cut_sheet(sheet, surveys[size_t(sheet.costume)], document.limits().pixel_cap, contents.images,
                        contents.refusals) && cut;
    }
    return cut;
}

// With --other-file and a cause found, the refusals are condensed. Eight refusals give a head line
// ending "8 refusals, the first 5:", then five of them, then "and 3 more".
void summarise_refusals(const Document &document, const ImportOptions &options, FolderContents &contents) {
    constexpr size_t kShown = 5;
    std::vector<std::string> &lines = contents.refusals;
    if (!options.other_file || lines.empty()) return;
    const std::string cause = other_file_cause(contents.source, document.name(), file_identity(document.file()));
    if (cause.empty()) return;
    const size_t count = lines.size();
    std::vector<std::string> summary{cause + " (--other-file put them in): " + std::to_string(count) +
                                     (count == 1 ? " refusal" : " refusals") + (count > kShown ? ", the first " + std::to_string(kShown) + ":" : ":")};
    for (size_t k = 0; k < count && k < kShown; ++k) summary.push_back(std::move(lines[k]));
    if (count > kShown) summary.push_back("and " + std::to_string(count - kShown) + " more");
    lines = std::move(summary);
}

bool import_folder(const Document &document, const std::string &folder_name, const std::vector<std::string> &names,
                   FolderFiles &files, ImportOptions options, FolderContents &contents, ImportResult &result) {
    result = ImportResult{};
    if (!read_folder(folder_name, names, files, contents)) return false;
    options.source = contents.source;
    options.colours = contents.colours;
    if (!cut_folder_sheets(document, options, contents)) return false;
    bool imported = document.import(contents.images, contents.offsets, options, result, contents.refusals);
    // If the import passed but recoloured nothing, a folder with no images raises its held-back
    // no-image reason instead.
    if (imported && result.recoloured.empty() && !contents.unless_recoloured.empty()) {
        result = ImportResult{};
        contents.refusals.push_back(std::move(contents.unless_recoloured));
        imported = false;
    }
    if (!imported) summarise_refusals(document, options, contents);
    // The import's warnings follow read_folder's, and result keeps none.
    for (std::string &line : result.warnings) contents.warnings.push_back(std::move(line));
    result.warnings.clear();
    return imported;
}
