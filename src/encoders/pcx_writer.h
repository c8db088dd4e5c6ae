// PCX files of colour images.
//
// The layout written, all numbers little-endian:
//
//   0    10, 5, 1, 8   maker, version 5, run-length encoded, 8 bits a sample
//   4    0, 0, w-1, h-1  the image's box (16-bit each)
//   12   320, 200      resolution (16-bit each)
//   16   48 bytes      a 16-colour palette, unused by 24-bit images: all 0
//   64   0, 3          reserved, three colour planes
//   66   w             bytes a plane line holds (16-bit)
//   68   1, w, h       palette kind, screen size (16-bit each)
//   74   54 zeros
//   128  the rows, top first: each row the w red samples, then the w
//        green, then the w blue, run-length encoded as one stream
//
// A run of 2 to 63 equal samples is the byte 0xC0 | count and the sample; a
// single sample below 0xC0 is itself, one of 0xC0 and above needs the count
// byte 0xC1 before it. Runs continue from one plane into the next within a
// row but never from one row into the next. A plane line holds exactly w
// samples, odd or even (the format's usual even padding is not written):
// these are the bytes the viewer's F10 has always written, and the two
// programs write the same files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/rgb.h"

// width x height pixels, row by row, top row first, each an index into
// palette: the file holds their colours.
struct PcxImage {
    uint16_t width = 0, height = 0;
    const uint8_t *pixels = nullptr;
    const RgbColor *palette = nullptr;  // 256 entries
};

// Encodes image as a 24-bit, three-plane PCX file into out. False with the
// reason in error (an empty image, or no memory for the file).
bool encode_pcx(const PcxImage &image, std::vector<uint8_t> &out, Error &error);
