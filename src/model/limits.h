// What a caller may hold the work on a file to: the decoder's cap on a
// costume's pixels (also a sheet's) and zlib's level for PNG files. The
// programs pass the defaults; a caller that wants one input to stay small
// and quick (a fuzz target) passes lower ones. They are not settings of a
// user: no option sets them.
#pragma once

#include <cstdint>

#include "lec/costume.h"

struct Limits {
    uint64_t pixel_cap = kCostumePixelCap;
    int png_level = -1;  // zlib's level, 0 to 9; -1 its default
};
