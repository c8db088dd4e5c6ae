// vestrel-import: changed images put back into a LEC file.
//
//   vestrel-import FILE.lec FOLDER -o NEW.lec
//
// Reads the images of FOLDER named as vestrel-export names them
// (c<costume>_t<table>_i<slot>.png) and, when FOLDER holds the exporter's
// index.json, the images' offsets from it; writes NEW.lec whole, masked
// like its input, or nothing. It never writes FILE.lec. Status 0 when
// NEW.lec is written, 1 when anything is refused (each refusal on standard
// error, naming its image), 2 for a usage error.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "core/error.h"
#include "core/file_names.h"
#include "core/platform.h"
#include "core/whole_file.h"
#include "import/import.h"
#include "lec/lecfile.h"
#include "version.h"

namespace {

constexpr int kRefusedStatus = 1;
constexpr int kUsageStatus = 2;
// No image of a costume comes near this as a PNG file; a larger file is
// refused before it is read into memory.
constexpr uint64_t kMaxImageFileSize = uint64_t{256} << 20;

const char kUsage[] =
    "Usage: vestrel-import [OPTIONS] FILE.lec FOLDER -o NEW.lec\n"
    "Puts the images of FOLDER, changed in a pixel editor, back into a copy of a LEC\n"
    "file. FILE.lec itself is never written.\n"
    "\n"
    "  -o, --output NEW.lec     write the new LEC file here (required)\n"
    "  -t, --transparent INDEX  colour-map index (0 to 31) that fully transparent\n"
    "                           pixels take, or none (default: 0, as vestrel-export)\n"
    "      --force              replace NEW.lec when it exists\n"
    "  -q, --quiet              no summary line\n"
    "  -h, --help               print this help and exit\n"
    "  -V, --version            print the version and exit\n"
    "\n"
    "FOLDER holds images named as vestrel-export names them, c<costume>_t<table>_i<slot>.png;\n"
    "other files are ignored. An unchanged image keeps its bytes; a changed one must use\n"
    "only the costume's colours. Offsets come from FOLDER/index.json when it gives them.\n"
    "Exit status: 0 when NEW.lec is written, 1 when anything is refused (nothing is\n"
    "written), 2 for a usage error.\n";

// Messages go through write_text, so that a console shows names in any
// letters; paths in them with the system's separator.
void say(const std::string &line) { write_text(stderr, "vestrel-import: " + line + "\n"); }

int usage_error(const std::string &message) {
    say(message + "\nTry 'vestrel-import --help' for more information.");
    return kUsageStatus;
}

int refused(const std::string &message) {
    say(message);
    return kRefusedStatus;
}

int print_help() {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The whole of a file, at most max_size bytes. False with the reason.
bool read_whole(const std::string &path, uint64_t max_size, std::vector<uint8_t> &bytes, std::string &reason) {
    FILE *file = open_file(path, "rb");
    uint64_t size = 0;
    if (!file || !open_file_size(file, size)) {
        reason = std::strerror(errno);
        if (file) std::fclose(file);
        return false;
    }
    if (size > max_size) {
        std::fclose(file);
        reason = "the file is " + std::to_string(size) + " bytes, too large for an image of a costume";
        return false;
    }
    bytes.resize(size_t(size));
    const bool read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    if (!read) reason = "it could not be read whole";
    return read;
}

struct Options {
    std::string lec, folder, output;
    int transparent = kDefaultTransparentIndex;
    bool force = false, quiet = false;
};

int run(const Options &o) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path input = fs_path(o.lec), output = fs_path(o.output);
    const std::string output_name = native_separators(o.output), folder_name = native_separators(o.folder);
    if (fs::exists(output, ec)) {
        if (fs::equivalent(input, output, ec)) return refused(output_name + " is the input file; vestrel-import never writes it");
        if (!o.force) return refused(output_name + " exists; nothing written (--force replaces it)");
    }
    LecFile lec;
    Error error;
    if (!read_lec_file(o.lec.c_str(), lec, error)) return refused(native_separators(o.lec) + ": " + error.explained());

    std::vector<ImageSubmission> images;
    ImageOffsets offsets;
    bool has_index = false;
    const fs::path folder = fs_path(o.folder);
    if (!fs::is_directory(folder, ec)) return refused(folder_name + ": not a folder");
    fs::directory_iterator it(folder, ec), end;
    if (ec) return refused(folder_name + ": " + ec.message());
    for (; it != end; it.increment(ec)) {
        const std::string name = utf8_string(it->path().filename());
        if (name == "index.json") has_index = true;
        ImageSubmission image;
        if (!parse_image_file_name(name, "png", image.costume, image.table, image.slot)) continue;
        image.name = name;
        images.push_back(std::move(image));
    }
    if (ec) return refused(folder_name + ": " + ec.message());
    std::sort(images.begin(), images.end(), [](const ImageSubmission &a, const ImageSubmission &b) {
        return std::tie(a.costume, a.table, a.slot) < std::tie(b.costume, b.table, b.slot);
    });
    std::vector<std::string> refusals;
    for (ImageSubmission &image : images) {
        std::string reason;
        if (!read_whole(utf8_string(folder / fs_path(image.name)), kMaxImageFileSize, image.png, reason)) {
            refusals.push_back(image.name + ": " + reason);
        }
    }
    if (has_index) {
        std::vector<uint8_t> text;
        std::string reason;
        if (!read_whole(utf8_string(folder / "index.json"), kMaxImageFileSize, text, reason) ||
            !read_image_offsets(std::string(text.begin(), text.end()), offsets, reason)) {
            refusals.push_back("index.json: " + reason);
        }
    }
    if (refusals.empty()) {
        ImportResult result;
        ImportOptions options;
        options.transparent = o.transparent;
        if (import_images(lec, images, offsets, options, result, refusals)) {
            if (!write_file_whole(o.output, result.file, error)) {
                return refused("cannot write " + output_name + ": " + error.explained());
            }
            if (!o.quiet) write_text(stderr, import_summary(result));
            return 0;
        }
    }
    for (const std::string &line : refusals) say(line);
    say("nothing written");
    return kRefusedStatus;
}

}  // namespace

