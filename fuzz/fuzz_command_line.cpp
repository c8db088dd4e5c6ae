// Fuzz target: the command line of each program, read as the program reads
// it.
//
// The input is byte 0, the program (its value modulo kCommandLinePrograms,
// command_line_fixture.h: vestrel-export, vestrel-import,
// vestrel-thumbnailer), then the arguments, each ended by a zero byte (the
// last one by the input's end); at most kMaxArguments are taken. They go
// through the program's own parse (its options table and its checks after
// the table's, parse_options and the like, as its main calls them), with
// standard output and standard error caught in memory. The viewer reads
// no options: its one argument is the file.
//
// Checks:
//   - the outcome is one of three: the program runs (status 0, nothing
//     printed); it is done after printing what was asked (status 0: the
//     help, the version or the completion script on standard output,
//     nothing on standard error); or a usage error (status 2, nothing on
//     standard output, and on standard error "<program>: <reason>" with a
//     reason, then the way to the help);
//   - what a program runs with lies in its ranges: every value is one its
//     option's check accepts, written in the plain form the check gives,
//     and each program's own rules hold (files given, the ranges of numbers,
//     options that do not go together not together);
//   - the shared reader's result, written back as a command line
//     (--name=value for each value, the flags given, then -- and the
//     words), reads back the same.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "command_line_fixture.h"
#include "fuzz_support.h"
#include "vestrel-export/options.h"
#include "vestrel-import/options.h"
#include "vestrel-thumbnailer/options.h"

