// The room palette: the 256 colours a costume is painted with.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "core/rgb.h"
#include "lec/lecfile.h"

// 256 colours, 0..255 each, used unscaled. All black when made.
struct RoomPalette {
    RgbColor entries[256] = {};
};

// A palette block is a CLUT or APAL block: 8-byte header, then 256 colours
// of three bytes (red, green, blue), entry 0 first. The header's size field
// is not consulted.
constexpr size_t kPaletteBlockSize = 8 + 3 * 256;

// Reads the palette block of a costume's room into palette. kNoBlock (a
// room without one) keeps the palette the caller holds: the colours in
// force are those of the last palette read. False with BadPalette in error,
// the palette unchanged, for a block that is no palette or is cut by the
// end of the file.
bool load_room_palette(const ByteView &file, BlockLocation palette_block, RoomPalette &palette, Error &error);
