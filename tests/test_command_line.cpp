// The command line both programs read: the shared options, the checks of
// their values, --help and --version winning over bad values, and the
// usage errors in the programs' own words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line/command_line.h"

namespace {

Program test_program() {
    // A program with one valued option, -o, beside the shared transparent, force, quiet, help and
    // version options.
    Program p{"prog", "", {}};
    p.options = {
        {"-o", "--output", "FOLDER", "where to write", ValueCheck(), "", true},
        transparent_option("index ({min} to {max}), or none (default: {default})"),
        force_option("replace"),
        quiet_option("say less"),
        help_option(),
        version_option(),
    };
    // The usage is built from options_help, so the --help test compares the exact text.
    p.usage = "Usage: prog [OPTIONS] FILE\n" + options_help(p.options);
    return p;
}

struct Outcome {
    bool go;
    int status;
    CommandLine line;
    std::string out, err;
};

Outcome run(std::vector<std::string> args) {
    // "prog" becomes argv[0]. The argv pointers point into args, which lives until run returns.
    args.insert(args.begin(), "prog");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    Outcome r{};
    // Both streams are captured, so each test can compare exactly what was printed, including
    // nothing.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // go false means the program should stop and exit with status.
    r.go = read_command_line(test_program(), int(argv.size()), argv.data(), r.line, r.status);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

// Every usage error ends with this line.
const char *const kTry = "\nTry 'prog --help' for more information.\n";

struct TransparentCase {
    std::vector<std::string> args;
    const char *value;  // the value read, nullptr when refused
    int index;          // its index, for an accepted value
};

TEST(CommandLine, TransparentValuesAreDecimalIndicesInRangeOrNone) {
    const TransparentCase cases[] = {
        {{"-t", "007"}, "7", 7},
        {{"--transparent", "31"}, "31", 31},
        {{"-t", "0"}, "0", 0},
        {{"-t", "none"}, "none", kNoTransparentIndex},
        {{"-t", "40", "-t", "3"}, "3", 3},  // the last one given counts
        {{"-t", "32"}, nullptr, 0},
        {{"-t", "0x1"}, nullptr, 0},
        {{"-t", " 1"}, nullptr, 0},
        {{"-t", "None"}, nullptr, 0},
        {{"-t", "3", "-t", "1234567890"}, nullptr, 0},
    };
    for (const TransparentCase &c : cases) {
        SCOPED_TRACE(c.args.back());
        const Outcome r = run(c.args);
        if (c.value) {
            ASSERT_TRUE(r.go) << r.err;
            EXPECT_EQ(r.status, 0);
            // The stored value is the normalised index, so "007" is kept as "7".
            EXPECT_EQ(r.line.values.at("--transparent"), c.value);
            EXPECT_EQ(transparent_value(r.line.values.at("--transparent")), c.index);
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_FALSE(r.go);
            EXPECT_EQ(r.status, 2);
            // A refusal exits with 2, quotes the raw argument and states the range.
            EXPECT_EQ(r.err, "prog: invalid transparent index '" + c.args.back() +
                                 "' (a colour-map index, 0 to 31, or none)" + kTry);
        }
        EXPECT_EQ(r.out, "");
    }
}

TEST(CommandLine, WordsFlagsAndValuesComeBackApart) {
    // Words are the non-option arguments, in order. -o takes "out" as its value, and -q is
    // recorded under its long name.
    const Outcome r = run({"a.lec", "--force", "-o", "out", "b", "-q"});
    ASSERT_TRUE(r.go) << r.err;
    EXPECT_EQ(r.line.words, (std::vector<std::string>{"a.lec", "b"}));
    EXPECT_TRUE(r.line.flag("--force"));
    EXPECT_TRUE(r.line.flag("--quiet"));
    EXPECT_FALSE(r.line.flag("--help"));
    EXPECT_TRUE(r.line.given("--output"));
    EXPECT_FALSE(r.line.given("--transparent"));
    EXPECT_EQ(r.line.values.at("--output"), "out");
}

TEST(CommandLine, HelpAndVersionWinOverBadValues) {
    // -t 99 is out of range, but --help, given later, still wins: status 0, usage on stdout,
    // nothing on stderr.
    const Outcome help = run({"-t", "99", "--help"});
    EXPECT_FALSE(help.go);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, test_program().usage);
    EXPECT_EQ(help.err, "");
    // The range and default in the help come from the setting.
    EXPECT_NE(help.out.find("  -t, --transparent INDEX  index (0 to 31), or none (default: 0)\n"),
              std::string::npos)
        << help.out;

    // --version wins too, whether given before or after the bad value.
    const Outcome version = run({"--version", "-t", "99"});
    EXPECT_FALSE(version.go);
    EXPECT_EQ(version.status, 0);
    // Only the "prog " prefix and the final newline are fixed; the rest of the version text is not
    // checked.
    EXPECT_EQ(version.out.rfind("prog ", 0), 0u) << version.out;
    EXPECT_EQ(version.out.back(), '\n');
    EXPECT_EQ(version.err, "");
}

TEST(CommandLine, UsageErrorsAreToldInTheProgramsWords) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"a.lec", "--bogus"}, "prog: unknown option '--bogus'"},
        {{"a.lec", "-t"}, "prog: option '-t' needs an argument"},
    };
    for (const auto &[args, message] : cases) {
        const Outcome r = run(args);
        EXPECT_FALSE(r.go);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, message + kTry);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
