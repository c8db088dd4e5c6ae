/*
 * Makes an edited image for the import benchmarks: one pixel of a copy of an image's indices is
 * recoloured, then the copy is encoded as a PNG the way the exporter writes it.
 */
#include "edited_image.h"

#include "core/defaults.h"
#include "core/file_names.h"
#include "encoders/png_writer.h"
#include "export/compose.h"
#include "lec/costume.h"

void change_one_pixel(std::vector<uint8_t> &pixels, uint16_t width, uint16_t height) {
    // Column-order position k is row k % height, column k / height: with width 3 and height 2, k =
    // 3 is index 1*3+1 = 4.
    auto at = [&](size_t k) -> uint8_t & { return pixels[(k % height) * width + k / height]; };
    const size_t n = size_t(width) * height;
    size_t any = 0;
    for (size_t k = 1; k < n; ++k) {
        if (at(k) == at(k - 1)) continue;
        if (any == 0) any = k;
        // A differing pixel that stands alone (the next one differs too, or there is none) takes
        // the previous pixel's colour.
        if (k + 1 == n || at(k + 1) != at(k)) {
            at(k) = at(k - 1);
            return;
        }
    }
    // Otherwise the first differing pixel takes the previous one's colour.
    at(any) = at(any - 1);
}

bool edited_first_image(const Document &file, ImageSubmission &image) {
    if (file.costumes().empty() || file.costumes()[0].number != 0 || file.costumes()[0].images.empty()) return false;
    const CostumeSurvey &s = file.costumes()[0];
    Costume costume;
    Error error;
    if (!decode_costume_indices(file.file().view(), file.file().index.entries[0].costume_block, costume, error)) {
        return false;
    }
    const ImageEntry &e = s.images.front();
    ImageSlot slot = costume.tables[e.table].slots[e.slot];
    std::vector<uint8_t> pixels(slot.pixels, slot.pixels + size_t(slot.width) * slot.height);
    change_one_pixel(pixels, slot.width, slot.height);
    slot.pixels = pixels.data();
    image = ImageSubmission{image_file_name(0, e.table, e.slot, "png"), 0, e.table, e.slot, {}};
    return encode_indexed_png(slot_image(s, slot, kDefaultTransparentIndex), image.png, error);
}
