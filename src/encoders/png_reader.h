// PNG images read back, through libpng: the pictures that a pixel editor
// saves after the exporter's files were changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/error.h"
#include "core/rgb.h"

// One colour with its opacity, 0 (transparent) to 255 (opaque).
struct RgbaColor {
    uint8_t r, g, b, a;
};

// A PNG image as the file holds it, at 8 bits a sample:
//   - a palette image keeps its indices (one byte a pixel, whatever its
//     bit depth) and its palette, each entry with the alpha of its tRNS
//     entry (opaque without one);
//   - any other (grey, grey with alpha, RGB, RGBA, 1 to 16 bits) becomes
//     RGBA, four bytes a pixel: grey spread to red, green and blue, a tRNS
//     colour key made transparent, 16-bit samples scaled to 8 bits.
// Samples are used as stored: no gamma, no colour profile is applied, as
// the colours must be matched exactly. Interlaced images are read whole.
struct PngPicture {
    uint32_t width = 0, height = 0;
    bool indexed = false;
    std::vector<RgbaColor> palette;  // indexed only: 1 to 256 entries
    std::vector<uint8_t> pixels;     // row by row: width bytes a row (indexed) or 4 x width (RGBA)
};

// Reads the PNG image of size bytes at data into out. An image wider or
// taller than max_side, or of more than max_pixels pixels, is refused
// after its header, before any memory is taken for it. False with the
// reason in error: "not a PNG image", "the PNG image is cut short", "the
// PNG image is damaged (...)", or the size refused.
bool read_png(const uint8_t *data, size_t size, uint32_t max_side, uint64_t max_pixels, PngPicture &out,
              Error &error);
