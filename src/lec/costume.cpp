// The costume decoder.
//
// A COST block, offsets from its first tag byte. Values inside the costume
// are 16-bit little-endian; only the block size is big-endian.
//
//   0      "COST"
//   4      block size (not consulted)
//   8      DOTT layout only: 4 bytes skipped
//   12     DOTT layout only: "CO"
//   S      1 byte, not used          S (data start) = 14 DOTT, 8 MI2
//   S+1    format byte: bit 0 set = 32 colours, clear = 16; other bits ignored
//   S+2    colour map, C = 16 or 32 bytes, indices into the room palette
//   S+2+C  a stored offset, not used
//   S+4+C  16 table offsets, stored offsets, table 0 first
//
// A stored offset counts from 6 bytes before the data start; adding the
// offset base (2 MI2, 8 DOTT) modulo 65536 makes it block-relative. Table
// t's list holds (offset[t+1] - offset[t]) / 2 stored image offsets (none
// when offset[t+1] <= offset[t]); table 15 has no successor and never holds
// an image. An image offset that becomes the base or less means no image.
//
// An image record:
//
//   0  width (u16)   2  height (u16)   4  x (s16)   6  y (s16)
//   8  move_x        10 move_y (neither used)       12 run-length data
//
// A run is one byte: colour index in the upper 4 bits and length in the
// lower 4 (16 colours), or upper 5 and lower 3 (32 colours); a length of 0
// means the next byte holds the length (0..255). Pixels run in column
// order, each column top to bottom, columns left to right; the image ends
// with the run during which width x height pixels are reached, the rest of
// that run falling outside the image and being dropped.
//
// Everything the file says is checked against the buffer before it is
// used: the header up to the table offsets must be inside it (or the
// costume is refused), an offset list entry or record outside it makes the
// slot not valid, and run data cut by the end of the buffer ends the image
// there. Counts are cut to the 256 slots of a table.
#include "lec/costume.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "lec/run_encoder.h"

