#include "lec/run_encoder.h"

#include <cstddef>

namespace {

// The runs of one span of `length` pixels of `index`.
void emit_span(uint8_t index, size_t length, int shift, unsigned short_max, std::vector<uint8_t> &out) {
    const uint8_t head = uint8_t(index << shift);
    for (; length >= 255; length -= 255) {
        out.push_back(head);
        out.push_back(255);
    }
    if (length == 0) return;
    if (length <= size_t(short_max)) {
        out.push_back(uint8_t(head | length));
    } else {
        out.push_back(head);
        out.push_back(uint8_t(length));
    }
}

}  // namespace

void encode_image_runs(const uint8_t *pixels, uint16_t width, uint16_t height, int color_count,
                       std::vector<uint8_t> &out) {
    const int shift = color_count == 32 ? 3 : 4;
    const unsigned short_max = color_count == 32 ? 7 : 15;
    bool open = false;
    uint8_t index = 0;
    size_t length = 0;
    // Column order: each column top to bottom, the columns left to right;
    // a span runs on from the foot of one column to the top of the next.
    for (size_t x = 0; x < width; ++x) {
        const uint8_t *p = pixels + x;
        for (size_t y = 0; y < height; ++y, p += width) {
            if (open && *p == index) {
                ++length;
                continue;
            }
            if (open) emit_span(index, length, shift, short_max, out);
            open = true;
            index = *p;
            length = 1;
        }
    }
    if (open) emit_span(index, length, shift, short_max, out);
}
