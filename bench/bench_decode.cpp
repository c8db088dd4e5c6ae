// (a) Decoding a costume of many images, against the same run-length data
// decoded into a plain byte array: the core's decode into images of
// colour-map indices, and the viewer's, which makes 32-bit bitmaps of them.
#include <benchmark/benchmark.h>

#include <allegro.h>

#include <cstdlib>
#include <vector>

#include "bench_support.h"
#include "viewer/tables.h"
#include "lec/costume.h"
#include "lec/palette.h"
#include "lec/lecfile.h"
#include "viewer/bitmaps.h"

namespace {


struct Decoded {
    uint16_t width, height;
    lecb::Bytes runs;
};

std::vector<Decoded> encoded_images(const lecb::CostumeSpec &spec) {
    std::vector<Decoded> out;
    for (const lecb::Image &img : spec.images) out.push_back({img.width, img.height, lecb::encode_runs(img, 16)});
    return out;
}

uint64_t pixels_of(const lecb::CostumeSpec &spec) {
    uint64_t n = 0;
    for (const auto &table : spec.tables) {
        for (const lecb::Slot &s : table) n += uint64_t(spec.images[size_t(s.image)].width) * spec.images[size_t(s.image)].height;
    }
    return n;
}

// The baseline: the plainest decoder of the same runs, 16 colours, column
// order, into a reused byte array with one byte per pixel.
void decode_to_bytes(const Decoded &img, uint8_t *out) {
    const int w = img.width, h = img.height;
    int x = 0, y = 0;
    size_t pos = 0;
    while (x < w && pos < img.runs.size()) {
        const uint8_t run = img.runs[pos++];
        const uint8_t c = run >> 4;
        unsigned length = run & 0x0F;
        if (length == 0) length = img.runs[pos++];
        while (length-- > 0 && x < w) {
            out[size_t(y) * size_t(w) + size_t(x)] = c;
            if (++y == h) {
                y = 0;
                ++x;
            }
        }
    }
}

}  // namespace

static void BM_DecodeBaseline_ByteArray(benchmark::State &state) {
    const lecb::CostumeSpec spec = many_image_costume();
    const std::vector<Decoded> images = encoded_images(spec);
    std::vector<uint8_t> out(40 * 72);
    for (auto _ : state) {
        for (const Decoded &img : images) decode_to_bytes(img, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(double(pixels_of(spec)) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeBaseline_ByteArray);

// The core's decode: every image as colour-map indices, in one store.
static void BM_DecodeIndices(benchmark::State &state) {
    const lecb::CostumeSpec spec = many_image_costume();
    bench_load_bytes(lecb::lec_file({lecb::Room{{lecb::clut(lecb::ramp_palette())}, {lecb::costume(spec)}}}));
    Costume decoded;
    Error error;
    for (auto _ : state) {
        if (!decode_costume_indices(loaded_file().view(), loaded_file().index.entries[0].costume_block, decoded, error)) {
            state.SkipWithError("decode failed");
        }
        decoded.release_pixels();
    }
    state.counters["pixels/s"] = benchmark::Counter(double(pixels_of(spec)) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    document.close();
}
BENCHMARK(BM_DecodeIndices);

// decode_costume as the viewer calls it: the core's decode, then every
// image into a new 32-bit bitmap, which the viewer releases before the
// next costume.
static void BM_DecodeCostume32(benchmark::State &state) {
    bench_start();
    const lecb::CostumeSpec spec = many_image_costume();
    bench_load_bytes(lecb::lec_file({lecb::Room{{lecb::clut(lecb::ramp_palette())}, {lecb::costume(spec)}}}));
    load_room_palette(loaded_file().index.entries[0].palette_block);
    for (auto _ : state) {
        if (!decode_costume(loaded_file().index.entries[0].costume_block)) state.SkipWithError("decode failed");
        release_costume_bitmaps();
    }
    state.counters["pixels/s"] = benchmark::Counter(double(pixels_of(spec)) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    document.close();
}
BENCHMARK(BM_DecodeCostume32);
