/*
 * Scales a size to fit within a bound, then resamples an indexed image to that size by nearest
 * pixel, writing into a buffer the caller owns.
 */
#include "export/thumbnail.h"

#include <algorithm>

ThumbnailSize fit_within(uint32_t width, uint32_t height, uint32_t size) {
    const uint64_t longer = std::max(width, height), shorter = std::min(width, height);
    // A zero-sized image gives 0 x 0.
    if (longer == 0) return {};
    // Rounds to the nearest pixel in 64 bits. For example, 300 x 200 fit to 128 gives (200*128 +
    // 150) / 300 = 85, so the result is 128 x 85.
    const uint32_t scaled = uint32_t(std::max<uint64_t>(1, (shorter * size + longer / 2) / longer));
    return width >= height ? ThumbnailSize{size, scaled} : ThumbnailSize{scaled, size};
}

IndexedImage scaled_image(const IndexedImage &image, ThumbnailSize to, std::vector<uint8_t> &pixels) {
    IndexedImage out;
    out.width = to.width;
    out.height = to.height;
    out.palette = image.palette;
    out.alpha = image.alpha;
    pixels.resize(size_t(to.width) * to.height);
    // The source column of each destination column, worked out once: the
    // one under the centre, (x + 1/2) * width / to.width, in integers.
    std::vector<uint32_t> column(to.width);
    for (uint32_t x = 0; x < to.width; ++x) {
        // For example, with a source width of 10 and a target of 4, the columns picked are 1, 3, 6
        // and 8.
        column[x] = uint32_t((uint64_t{2} * x + 1) * image.width / (uint64_t{2} * to.width));
    }
    for (uint32_t y = 0; y < to.height; ++y) {
        const uint8_t *source = image.rows[size_t((uint64_t{2} * y + 1) * image.height / (uint64_t{2} * to.height))];
        uint8_t *row = &pixels[size_t(y) * to.width];
        for (uint32_t x = 0; x < to.width; ++x) row[x] = source[column[x]];
        // Rows point into pixels, so pixels must not be resized or freed while out is in use.
        out.rows.push_back(row);
    }
    return out;
}
