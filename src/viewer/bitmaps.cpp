// The viewer's bitmaps, made from the core's images of colour-map indices.
//
// Each colour-map entry's pixel value is computed once per costume with
// makecol; the rows are then written through the bitmap's row pointers
// directly, one store of the depth's size per pixel.
#include "viewer/bitmaps.h"

#include <allegro.h>

#include <cstring>

#include "viewer/tables.h"

namespace {

BITMAP *bitmaps[kTableCount][kSlotsPerTable];

// Writes one pixel value of the bitmap's depth; Bytes is the number of
// bytes per pixel.
template <int Bytes>
inline void store(uint8_t *p, uint32_t value) {
    if constexpr (Bytes == 1) {
        *p = static_cast<uint8_t>(value);
    } else if constexpr (Bytes == 2) {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
    } else if constexpr (Bytes == 3) {
        // 24-bit pixels are stored low byte first.
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(value >> 16);
    } else {
        std::memcpy(p, &value, 4);
    }
}

template <int Bytes>
void paint_rows(const ImageSlot &slot, BITMAP *bmp, const uint32_t *colours) {
    const uint8_t *in = slot.pixels;
    for (int y = 0; y < slot.height; ++y) {
        uint8_t *out = bmp->line[y];
        for (int x = 0; x < slot.width; ++x, out += Bytes) store<Bytes>(out, colours[*in++]);
    }
}

void paint(const ImageSlot &slot, BITMAP *bmp, const uint32_t *colours) {
    switch (bitmap_color_depth(bmp)) {
        case 8: paint_rows<1>(slot, bmp, colours); break;
        case 15:
        case 16: paint_rows<2>(slot, bmp, colours); break;
        case 24: paint_rows<3>(slot, bmp, colours); break;
        default: paint_rows<4>(slot, bmp, colours); break;
    }
}

}  // namespace

bool decode_costume(BlockLocation costume_block) {
    Error error;
    if (!document.decode_block(costume_block, costume, error)) {
        fatal_error(error);
        return false;
    }
    // The pixel value of every index: the colour-map entries through the
    // room palette; kUnpaintedIndex (and any index the map does not have)
    // the cleared colour, 0.
    uint32_t colours[256] = {};
    for (int c = 0; c < costume.color_count; ++c) {
        const RgbColor &e = room_palette.entries[costume.color_map[c]];
        colours[c] = uint32_t(makecol(e.r, e.g, e.b));
    }
    for (int t = 0; t < kTableCount; ++t) {
        const CostumeTable &table = costume.tables[t];
        for (int i = 0; i < table.image_count; ++i) {
            const ImageSlot &slot = table.slots[i];
            if (!slot.valid) continue;
            BITMAP *bmp = create_bitmap(slot.width, slot.height);
            if (!bmp) {
                fatal_error(error_message(ErrorCode::NoMemory));
                return false;
            }
            bitmaps[t][i] = bmp;
            paint(slot, bmp, colours);
        }
    }
    return true;
}

BITMAP *slot_bitmap(int table, int slot) { return bitmaps[table][slot]; }

void release_costume_bitmaps() {
    for (auto &table : bitmaps) {
        for (BITMAP *&bmp : table) {
            if (bmp) destroy_bitmap(bmp);
            bmp = nullptr;
        }
    }
}
