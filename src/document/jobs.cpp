// The jobs the programs and the web page's module share: no thread and no
// file system, so that the module, which steps its runs, links them alone.
#include "document/jobs.h"

#include <utility>

#include "document/edits.h"

// Surveys edited's selection without measuring image space, then trims it to the images that
// differ from original; the first failure names the stop, and the second step runs only when the
// survey succeeded.
JobResult take_changes(const Document &original, Document &edited, const CostumeRanges &ranges) {
    JobResult r;
    if (!edited.survey(ranges, r.error, SpaceSurvey::Skip)) {
        r.stop = JobStop::Selection;
    } else if (!edited.keep_changes_from(original, r.error)) {
        r.stop = JobStop::Changes;
    }
    if (r.stop != JobStop::None) r.status = 1;
    return r;
}

int export_changes(const Document &edited, const Document &original, const ExportOptions &options,
                   const std::string &folder, OutputWriter &out, ExportLog &log) {
    DocumentExport run(edited, options, folder, out, log, &original);
    if (!run.start()) return 1;
    while (!run.done()) run.next();
    return run.finish();
}

bool apply_folder(Edits &edits, const std::string &folder_name, const std::vector<std::string> &names,
                  FolderFiles &files, ImportOptions options, FolderContents &contents,
                  std::vector<std::string> &images, std::vector<std::string> &warnings, Error &error) {
    // read_folder's result is held rather than returned at once, so that images lists what was
    // read even when the folder is refused.
    const bool read = read_folder(folder_name, names, files, contents);
    images.clear();
    for (const ImageSubmission &image : contents.images) images.push_back(image.name);
    for (const SheetSubmission &sheet : contents.sheets) images.push_back(sheet.name);
    // The source must be index.json's before the sheets are cut, since cut_folder_sheets chooses
    // the images of the file as opened by options.source.
    options.source = contents.source;
    if (!read || !cut_folder_sheets(edits.original(), options, contents)) {
        std::string reasons;
        // The refusals are joined one a line: two refusals "a" and "b" give "a\nb".
        for (const std::string &r : contents.refusals) reasons += (reasons.empty() ? "" : "\n") + r;
        return fail(error, reasons);
    }
    // contents.images is moved into the edits, so the caller must not read it after this call.
    return edits.put_in(std::move(contents.images), contents.offsets, options, warnings, error);
}
