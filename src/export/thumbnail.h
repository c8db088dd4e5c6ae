// A LEC file's picture for a file manager: the first image of its first
// costume with images, scaled to the size asked for.
#pragma once

#include <cstdint>
#include <vector>

#include "encoders/png_writer.h"

struct ThumbnailSize {
    uint32_t width = 0, height = 0;
};

// width x height scaled, keeping its aspect, so that its longer side is
// size; the shorter side rounded to the nearest pixel, at least 1.
ThumbnailSize fit_within(uint32_t width, uint32_t height, uint32_t size);

// image scaled to width x height by the nearest pixel: each pixel takes
// the source pixel under its centre, so that a sprite keeps its hard edges
// and exact colours. pixels receives the indices; the image points into
// them and keeps image's palette and alpha.
IndexedImage scaled_image(const IndexedImage &image, ThumbnailSize to, std::vector<uint8_t> &pixels);
