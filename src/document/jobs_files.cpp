// The jobs on files by path, for the command-line programs: their exports
// run by options.jobs workers (threads), their folders read from disk.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/platform.h"
#include "core/whole_file.h"
#include "document/jobs.h"
#include "encoders/json_text.h"

namespace {

// Opens the file at path into document and surveys the costumes ranges
// select; false, with r set to why, when it cannot.
bool open_surveyed(Document &document, const std::string &path, const CostumeRanges &ranges, SpaceSurvey space,
                   JobResult &r) {
    if (!document.open(path, r.error)) {
        r.stop = JobStop::Open;
        r.file = path;
    } else if (!document.survey(ranges, r.error, space)) {
        r.stop = JobStop::Selection;
        document.close();
    }
    // Either stop gives status 1; the reason stays in r.error.
    if (r.stop == JobStop::None) return true;
    r.status = 1;
    return false;
}

// Each selected costume that cannot be read, told before the work.
void tell_unreadable(const Document &document, ExportLog &log) {
    for (const CostumeSurvey &s : document.costumes()) {
        // Only selected costumes are told, and only those that could not be read, each by its
        // number and its own error.
        if (s.selected && !s.readable) log.failure(s.number, s.error);
    }
}

// The whole of a file (name: its name in the folder), at most max_size
// bytes. False with the reason.
bool read_whole(const std::string &path, const std::string &name, uint64_t max_size, std::vector<uint8_t> &bytes, std::string &reason) {
    FILE *file = open_file(path, "rb");
    uint64_t size = 0;
    if (!file || !open_file_size(file, size)) {
        // errno is read at once, before fclose can change it; the same path serves a failed open
        // and a failed size.
        reason = system_reason(errno);
        if (file) std::fclose(file);
        return false;
    }
    // The size is checked before the buffer is resized, so that a file over its limit is never
    // allocated; the reason names the file as the folder lists it, not by path.
    if (size > max_size) {
        std::fclose(file);
        reason = folder_file_too_large(name, size);
        return false;
    }
    bytes.resize(size_t(size));
    // The reason is taken before fclose, which may change errno.
    const bool read = read_exactly(file, bytes.data(), bytes.size(), reason);
    std::fclose(file);
    return read;
}

// A folder's files, read from disk.
class FolderOnDisk : public FolderFiles {
public:
    explicit FolderOnDisk(std::filesystem::path folder) : folder_(std::move(folder)) {}
    bool read(const std::string &name, uint64_t max_size, std::vector<uint8_t> &bytes, std::string &reason) override {
        // The listed name is joined under the folder, and the joined path is turned back into a
        // string for read_whole.
        return read_whole(utf8_string(folder_ / fs_path(name)), name, max_size, bytes, reason);
    }

private:
    std::filesystem::path folder_;
};

}  // namespace

JobResult export_file(const std::string &path, const ExportOptions &options, const std::string &folder,
                      OutputWriter &out, ExportLog &log, const std::function<void(long)> &progress) {
    JobResult r;
    Document document;
    // Skip leaves image space unmeasured for an export, whereas list_file measures it because its
    // listing shows it.
    if (!open_surveyed(document, path, options.costumes, SpaceSurvey::Skip, r)) return r;
    tell_unreadable(document, log);
    DocumentExport run(document, options, folder, out, log);
    // The unreadable costumes were told before the run started; the run's exit status becomes the
    // job's status.
    r.status = run.run(progress);
    return r;
}

JobResult list_file(const std::string &path, const CostumeRanges &ranges, bool as_json, ExportLog &log,
                    std::string &text, Json &json) {
    JobResult r;
    Document document;
    if (!open_surveyed(document, path, ranges, SpaceSurvey::Measure, r)) return r;
    tell_unreadable(document, log);
    if (as_json) {
        json = document.listing_json();
    } else {
        text = document.listing_text();
    }
    // The listing is filled either way, and status is 1 when document.all_readable() is false.
    r.status = document.all_readable() ? 0 : 1;
    return r;
}

long count_selected(const std::vector<std::string> &paths, const CostumeRanges &ranges) {
    long total = 0;
    for (const std::string &path : paths) {
        Document document;
        Error error;
        long count = 0;
        // Each Document is released at the end of its iteration, so only one file is held at a
        // time; a file that fails to open or count adds nothing, and its error is dropped.
        if (document.open(path, error) && document.count_selected(ranges, count, error)) total += count;
    }
    return total;
}

JobResult export_changes(const std::string &original, const std::string &edited, const ExportOptions &options,
                         const std::string &folder, OutputWriter &out, ExportLog &log) {
    JobResult r;
    Document before, after;
    // The original is opened before the edited file, and the first one that fails stops the job
    // and is named in r.file.
    for (auto [document, path] : {std::pair{&before, &original}, std::pair{&after, &edited}}) {
        if (!document->open(*path, r.error)) {
            r.stop = JobStop::Open;
            r.file = *path;
            r.status = 1;
            return r;
        }
    }
    // r is replaced whole by take_changes's result, which is safe here because no stop has been
    // set before this point.
    r = take_changes(before, after, options.costumes);
    if (r.stop != JobStop::None) return r;
    DocumentExport run(after, options, folder, out, log, &before);
    r.status = run.run();
    return r;
}

bool file_thumbnail(const std::string &path, uint32_t size, std::vector<uint8_t> &png, Error &error) {
    Document document;
    return document.open(path, error) && document.thumbnail(size, png, error);
}

JobResult import_folder_files(const std::string &path, const std::string &folder, const std::string &folder_name,
                              const ImportOptions &options, FolderContents &contents, ImportResult &result) {
    namespace fs = std::filesystem;
    JobResult r;
    // Status starts at 1, so every early return (Open or Folder) reports failure; only a
    // successful import sets it to 0.
    r.status = 1;
    Document document;
    if (!document.open(path, r.error)) {
        r.stop = JobStop::Open;
        r.file = path;
        return r;
    }
    std::error_code ec;
    const fs::path place = fs_path(folder);
    const auto unlisted = [&](std::string reason) {
        r.stop = JobStop::Folder;
        fail(r.error, std::move(reason));
        return r;
    };
    // is_directory is false both for a missing path and for an error in ec, and both are told as
    // "not a folder".
    if (!fs::is_directory(place, ec)) return unlisted("not a folder");
    fs::directory_iterator it(place, ec), end;
    if (ec) return unlisted(ec.message());
    std::vector<std::string> names;
    // increment(ec) is used instead of ++ so that a listing error ends the loop with ec set rather
    // than throwing; every entry's file name is kept, whatever its kind.
    for (; it != end; it.increment(ec)) names.push_back(utf8_string(it->path().filename()));
    if (ec) return unlisted(ec.message());
    FolderOnDisk files(place);
    r.status = import_folder(document, folder_name, names, files, options, contents, result) ? 0 : 1;
    return r;
}
