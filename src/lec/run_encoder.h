// The run-length encoder of image records: the inverse of the decoder's
// reading of run data (lec/costume.cpp describes the format).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends to out the shortest run data that the decoder reads back as the
// width x height image of colour-map indices `pixels` (row by row, top row
// first), at 16 or 32 colours. Every index must be below color_count.
//
// Why it is the shortest: a run paints one colour, so the pixels fall into
// maximal spans of one colour (in column order) and no run covers two of
// them; each span is encoded on its own. A one-byte run paints up to M
// pixels (15 at 16 colours, 7 at 32), a two-byte run (length 0, then a
// length byte) up to 255. A span of L pixels takes floor(L / 255) two-byte
// runs of 255, then for the rest r: nothing (r = 0), one byte (r <= M) or
// two (r > M). Fewer bytes cannot paint L pixels: k bytes of runs paint at
// most 255 * (k / 2) + M * (k % 2) pixels. The tests hold this against an
// exhaustive search over every run byte.
void encode_image_runs(const uint8_t *pixels, uint16_t width, uint16_t height, int color_count,
                       std::vector<uint8_t> &out);

// The longest run data of a width x height image: each pixel a two-byte
// run of its own. Run data of any length from the shortest to this paints
// the same image (encode_image_runs_to), which is how a record keeps the
// bytes an image no longer needs: as longer runs, which every reader of
// the format reads as it reads the shortest ones.
constexpr uint64_t longest_image_runs(uint16_t width, uint16_t height) { return 2 * uint64_t{width} * height; }

// The length of the shortest run data of the image, without writing it.
size_t shortest_image_runs(const uint8_t *pixels, uint16_t width, uint16_t height, int color_count);

// The bytes of the shortest runs of one span of `length` pixels of one
// colour (above): the image's shortest run data is the sum over its spans.
size_t shortest_span_runs(size_t length, int color_count);

// Appends run data of exactly `length` bytes that the decoder reads back
// as the image, shortest_image_runs <= length <= longest_image_runs. A
// span of L pixels in b bytes (its shortest to 2L) is b / 2 two-byte runs
// and b % 2 one-byte runs: as many runs as the bytes allow, each of at
// least one pixel, and of the most pixels b bytes paint, so at least L.
// False, with nothing appended, for a length outside that range.
bool encode_image_runs_to(const uint8_t *pixels, uint16_t width, uint16_t height, int color_count, size_t length,
                          std::vector<uint8_t> &out);
