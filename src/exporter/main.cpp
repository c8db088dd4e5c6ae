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
#include "core/platform.h"
#include "exporter/export_run.h"
#include "exporter/listing.h"
#include "exporter/options.h"
#include "exporter/paths.h"
#include "exporter/report.h"
#include "exporter/survey.h"
#include "resfile/lecfile.h"
#include "version.h"

namespace {

constexpr int kUsageStatus = 2;

int usage_error(const std::string &error) {
    std::fprintf(stderr, "vestrel-export: %s\nTry 'vestrel-export --help' for more information.\n", error.c_str());
    return kUsageStatus;
}

// Marks the costumes that -c names (all without it). False, with the
// reason reported, when a number is not in the file.
bool select_costumes(const ExportOptions &options, std::vector<bool> &selected) {
    const int count = lec_index.count;
    selected.assign(size_t(count), options.costumes.empty());
    for (const auto &[low, high] : options.costumes) {
        if (high >= count) {
            const int bad = low >= count ? low : count;
            return fail("costume " + std::to_string(bad) + " is not in the file (" +
                        (count == 0 ? std::string("it has no costumes")
                                    : "its costumes are 0 to " + std::to_string(count - 1)) +
                        ")");
        }
        for (int n = low; n <= high; ++n) selected[size_t(n)] = true;
    }
    return true;
}

// A file's own folder when several are exported: its name without the
// directory and without a final ".lec" (in any case). A path that ends in
// a slash names no file, and so no folder.
std::string folder_of(const std::string &path) {
    const std::filesystem::path file = fs_path(path);
    if (!file.has_filename()) return "";
    // extension() is empty for a name that starts with its only dot
    // (".lec" keeps its name).
    std::string extension = utf8_string(file.extension());
    for (char &c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return utf8_string(extension == ".lec" ? file.stem() : file.filename());
}

// The output folder of each file; false with the reason when two files
// would share one, or a name leaves no folder.
bool plan_folders(const ExportOptions &options, std::vector<std::string> &folders) {
    folders.clear();
    if (options.files.size() == 1) {
        folders.push_back(options.output_dir);
        return true;
    }
    std::map<std::string, std::string> owner;
    for (const std::string &file : options.files) {
        const std::string folder = folder_of(file);
        if (folder.empty() || folder == "." || folder == "..") return fail("'" + file + "' names no folder to write into");
        const auto [at, fresh] = owner.emplace(folder, file);
        if (!fresh) {
            return fail("'" + at->second + "' and '" + file + "' would both write into " +
                        join_path(options.output_dir, folder));
        }
        folders.push_back(join_path(options.output_dir, folder));
    }
    return true;
}

// Loads the current file and surveys it; false (reported) when the file
// cannot be used. A costume number not in the file is a usage error when
// it is the only file.
bool survey_file(const std::string &file, const ExportOptions &options, std::vector<CostumeSurvey> &costumes,
                 int &status) {
    if (!load_lec_file(file.c_str())) {
        report(-1, last_error_line());
        status = 1;
        return false;
    }
    std::vector<bool> selected;
    if (!select_costumes(options, selected)) {
        release_lec_file();
        if (options.files.size() == 1) {
            status = usage_error(last_error());
        } else {
            report(-1, last_error());
            status = 1;
        }
        return false;
    }
    costumes = survey_costumes(selected);
    for (const CostumeSurvey &s : costumes) {
        if (s.selected && !s.readable) report(s.number, s.error);
    }
    return true;
}

// The progress line counts across all files, so their costumes are counted
// first: only when it is shown.
long count_selected(const ExportOptions &options) {
    long total = 0;
    for (const std::string &file : options.files) {
        if (!load_lec_file(file.c_str())) continue;
        std::vector<bool> selected;
        if (select_costumes(options, selected)) {
            for (bool s : selected) total += s ? 1 : 0;
        }
        release_lec_file();
    }
    return total;
}

int run(const ExportOptions &options) {
    std::vector<std::string> folders;
    if (!plan_folders(options, folders)) return usage_error(last_error());
    const bool several = options.files.size() > 1;
    const bool progress = !options.list && !options.quiet && stderr_is_terminal();
    const long total = progress ? count_selected(options) : 0;
    long done = 0;
    int status = 0;
    Json listings = Json::array();
    for (size_t k = 0; k < options.files.size(); ++k) {
        const ExportSource source{options.files[k], folders[k]};
        set_report_file(several ? source.file : "");
        std::vector<CostumeSurvey> costumes;
        int file_status = 0;
        if (survey_file(source.file, options, costumes, file_status)) {
            if (options.list && options.json) {
                listings.push_back(listing_json(costumes, source.file));
                file_status = all_readable(costumes) ? 0 : 1;
            } else if (options.list) {
                if (several) std::printf("%s%s:\n", k ? "\n" : "", source.file.c_str());
                std::fputs(listing_text(costumes).c_str(), stdout);
                file_status = all_readable(costumes) ? 0 : 1;
            } else {
                FolderWriter out(source.folder);
                file_status = export_costumes(costumes, source, options, out, done, total);
            }
            release_lec_file();
        }
        if (file_status == kUsageStatus) return file_status;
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

}  // namespace

int main(int argc, char **argv) {
    use_binary_standard_streams();
    ExportOptions options;
    switch (parse_options(argc, argv, options)) {
        case ParseResult::Help: std::fputs(usage_text(), stdout); return std::fflush(stdout) == 0 ? 0 : 1;
        case ParseResult::Version:
            std::printf("vestrel-export %s\n", VESTREL_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case ParseResult::UsageError: return usage_error(last_error());
        case ParseResult::Run: break;
    }
    return run(options);
}
