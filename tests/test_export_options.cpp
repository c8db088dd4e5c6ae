// vestrel-export's own reading of its command line (its options.cpp,
// compiled in here): -j, --jobs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/defaults.h"
#include "export/export_run.h"
#include "options.h"

namespace {

// What one call of parse_options leaves behind: its return in go, the exit status it sets, the
// options it fills and all it writes to stderr; the status starts at -1, so a call that never sets
// it can be told apart.
struct Parsed {
    bool go = false;
    int status = -1;
    ExportOptions options;
    std::string err;
};

// The program name goes first, as argv[0]. The pointers in argv point into args, which lives until
// the call returns.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "vestrel-export");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    Parsed p;
    testing::internal::CaptureStderr();
    p.go = parse_options(int(argv.size()), argv.data(), p.options, p.status);
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

TEST(ExportOptions, JobsAreAPlainNumberInRangeOnePerCoreByDefault) {
    // The default for a command line without -j must itself lie in the accepted range.
    const int cores = export_jobs_default();
    EXPECT_GE(cores, kExportJobs.min);
    EXPECT_LE(cores, kExportJobs.max);
    const struct {
        std::vector<std::string> args;
        // The value given is the second-to-last argument of each case that has one. For {"-j",
        // "0", "-j", "2", "a.lec"} it is "2", and for a lone "a.lec" it is "(none)", which is only
        // a trace label.
        int jobs;  // 0: refused
    } cases[] = {
        {{"a.lec"}, cores},
        {{"-j", "1", "a.lec"}, 1},
        {{"--jobs", "3", "a.lec"}, 3},
        {{"-j", "08", "a.lec"}, 8},
        {{"-j", "256", "a.lec"}, 256},
        {{"-j", "0", "-j", "2", "a.lec"}, 2},  // the last one given counts
        {{"-j", "0", "a.lec"}, 0},
        {{"-j", "257", "a.lec"}, 0},
        {{"-j", "-2", "a.lec"}, 0},
        {{"--jobs", "two", "a.lec"}, 0},
        {{"-j", "", "a.lec"}, 0},
    };
    for (const auto &c : cases) {
        const std::string value = c.args.size() > 1 ? c.args[c.args.size() - 2] : "(none)";
        SCOPED_TRACE(value);
        const Parsed p = parse(c.args);
        if (c.jobs) {
            EXPECT_TRUE(p.go) << p.err;
            EXPECT_EQ(p.options.jobs, c.jobs);
            EXPECT_EQ(p.err, "");
        } else {
            EXPECT_FALSE(p.go);
            // Every refused number exits with status 2 and the same two-line message.
            EXPECT_EQ(p.status, 2);
            EXPECT_EQ(p.err, "vestrel-export: invalid number of jobs '" + value +
                                 "' (costumes at once, 1 to 256)\nTry 'vestrel-export --help' for more information.\n");
        }
    }
    // A -j at the end, with nothing after it, is refused with a message of its own.
    const Parsed missing = parse({"a.lec", "-j"});
    EXPECT_FALSE(missing.go);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("option '-j' needs an argument"), std::string::npos) << missing.err;
}

}  // namespace
