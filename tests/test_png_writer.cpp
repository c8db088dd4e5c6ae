// The PNG encoder: what it refuses before libpng sees it, libpng's own
// refusal carried back, and the compression level it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "encoders/png_reader.h"
#include "encoders/png_writer.h"

namespace {

// A w x h image of index (x + y) % colours, with its pixels.
struct Sprite {
    std::vector<uint8_t> pixels;
    IndexedImage image;

    Sprite(uint32_t w, uint32_t h, int colours) : pixels(size_t(w) * h) {
        image.width = w;
        image.height = h;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) pixels[y * w + x] = uint8_t((x + y) % uint32_t(colours));
            image.rows.push_back(&pixels[y * w]);
        }
        for (int i = 0; i < colours; ++i) image.palette.push_back(RgbColor{uint8_t(i), uint8_t(2 * i), 9});
    }
};

TEST(PngWriter, RefusesWhatPngCannotHold) {
    const struct {
        const char *name;
        void (*spoil)(IndexedImage &);
    } cases[] = {
        {"no palette", [](IndexedImage &i) { i.palette.clear(); }},
        {"257 colours", [](IndexedImage &i) { i.palette.resize(257); }},
        {"more alpha than colours", [](IndexedImage &i) { i.alpha.assign(i.palette.size() + 1, 0); }},
        {"a row too few", [](IndexedImage &i) { i.rows.pop_back(); }},
        {"width 0", [](IndexedImage &i) { i.width = 0; }},
        {"height 0", [](IndexedImage &i) { i.height = 0; }},
    };
    for (const auto &c : cases) {
        Sprite s(3, 2, 4);
        c.spoil(s.image);
        std::vector<uint8_t> out;
        Error error;
        EXPECT_FALSE(encode_indexed_png(s.image, out, error)) << c.name;
        EXPECT_EQ(error.text(), "not an image that PNG can hold") << c.name;
    }
    // At the edges, 256 colours each with its alpha is an image.
    Sprite full(3, 2, 256);
    full.image.alpha.assign(256, 7);
    std::vector<uint8_t> out;
    Error error;
    EXPECT_TRUE(encode_indexed_png(full.image, out, error)) << error.text();
}

// What passes the checks above and libpng still refuses comes back as
// libpng's reason (it reports by a long jump, which must land).
TEST(PngWriter, LibpngsRefusalIsCarriedBack) {
    Sprite s(1, 1, 2);
    s.image.width = 0x80000000u;  // past PNG's 31 bits; no row is read
    std::vector<uint8_t> out;
    Error error;
    EXPECT_FALSE(encode_indexed_png(s.image, out, error));
    EXPECT_NE(error.text().find("IHDR"), std::string::npos) << error.text();
}

// Level 0 stores the rows as they are; the default compresses them. Both
// read back as the same pixels.
TEST(PngWriter, TakesTheCompressionLevelItIsGiven) {
    const Sprite s(64, 64, 4);
    std::vector<uint8_t> stored, compressed;
    Error error;
    ASSERT_TRUE(encode_indexed_png(s.image, stored, error, 0)) << error.text();
    ASSERT_TRUE(encode_indexed_png(s.image, compressed, error)) << error.text();
    EXPECT_GT(stored.size(), 64u * 65);  // every row and its filter byte
    EXPECT_LT(compressed.size(), 64u * 65 / 4);
    for (const auto *png : {&stored, &compressed}) {
        PngPicture back;
        ASSERT_TRUE(read_png(png->data(), png->size(), 64, 64 * 64, back, error)) << error.text();
        EXPECT_TRUE(back.indexed);
        EXPECT_EQ(back.pixels, s.pixels);
    }
}

}  // namespace
