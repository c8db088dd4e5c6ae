// Indexed PNG images, through libpng.
#pragma once

#include <cstdint>
#include <vector>

#include "core/error.h"
#include "core/rgb.h"

struct IndexedImage {
    uint32_t width = 0, height = 0;
    std::vector<const uint8_t *> rows;  // height rows of width indices
    std::vector<RgbColor> palette;      // 1 to 256 entries
    // Alpha of the first entries of the palette (a tRNS chunk); the rest
    // are opaque. Empty for an opaque image.
    std::vector<uint8_t> alpha;
    // Compress by runs alone (zlib's run-length strategy) instead of
    // searching for repeats: for a sprite sheet, mostly runs of background
    // around the figures, a third of the time, for a file two to three
    // times larger (a few KiB for a costume's sheet). The still images keep
    // the default, smallest files.
    bool runs = false;
};

// Encodes image as an 8-bit palette PNG into out. False with the reason in
// error. compression_level is zlib's, 0 to 9, or -1 for zlib's default;
// only the fuzz targets change it, to 1: they check the encoding's work,
// not the size of its bytes.
bool encode_indexed_png(const IndexedImage &image, std::vector<uint8_t> &out, Error &error,
                        int compression_level = -1);