namespace {

constexpr size_t kMaxArguments = 64;

const Program &program_of(CommandLineProgram which) {
    switch (which) {
    case CommandLineProgram::Export: return export_program();
    case CommandLineProgram::Import: return import_program();
    case CommandLineProgram::Thumbnailer: break;
    }
    return thumbnailer_program();
}

// argv for arguments (which must outlive it), ended by a null pointer.
std::vector<char *> argv_of(std::vector<std::string> &arguments) {
    std::vector<char *> argv;
    for (std::string &a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

const OptionSpec *find_option(const Program &program, const std::string &long_name) {
    for (const OptionSpec &o : program.options) {
        if (long_name == o.long_name) return &o;
    }
    return nullptr;
}

// The command line that says what line says.
std::vector<std::string> command_line_of(const Program &program, const CommandLine &line) {
    std::vector<std::string> arguments{program.name};
    for (const auto &[name, value] : line.values) arguments.push_back(name + "=" + value);
    for (const auto &[name, given] : line.flags) {
        if (given) arguments.push_back(name);
    }
    arguments.push_back("--");
    arguments.insert(arguments.end(), line.words.begin(), line.words.end());
    return arguments;
}

// Standard output and standard error, caught while a parse runs.
struct Caught {
    std::string out, err;
};

template <typename Parse>
bool caught(Caught &c, Parse parse) {
    char *out_text = nullptr, *err_text = nullptr;
    size_t out_size = 0, err_size = 0;
    FILE *out = open_memstream(&out_text, &out_size);
    FILE *err = open_memstream(&err_text, &err_size);
    if (!out || !err) std::abort();
    FILE *const real_out = stdout, *const real_err = stderr;
    stdout = out;
    stderr = err;
    const bool result = parse();
    stdout = real_out;
    stderr = real_err;
    std::fclose(out);
    std::fclose(err);
    c.out.assign(out_text, out_size);
    c.err.assign(err_text, err_size);
    std::free(out_text);
    std::free(err_text);
    return result;
}

bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One of the three outcomes.
void check_outcome(const Program &program, bool runs, int status, const Caught &c) {
    fuzz_note(runs);
    fuzz_note(uint64_t(status));
    fuzz_note_bytes(c.out.data(), c.out.size());
    fuzz_note_bytes(c.err.data(), c.err.size());
    if (runs) {
        if (status != 0 || !c.out.empty() || !c.err.empty()) __builtin_trap();
        return;
    }
    if (status == 0) {
        if (c.out.empty() || !c.err.empty()) __builtin_trap();
        return;
    }
    if (status != 2 || !c.out.empty()) __builtin_trap();
    const std::string head = std::string(program.name) + ": ";
    const std::string tail = "\nTry '" + std::string(program.name) + " --help' for more information.\n";
    if (c.err.compare(0, head.size(), head) != 0 || !ends_with(c.err, tail) ||
        c.err.size() <= head.size() + tail.size()) {
        __builtin_trap();
    }
}

bool in(int value, const SettingRange &range) { return value >= range.min && value <= range.max; }
bool transparent_ok(int value) { return value == kNoTransparentIndex || in(value, kTransparentIndex); }

void check_export(const ExportOptions &o, const std::vector<std::string> &arguments) {
    if (o.files.empty() || o.output_dir.empty() || !in(o.fps, kFramesPerSecond) || !in(o.jobs, kExportJobs) ||
        !transparent_ok(o.transparent)) {
        __builtin_trap();
    }
    for (const auto &[low, high] : o.costumes) {
        if (low < 0 || high < low) __builtin_trap();
    }
    if (o.json && !o.list) __builtin_trap();
    if (o.html && (!o.gif || o.format == ImageFormat::Pcx)) __builtin_trap();
    if (o.format == ImageFormat::Pcx && o.transparent != kNoTransparentIndex) __builtin_trap();
    if (!o.changes_of.empty() &&
        (o.files.size() != 1 || o.list || o.sheet || o.gif || o.html || o.format != ImageFormat::Png)) {
        __builtin_trap();
    }
    // Every word that is no option is a file; none is lost or made up.
    if (o.files.size() > arguments.size()) __builtin_trap();
    fuzz_note(o.files.size());
    for (const std::string &file : o.files) fuzz_note_bytes(file.data(), file.size() + 1);
    fuzz_note_bytes(o.output_dir.data(), o.output_dir.size() + 1);
    fuzz_note_bytes(o.changes_of.data(), o.changes_of.size() + 1);
    fuzz_note(o.costumes.size());
    for (const auto &[low, high] : o.costumes) fuzz_note(uint64_t(low) << 32 | uint64_t(high));
    // The default number of jobs is the machine's cores: not noted.
    fuzz_note(uint64_t(o.fps) << 32 | uint64_t(uint32_t(o.transparent)));
    fuzz_note(uint64_t(o.format == ImageFormat::Pcx) | o.sheet << 1 | o.gif << 2 | o.html << 3 | o.list << 4 |
              o.json << 5 | o.force << 6 | o.quiet << 7);
}

void check_import(const ImportProgramOptions &o) {
    if ((o.output.empty() && !o.dry_run) || !transparent_ok(o.transparent)) __builtin_trap();
    for (const std::string *text : {&o.lec, &o.folder, &o.output}) fuzz_note_bytes(text->data(), text->size() + 1);
    fuzz_note(uint64_t(uint32_t(o.transparent)) << 4 | o.force | o.quiet << 1 | o.dry_run << 2 | o.other_file << 3);
}

void check_thumbnailer(const ThumbnailerOptions &o) {
    if (!in(int(o.size), kThumbnailSize)) __builtin_trap();
    fuzz_note_bytes(o.lec.data(), o.lec.size() + 1);
    fuzz_note_bytes(o.output.data(), o.output.size() + 1);
    fuzz_note(o.size);
}

// The shared reader's result: every value as its check leaves it, and it
// reads back the same from the command line it stands for.
void check_line(const Program &program, std::vector<std::string> arguments) {
    std::vector<char *> argv = argv_of(arguments);
    CommandLine line;
    int status = 0;
    Caught c;
    if (!caught(c, [&] { return read_command_line(program, int(argv.size()) - 1, argv.data(), line, status); })) {
        return;
    }
    for (const auto &[name, value] : line.values) {
        const OptionSpec *spec = find_option(program, name);
        if (!spec || !spec->value) __builtin_trap();
        std::string again = value;
        if (spec->check && (!spec->check(again).empty() || again != value)) __builtin_trap();
    }
    std::vector<std::string> written = command_line_of(program, line);
    std::vector<char *> written_argv = argv_of(written);
    CommandLine reread;
    if (!caught(c, [&] {
            return read_command_line(program, int(written_argv.size()) - 1, written_argv.data(), reread, status);
        }) ||
        reread.values != line.values || reread.flags != line.flags || reread.words != line.words) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const CommandLineProgram which = command_line_program(data[0]);
    std::vector<std::string> arguments = split_arguments(data + 1, size - 1, kMaxArguments);
    arguments.insert(arguments.begin(), program_of(which).name);
    std::vector<char *> argv = argv_of(arguments);
    const int argc = int(argv.size()) - 1;
    const Program &program = program_of(which);
    int status = -1;
    Caught c;
    switch (which) {
    case CommandLineProgram::Export: {
        ExportOptions o;
        const bool runs = caught(c, [&] { return parse_options(argc, argv.data(), o, status); });
        check_outcome(program, runs, status, c);
        if (runs) check_export(o, arguments);
        break;
    }
    case CommandLineProgram::Import: {
        ImportProgramOptions o;
        const bool runs = caught(c, [&] { return parse_import_options(argc, argv.data(), o, status); });
        check_outcome(program, runs, status, c);
        if (runs) check_import(o);
        break;
    }
    case CommandLineProgram::Thumbnailer: {
        ThumbnailerOptions o;
        const bool runs = caught(c, [&] { return parse_thumbnailer_options(argc, argv.data(), o, status); });
        check_outcome(program, runs, status, c);
        if (runs) check_thumbnailer(o);
        break;
    }
    }
    // The shared reader's round trip, on the lines a program runs with:
    // a refused line would read its error again.
    if (status == 0 && c.out.empty()) check_line(program, arguments);
    return 0;
}
