#include "lec/palette.h"

bool load_room_palette(const ByteView &file, BlockLocation palette_block, RoomPalette &palette, Error &error) {
    if (palette_block == kNoBlock) return true;
    // Both tags carry the same layout. The 776 bytes must lie inside the
    // buffer: a block cut by the end of the file is refused as a whole.
    if (!(file.tag_is(palette_block, "CLUT") || file.tag_is(palette_block, "APAL")) ||
        !file.has(palette_block, kPaletteBlockSize)) {
        return fail(error, ErrorCode::BadPalette);
    }
    const uint8_t *rgb = file.data + palette_block + 8;
    for (int i = 0; i < 256; ++i) palette.entries[i] = RgbColor{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    return true;
}
