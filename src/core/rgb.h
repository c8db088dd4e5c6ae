// One colour as the files hold it: red, green and blue, 0 to 255 each.
#pragma once

#include <cstdint>

struct RgbColor {
    uint8_t r, g, b;
};
