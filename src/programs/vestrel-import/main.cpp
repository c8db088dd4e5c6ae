// vestrel-import: changed images put back into a LEC file.
//
//   vestrel-import FILE.lec FOLDER -o NEW.lec
//   vestrel-import --dry-run FILE.lec FOLDER [-o NEW.lec]
//
// Reads the images of FOLDER named as vestrel-export names them
// (c<costume>_t<table>_i<slot>.png) and, when FOLDER holds the exporter's
// index.json, the images' offsets from it, and the costumes' sprite sheets
// (c<costume>_sheet.png with its frame data) as the images of their frames; writes NEW.lec whole, masked
// like its input, or nothing. It never writes FILE.lec. Status 0 when
// NEW.lec is written, 1 when anything is refused (each refusal on standard
// error, naming its image), 2 for a usage error. A folder with no image
// named so is refused: a copy of FILE.lec would pass for an import. A dry
// run writes nothing and lists what the import would change, with its
// status.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "command_line/command_line.h"
#include "core/error.h"
#include "core/file_names.h"
#include "core/platform.h"
#include "core/whole_file.h"
#include "document/jobs.h"

namespace {

constexpr int kRefusedStatus = 1;

Program make_program() {
    Program p{"vestrel-import", "", {}};
    p.options = {
        {"-o", "--output", "NEW.lec", "write the new LEC file here (required but with --dry-run)", ValueCheck(),
         "", true},
        {"-n", "--dry-run", nullptr,
         "write nothing: list the images that would change and whether they\n"
         "fit, with the exit status the import would have"},
        transparent_option("colour-map index ({min} to {max}) that fully transparent\n"
                           "pixels take, or none (default: {default}, as vestrel-export)"),
        other_file_option("put the images in even when FOLDER/index.json says they were\n"
                          "exported from another file (or another version of FILE.lec)"),
        force_option("replace NEW.lec when it exists"),
        quiet_option("no summary line"),
        help_option(),
        version_option(),
    };
    p.usage = std::string("Usage: vestrel-import [OPTIONS] FILE.lec FOLDER -o NEW.lec\n") +
              "       vestrel-import --dry-run [OPTIONS] FILE.lec FOLDER [-o NEW.lec]\n" +
              "Puts the images of FOLDER, changed in a pixel editor, back into a copy of a LEC\n"
              "file. FILE.lec itself is never written.\n"
              "\n" +
              options_help(p.options) +
              "\n"
              "FOLDER holds images named as vestrel-export names them, " + std::string(kImageNameTemplate) +
              ".png,\n"
              "and sheets, c<costume>_sheet.png with the c<costume>_sheet.json beside it\n"
              "(vestrel-export --sheet), read as the images of their frames;\n"
              "other files are ignored, but one named like an image in other letters or as a copy\n"
              "(C0_T0_I0.PNG, c0_t0_i0 (copy).png) is named in a warning, and a FOLDER without any\n"
              "image is refused. An unchanged image keeps its bytes; a changed one must use only\n"
              "the costume's colours. Offsets come from FOLDER/index.json when it gives them.\n"
              "FOLDER/index.json records the file it was exported from (its size and SHA-256):\n"
              "images of another file are refused (--other-file puts them in all the same).\n"
              "Exit status: 0 when NEW.lec is written (with --dry-run: would be), 1 when anything\n"
              "is refused (nothing is written), 2 for a usage error.\n";
    return p;
}

// Messages go through write_text, so that a console shows names in any
// letters; paths in them with the system's separator.
void say(const std::string &line) { write_text(stderr, "vestrel-import: " + line + "\n"); }

int refused(const std::string &message) {
    say(message);
    return kRefusedStatus;
}

struct Options {
    std::string lec, folder, output;
    int transparent = kDefaultTransparentIndex;
    bool force = false, quiet = false, dry_run = false, other_file = false;
};

// The report of a dry run, on standard output: each image that would
// change, then the summary the import would give.
void report_dry_run(const ImportResult &result) {
    std::string text;
    for (const std::string &name : result.changed_names) text += name + " would change\n";
    text += import_summary(result);
    text += "dry run: the import fits; nothing written\n";
    write_text(stdout, text);
}

int run(const Options &o) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path input = fs_path(o.lec), output = fs_path(o.output);
    const std::string output_name = native_separators(o.output), folder_name = native_separators(o.folder);
    // A dry run without -o has no output to check; with it, the checks
    // the import would make, so that its status is the import's.
    if (!o.output.empty() && fs::exists(output, ec)) {
        if (fs::equivalent(input, output, ec)) return refused(output_name + " is the input file; vestrel-import never writes it");
        if (!o.force) return refused(output_name + " exists; nothing written (--force replaces it)");
    }
    if (o.dry_run && !o.output.empty()) {
        const fs::path parent = output.has_parent_path() ? output.parent_path() : fs::path(".");
        if (!fs::is_directory(parent, ec)) {
            return refused(cannot_write(o.output, "no folder " + native_separators(utf8_string(parent))));
        }
    }
    ImportOptions options;
    options.transparent = o.transparent;
    options.other_file = o.other_file;
    FolderContents outcome;
    ImportResult result;
    const JobResult job = import_folder_files(o.lec, o.folder, folder_name, options, outcome, result);
    if (job.stop == JobStop::Open) return refused(native_separators(o.lec) + ": " + job.error.explained());
    if (job.stop == JobStop::Folder) return refused(folder_name + ": " + job.error.explained());
    const bool imported = job.status == 0;
    for (const std::string &line : outcome.warnings) say("warning: " + line);
    if (imported) {
        if (o.dry_run) {
            if (!o.quiet) report_dry_run(result);
            return 0;
        }
        if (Error error; !write_file_whole(o.output, result.file, error)) return refused(error.explained());
        if (!o.quiet) write_text(stderr, import_summary(result));
        return 0;
    }
    for (const std::string &line : outcome.refusals) say(line);
    if (result.other_file_refused) say("--other-file puts them in all the same");
    say(o.dry_run && !outcome.no_images ? "dry run: the import would be refused; nothing written" : "nothing written");
    return kRefusedStatus;
}

}  // namespace

int main(int argc, char **argv) {
    use_binary_standard_streams();
    const Program program = make_program();
    CommandLine line;
    if (int status; !read_command_line(program, argc, argv, line, status)) return status;
    if (line.words.size() != 2) return usage_error(program, "give the LEC file and the folder of images");
    const bool dry_run = line.flag("--dry-run");
    if (line.values["--output"].empty() && !dry_run) return usage_error(program, "no output file given (-o NEW.lec)");
    Options o;
    o.lec = line.words[0];
    o.folder = line.words[1];
    o.output = line.values["--output"];
    if (line.given("--transparent")) o.transparent = transparent_value(line.values["--transparent"]);
    o.force = line.flag("--force");
    o.other_file = line.flag("--other-file");
    o.quiet = line.flag("--quiet");
    o.dry_run = dry_run;
    return run(o);
}
