// Fuzz target: load a LEC file and decode every indexed costume with its
// room palette, in index order, as the viewer would when paged through.
// A costume that fails is reported and passed over, so that the costumes
// after it are reached too. The core's decoder alone: images of colour-map
// indices (fuzz_viewer covers the viewer's bitmaps).
//
// One input decodes at most kCostumeBudget costumes and kDecodeBudget
// pixels (the costume that crosses it is decoded whole). The cap bounds
// each costume, not the file: a few KiB can index hundreds of costumes
// whose 3,840 slots each all name the same records, and as the corpus
// filled with such files the target fell from 13,000 to 1,400 runs a
// second, reading the same slots again and finding nothing new.
#include <cstddef>
#include <cstdint>

#include "lec/costume.h"
#include "lec/palette.h"
#include "fuzz_support.h"
#include "lec/lecfile.h"

namespace {
constexpr uint64_t kDecodeBudget = 4 * kFuzzPixelCap;
constexpr int32_t kCostumeBudget = 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The costume keeps its pixel store and the file its index from one
    // input to the next, as the programs keep them.
    static Costume costume;
    static LecFile lec;
    if (fuzz_load(data, size, lec)) {
        RoomPalette palette;
        Error error;
        uint64_t decoded = 0;
        for (int32_t i = 0; i < lec.index.count && i < kCostumeBudget && decoded < kDecodeBudget; ++i) {
            const CostumeEntry &entry = lec.index.entries[i];
            const bool has_palette = load_room_palette(lec.view(), entry.palette_block, palette, error);
            fuzz_note(has_palette);
            if (!has_palette) continue;
            fuzz_note_bytes(palette.entries, sizeof palette.entries);
            const bool decoded_one = decode_costume_indices(lec.view(), entry.costume_block, costume, error,
                                                            kFuzzPixelCap);
            fuzz_note(decoded_one ? 0 : uint64_t(error.code));
            if (!decoded_one) continue;
            fuzz_note(uint64_t(costume.mode));
            fuzz_note(uint64_t(costume.color_count));
            fuzz_note_bytes(costume.color_map, size_t(costume.color_count));
            // Every valid slot below a table's count holds its image, every
            // pixel a colour-map index of the costume or the unpainted mark.
            for (const CostumeTable &table : costume.tables) {
                if (table.image_count < 0 || table.image_count > kSlotsPerTable) __builtin_trap();
                fuzz_note(uint64_t(table.image_count));
                for (int s = 0; s < table.image_count; ++s) {
                    const ImageSlot &slot = table.slots[s];
                    fuzz_note(slot.valid);
                    if (!slot.valid) continue;
                    if (!slot.pixels) __builtin_trap();
                    const size_t pixels = size_t(slot.width) * slot.height;
                    fuzz_note(uint64_t(slot.width) | uint64_t(slot.height) << 16 |
                              uint64_t(uint16_t(slot.x)) << 32 | uint64_t(uint16_t(slot.y)) << 48);
                    fuzz_note_bytes(slot.pixels, pixels);
                    for (size_t p = 0; p < pixels; ++p) {
                        if (slot.pixels[p] >= costume.color_count && slot.pixels[p] != kUnpaintedIndex) __builtin_trap();
                    }
                    decoded += costume_pixel_cost(slot.width, slot.height);
                }
            }
        }
    }
    return 0;
}
