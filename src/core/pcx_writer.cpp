/*
 * Encodes an RGB image as a 24-bit, three-plane, run-length PCX: a 128-byte header, then each
 * row's red, green and blue samples packed as one stream, where a run may cross from one plane
 * into the next.
 */
#include "core/pcx_writer.h"

#include <new>

#include "core/error.h"

namespace {

void put16(uint8_t *at, unsigned value) {
    at[0] = uint8_t(value & 0xFF);
    at[1] = uint8_t(value >> 8);
}

// Appends one row: the red, green and blue planes as one run-length stream.
void encode_row(const RgbColor *row, unsigned width, std::vector<uint8_t> &out) {
    unsigned count = 0;
    uint8_t run = 0;
    auto flush = [&] {
        // A lone byte of 0xC0 or more would read as a count, so it gets count 0xC1; one pixel
        // (200,200,7) gives C2 C8 07.
        if (count > 1 || (run & 0xC0) == 0xC0) out.push_back(uint8_t(0xC0 | count));
        out.push_back(run);
    };
    for (int plane = 0; plane < 3; ++plane) {
        for (unsigned x = 0; x < width; ++x) {
            const uint8_t sample = plane == 0 ? row[x].r : plane == 1 ? row[x].g : row[x].b;
            if (count == 0) {
                count = 1;
                run = sample;
            } else if (sample != run || count >= 0x3F) {
                flush();
                count = 1;
                run = sample;
            } else {
                ++count;
            }
        }
    }
    // Each row ends with its last run; no run spans rows.
    flush();
}

}  // namespace

bool encode_pcx(const RgbImage &image, std::vector<uint8_t> &out) {
    const unsigned w = image.width, h = image.height;
    if (w == 0 || h == 0 || image.pixels.size() != size_t(w) * h) return fail("not an image that PCX can hold");
    out.clear();
    try {
        // The worst case: every sample needs its count byte.
        out.reserve(128 + size_t(w) * h * 6);
        // Manufacturer, version, RLE, 8 bits per plane; then xmax/ymax, 320x200 dpi, planes, bytes
        // per line.
        uint8_t header[128] = {10, 5, 1, 8};  // the rest 0 unless set below
        put16(header + 8, w - 1);
        put16(header + 10, h - 1);
        put16(header + 12, 320);
        put16(header + 14, 200);
        header[65] = 3;
        put16(header + 66, w);
        put16(header + 68, 1);
        put16(header + 70, w);
        put16(header + 72, h);
        out.assign(header, header + sizeof header);
        for (unsigned y = 0; y < h; ++y) encode_row(&image.pixels[size_t(y) * w], w, out);
    } catch (const std::bad_alloc &) {
        out.clear();
        return fail("out of memory");
    }
    return true;
}
