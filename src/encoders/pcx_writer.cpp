#include "encoders/pcx_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/error.h"

namespace {

void put16(uint8_t *at, unsigned value) {
    at[0] = uint8_t(value & 0xFF);
    at[1] = uint8_t(value >> 8);
}

// Writes the samples of one row, its red, green and blue planes one after
// the other, as one run-length stream at out. Returns the end of what it
// wrote, at most two bytes a sample. Equal samples are counted eight at a
// time where they can be.
uint8_t *encode_samples(const uint8_t *samples, size_t count, uint8_t *out) {
    size_t i = 0;
    while (i < count) {
        const uint8_t value = samples[i];
        const size_t limit = std::min(count, i + 0x3F);
        const uint64_t eight = 0x0101010101010101ull * value;
        size_t j = i + 1;
        for (uint64_t word; j + 8 <= limit; j += 8) {
            std::memcpy(&word, samples + j, 8);
            if (word != eight) break;
        }
        while (j < limit && samples[j] == value) ++j;
        const size_t run = j - i;
        if (run > 1 || (value & 0xC0) == 0xC0) *out++ = uint8_t(0xC0 | run);
        *out++ = value;
        i = j;
    }
    return out;
}

}  // namespace

bool encode_pcx(const PcxImage &image, std::vector<uint8_t> &out, Error &error) {
    const unsigned w = image.width, h = image.height;
    if (w == 0 || h == 0 || !image.pixels || !image.palette) return fail(error, "not an image that PCX can hold");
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
    // A row's samples, then its encoding (at worst every sample with its
    // count byte), in buffers made once per image; the encoding is
    // appended to out.
    try {
        std::vector<uint8_t> samples(size_t(w) * 3), encoded(size_t(w) * 6);
        out.assign(header, header + sizeof header);
        for (unsigned y = 0; y < h; ++y) {
            const uint8_t *pixels = image.pixels + size_t(y) * w;
            uint8_t *red = samples.data(), *green = red + w, *blue = green + w;
            for (unsigned x = 0; x < w; ++x) {
                const RgbColor &c = image.palette[pixels[x]];
                red[x] = c.r;
                green[x] = c.g;
                blue[x] = c.b;
            }
            const uint8_t *end = encode_samples(samples.data(), size_t(w) * 3, encoded.data());
            out.insert(out.end(), encoded.cbegin(), encoded.cbegin() + (end - encoded.data()));
        }
    } catch (const std::bad_alloc &) {
        out.clear();
        return fail(error, "out of memory");
    }
    return true;
}
