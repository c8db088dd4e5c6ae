// vestrel-export: every costume of LEC files as PNG or PCX files, with
// sheets, animated GIFs and the offsets beside them in index.json, without
// a window or a display.
//
// It shares the viewer's core: loader, palette, decoder, file names and
// writers. Status 0 on success, 1 when anything failed (each failure
// reported on standard error), 2 for a usage error.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/file_names.h"
#include "core/platform.h"
#include "document/document.h"
#include "encoders/json_text.h"
#include "options.h"
#include "core/paths.h"
#include "report.h"

namespace {

// A usage error found after the options were read.
int usage_error(const std::string &message) { return usage_error(export_program(), message); }

// The output folder of each file, with the system's separators; false with
// the reason in error when two files would share one, or a name leaves no
// folder. Names that differ only in case share one: they are one folder
// on Windows and macOS, and a run that goes there from Linux too (a
// shared drive, a copy) must not mix two files' images in it.
bool plan_folders(const ExportOptions &options, std::vector<std::string> &folders, Error &error) {
    folders.clear();
    if (options.files.size() == 1) {
        folders.push_back(native_separators(options.output_dir));
        return true;
    }
    std::map<std::string, std::string> owner;
    for (const std::string &file : options.files) {
        const std::string folder = lec_folder_name(file);
        if (folder.empty() || folder == "." || folder == "..") return fail(error, "'" + file + "' names no folder to write into");
        const std::string path = native_separators(join_path(options.output_dir, folder));
        const auto [at, fresh] = owner.emplace(fold_case(folder), file);
        if (!fresh) {
            return fail(error, "'" + native_separators(at->second) + "' and '" + native_separators(file) +
                                   "' would both write into " + path);
        }
        folders.push_back(path);
    }
    return true;
}

// One input file, opened and surveyed. A file that cannot be used keeps
// why, to be told in the order of the files.
struct InputFile {
    Document document;
    bool usable = false;         // opened, and its costume selection is in the file
    std::string failure;         // why not: the file's own failure
    bool usage_failure = false;  // a costume number not in the only file
};

InputFile open_input(const std::string &file, const ExportOptions &options) {
    InputFile in;
    Error error;
    if (!in.document.open(file, error)) {
        in.failure = error.explained();
        return in;
    }
    if (!in.document.survey(options.costumes, error, options.list ? SpaceSurvey::Measure : SpaceSurvey::Skip)) {
        in.failure = error.explained();
        in.usage_failure = options.files.size() == 1;
        in.document.close();
        return in;
    }
    in.usable = true;
    return in;
}

// The costumes a run goes through in all its files, for the progress line:
// each file opened and its index read, then released, so that the run
// holds one file at a time. A file that cannot be opened counts none (it
// is told when its turn comes).
long total_selected(const ExportOptions &options) {
    long total = 0;
    for (const std::string &file : options.files) {
        Document document;
        Error error;
        long count = 0;
        if (document.open(file, error) && document.count_selected(options.costumes, count, error)) total += count;
    }
    return total;
}

// --changes: the images of the edited file that differ from the
// original's, with an index.json that names the original. The comparison
// is the document's; this opens the two files and tells what went wrong.
int run_changes(const ExportOptions &options) {
    StderrLog log;
    Document original, edited;
    Error error;
    if (!original.open(options.changes_of, error)) {
        log.failure(-1, native_separators(options.changes_of) + ": " + error.explained());
        return 1;
    }
    const std::string &file = options.files.front();
    if (!edited.open(file, error)) {
        log.failure(-1, native_separators(file) + ": " + error.explained());
        return 1;
    }
    if (!edited.survey(options.costumes, error, SpaceSurvey::Skip)) return usage_error(error.explained());
    if (!edited.keep_changes_from(original, error)) {
        log.failure(-1, error.explained() + "; nothing written");
        return 1;
    }
    const std::string folder = native_separators(options.output_dir);
    FolderWriter out(folder);
    DocumentExport run(edited, options, folder, out, log, &original);
    return run.run();
}

int run(const ExportOptions &options) {
    if (!options.changes_of.empty()) return run_changes(options);
    std::vector<std::string> folders;
    if (Error error; !plan_folders(options, folders, error)) return usage_error(error.explained());
    const bool several = options.files.size() > 1;
    const bool progress = !options.list && !options.quiet && stderr_is_terminal();
    const long total = progress ? total_selected(options) : 0;
    long done = 0;
    int status = 0;
    StderrLog log;
    Json listings = Json::array();
    for (size_t k = 0; k < options.files.size(); ++k) {
        const std::string &file = options.files[k];
        const InputFile in = open_input(file, options);
        log.set_file(several ? native_separators(file) : "");
        int file_status = 0;
        if (in.usage_failure) return usage_error(in.failure);
        if (!in.usable) {
            // A file that cannot be used is named even when it is the only
            // one: "Cannot open LEC file" alone does not say which was meant.
            log.set_file(native_separators(file));
            log.failure(-1, in.failure);
            file_status = 1;
        } else {
            const Document &document = in.document;
            for (const CostumeSurvey &s : document.costumes()) {
                if (s.selected && !s.readable) log.failure(s.number, s.error);
            }
            if (options.list && options.json) {
                listings.push_back(document.listing_json());
                file_status = document.all_readable() ? 0 : 1;
            } else if (options.list) {
                if (several) write_text(stdout, (k ? "\n" : "") + file + ":\n");
                std::fputs(document.listing_text().c_str(), stdout);
                file_status = document.all_readable() ? 0 : 1;
            } else {
                FolderWriter out(folders[k]);
                DocumentExport run(document, options, folders[k], out, log);
                const long before = done;
                file_status = run.run([&](long n) {
                    done = before + n;
                    if (progress) log.show_progress(done, total);
                });
            }
        }
        if (file_status != 0) status = 1;
    }
    // A file that could not be read has no listing: a single one prints
    // nothing on standard output, several print the array of the others.
    if (options.list && options.json && (several || !listings.empty())) {
        std::fputs(json_text(several ? listings : listings.at(0)).c_str(), stdout);
    }
    if (options.list && std::fflush(stdout) != 0) status = 1;
    return status;
}

int run_program(int argc, char **argv) {
    ExportOptions options;
    if (int status; !parse_options(argc, argv, options, status)) return status;
    std::vector<std::string> files;
    for (const std::string &argument : options.files) {
        for (std::string &file : expand_wildcards(argument)) files.push_back(std::move(file));
    }
    options.files = std::move(files);
    return run(options);
}

}  // namespace

int main(int argc, char **argv) {
    use_binary_standard_streams();
    return run_program(argc, argv);
}
