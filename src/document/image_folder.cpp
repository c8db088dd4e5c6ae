#include "document/image_folder.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "core/file_names.h"
#include "lec/file_identity.h"

std::string folder_file_too_large(uint64_t size) {
    return "the file is " + std::to_string(size) + " bytes, too large for an image of a costume";
}

bool folder_reads(const std::string &name) {
    int costume = 0, table = 0, slot = 0;
    return name == "index.json" || parse_image_file_name(name, "png", costume, table, slot);
}

bool read_folder(const std::string &folder_name, const std::vector<std::string> &names, FolderFiles &files,
                 FolderContents &outcome) {
    outcome = FolderContents{};
    std::vector<ImageSubmission> &images = outcome.images;
    bool has_index = false;
    // Names that look meant as images but are not read, with the name
    // each stands for; and the exporter's PCX images, which are not read.
    std::vector<std::pair<std::string, std::string>> misnamed;
    int pcx_images = 0;
    for (const std::string &name : names) {
        if (name == "index.json") has_index = true;
        ImageSubmission image;
        if (!parse_image_file_name(name, "png", image.costume, image.table, image.slot)) {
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
    for (const auto &[name, meant] : misnamed) {
        outcome.warnings.push_back(name + " is not read: an image is read only under the name vestrel-export gives it (" +
                                   meant + ")");
    }
    const std::string pcx_text = std::to_string(pcx_images) + (pcx_images == 1 ? " PCX image" : " PCX images");
    std::string index_refusal;
    if (has_index) {
        std::vector<uint8_t> bytes;
        std::string reason;
        if (!files.read("index.json", kMaxFolderFileSize, bytes, reason) ||
            !read_image_offsets(std::string(bytes.begin(), bytes.end()), outcome.offsets, reason) ||
            !read_recorded_source(std::string(bytes.begin(), bytes.end()), outcome.source, reason) ||
            !read_index_colours(std::string(bytes.begin(), bytes.end()), outcome.colours, reason)) {
            index_refusal = "index.json: " + reason;
        }
    }
    outcome.source.folder = true;
    if (images.empty()) {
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
    std::sort(images.begin(), images.end(), [](const ImageSubmission &a, const ImageSubmission &b) {
        return std::tie(a.costume, a.table, a.slot) < std::tie(b.costume, b.table, b.slot);
    });
    for (ImageSubmission &image : images) {
        std::string reason;
        if (!files.read(image.name, kMaxFolderFileSize, image.png, reason)) {
            outcome.refusals.push_back(image.name + ": " + reason);
        }
    }
    if (!index_refusal.empty()) outcome.refusals.push_back(std::move(index_refusal));
    return outcome.refusals.empty();
}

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
    bool imported = document.import(contents.images, contents.offsets, options, result, contents.refusals);
    if (imported && result.recoloured.empty() && !contents.unless_recoloured.empty()) {
        result = ImportResult{};
        contents.refusals.push_back(std::move(contents.unless_recoloured));
        imported = false;
    }
    if (!imported) summarise_refusals(document, options, contents);
    for (std::string &line : result.warnings) contents.warnings.push_back(std::move(line));
    result.warnings.clear();
    return imported;
}
