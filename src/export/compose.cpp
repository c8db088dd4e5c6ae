/*
 * Builds the encoders' inputs from a surveyed costume and its index-decoded slots: a PNG image per
 * slot, the sheet PNG, one GIF per table and PCX images. The results own no pixels. They point
 * into the slots or into buffers the caller passes in (pixels, storage, palette), which must
 * outlive the encoding. Every palette starts with the costume's s.colors colours in colour-map
 * order. The sheet and the animations add one entry at index s.colors for the transparent
 * background. cover_unpainted runs on each PNG and GIF result as its last step, so the palette
 * grows only when a kUnpaintedIndex pixel is really present.
 */
#include "export/compose.h"

#include <algorithm>
#include <cstring>

namespace {

// Alpha entries for a tRNS chunk that makes index `clear` transparent.
std::vector<uint8_t> alpha_for(int clear) {
    // A negative index yields no tRNS entries; alpha_for(3) gives {255, 255, 255, 0}, and every
    // later entry stays opaque.
    if (clear < 0) return {};
    std::vector<uint8_t> alpha(size_t(clear) + 1, 255);
    alpha[size_t(clear)] = 0;
    return alpha;
}

// Pixels that no run reached are black in the viewer; they carry
// kUnpaintedIndex in the indexed bitmaps, which only a damaged costume
// has. Only then does the palette grow to reach that index, in black.
void cover_unpainted(const std::vector<const uint8_t *> &rows, size_t width, std::vector<RgbColor> &palette) {
    for (const uint8_t *row : rows) {
        // One hit in any row is enough, so the scan stops at the first.
        if (std::memchr(row, kUnpaintedIndex, width)) {
            // The existing colours are kept, and every entry added up to kUnpaintedIndex is black.
            palette.resize(size_t(kUnpaintedIndex) + 1, RgbColor{0, 0, 0});
            return;
        }
    }
}

void cover_unpainted(IndexedImage &image) { cover_unpainted(image.rows, image.width, image.palette); }

}  // namespace

IndexedImage slot_image(const CostumeSurvey &s, const ImageSlot &slot, int transparent) {
    IndexedImage image;
    image.width = slot.width;
    image.height = slot.height;
    for (size_t y = 0; y < slot.height; ++y) image.rows.push_back(slot.pixels + y * slot.width);
    image.palette.assign(s.rgb, s.rgb + s.colors);
    // The -1 for none passes this test and alpha_for returns nothing for it; an index of 20 in a
    // 16-colour costume gives an opaque image.
    if (transparent < s.colors) image.alpha = alpha_for(transparent);
    cover_unpainted(image);
    return image;
}

IndexedImage sheet_image(const CostumeSurvey &s, const Costume &costume, int transparent,
                         std::vector<uint8_t> &pixels) {
    const SheetLayout &sheet = s.sheet;
    const size_t width = size_t(sheet.columns) * size_t(sheet.cell_width);
    const size_t height = size_t(sheet.rows) * size_t(sheet.cell_height);
    // One past the costume's colours: a 16-colour costume has background 16 and a 17-entry
    // palette.
    const uint8_t background = uint8_t(s.colors);
    pixels.assign(width * height, background);
    // The decode read the same outline as the survey: every surveyed image
    // is a valid slot of its size.
    for (const ImageEntry &e : s.images) {
        const ImageSlot &slot = costume.tables[e.table].slots[e.slot];
        // For example, column 2, cell_width 40, origin_x 20 and e.x of -5 give left = 80 + 15 =
        // 95.
        const size_t left = size_t(e.column) * size_t(sheet.cell_width) + size_t(sheet.origin_x + e.x);
        const size_t top = size_t(e.row) * size_t(sheet.cell_height) + size_t(sheet.origin_y + e.y);
        for (size_t y = 0; y < slot.height; ++y) {
            // Copies one row at a time, since the slot is narrower than the sheet; the survey's
            // agreement with the decode keeps each image inside its cell.
            std::memcpy(&pixels[(top + y) * width + left], slot.pixels + y * slot.width, slot.width);
        }
    }
    IndexedImage image;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    for (size_t y = 0; y < height; ++y) image.rows.push_back(&pixels[y * width]);
    image.palette.assign(s.rgb, s.rgb + s.colors);
    image.palette.push_back(RgbColor{255, 0, 255});
    image.alpha.assign(size_t(s.colors) + 1, 255);
    image.alpha[background] = 0;
    // Selects zlib's run-length strategy in encode_indexed_png, which suits the large runs of
    // background.
    image.runs = true;
    // The explicit non-negative test is needed here because alpha is already filled, unlike in
    // slot_image.
    if (transparent >= 0 && transparent < s.colors) image.alpha[size_t(transparent)] = 0;
    cover_unpainted(image);
    return image;
}

// Rounds half up; fps must be positive. For example, 12 fps gives (100 + 6) / 12 = 8.
int frame_delay_cs(int fps) { return (100 + fps / 2) / fps; }

GifAnimation table_animation(const CostumeSurvey &s, const Costume &costume, int row, int transparent, int fps,
                             std::vector<std::vector<uint8_t>> &storage) {
    const SheetLayout &sheet = s.sheet;
    GifAnimation gif;
    gif.width = int(sheet.cell_width);
    gif.height = int(sheet.cell_height);
    gif.palette.assign(s.rgb, s.rgb + s.colors);
    gif.palette.push_back(RgbColor{255, 0, 255});
    gif.transparent = s.colors;
    gif.delay_cs = frame_delay_cs(fps);
    // Only a costume colour can be remapped; a transparent index outside the costume changes
    // nothing.
    const bool clear_index = transparent >= 0 && transparent < s.colors;
    for (const ImageEntry &e : s.images) {
        if (e.row != row) continue;
        const ImageSlot &slot = costume.tables[e.table].slots[e.slot];
        GifFrame frame;
        frame.left = int(sheet.origin_x + e.x);
        frame.top = int(sheet.origin_y + e.y);
        frame.width = slot.width;
        frame.height = slot.height;
        for (size_t y = 0; y < slot.height; ++y) {
            const uint8_t *line = slot.pixels + y * slot.width;
            // Only rows that hold the transparent index are copied; all other rows point straight
            // into the slot.
            if (clear_index && std::memchr(line, transparent, slot.width)) {
                std::vector<uint8_t> &copy = storage.emplace_back(line, line + slot.width);
                // The copy sends the transparent index to the background entry s.colors, the GIF's
                // transparent colour.
                for (uint8_t &p : copy) p = p == transparent ? uint8_t(s.colors) : p;
                line = copy.data();
            }
            frame.rows.push_back(line);
        }
        gif.frames.push_back(std::move(frame));
    }
    // Pixels no run reached are black, as on screen.
    for (const GifFrame &frame : gif.frames) cover_unpainted(frame.rows, size_t(frame.width), gif.palette);
    return gif;
}

PcxImage pcx_image(const CostumeSurvey &s, const ImageSlot &slot, RgbColor (&palette)[256]) {
    // All 256 entries are set, so indices past the costume's colours are black, as the viewer
    // paints them.
    std::fill_n(palette, 256, RgbColor{0, 0, 0});  // kUnpaintedIndex and the rest: cleared, black
    std::copy_n(s.rgb, s.colors, palette);
    return PcxImage{slot.width, slot.height, slot.pixels, palette};
}
