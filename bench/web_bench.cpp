// The native half of the web page's benchmark (bench/web_bench.py): the
// same work that the page does in the browser, timed here in the Release
// build, one run per call, so that the script can interleave the two.
//
//   vestrel_web_bench write DIR    writes DIR/big.lec (256 MiB, 4096
//                                  costumes) and DIR/many.lec (1,000 costumes)
//   vestrel_web_bench load FILE    milliseconds to read, unmask and index FILE
//   vestrel_web_bench decode FILE  milliseconds to decode every costume of
//                                  FILE into colour-map indices (loaded first,
//                                  untimed)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "core/error.h"
#include "lec/costume.h"
#include "lec/lecfile.h"

namespace {

double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int failed(const char *what, const Error &error) {
    std::fprintf(stderr, "vestrel_web_bench: %s: %s\n", what, error.line().c_str());
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vestrel_web_bench write DIR | load FILE | decode FILE\n");
        return 2;
    }
    const std::string command = argv[1], path = argv[2];
    if (command == "write") {
        const lecb::Bytes many = many_costume_file();
        FILE *f = std::fopen((path + "/many.lec").c_str(), "wb");
        const bool ok = f && std::fwrite(many.data(), 1, many.size(), f) == many.size();
        if (!f || std::fclose(f) != 0 || !ok || !write_big_file(path + "/big.lec")) {
            std::fprintf(stderr, "vestrel_web_bench: cannot write into %s\n", path.c_str());
            return 1;
        }
        return 0;
    }
    LecFile file;
    Error error;
    if (command == "load") {
        const auto start = std::chrono::steady_clock::now();
        if (!read_lec_file(path.c_str(), file, error)) return failed("load", error);
        const double ms = milliseconds_since(start);
        std::printf("%.3f %d\n", ms, file.index.count);
        return 0;
    }
    if (command == "decode") {
        if (!read_lec_file(path.c_str(), file, error)) return failed("load", error);
        Costume costume;
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < file.index.count; ++n) {
            if (!decode_costume_indices(file.view(), file.index.entries[size_t(n)].costume_block, costume, error)) {
                return failed("decode", error);
            }
        }
        const double ms = milliseconds_since(start);
        std::printf("%.3f %d\n", ms, file.index.count);
        return 0;
    }
    std::fprintf(stderr, "vestrel_web_bench: no command %s\n", command.c_str());
    return 2;
}
