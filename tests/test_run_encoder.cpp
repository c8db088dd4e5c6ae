// The run-length encoder: what it writes decodes back to the image, and no
// byte string the decoder reads as that image is shorter.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "lec/costume.h"
#include "lec/lecfile.h"
#include "lec/run_encoder.h"
#include "lec_builder.h"
#include "test_support.h"

namespace {

using lecb::Bytes;

// The fewest bytes of run data, over every byte string, that paint the
// image (row by row indices) as the decoder reads it. A run byte paints
// (byte >> shift) for (byte & mask) pixels; a length of 0 takes the length
// from the next byte (a second 0 paints nothing, so it never helps). The
// search tries every first byte and every second byte at every pixel
// position of the column order, whatever the encoder would choose.
size_t shortest_by_search(const std::vector<uint8_t> &pixels, int width, int height, int colours) {
    const size_t n = size_t(width) * size_t(height);
    std::vector<uint8_t> column_order(n);
    for (size_t k = 0; k < n; ++k) column_order[k] = pixels[(k % size_t(height)) * size_t(width) + k / size_t(height)];
    const int shift = colours == 32 ? 3 : 4;
    const unsigned mask = colours == 32 ? 7 : 15;
    constexpr size_t kUnreached = ~size_t{0};
    std::vector<size_t> best(n + 1, kUnreached);
    best[0] = 0;
    // A run of colour c and length len from position p paints what it
    // must when every pixel it reaches before the end is c.
    auto paints = [&](size_t p, unsigned c, unsigned len) {
        for (size_t k = p; k < std::min(n, p + len); ++k) {
            if (column_order[k] != c) return false;
        }
        return true;
    };
    for (size_t p = 0; p < n; ++p) {
        if (best[p] == kUnreached) continue;
        for (unsigned byte = 0; byte < 256; ++byte) {
            const unsigned c = byte >> shift, len = byte & mask;
            if (len != 0) {
                if (paints(p, c, len)) best[std::min(n, p + len)] = std::min(best[std::min(n, p + len)], best[p] + 1);
                continue;
            }
            for (unsigned second = 1; second < 256; ++second) {
                if (!paints(p, c, second)) break;  // longer runs of c fail too
                best[std::min(n, p + second)] = std::min(best[std::min(n, p + second)], best[p] + 2);
            }
        }
    }
    return best[n];
}

// The decoder's image of run data, through a file built around it.
std::vector<uint8_t> decode(const Bytes &runs, uint16_t width, uint16_t height, int colours) {
    lecb::CostumeSpec spec;
    spec.colors = colours;
    lecb::Image image;
    image.width = width;
    image.height = height;
    image.runs = runs;
    spec.images = {image};
    spec.tables = {{lecb::Slot::of(0)}};
    const Bytes file = lecb::lec_file({lecb::Room{{lecb::clut(lecb::ramp_palette())}, {lecb::costume(spec)}}});
    const LecFile lec = lec_of(file);
    Error error;
    Costume costume;
    EXPECT_TRUE(decode_costume_indices(lec.view(), lec.index.entries[0].costume_block, costume, error));
    const ImageSlot &slot = costume.tables[0].slots[0];
    return std::vector<uint8_t>(slot.pixels, slot.pixels + size_t(width) * height);
}

void expect_shortest_and_exact(const std::vector<uint8_t> &pixels, uint16_t width, uint16_t height, int colours) {
    std::vector<uint8_t> runs;
    encode_image_runs(pixels.data(), width, height, colours, runs);
    EXPECT_EQ(decode(Bytes(runs.begin(), runs.end()), width, height, colours), pixels)
        << width << " x " << height << " at " << colours << " colours";
    EXPECT_EQ(runs.size(), shortest_by_search(pixels, width, height, colours))
        << width << " x " << height << " at " << colours << " colours";
}

TEST(RunEncoder, EverySmallTwoColourImageIsShortestAndExact) {
    const std::pair<uint16_t, uint16_t> shapes[] = {{1, 1}, {1, 3}, {3, 1}, {2, 2}, {2, 3}, {3, 3}, {2, 5}};
    for (int colours : {16, 32}) {
        for (const auto &[w, h] : shapes) {
            const size_t n = size_t(w) * h;
            for (unsigned bits = 0; bits < (1u << n); ++bits) {
                std::vector<uint8_t> pixels(n);
                for (size_t k = 0; k < n; ++k) pixels[k] = (bits >> k & 1) ? uint8_t(colours - 1) : 0;
                expect_shortest_and_exact(pixels, w, h, colours);
            }
        }
    }
}

// One colour for L pixels: the lengths where one-byte runs end (7, 15)
// and where two-byte runs do (255, 510), on both sides.
TEST(RunEncoder, LongSpansAroundEveryLengthLimit) {
    for (int colours : {16, 32}) {
        for (uint16_t length : {1, 6, 7, 8, 9, 14, 15, 16, 17, 30, 31, 254, 255, 256, 262, 270, 271, 509, 510, 511, 525, 600}) {
            expect_shortest_and_exact(std::vector<uint8_t>(length, 3), 1, length, colours);
        }
    }
}

// Sprites: spans of every length, crossing from one column to the next.
TEST(RunEncoder, RandomSpritesAreShortestAndExact) {
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        const int colours = round % 2 ? 32 : 16;
        const uint16_t width = uint16_t(1 + random() % 12), height = uint16_t(1 + random() % 40);
        std::vector<uint8_t> column_order;
        while (column_order.size() < size_t(width) * height) {
            const uint8_t c = uint8_t(random() % unsigned(colours));
            const size_t span = 1 + random() % (round % 3 == 0 ? 300 : 20);
            column_order.insert(column_order.end(), span, c);
        }
        std::vector<uint8_t> pixels(size_t(width) * height);
        for (size_t k = 0; k < pixels.size(); ++k) pixels[(k % height) * width + k / height] = column_order[k];
        expect_shortest_and_exact(pixels, width, height, colours);
    }
}