namespace {

// Reads and validates everything but the pixels. False (with nothing
// reported) when the costume must be refused.
// Its positions are 64-bit, as the byte reader's (lec/byte_reader.h).
bool read_outline(const ByteView &file, uint64_t block, CostumeOutline &outline, uint64_t pixel_cap) {
    if (!file.tag_is(block, "COST")) return false;
    const bool dott = file.has(block + 12, 2) && file.u8_at(block + 12) == 'C' && file.u8_at(block + 13) == 'O';
    outline.mode = dott ? CostumeMode::DOTT : CostumeMode::MI2;
    const size_t data_start = costume_data_start(outline.mode);
    const uint16_t base = costume_offset_base(outline.mode);

    uint8_t format;
    if (!file.u8(block + data_start + 1, format)) return false;
    outline.color_count = (format & 1) ? kColorMapSize : kShortColorMapSize;
    const uint64_t map_at = block + data_start + 2;
    const uint64_t tables_at = block + costume_table_offsets_at(outline.mode, outline.color_count);
    if (!file.has(tables_at, 2 * kTableCount)) return false;
    // The colour map lies before the table offsets, which are inside.
    assert(file.has(map_at, size_t(outline.color_count)));
    std::memcpy(outline.color_map, file.data + size_t(map_at), size_t(outline.color_count));
    for (int t = 0; t < kTableCount; ++t) {
        outline.table_offsets[t] = static_cast<uint16_t>(file.le16_at(tables_at + 2 * t) + base);
    }

    uint64_t pixels = 0;
    for (int t = 0; t < kTableCount; ++t) {
        int count = 0;
        if (t < kTableCount - 1 && outline.table_offsets[t] < outline.table_offsets[t + 1]) {
            count = (outline.table_offsets[t + 1] - outline.table_offsets[t]) / 2;
            if (count > kSlotsPerTable) count = kSlotsPerTable;
        }
        outline.image_count[t] = static_cast<int16_t>(count);
        for (int i = 0; i < count; ++i) {
            SlotOutline &slot = outline.slots[t][i];
            slot = SlotOutline{};
            uint16_t stored;
            if (!file.le16(block + outline.table_offsets[t] + 2 * uint64_t(i), stored)) continue;
            const uint16_t offset = static_cast<uint16_t>(stored + base);
            if (offset <= base) continue;  // stored 0 and the top values: no image
            slot.offset = offset;
            const uint64_t record = block + offset;
            if (!file.has(record, kImageRecordSize)) continue;
            slot.width = file.le16_at(record);
            slot.height = file.le16_at(record + 2);
            slot.x = static_cast<int16_t>(file.le16_at(record + 4));
            slot.y = static_cast<int16_t>(file.le16_at(record + 6));
            slot.valid = slot.width != 0 && slot.height != 0;
            if (slot.valid) pixels += costume_pixel_cost(slot.width, slot.height);
        }
    }
    return pixels <= pixel_cap;
}

// Reads the run-length data of a width x height image from pos (inside the
// file) as the decoder does, and hands each piece of a run that falls
// inside the image to on_piece(index, x, y, span): span pixels of colour
// index down column x from row y. Every step consumes at least one byte of
// input.
//
// A run whose length byte is 0 paints nothing. No encoder writes such runs,
// but a stream of them would keep an image reading to the end of the file,
// and every slot of a costume can point at the same record: a few MiB of
// them stalled a decode for seconds. So an image takes at most as many
// empty runs as it has pixels and ends at the next one, which bounds the
// work of a decode by the pixels of its images.
//
// One reading serves the decoder (which paints the pieces) and the
// measures of a record (image_run_length, read_image_runs), so that they
// cannot disagree on where a record ends.
struct RunsRead {
    size_t end;     // the position after the last byte read
    bool complete;  // every pixel of the image reached
};

template <class OnPiece>
RunsRead read_runs(const ByteView &file, size_t pos, int width, int height, int color_count, OnPiece on_piece) {
    const int shift = run_length_bits(color_count);
    const uint8_t length_mask = uint8_t((1u << shift) - 1);
    int x = 0, y = 0;
    uint64_t empty_runs_left = uint64_t(width) * uint64_t(height);
    while (x < width && pos < file.size) {
        const uint8_t run = file.data[pos++];
        const uint8_t index = uint8_t(run >> shift);
        unsigned length = run & length_mask;
        if (length == 0) {
            if (pos >= file.size) break;
            length = file.data[pos++];
            if (length == 0) {
                if (empty_runs_left == 0) break;
                --empty_runs_left;
                continue;
            }
        }
        // Each column is filled top to bottom, the columns left to right.
        while (length > 0 && x < width) {
            const unsigned span = std::min<unsigned>(length, unsigned(height - y));
            on_piece(index, x, y, span);
            y += int(span);
            length -= span;
            if (y == height) {
                y = 0;
                ++x;
            }
        }
    }
    return RunsRead{pos, x >= width};
}

// Paints the run-length data from pos into image, which is width x height
// indices, row by row, already filled with kUnpaintedIndex.
void paint_runs(const ByteView &file, size_t pos, uint8_t *image, int width, int height, int color_count) {
    read_runs(file, pos, width, height, color_count, [&](uint8_t index, int x, int y, unsigned span) {
        uint8_t *p = image + size_t(y) * size_t(width) + size_t(x);
        for (unsigned k = 0; k < span; ++k, p += width) *p = index;
    });
}

// Sets every slot's pixels to none. Only a decode sets pixels, only below
// its tables' counts, and every decode forgets first: no slot at or above
// a count holds any.
void forget_pixels(Costume &costume) {
    for (CostumeTable &table : costume.tables) {
        for (int i = 0; i < table.image_count; ++i) table.slots[i].pixels = nullptr;
    }
}

}  // namespace

void Costume::release_pixels() {
    forget_pixels(*this);
    std::vector<uint8_t>().swap(pixel_store);
}

bool outline_costume(const ByteView &file, BlockLocation costume_block, CostumeOutline &out, Error &error,
                     uint64_t pixel_cap) {
    if (costume_block == kNoBlock || !read_outline(file, costume_block, out, pixel_cap)) {
        return fail(error, ErrorCode::BadCostume);
    }
    return true;
}

size_t costume_data_start(CostumeMode mode) { return mode == CostumeMode::DOTT ? 14 : 8; }
uint16_t costume_offset_base(CostumeMode mode) { return mode == CostumeMode::DOTT ? 8 : 2; }
size_t costume_table_offsets_at(CostumeMode mode, int color_count) {
    return costume_data_start(mode) + 2 + size_t(color_count) + 2;
}

size_t image_run_length(const ByteView &file, size_t pos, uint16_t width, uint16_t height, int color_count) {
    if (pos >= file.size || width == 0 || height == 0) return 0;
    return read_runs(file, pos, width, height, color_count, [](uint8_t, int, int, unsigned) {}).end - pos;
}

