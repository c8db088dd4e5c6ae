// A picture's pixels read as a costume's colour-map entries: by index where
// the picture's palette starts with the costume's colours, by colour
// otherwise, the previous image choosing between entries of one colour;
// and the painting of the pixels the file never painted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/colour_match.h"
#include "lec/costume.h"

namespace {

constexpr RgbColor kRed{200, 0, 0}, kBlue{0, 0, 200}, kBlack{0, 0, 0};

CostumeColours colours_of(const std::vector<RgbColor> &rgb) {
    CostumeColours c;
    c.count = int(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) c.rgb[i] = rgb[i];
    return c;  // the entries past count stay black
}

RgbaColor opaque(RgbColor c) { return RgbaColor{c.r, c.g, c.b, 255}; }

// A w x h RGBA picture of the given pixels, row by row.
PngPicture rgba(uint32_t w, uint32_t h, const std::vector<RgbaColor> &pixels) {
    PngPicture p;
    p.width = w;
    p.height = h;
    for (const RgbaColor &c : pixels) p.pixels.insert(p.pixels.end(), {c.r, c.g, c.b, c.a});
    return p;
}

// A w x h palette picture.
PngPicture indexed(uint32_t w, uint32_t h, const std::vector<RgbaColor> &palette, const std::vector<uint8_t> &indices) {
    PngPicture p;
    p.width = w;
    p.height = h;
    p.indexed = true;
    p.palette = palette;
    p.pixels = indices;
    return p;
}

// The old image of a slot, 3 x 3, every pixel `index`; the memory around
// it holds the same index, so that a read past its edges would show.
struct OldImage {
    std::vector<uint8_t> memory;
    PreviousImage at(int dx, int dy) const { return PreviousImage{memory.data() + 3, 3, 3, dx, dy}; }
    explicit OldImage(uint8_t index) : memory(15, index) {}
};

// Entries 0 and 2 share red: the pixel keeps entry 2 where the old image,
// moved by (dx, dy), had it, and takes the lowest, 0, where it had another
// entry or lies outside it.
TEST(ColourMatch, ASharedColourFollowsThePreviousImageWhereItLies) {
    const CostumeColours colours = colours_of({kRed, kBlue, kRed});
    const PngPicture red = rgba(3, 3, std::vector<RgbaColor>(9, opaque(kRed)));
    const OldImage two(2), blue(1), unpainted(kUnpaintedIndex), past_the_colours(32);
    const struct {
        const char *name;
        PreviousImage previous;
        std::vector<uint8_t> indices;
    } cases[] = {
        {"no old image", PreviousImage{}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"in place", two.at(0, 0), {2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"moved right", two.at(-1, 0), {0, 2, 2, 0, 2, 2, 0, 2, 2}},
        {"moved left", two.at(1, 0), {2, 2, 0, 2, 2, 0, 2, 2, 0}},
        {"moved down", two.at(0, -1), {0, 0, 0, 2, 2, 2, 2, 2, 2}},
        {"moved up", two.at(0, 1), {2, 2, 2, 2, 2, 2, 0, 0, 0}},
        {"another colour's entry", blue.at(0, 0), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"unpainted, now red", unpainted.at(0, 0), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"an index past any colour", past_the_colours.at(0, 0), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> indices;
        std::string reason;
        EXPECT_TRUE(map_to_costume_colours(red, colours, 0, c.previous, indices, reason)) << c.name << ": " << reason;
        EXPECT_EQ(indices, c.indices) << c.name;
    }
}

TEST(ColourMatch, PicturesAreReadByIndexOnlyWhenTheirPaletteStartsWithTheColours) {
    const CostumeColours colours = colours_of({kRed, kBlue});
    const RgbaColor half_blue{0, 0, 200, 128};
    const struct {
        const char *name;
        PngPicture picture;
        std::vector<uint8_t> indices;
    } cases[] = {
        // By index, the alpha of the entries aside.
        {"the colours, no more", indexed(2, 1, {opaque(kRed), half_blue}, {1, 0}), {1, 0}},
        {"the colours and more", indexed(3, 1, {opaque(kRed), opaque(kBlue), opaque(kRed)}, {2, 1, 0}), {0, 1, 0}},
        // By colour.
        {"fewer entries than colours", indexed(2, 1, {opaque(kRed)}, {0, 0}), {0, 0}},
        {"the colours in another order", indexed(2, 1, {opaque(kBlue), opaque(kRed)}, {0, 1}), {1, 0}},
        {"RGBA", rgba(2, 1, {opaque(kBlue), opaque(kRed)}), {1, 0}},
        // Only width x height pixels are read, whatever the buffer holds past them.
        {"RGBA with bytes past its pixels", rgba(1, 1, {opaque(kBlue), half_blue}), {1}},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> indices;
        std::string reason;
        EXPECT_TRUE(map_to_costume_colours(c.picture, colours, 0, PreviousImage{}, indices, reason))
            << c.name << ": " << reason;
        EXPECT_EQ(indices, c.indices) << c.name;
    }
}

TEST(ColourMatch, APixelNoEntryTakesIsRefusedWithItsReason) {
    const CostumeColours colours = colours_of({kRed, kBlue});
    const OldImage unpainted(kUnpaintedIndex), red(0);
    const struct {
        const char *name;
        PngPicture picture;
        int transparent;
        PreviousImage previous;
        const char *reason;
    } cases[] = {
        {"transparent, past the colours", rgba(1, 1, {{0, 0, 0, 0}}), 2, {},
         "pixel (0, 0) is transparent, and the transparent entry 2 is not one of the costume's 2 colours"},
        {"partly transparent", rgba(1, 1, {{0, 0, 200, 128}}), 0, {},
         "pixel (0, 0) is partly transparent (alpha 128); a costume's pixels are opaque or, as entry 0, fully "
         "transparent"},
        // Black is no colour here, though the entries past the count are black.
        {"black", rgba(1, 1, {opaque(kBlack)}), 0, {},
         "pixel (0, 0) is #000000, not one of the costume's colours; the nearest is #C80000 (colour-map entry 0)"},
        {"black where the file painted", rgba(1, 1, {opaque(kBlack)}), 0, red.at(0, 0),
         "pixel (0, 0) is #000000, not one of the costume's colours; the nearest is #C80000 (colour-map entry 0)"},
        {"nearly black", rgba(1, 1, {opaque({1, 1, 1})}), 0, {},
         "pixel (0, 0) is #010101, not one of the costume's colours; the nearest is #C80000 (colour-map entry 0)"},
        // A palette whose entry differs from the costume's in one channel is
        // not the costume's: it is read by colour.
        {"palette off in red", indexed(1, 1, {opaque(kRed), opaque({1, 0, 200})}, {1}), 0, {},
         "pixel (0, 0) is #0100C8, not one of the costume's colours; the nearest is #0000C8 (colour-map entry 1)"},
        {"palette off in green", indexed(1, 1, {opaque(kRed), opaque({0, 1, 200})}, {1}), 0, {},
         "pixel (0, 0) is #0001C8, not one of the costume's colours; the nearest is #0000C8 (colour-map entry 1)"},
        {"index past the palette", indexed(2, 1, {opaque(kBlue), opaque(kRed)}, {1, 2}), 0, {},
         "pixel (1, 0) has index 2, past the end of the image's palette"},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> indices;
        std::string reason;
        EXPECT_FALSE(map_to_costume_colours(c.picture, colours, c.transparent, c.previous, indices, reason)) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
    // Black where the file never painted stays unpainted; another colour
    // there is read as any other.
    std::vector<uint8_t> indices;
    std::string reason;
    EXPECT_TRUE(map_to_costume_colours(rgba(1, 1, {opaque(kBlack)}), colours, 0, unpainted.at(0, 0), indices, reason))
        << reason;
    EXPECT_EQ(indices, std::vector<uint8_t>{uint8_t(kUnpaintedIndex)});
}

// Every pixel no entry takes is counted, and the first few named, in one
// refusal: a picture's faults are not found one a run.
TEST(ColourMatch, EveryPixelNoEntryTakesIsCountedInOneRefusal) {
    const CostumeColours colours = colours_of({kRed, kBlue});
    const RgbaColor odd = opaque({0x12, 0x34, 0x57}), soft{200, 0, 0, 128}, clear{0, 0, 0, 0}, red = opaque(kRed);
    const struct {
        const char *name;
        PngPicture picture;
        int transparent;
        const char *reason;
    } cases[] = {
        {"five foreign pixels", rgba(4, 2, {red, odd, odd, odd, odd, red, opaque(kBlack), red}), 0,
         "5 pixels are not of the costume's colours, first at (1, 0), (2, 0), (3, 0); the first is #123457, and "
         "the nearest is #0000C8 (colour-map entry 1)"},
        {"three, all named", rgba(3, 2, {odd, red, red, red, odd, odd}), 0,
         "3 pixels are not of the costume's colours, at (0, 0), (1, 1), (2, 1); the first is #123457, and the "
         "nearest is #0000C8 (colour-map entry 1)"},
        {"two partly transparent", rgba(2, 1, {soft, RgbaColor{0, 0, 200, 1}}), 0,
         "2 pixels are partly transparent, at (0, 0), (1, 0) (the first alpha 128); a costume's pixels are opaque "
         "or, as entry 0, fully transparent"},
        {"every kind at once", rgba(4, 2, {clear, odd, soft, red, clear, odd, red, clear}), -1,
         "3 pixels are transparent, at (0, 0), (0, 1), (3, 1), and no colour-map entry is transparent (-t none). "
         "pixel (2, 0) is partly transparent (alpha 128); a costume's pixels are opaque or, as entry -t N, fully "
         "transparent. 2 pixels are not of the costume's colours, at (1, 0), (1, 1); the first is #123457, and "
         "the nearest is #0000C8 (colour-map entry 1)"},
        {"indices past the palette", indexed(5, 1, {red, opaque(kBlue)}, {2, 0, 7, 9, 4}), 0,
         "4 pixels have indices past the end of the image's palette, first at (0, 0), (2, 0), (3, 0) (the first "
         "2)"},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> indices;
        std::string reason;
        EXPECT_FALSE(map_to_costume_colours(c.picture, colours, c.transparent, PreviousImage{}, indices, reason))
            << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

// Unpainted pixels take the lowest black entry, or are refused without one.
TEST(ColourMatch, UnpaintedPixelsTakeTheLowestBlack) {
    constexpr uint8_t U = kUnpaintedIndex;
    const struct {
        std::vector<RgbColor> colours;
        int black;  // -1: refused
    } cases[] = {
        {{kRed, kBlue}, -1},  // the entries past the count are black, and not the costume's
        {{kBlack, kRed}, 0},
        {{kRed, kBlack, kBlack}, 1},
        {{{0, 9, 9}, {9, 9, 0}, {9, 0, 9}, kBlack}, 3},  // a channel of 0 is not black
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> indices{1, U, 0, U};
        std::string reason;
        const bool painted = paint_unpainted(indices, 2, colours_of(c.colours), reason);
        EXPECT_EQ(painted, c.black >= 0) << c.colours.size();
        if (painted) {
            const uint8_t b = uint8_t(c.black);
            EXPECT_EQ(indices, (std::vector<uint8_t>{1, b, 0, b}));
        } else {
            EXPECT_EQ(reason, "pixel (1, 0) is #000000 where the file never painted it, and black is not one of "
                              "the costume's colours");
        }
    }
}

}  // namespace