// Run data drawn out to any length from the shortest to the longest
// (every pixel a two-byte run) paints the same image and has exactly that
// length; one byte shorter or longer is refused and appends nothing.
TEST(RunEncoder, RunsDrawnOutToEveryLengthPaintTheSameImage) {
    std::mt19937 random(11);
    struct Case {
        uint16_t width, height;
        int colours;
        size_t span_max;  // spans of 1 to span_max pixels in column order
    };
    for (const Case &c : {Case{1, 1, 16, 1}, Case{3, 5, 16, 4}, Case{4, 7, 32, 30}, Case{1, 300, 16, 300},
                          Case{2, 40, 32, 9}}) {
        std::vector<uint8_t> column_order;
        while (column_order.size() < size_t(c.width) * c.height) {
            column_order.insert(column_order.end(), 1 + random() % c.span_max, uint8_t(random() % unsigned(c.colours)));
        }
        std::vector<uint8_t> pixels(size_t(c.width) * c.height);
        for (size_t k = 0; k < pixels.size(); ++k) pixels[(k % c.height) * c.width + k / c.height] = column_order[k];
        std::vector<uint8_t> shortest;
        encode_image_runs(pixels.data(), c.width, c.height, c.colours, shortest);
        ASSERT_EQ(shortest_image_runs(pixels.data(), c.width, c.height, c.colours), shortest.size());
        const size_t longest = size_t(longest_image_runs(c.width, c.height));
        ASSERT_EQ(longest, 2 * pixels.size());
        for (size_t length = shortest.size(); length <= longest; ++length) {
            std::vector<uint8_t> runs{0xAB};  // appended to, not replaced
            ASSERT_TRUE(encode_image_runs_to(pixels.data(), c.width, c.height, c.colours, length, runs));
            ASSERT_EQ(runs.size(), length + 1);
            ASSERT_EQ(decode(Bytes(runs.begin() + 1, runs.end()), c.width, c.height, c.colours), pixels)
                << c.width << " x " << c.height << " in " << length << " bytes";
            // The decoder reads every byte: all of them belong to the record.
            ASSERT_EQ(image_run_length(ByteView{runs.data() + 1, length}, 0, c.width, c.height, c.colours), length);
            // Read back, the drawn-out runs give the shortest length of
            // the image they paint, as its pixels do.
            const ImageRuns read = read_image_runs(ByteView{runs.data() + 1, length}, 0, c.width, c.height, c.colours);
            ASSERT_TRUE(read.complete);
            ASSERT_EQ(read.shortest, shortest.size()) << c.width << " x " << c.height << " in " << length << " bytes";
        }
        for (size_t length : {shortest.size() - 1, longest + 1}) {
            std::vector<uint8_t> runs;
            EXPECT_FALSE(encode_image_runs_to(pixels.data(), c.width, c.height, c.colours, length, runs)) << length;
            EXPECT_TRUE(runs.empty());
        }
    }
}

}  // namespace
