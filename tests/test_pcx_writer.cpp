// The PCX encoder: the header of a 24-bit, three-plane file and the
// run-length stream of each row, red then green then blue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "encoders/pcx_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An image whose pixel i has colour i of colours (so each index is its own
// colour); the fixture keeps both alive.
struct Picture {
    uint16_t width, height;
    std::vector<RgbColor> colours;  // one per pixel, row by row
    std::vector<uint8_t> indices;
    RgbColor palette[256] = {};

    Picture(uint16_t w, uint16_t h, std::vector<RgbColor> c) : width(w), height(h), colours(std::move(c)) {
        for (size_t i = 0; i < colours.size(); ++i) {
            indices.push_back(uint8_t(i));
            palette[i] = colours[i];
        }
    }
    PcxImage image() const { return PcxImage{width, height, indices.data(), palette}; }
};

unsigned word_at(const Bytes &b, size_t at) { return unsigned(b[at] | (b[at + 1] << 8)); }

TEST(PcxWriter, HeaderStatesTheImage) {
    Bytes out;
    Error error;
    ASSERT_TRUE(encode_pcx(Picture(3, 2, std::vector<RgbColor>(6, RgbColor{1, 2, 3})).image(), out, error));
    ASSERT_GE(out.size(), 128u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{10, 5, 1, 8}));
    EXPECT_EQ(word_at(out, 4), 0u);
    EXPECT_EQ(word_at(out, 6), 0u);
    EXPECT_EQ(word_at(out, 8), 2u);   // x max
    EXPECT_EQ(word_at(out, 10), 1u);  // y max
    EXPECT_EQ(word_at(out, 12), 320u);
    EXPECT_EQ(word_at(out, 14), 200u);
    EXPECT_EQ(Bytes(out.begin() + 16, out.begin() + 65), Bytes(49, 0));  // palette and reserved byte
    EXPECT_EQ(out[65], 3);              // planes
    EXPECT_EQ(word_at(out, 66), 3u);    // bytes of a plane line: the width, odd as it is
    EXPECT_EQ(word_at(out, 68), 1u);
    EXPECT_EQ(word_at(out, 70), 3u);
    EXPECT_EQ(word_at(out, 72), 2u);
    EXPECT_EQ(Bytes(out.begin() + 74, out.begin() + 128), Bytes(54, 0));
}

TEST(PcxWriter, RowsAreRunsAcrossThePlanes) {
    const struct Case {
        const char *name;
        Picture picture;
        Bytes rows;  // everything after the 128-byte header
    } cases[] = {
        {"a run, a single sample, then one run through green and blue; rows never share a run",
         Picture(3, 2, {{200, 0, 0}, {200, 0, 0}, {7, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}}),
         {0xC2, 200, 7, 0xC6, 0, 0xC9, 255}},
        {"a single sample of 0xC0 or more needs its count byte", Picture(1, 1, {{192, 5, 5}}), {0xC1, 192, 0xC2, 5}},
        {"a run stops at 63 samples", Picture(70, 1, std::vector<RgbColor>(70, RgbColor{1, 2, 3})),
         {0xFF, 1, 0xC7, 1, 0xFF, 2, 0xC7, 2, 0xFF, 3, 0xC7, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        Error error;
        ASSERT_TRUE(encode_pcx(c.picture.image(), out, error));
        ASSERT_GE(out.size(), 128u);
        EXPECT_EQ(Bytes(out.begin() + 128, out.end()), c.rows);
    }
}

TEST(PcxWriter, RefusesWhatItCannotHold) {
    const uint8_t pixel = 0;
    const RgbColor palette[256] = {};
    for (const PcxImage &bad : {PcxImage{0, 1, &pixel, palette}, PcxImage{1, 1, nullptr, palette},
                                PcxImage{1, 1, &pixel, nullptr}}) {
        Bytes out{1, 2};
        Error error;
        EXPECT_FALSE(encode_pcx(bad, out, error));
        EXPECT_EQ(error.text(), "not an image that PCX can hold");
    }
}

}  // namespace
