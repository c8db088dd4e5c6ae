// A picture's pixels as a costume's colour-map indices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/rgb.h"
#include "encoders/png_reader.h"
#include "lec/costume.h"

// The colours a costume paints with: the room palette's colours of its
// colour-map entries 0 to count - 1.
struct CostumeColours {
    int count = 0;
    RgbColor rgb[kColorMapSize] = {};
};

// The image a slot held, for the choice between entries of one colour:
// pixel (x, y) of the new image stands where pixel (x + dx, y + dy) of the
// old one stood (dx and dy from the change of the image's offsets, so that
// both are placed alike around the reference point).
struct PreviousImage {
    const uint8_t *pixels = nullptr;  // width x height indices, row by row
    int width = 0, height = 0;
    int dx = 0, dy = 0;
};

// Where a picture cut from a larger one (a frame of a sprite sheet) lies in
// it: messages count its pixels from the larger picture's corner, which is
// the file the user edits.
struct PictureCorner {
    uint32_t x = 0, y = 0;
};

// Maps every pixel of picture to a colour-map index, into indices (width x
// height, row by row):
//   - A palette picture whose first `count` entries are the costume's
//     colours in order, as the exporter writes them, is read by index:
//     indices below count are taken as they are (their alpha does not
//     matter); any other index is read by its colour, as below.
//   - Any other picture is read by colour. A fully transparent pixel takes
//     the index `transparent` (-1: none, and such a pixel is refused); a
//     partly transparent pixel is refused; an opaque one takes the entry
//     of its colour. Where several entries share that colour, the pixel
//     keeps the entry it had in the previous image when that entry is one
//     of them, otherwise it takes the lowest.
//   - A pixel that the file never painted (kUnpaintedIndex, in a damaged
//     image; black) stays unpainted where the picture still has it black,
//     so that an unchanged image compares equal to the file's.
// False with the reason in reason, naming the pixel by its position from
// the top left corner, its colour and the costume's nearest colour; where
// several pixels fail, every one is counted, by kind, and the first three
// of each kind named ("6 pixels are not of the costume's colours, first at
// (3, 4), (4, 4), (5, 4); the first is ..."), so that one run shows all.
bool map_to_costume_colours(const PngPicture &picture, const CostumeColours &colours, int transparent,
                            const PreviousImage &previous, std::vector<uint8_t> &indices, std::string &reason,
                            PictureCorner corner = {});

// True when picture is read by index: a palette picture whose first
// colours.count entries are the costume's colours in order.
bool palette_in_order(const PngPicture &picture, const CostumeColours &colours);

// An image that changed is written whole: its unpainted pixels, black,
// take the costume's lowest black entry. False, with the first such pixel
// in reason, when black is none of the costume's colours.
bool paint_unpainted(std::vector<uint8_t> &indices, uint32_t width, const CostumeColours &colours,
                     std::string &reason);

// A colour as "#RRGGBB".
std::string colour_text(RgbColor c);
