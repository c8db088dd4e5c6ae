// The PCX encoder: the header of a 24-bit, three-plane file and the
// run-length stream of each row, red then green then blue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/pcx_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

RgbImage image(uint16_t w, uint16_t h, const std::vector<RgbColor> &pixels) { return RgbImage{w, h, pixels}; }

unsigned word_at(const Bytes &b, size_t at) { return unsigned(b[at] | (b[at + 1] << 8)); }

TEST(PcxWriter, HeaderStatesTheImage) {
    Bytes out;
    ASSERT_TRUE(encode_pcx(image(3, 2, std::vector<RgbColor>(6, RgbColor{1, 2, 3})), out));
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
        RgbImage picture;
        Bytes rows;  // everything after the 128-byte header
    } cases[] = {
        {"a run, a single sample, then one run through green and blue; rows never share a run",
         image(3, 2, {{200, 0, 0}, {200, 0, 0}, {7, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}}),
         {0xC2, 200, 7, 0xC6, 0, 0xC9, 255}},
        {"a single sample of 0xC0 or more needs its count byte",
         image(1, 1, {{192, 5, 5}}), {0xC1, 192, 0xC2, 5}},
        {"a run stops at 63 samples",
         image(70, 1, std::vector<RgbColor>(70, RgbColor{1, 2, 3})),
         {0xFF, 1, 0xC7, 1, 0xFF, 2, 0xC7, 2, 0xFF, 3, 0xC7, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        ASSERT_TRUE(encode_pcx(c.picture, out));
        ASSERT_GE(out.size(), 128u);
        EXPECT_EQ(Bytes(out.begin() + 128, out.end()), c.rows);
    }
}

TEST(PcxWriter, RefusesWhatItCannotHold) {
    for (const RgbImage &bad : {image(0, 1, {}), image(2, 2, {{1, 2, 3}})}) {
        Bytes out{1, 2};
        EXPECT_FALSE(encode_pcx(bad, out));
        EXPECT_EQ(last_error(), "not an image that PCX can hold");
    }
}

}  // namespace
