// Fuzz target: the exporter's work on any file, into memory.
//
// The input is two bytes of choices followed by a LEC file (unmasked, see
// fuzz_support.h):
//
//   byte 0  costume i is selected when bit i % 8 is set
//   byte 1  bit 0: sheets, bit 1: GIF animations, bit 2: PCX instead of
//           PNG, bits 3-7: the transparent colour-map index plus one (0:
//           none)
//
// It surveys the costumes, decodes each readable selected one as colour-map
// indices and encodes its images (PNG or PCX), its sheet, its tables' GIF
// animations and its sheet data, then index.json and the --list document,
// writing nothing. A costume the survey read must decode, and every image
// must lie inside its sheet cell.
#include <allegro.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/pcx_writer.h"
#include "costume/costume.h"
#include "exporter/compose.h"
#include "exporter/gif_writer.h"
#include "exporter/index_json.h"
#include "exporter/listing.h"
#include "exporter/png_writer.h"
#include "exporter/survey.h"
#include "fuzz_support.h"
#include "resfile/lecfile.h"

namespace {

constexpr size_t kChoiceBytes = 2;

// Every image's box, placed at its offsets from the reference point, lies
// inside its cell, and its cell inside the sheet.
void check_layout(const CostumeSurvey &s) {
    const SheetLayout &sheet = s.sheet;
    if (s.images.empty()) {
        if (sheet.rows != 0 || !sheet.tables.empty()) __builtin_trap();
        return;
    }
    if (sheet.rows != int(sheet.tables.size()) || sheet.columns < 1) __builtin_trap();
    for (const ImageEntry &e : s.images) {
        const int64_t left = sheet.origin_x + e.x, top = sheet.origin_y + e.y;
        if (left < 0 || top < 0 || left + e.width > sheet.cell_width || top + e.height > sheet.cell_height) {
            __builtin_trap();
        }
        if (e.row < 0 || e.row >= sheet.rows || e.column < 0 || e.column >= sheet.columns) __builtin_trap();
        if (sheet.tables[size_t(e.row)] != e.table) __builtin_trap();
    }
}

void encode_costume(const CostumeSurvey &s, const ExportOptions &options) {
    std::vector<uint8_t> bytes;
    for (const ImageEntry &e : s.images) {
        BITMAP *indices = costume.tables[e.table].slots[e.slot].bitmap;
        if (!indices || indices->w != e.width || indices->h != e.height) __builtin_trap();
        if (options.format == ImageFormat::Png) {
            encode_indexed_png(slot_image(s, indices, options.transparent), bytes);
        } else {
            BITMAP *colours = colour_bitmap(s, indices);
            if (!colours) __builtin_trap();
            encode_pcx(colours, bytes);
            destroy_bitmap(colours);
        }
    }
    if (s.images.empty()) return;
    // Sheets beyond the lowered pixel cap are refused by the exporter too.
    if (options.sheet && s.sheet.pixels() <= costume_pixel_cap()) {
        std::vector<uint8_t> pixels;
        encode_indexed_png(sheet_image(s, options.transparent, pixels), bytes);
    }
    if (options.gif) {
        for (int row = 0; row < s.sheet.rows; ++row) {
            std::vector<std::vector<uint8_t>> storage;
            encode_gif(table_animation(s, row, options.transparent, options.fps, storage), bytes);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kChoiceBytes) return 0;
    const uint8_t mask = data[0], choices = data[1];
    ExportOptions options;
    options.file = "fuzz.lec";
    options.sheet = choices & 1;
    options.gif = choices & 2;
    options.format = (choices & 4) ? ImageFormat::Pcx : ImageFormat::Png;
    options.transparent = int(choices >> 3) - 1;

    if (fuzz_load(data + kChoiceBytes, size - kChoiceBytes)) {
        std::vector<bool> selected(size_t(lec_index.count));
        for (size_t i = 0; i < selected.size(); ++i) selected[i] = (mask >> (i % 8)) & 1;
        std::vector<CostumeSurvey> costumes = survey_costumes(selected);
        std::vector<CostumeResult> results(costumes.size());
        for (size_t k = 0; k < costumes.size(); ++k) {
            CostumeSurvey &s = costumes[k];
            if (!s.readable) continue;
            check_layout(s);
            // The survey read the same outline: the decode cannot refuse it.
            if (!decode_costume_indexed(lec_index.entries[k].costume_block)) __builtin_trap();
            encode_costume(s, options);
            for (ImageEntry &e : s.images) e.file = "x";
            results[k].exported = true;
            results[k].sheet_written = options.sheet;
            release_costume_bitmaps();
        }
        index_json(costumes, results, options);
        listing_json(costumes, options);
    }
    release_costume_bitmaps();
    release_lec_file();
    return 0;
}
