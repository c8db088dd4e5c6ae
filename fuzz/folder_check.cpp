#include "folder_check.h"

#include <algorithm>

#include "core/file_names.h"
#include "fuzz_support.h"

namespace {

void note_lines(const std::vector<std::string> &lines) {
    fuzz_note(lines.size());
    for (const std::string &line : lines) {
        if (line.empty()) __builtin_trap();
        fuzz_note_bytes(line.data(), line.size() + 1);
    }
}

// What read_folder took under an image's name is the first file of that
// name. (A sheet's frames are images too, cut from the sheet and named by
// it.)
void check_read(const std::vector<FolderFile> &files, const FolderContents &contents) {
    for (const ImageSubmission &image : contents.images) {
        int costume = 0, table = 0, slot = 0;
        if (!parse_image_file_name(image.name, "png", costume, table, slot)) continue;
        if (costume != image.costume || table != image.table || slot != image.slot) __builtin_trap();
        const auto first = std::find_if(files.begin(), files.end(), [&](const FolderFile &f) { return f.name == image.name; });
        if (first == files.end()) __builtin_trap();
        if (first->readable && image.png != first->bytes) __builtin_trap();
    }
}

}  // namespace

void import_and_check(const Document &document, const std::vector<uint8_t> &masked,
                      const std::vector<FolderFile> &files) {
    MemoryFolder folder(files);
    const std::vector<std::string> names = folder.names();
    FolderContents contents;
    ImportResult result;
    const bool imported = import_folder(document, "changes", names, folder, ImportOptions{}, contents, result);
    fuzz_note(imported);
    fuzz_note(contents.images.size());
    note_lines(contents.warnings);
    note_lines(contents.refusals);
    fuzz_note_bytes(result.file.data(), result.file.size());
    fuzz_note(uint64_t(result.images_changed));
    check_read(files, contents);
    if (!imported) {
        if (contents.refusals.empty() || !result.file.empty()) __builtin_trap();
        if (contents.no_images && !contents.images.empty()) __builtin_trap();
        return;
    }
    // An index.json may recolour a costume without any image.
    const bool recoloured = !result.recoloured.empty();
    if (!contents.refusals.empty() || (contents.images.empty() && !recoloured) || result.file.size() != masked.size()) {
        __builtin_trap();
    }
    if (result.images_changed == 0 && !recoloured && result.file != masked) __builtin_trap();

    // The new file opens and holds the offsets asked for.
    Document after{document.limits()};
    Error error;
    if (!after.adopt(copy_to_buffer(result.file.data(), result.file.size()), result.file.size(), document.name(),
                     error) ||
        !after.survey({}, error, SpaceSurvey::Skip)) {
        __builtin_trap();
    }
    for (const ImageSubmission &image : contents.images) {
        const auto asked = contents.offsets.find({image.costume, image.table, image.slot});
        if (asked == contents.offsets.end()) continue;
        const CostumeSurvey &s = after.costumes().at(size_t(image.costume));
        const auto e = std::find_if(s.images.begin(), s.images.end(), [&](const ImageEntry &e) {
            return e.table == image.table && e.slot == image.slot;
        });
        if (e == s.images.end()) __builtin_trap();
        if (e->x == asked->second.first && e->y == asked->second.second) continue;
        // Else another image changed the record this slot shares, as the
        // import said (an unchanged copy of a shared image gives way).
        const std::string also = " also changes " + image_name(image.costume, image.table, image.slot) + " ";
        if (std::none_of(result.shared.begin(), result.shared.end(),
                         [&](const std::string &line) { return line.find(also) != std::string::npos; })) {
            __builtin_trap();
        }
    }

    // Nothing changed: the new file is the old one, the same folder would
    // do the same again.
    if (result.images_changed == 0) return;
    // A recolour matches the folder's images against the new colours, or
    // the old ones where they still fit: the same folder is no longer the
    // export of the new file in colours either.
    if (recoloured) return;
    // A sheet's data lays out the frames of the file it was exported from:
    // once the import moved or resized an image, the same sheet is no
    // longer one of the new file, and is refused there as it should be.
    if (!contents.sheets.empty()) return;
    // The same folder again is accepted, and changes nothing unless an
    // image gave way to another of its record: that unchanged copy of the
    // old image differs from the new file. Its index.json names the old
    // file, which the new one is not when an image changed.
    ImportOptions again;
    again.other_file = true;
    FolderContents contents_again;
    ImportResult result_again;
    if (!import_folder(after, "changes", names, folder, again, contents_again, result_again)) __builtin_trap();
    if (result.shared.empty() && (result_again.images_changed != 0 || result_again.file != result.file)) {
        __builtin_trap();
    }
}