int main(int argc, char **argv) {
    use_binary_standard_streams();
#ifdef _WIN32
    // Windows programs print their help for /? as well.
    for (int k = 1; k < argc; ++k) {
        if (std::string(argv[k]) == "/?") return print_help();
    }
#endif
    CLI::App app;
    app.set_help_flag();
    app.allow_extras();
    Options o;
    std::string transparent;
    bool help = false, version = false;
    std::vector<std::string> positional;
    app.add_option("-o,--output", o.output);
    app.add_option("-t,--transparent", transparent);
    app.add_flag("--force", o.force);
    app.add_flag("-q,--quiet", o.quiet);
    app.add_flag("-h,--help", help);
    app.add_flag("-V,--version", version);
    app.add_option("arguments", positional);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ArgumentMismatch &) {
        return usage_error(std::string("option '") + argv[argc - 1] + "' needs an argument");
    } catch (const CLI::ParseError &e) {
        return usage_error(e.what());
    }
    for (const std::string &extra : app.remaining()) {
        if (extra != "--") return usage_error("unknown option '" + extra + "'");
    }
    if (help) return print_help();
    if (version) {
        std::printf("vestrel-import %s\n", VESTREL_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (app.count("--transparent")) {
        if (transparent == "none") {
            o.transparent = kNoTransparentIndex;
        } else {
            const bool digits = !transparent.empty() && transparent.size() <= 2 &&
                                transparent.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stoi(transparent) > 31) {
                return usage_error("invalid transparent index '" + transparent + "' (a colour-map index, 0 to 31, or none)");
            }
            o.transparent = std::stoi(transparent);
        }
    }
    if (positional.size() != 2) return usage_error("give the LEC file and the folder of images");
    if (o.output.empty()) return usage_error("no output file given (-o NEW.lec)");
    o.lec = positional[0];
    o.folder = positional[1];
#ifdef _WIN32
    // The command prompt keeps the quote after a backslash: -o "C:\Out\"
    // arrives with a quote in it, which no Windows name holds.
    for (const std::string *name : {&o.lec, &o.folder, &o.output}) {
        const size_t quote = name->find('"');
        if (quote == std::string::npos) continue;
        return usage_error("'" + *name + "' holds a quote: a backslash right before a closing quote keeps the quote; "
                           "write \"" + name->substr(0, quote) + "\" without that backslash");
    }
#endif
    return run(o);
}
