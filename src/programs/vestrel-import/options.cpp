/*
 * Describes vestrel-import's command line and reads it into ImportProgramOptions. make_program's
 * table provides both the help text and each option's check, and import_program builds that table
 * once and keeps it. parse_import_options asks for exactly two words, the LEC file and then the
 * folder of images, plus an output file unless --dry-run is given.
 */
#include "options.h"

#include "core/file_names.h"

namespace {

// --output has a default ValueCheck here, so an empty value is not refused while the line is read.
// Whether an output is needed depends on --dry-run, and parse_import_options decides that.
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
    // The usage text is put together at run time because it includes the options' help and the
    // image-name template.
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

}  // namespace

// The table is built on the first call and kept, so the help text and parsing use one table.
const Program &import_program() {
    static const Program program = make_program();
    return program;
}

bool parse_import_options(int argc, char **argv, ImportProgramOptions &o, int &status) {
    const Program &program = import_program();
    CommandLine line;
    if (!read_command_line(program, argc, argv, line, status)) return false;
    // Exactly two words are needed, in order: words[0] is the LEC file and words[1] is the folder.
    if (line.words.size() != 2) {
        status = usage_error(program, "give the LEC file and the folder of images");
        return false;
    }
    const bool dry_run = line.flag("--dry-run");
    // A missing or empty -o is refused only without --dry-run, because a dry run may skip the
    // output checks.
    if (line.values["--output"].empty() && !dry_run) {
        status = usage_error(program, "no output file given (-o NEW.lec)");
        return false;
    }
    o.lec = line.words[0];
    o.folder = line.words[1];
    o.output = line.values["--output"];
    // o.transparent changes only when --transparent is given; otherwise it keeps the value o
    // already held.
    if (line.given("--transparent")) o.transparent = transparent_value(line.values["--transparent"]);
    o.force = line.flag("--force");
    o.other_file = line.flag("--other-file");
    o.quiet = line.flag("--quiet");
    o.dry_run = dry_run;
    // Setting status to 0 and returning true means the import is to run with o.
    status = 0;
    return true;
}
