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
#include "document/jobs.h"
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

// --changes: the images of the edited file that differ from the
// original's, with an index.json that names the original. The job is the
// document's; this tells what stopped it.
int run_changes(const ExportOptions &options) {
    StderrLog log;
    const std::string folder = native_separators(options.output_dir);
    FolderWriter out(folder);
    const JobResult r = export_changes(options.changes_of, options.files.front(), options, folder, out, log);
    switch (r.stop) {
    case JobStop::Open: log.failure(-1, native_separators(r.file) + ": " + r.error.explained()); break;
    case JobStop::Selection: return usage_error(r.error.explained());
    case JobStop::Changes: log.failure(-1, r.error.explained() + "; nothing written"); break;
    default: break;
    }
    return r.status;
}

int run(const ExportOptions &options) {
    if (!options.changes_of.empty()) return run_changes(options);
    std::vector<std::string> folders;
    if (Error error; !plan_folders(options, folders, error)) return usage_error(error.explained());
    const bool several = options.files.size() > 1;
    const bool progress = !options.list && !options.quiet && stderr_is_terminal();
    const long total = progress ? count_selected(options.files, options.costumes) : 0;
    long done = 0;
    int status = 0;
    StderrLog log;
    Json listings = Json::array();
    for (size_t k = 0; k < options.files.size(); ++k) {
        const std::string &file = options.files[k];
        log.set_file(several ? native_separators(file) : "");
        JobResult r;
        if (options.list) {
            std::string text;
            Json listing;
            r = list_file(file, options.costumes, options.json, log, text, listing);
            if (r.stop == JobStop::None && options.json) {
                listings.push_back(std::move(listing));
            } else if (r.stop == JobStop::None) {
                if (several) write_text(stdout, (k ? "\n" : "") + file + ":\n");
                std::fputs(text.c_str(), stdout);
            }
        } else {
            FolderWriter out(folders[k]);
            const long before = done;
            r = export_file(file, options, folders[k], out, log, [&](long n) {
                done = before + n;
                if (progress) log.show_progress(done, total);
            });
        }
        if (r.stop == JobStop::Selection && !several) return usage_error(r.error.explained());
        if (r.stop != JobStop::None) {
            // A file that cannot be used is named even when it is the only
            // one: "Cannot open LEC file" alone does not say which was meant.
            log.set_file(native_separators(file));
            log.failure(-1, r.error.explained());
        }
        if (r.status != 0) status = 1;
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
