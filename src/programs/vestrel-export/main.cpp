// vestrel-export: every costume of LEC files as PNG or PCX files, with
// sheets, animated GIFs and the offsets beside them in index.json, without
// a window or a display.
//
// It shares the viewer's core: loader, palette, decoder, file names and
// writers. Status 0 on success, 1 when anything failed (each failure
// reported on standard error), 2 for a usage error.
#include <cstdio>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/file_names.h"
#include "core/platform.h"
#include "export/export_run.h"
#include "export/listing.h"
#include "options.h"
#include "core/paths.h"
#include "report.h"
#include "export/survey.h"
#include "lec/lecfile.h"
#include "version.h"

namespace {

constexpr int kUsageStatus = 2;

// Text that may hold names in any letters goes out through write_text,
// which a console shows in those letters.
int usage_error(const std::string &error) {
    write_text(stderr, "vestrel-export: " + error + "\nTry 'vestrel-export --help' for more information.\n");
    return kUsageStatus;
}

// Marks the costumes that -c names (all without it). False, with the
// reason in error, when a number is not in the file.
bool select_costumes(const ExportOptions &options, int count, std::vector<bool> &selected, Error &error) {
    selected.assign(size_t(count), options.costumes.empty());
    for (const auto &[low, high] : options.costumes) {
        if (high >= count) {
            const int bad = low >= count ? low : count;
            return fail(error, "costume " + std::to_string(bad) + " is not in the file (" +
                                   (count == 0 ? std::string("it has no costumes")
                                               : "its costumes are 0 to " + std::to_string(count - 1)) +
                                   ")");
        }
        for (int n = low; n <= high; ++n) selected[size_t(n)] = true;
    }
    return true;
}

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

// One input file, loaded and surveyed once. What went wrong is kept, to be
// told in the order of the files.
struct InputFile {
    LecFile lec;
    std::vector<CostumeSurvey> costumes;
    bool usable = false;       // loaded, and its costume selection is in the file
    std::string failure;       // why not: the file's own failure
    bool usage_failure = false;  // a costume number not in the only file
    long selected = 0;
};

InputFile load_input(const std::string &file, const ExportOptions &options) {
    InputFile in;
    Error error;
    if (!read_lec_file(file.c_str(), in.lec, error)) {
        in.failure = error.explained();
        return in;
    }
    std::vector<bool> selected;
    if (!select_costumes(options, in.lec.index.count, selected, error)) {
        in.failure = error.explained();
        in.usage_failure = options.files.size() == 1;
        in.lec = LecFile{};
        return in;
    }
    for (bool s : selected) in.selected += s ? 1 : 0;
    in.costumes = survey_costumes(in.lec, selected);
    in.usable = true;
    return in;
}

int run(const ExportOptions &options) {
    std::vector<std::string> folders;
    if (Error error; !plan_folders(options, folders, error)) return usage_error(error.explained());
    const bool several = options.files.size() > 1;
    const bool progress = !options.list && !options.quiet && stderr_is_terminal();
    // The progress line counts across all files, so with it every file is
    // loaded before the first is written; without it, one at a time.
    std::vector<InputFile> inputs(options.files.size());
    long total = 0;
    if (progress) {
        for (size_t k = 0; k < options.files.size(); ++k) {
            inputs[k] = load_input(options.files[k], options);
            total += inputs[k].selected;
        }
    }
    long done = 0;
    int status = 0;
    StderrLog log;
    Json listings = Json::array();
    for (size_t k = 0; k < options.files.size(); ++k) {
        if (!progress) inputs[k] = load_input(options.files[k], options);
        InputFile &in = inputs[k];
        const ExportSource source{in.lec, options.files[k], folders[k]};
        log.set_file(several ? native_separators(source.file) : "");
        int file_status = 0;
        if (in.usage_failure) return usage_error(in.failure);
        if (!in.usable) {
            // A file that cannot be used is named even when it is the only
            // one: "Cannot open LEC file" alone does not say which was meant.
            log.set_file(native_separators(source.file));
            log.failure(-1, in.failure);
            file_status = 1;
        } else {
            for (const CostumeSurvey &s : in.costumes) {
                if (s.selected && !s.readable) log.failure(s.number, s.error);
            }
            if (options.list && options.json) {
                listings.push_back(listing_json(in.costumes, source.file));
                file_status = all_readable(in.costumes) ? 0 : 1;
            } else if (options.list) {
                if (several) write_text(stdout, (k ? "\n" : "") + source.file + ":\n");
                std::fputs(listing_text(in.costumes).c_str(), stdout);
                file_status = all_readable(in.costumes) ? 0 : 1;
            } else {
                FolderWriter out(source.folder);
                file_status = export_costumes(in.costumes, source, options, out, log, [&] {
                    ++done;
                    if (progress) log.show_progress(done, total);
                });
            }
        }
        inputs[k] = InputFile{};  // the file's memory, released before the next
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

#ifdef _WIN32
// A backslash right before a closing quote keeps the quote, in the command
// prompt's reading of a command line: -o "C:\My Sprites\" --sheet arrives
// as the one argument 'C:\My Sprites" --sheet'. No Windows name holds a
// quote, so an argument that does is that mistake; the hint shows the
// name without the backslash.
bool quote_in_name(const ExportOptions &options, Error &error) {
    std::vector<std::string> names = options.files;
    names.push_back(options.output_dir);
    for (const std::string &name : names) {
        const size_t quote = name.find('"');
        if (quote == std::string::npos) continue;
        fail(error, "'" + name + "' holds a quote: a backslash right before a closing quote keeps the quote and "
                                 "joins what follows; write \"" + name.substr(0, quote) + "\" without that backslash");
        return true;
    }
    return false;
}
#endif

int run_program(int argc, char **argv) {
    ExportOptions options;
    Error error;
#ifdef _WIN32
    // Windows programs print their help for /? as well.
    for (int k = 1; k < argc; ++k) {
        if (std::string(argv[k]) == "/?") {
            std::fputs(usage_text(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
#endif
    switch (parse_options(argc, argv, options, error)) {
        case ParseResult::Help: std::fputs(usage_text(), stdout); return std::fflush(stdout) == 0 ? 0 : 1;
        case ParseResult::Version:
            std::printf("vestrel-export %s\n", VESTREL_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case ParseResult::UsageError: return usage_error(error.explained());
        case ParseResult::Run: break;
    }
#ifdef _WIN32
    if (quote_in_name(options, error)) return usage_error(error.explained());
#endif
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
