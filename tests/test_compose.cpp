// What the exporter composes from a decoded costume: here the animation
// frames of an image whose runs end before its last pixel.
#include <gtest/gtest.h>

#include <vector>

#include "export/compose.h"
#include "model/survey.h"
#include "lec/costume.h"
#include "lec/lecfile.h"
#include "lec_builder.h"
#include "test_support.h"

namespace {

// Pixels no run reached stay black in an animation, whatever entry is
// named transparent: none, or one the costume does not have (kUnpaintedIndex
// itself among them).
TEST(Compose, UnpaintedPixelsOfAnAnimationStayBlack) {
    lecb::CostumeSpec spec;
    for (int c = 0; c < 16; ++c) spec.color_map[size_t(c)] = uint8_t(c);
    lecb::Image image = lecb::image_of(2, 2, 0, 0, [](int, int) { return uint8_t(3); });
    image.runs = lecb::Bytes{0x32};  // colour 3, two pixels: the first column only
    spec.images = {image};
    spec.tables = {{lecb::Slot::of(0)}};
    const lecb::Bytes file = lecb::lec_file({lecb::Room{{lecb::clut(lecb::ramp_palette())}, {lecb::costume(spec)}}});
    const LecFile lec = lec_of(file);
    ASSERT_EQ(lec.index.count, 1);
    Error error;
    const CostumeSurvey s = survey_costumes(lec, {true})[0];
    Costume costume;
    ASSERT_TRUE(decode_costume_indices(lec.view(), lec.index.entries[0].costume_block, costume, error)) << error.text();

    for (int transparent : {-1, 3, int(kUnpaintedIndex)}) {
        std::vector<std::vector<uint8_t>> storage;
        const GifAnimation gif = table_animation(s, costume, 0, transparent, 10, storage);
        ASSERT_EQ(gif.frames.size(), 1u);
        const GifFrame &f = gif.frames[0];
        const uint8_t painted = transparent == 3 ? uint8_t(s.colors) : 3;
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(f.rows[size_t(y)][0], painted) << transparent;
            EXPECT_EQ(f.rows[size_t(y)][1], kUnpaintedIndex) << transparent;
        }
        EXPECT_EQ(gif.transparent, s.colors);
        ASSERT_EQ(gif.palette.size(), size_t(kUnpaintedIndex) + 1);
        const RgbColor black = gif.palette[kUnpaintedIndex];
        EXPECT_EQ(black.r | black.g | black.b, 0);
    }
}

}  // namespace
