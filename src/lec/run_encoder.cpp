#include "lec/run_encoder.h"

#include <algorithm>
#include <cstddef>

#include "lec/costume.h"

namespace {

// The bytes of the shortest runs of a span of length pixels.
size_t span_bytes(size_t length, unsigned short_max) {
    const size_t rest = length % 255;
    return 2 * (length / 255) + (rest == 0 ? 0 : rest <= short_max ? 1 : 2);
}

// Calls f(index, length) for each maximal span of one colour, in column
// order: each column top to bottom, the columns left to right; a span runs
// on from the foot of one column to the top of the next.
template <class F>
void for_each_span(const uint8_t *pixels, uint16_t width, uint16_t height, F f) {
    bool open = false;
    uint8_t index = 0;
    size_t length = 0;
    for (size_t x = 0; x < width; ++x) {
        const uint8_t *p = pixels + x;
        for (size_t y = 0; y < height; ++y, p += width) {
            if (open && *p == index) {
                ++length;
                continue;
            }
            if (open) f(index, length);
            open = true;
            index = *p;
            length = 1;
        }
    }
    if (open) f(index, length);
}

// The runs of a span of length pixels in exactly bytes bytes (from its
// shortest to 2 x length): bytes / 2 two-byte runs, bytes % 2 one-byte
// runs, each given one pixel and then as many more as it holds.
void emit_span_in(uint8_t index, size_t length, size_t bytes, int shift, unsigned short_max,
                  std::vector<uint8_t> &out) {
    const uint8_t head = uint8_t(index << shift);
    const size_t longs = bytes / 2, shorts = bytes % 2;
    size_t rest = length - longs - shorts;  // pixels beyond one a run
    if (shorts) {
        const size_t more = std::min<size_t>(rest, short_max - 1);
        out.push_back(uint8_t(head | (1 + more)));
        rest -= more;
    }
    for (size_t k = 0; k < longs; ++k) {
        const size_t more = std::min<size_t>(rest, 254);
        out.push_back(head);
        out.push_back(uint8_t(1 + more));
        rest -= more;
    }
}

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
    const int shift = run_length_bits(color_count);
    const unsigned short_max = (1u << shift) - 1;
    for_each_span(pixels, width, height,
                  [&](uint8_t index, size_t length) { emit_span(index, length, shift, short_max, out); });
}

size_t shortest_image_runs(const uint8_t *pixels, uint16_t width, uint16_t height, int color_count) {
    const unsigned short_max = (1u << run_length_bits(color_count)) - 1;
    size_t bytes = 0;
    for_each_span(pixels, width, height, [&](uint8_t, size_t length) { bytes += span_bytes(length, short_max); });
    return bytes;
}

size_t shortest_span_runs(size_t length, int color_count) {
    return span_bytes(length, (1u << run_length_bits(color_count)) - 1);
}

bool encode_image_runs_to(const uint8_t *pixels, uint16_t width, uint16_t height, int color_count, size_t length,
                          std::vector<uint8_t> &out) {
    const size_t shortest = shortest_image_runs(pixels, width, height, color_count);
    if (length < shortest || length > longest_image_runs(width, height)) return false;
    const int shift = run_length_bits(color_count);
    const unsigned short_max = (1u << shift) - 1;
    // The bytes beyond the shortest go to the first spans, each up to
    // twice its pixels.
    size_t extra = length - shortest;
    for_each_span(pixels, width, height, [&](uint8_t index, size_t span) {
        const size_t least = span_bytes(span, short_max);
        const size_t more = std::min(extra, 2 * span - least);
        extra -= more;
        emit_span_in(index, span, least + more, shift, short_max, out);
    });
    return true;
}