ImageRuns read_image_runs(const ByteView &file, size_t pos, uint16_t width, uint16_t height, int color_count) {
    ImageRuns runs;
    if (pos >= file.size || width == 0 || height == 0) return runs;
    // The image's pixels in column order are its runs' pieces one after
    // the other: its spans of one colour are runs of one colour that
    // follow each other (empty runs between them paint nothing), and the
    // shortest runs of the image encode each span on its own.
    bool open = false;
    uint8_t colour = 0;
    size_t span = 0, shortest = 0;
    const RunsRead read =
        read_runs(file, pos, width, height, color_count, [&](uint8_t index, int, int, unsigned pixels) {
            if (open && index == colour) {
                span += pixels;
                return;
            }
            if (open) shortest += shortest_span_runs(span, color_count);
            open = true;
            colour = index;
            span = pixels;
        });
    if (open) shortest += shortest_span_runs(span, color_count);
    runs.length = read.end - pos;
    runs.complete = read.complete;
    if (runs.complete) runs.shortest = shortest;
    return runs;
}

const char *costume_mode_name(CostumeMode mode) { return mode == CostumeMode::DOTT ? "DOTT" : "MI2"; }

int first_valid_slot(const CostumeTable &table) {
    int i = 0;
    while (i < table.image_count && !table.slots[i].valid) ++i;
    return i;
}

bool table_has_images(const CostumeTable &table) { return first_valid_slot(table) < table.image_count; }

bool decode_costume_indices(const ByteView &file, BlockLocation costume_block, Costume &costume, Error &error,
                            uint64_t pixel_cap) {
    // 100 KiB: kept off the stack, and not zeroed (read_outline fills what
    // is read). The costume's own from an earlier decode, else a new one,
    // which the costume keeps only once it changes: a refused block leaves
    // the costume as it was.
    std::unique_ptr<CostumeOutline> fresh;
    if (!costume.outline) {
        fresh.reset(new (std::nothrow) CostumeOutline);
        if (!fresh) return fail(error, ErrorCode::NoMemory);
    }
    CostumeOutline &outline = fresh ? *fresh : *costume.outline;
    if (!outline_costume(file, costume_block, outline, error, pixel_cap)) return false;
    if (fresh) costume.outline = std::move(fresh);

    // outline_costume checked every valid slot's record and held the
    // pixels under the cap: the store is sized once, before anything of
    // the costume changes. A cap beyond what the machine can address (a
    // 32-bit one) leaves a total it cannot hold: no memory for it.
    uint64_t total = 0;
    for (int t = 0; t < kTableCount; ++t) {
        for (int i = 0; i < outline.image_count[t]; ++i) {
            const SlotOutline &p = outline.slots[t][i];
            if (p.valid) total += uint64_t(p.width) * p.height;
        }
    }
    forget_pixels(costume);
    try {
        if (total > costume.pixel_store.max_size()) throw std::bad_alloc();
        // The store keeps its memory from one decode into the same costume
        // to the next.
        costume.pixel_store.assign(size_t(total), uint8_t(kUnpaintedIndex));
    } catch (const std::bad_alloc &) {
        for (CostumeTable &table : costume.tables) table.image_count = 0;
        return fail(error, ErrorCode::NoMemory);
    }

    costume.mode = outline.mode;
    costume.color_count = outline.color_count;
    std::memcpy(costume.color_map, outline.color_map, size_t(outline.color_count));
    std::memcpy(costume.table_offsets, outline.table_offsets, sizeof outline.table_offsets);
    uint8_t *next = costume.pixel_store.data();
    for (int t = 0; t < kTableCount; ++t) {
        CostumeTable &table = costume.tables[t];
        if (t < kTableCount - 1) table.image_count = outline.image_count[t];
        for (int i = 0; i < outline.image_count[t]; ++i) {
            const SlotOutline &p = outline.slots[t][i];
            ImageSlot &slot = table.slots[i];
            table.image_offsets[i] = p.offset;
            slot.valid = p.valid;
            if (!p.valid) continue;
            slot.width = p.width;
            slot.height = p.height;
            slot.x = p.x;
            slot.y = p.y;
            slot.pixels = next;
            // The outline found the record's 12 bytes inside the file: the
            // run data's start is at most its end.
            assert(file.has(uint64_t(costume_block) + p.offset, kImageRecordSize));
            paint_runs(file, costume_block + p.offset + kImageRecordSize, next, p.width,
                                            p.height, outline.color_count);
            next += size_t(p.width) * p.height;
        }
    }
    return true;
}
