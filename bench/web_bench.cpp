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
//   vestrel_web_bench write-large DIR
//                                  writes DIR/large.lec (make_demo --rooms 250
//                                  --costumes 146, about 238 MiB) and the PNG
//                                  of its first image with one pixel changed,
//                                  named as exported (c0_t0_i0.png), for the
//                                  page's long tasks on a large file
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "core/error.h"
#include "document/document.h"
#include "edited_image.h"
#include "lec/costume.h"
#include "lec/lecfile.h"

namespace {

double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool write_bytes(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(data, 1, size, f) == size;
    return f && std::fclose(f) == 0 && ok;
}

// The large file, and its first image edited. Costume 0 is the same in
// every file sprite_file makes, so the image is taken from a small one.
bool write_large(const std::string &folder) {
    const lecb::Bytes large = sprite_file(kLargeSpriteRooms, kLargeSpriteCostumesPerRoom, kSpriteTables,
                                          kSpriteImagesPerTable);
    if (!write_bytes(folder + "/large.lec", large.data(), large.size())) return false;
    const lecb::Bytes small = sprite_file(1, 1, kSpriteTables, kSpriteImagesPerTable);
    Document file;
    Error error;
    ImageSubmission image;
    if (!file.adopt(copy_to_buffer(small.data(), small.size()), small.size(), "small.lec", error) ||
        !file.survey({}, error) || !edited_first_image(file, image)) {
        return false;
    }
    return write_bytes(folder + "/" + image.name, image.png.data(), image.png.size());
}

int failed(const char *what, const Error &error) {
    std::fprintf(stderr, "vestrel_web_bench: %s: %s\n", what, error.line().c_str());
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vestrel_web_bench write DIR | write-large DIR | load FILE | decode FILE\n");
        return 2;
    }
    const std::string command = argv[1], path = argv[2];
    if (command == "write") {
        const lecb::Bytes many = many_costume_file();
        if (!write_bytes(path + "/many.lec", many.data(), many.size()) || !write_big_file(path + "/big.lec")) {
            std::fprintf(stderr, "vestrel_web_bench: cannot write into %s\n", path.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "write-large") {
        if (!write_large(path)) {
            std::fprintf(stderr, "vestrel_web_bench: cannot write the large file into %s\n", path.c_str());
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
