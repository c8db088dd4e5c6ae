// Animated GIF images, encoded whole into memory.
#pragma once

#include <cstdint>
#include <vector>

#include "core/error.h"
#include "core/rgb.h"

// One image of the animation, placed on the canvas.
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;  // its rectangle on the canvas
    std::vector<const uint8_t *> rows;             // height rows of width palette indices
};

struct GifAnimation {
    int width = 0, height = 0;      // the logical screen (canvas), at most 65535 a side
    std::vector<RgbColor> palette;  // 1 to 256 entries; padded to a power of two in the file
    int transparent = -1;           // palette index that is transparent in every frame, -1 none
    int delay_cs = 10;              // delay of every frame, hundredths of a second, 0 to 65535
    std::vector<GifFrame> frames;   // at least one
};

// Encodes the animation as a GIF89a into out: loops forever (NETSCAPE2.0
// application extension, loop count 0), every frame has a graphic control
// extension with the delay, the transparent index and disposal method 2
// (restore to background), so no frame shows through the next. The screen's
// background colour is the transparent index, or 0 without one. Returns false
// with the reason in error; out is then unspecified.
bool encode_gif(const GifAnimation &animation, std::vector<uint8_t> &out, Error &error);
