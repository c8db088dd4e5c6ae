// Replays fuzz inputs without libFuzzer, so that any build (a 32-bit one
// among them) runs the targets' code on the inputs the fuzzer kept.
//
//   replay_TARGET [--seconds N] PATH...
//
// Each PATH is a file, or a folder whose files are taken in the order of
// their names. Every input goes to the target once, and one line is
// printed for it: "NAME DIGEST", NAME being the file's name and DIGEST what
// the target noted of it (fuzz_note, fuzz_support.h) as 16 hexadecimal
// digits. Two builds that print the same lines reached the same results.
//
// An input that takes more than N seconds (default 10) is a hang: the
// program prints "HANG NAME" on standard error and ends with status 3. A
// target that traps ends it as the trap does.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

// The name of the input being run, for the hang message; written before
// the alarm is set, read only by the handler.
char current[4096];

void on_alarm(int) {
    const char head[] = "HANG ";
    (void)!write(STDERR_FILENO, head, sizeof head - 1);
    (void)!write(STDERR_FILENO, current, strlen(current));
    (void)!write(STDERR_FILENO, "\n", 1);
    _exit(3);
}

std::vector<std::filesystem::path> inputs_of(const std::filesystem::path &path) {
    if (!std::filesystem::is_directory(path)) return {path};
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char **argv) {
    unsigned seconds = 10;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = unsigned(std::strtoul(argv[++i], nullptr, 10));
            continue;
        }
        for (auto &p : inputs_of(argv[i])) inputs.push_back(std::move(p));
    }
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    signal(SIGALRM, on_alarm);
    for (const auto &path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 2;
        }
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        std::snprintf(current, sizeof current, "%s", path.filename().c_str());
        fuzz_answer_reset();
        alarm(seconds);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        alarm(0);
        // Line by line: the answers before a hang are printed too.
        std::printf("%s %016" PRIx64 "\n", current, fuzz_answer_reset());
        std::fflush(stdout);
    }
    return 0;
}
