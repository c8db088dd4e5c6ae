/*
 * Measures how many bytes a costume's image records may occupy and how many its images need when
 * encoded the shortest way. costume_space reads each valid slot's record runs once, collects the
 * records holding no image, and builds a per-byte availability map. image_space turns that map
 * into a capacity and a used figure from the movable records. distinct_bytes counts identical
 * images once, and record_slots supplies the slot of each record offset to both functions.
 */
#include "model/image_space.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>
#include <set>

#include "lec/run_encoder.h"

namespace {

void mark(std::vector<uint8_t> &bytes, size_t begin, size_t end, uint8_t value) {
    // end is clamped to the vector, and a begin at or past end marks nothing.
    end = std::min(end, bytes.size());
    if (begin < end) std::fill(bytes.begin() + long(begin), bytes.begin() + long(end), value);
}

// Orders images by size, offsets, then pixels: equal ones end up side by side.
bool image_before(const RecordImage *a, const RecordImage *b) {
    if (a->width != b->width) return a->width < b->width;
    if (a->height != b->height) return a->height < b->height;
    if (a->x != b->x) return a->x < b->x;
    if (a->y != b->y) return a->y < b->y;
    // Pixels are compared last, only once width and height are equal, so both arrays hold width x
    // height bytes.
    return std::memcmp(a->pixels, b->pixels, size_t(a->width) * a->height) < 0;
}

// The bytes the records of the images take, each distinct image once:
// size(k) is the shortest record of images[k].
template <class Size>
size_t distinct_bytes(const std::vector<RecordImage> &images, Size size) {
    // Indices are sorted rather than images, so size(k) still refers to the caller's positions.
    // For example, images A, B and A' (equal to A) sort as A, A', B; A' is skipped and used is
    // size(A) + size(B).
    std::vector<size_t> order(images.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return image_before(&images[a], &images[b]); });
    size_t used = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && same_image(images[order[k - 1]], images[order[k]])) continue;
        used += size(order[k]);
    }
    return used;
}

}  // namespace

bool same_image(const RecordImage &a, const RecordImage &b) {
    return a.width == b.width && a.height == b.height && a.x == b.x && a.y == b.y &&
           std::memcmp(a.pixels, b.pixels, size_t(a.width) * a.height) == 0;
}

CostumeSpace costume_space(const ByteView &file, BlockLocation block, const CostumeOutline &outline,
                           const Costume &costume) {
    CostumeSpace space;
    uint32_t block_size = 0;
    // When the size cannot be read, block_size stays 0 and the block length is 0.
    file.be32(block + 4, block_size);
    space.block_length = std::min<size_t>(block_size, file.size - block);
    const size_t length = space.block_length;
    const std::map<uint16_t, const ImageSlot *> slots = record_slots(costume);

    for (int t = 0; t < kTableCount; ++t) {
        for (int i = 0; i < outline.image_count[t]; ++i) {
            const SlotOutline &s = outline.slots[t][i];
            // A record named by several slots is read and stored only once.
            if (!s.valid || space.records.count(s.offset)) continue;
            SpaceRecord r;
            r.offset = s.offset;
            // One reading of the runs gives where the record ends, whether
            // they complete its image and how short they could be.
            const ImageRuns runs =
                read_image_runs(file, block + s.offset + kImageRecordSize, s.width, s.height, outline.color_count);
            r.length = kImageRecordSize + runs.length;
            // A record is movable only if it ends inside the block, has a valid slot in
            // record_slots, and its runs complete its image.
            r.movable = s.offset + r.length <= length && slots.count(s.offset) && runs.complete;
            if (r.movable) r.shortest = kImageRecordSize + runs.shortest;
            space.records.emplace(s.offset, r);
        }
    }
    // Records without an image: a slot that names a record (offset not 0)
    // which is not valid, with its whole header inside the block.
    std::set<uint16_t> empty;
    for (int t = 0; t < kTableCount; ++t) {
        for (int i = 0; i < outline.image_count[t]; ++i) {
            const SlotOutline &s = outline.slots[t][i];
            if (s.offset != 0 && !s.valid && size_t(s.offset) + kImageRecordSize <= length) empty.insert(s.offset);
        }
    }
    if (!empty.empty()) {
        // The set is ordered, so the lowest offset is kept and the rest, still sorted, are spare.
        space.kept_empty = *empty.begin();
        space.spare_empty.assign(std::next(empty.begin()), empty.end());
    }

    std::vector<uint8_t> &available = space.available;
    available.assign(length, 0);
    // Set first, then cleared: whatever the later marks clear stays unavailable, even where it
    // overlaps a record.
    for (const auto &[offset, r] : space.records) mark(available, offset, offset + r.length, 1);
    for (const uint16_t offset : space.spare_empty) mark(available, offset, size_t(offset) + kImageRecordSize, 1);
    // The costume header up to the end of the table offset list is never space.
    mark(available, 0, costume_table_offsets_at(outline.mode, outline.color_count) + 2 * kTableCount, 0);
    for (int t = 0; t < kTableCount; ++t) {
        const size_t list = outline.table_offsets[t];
        mark(available, list, list + 2 * size_t(outline.image_count[t]), 0);
        for (int i = 0; i < outline.image_count[t]; ++i) {
            const SlotOutline &s = outline.slots[t][i];
            // The kept empty header, and any empty header past the block, are cleared here;
            // binary_search relies on spare_empty being sorted.
            if (s.offset != 0 && !s.valid && !std::binary_search(space.spare_empty.begin(), space.spare_empty.end(), s.offset)) {
                mark(available, s.offset, size_t(s.offset) + kImageRecordSize, 0);
            }
        }
    }
    for (const auto &[offset, r] : space.records) {
        if (!r.movable) mark(available, offset, offset + r.length, 0);
    }
    // capacity is the number of bytes still marked 1.
    space.capacity = size_t(std::count(available.begin(), available.end(), uint8_t{1}));
    return space;
}

size_t shortest_record_size(const RecordImage &image, int color_count) {
    return kImageRecordSize + shortest_image_runs(image.pixels, image.width, image.height, color_count);
}

size_t used_bytes(const std::vector<RecordImage> &images, int color_count) {
    return distinct_bytes(images, [&](size_t k) { return shortest_record_size(images[k], color_count); });
}

std::map<uint16_t, const ImageSlot *> record_slots(const Costume &costume) {
    std::map<uint16_t, const ImageSlot *> slots;
    for (const CostumeTable &table : costume.tables) {
        for (int i = 0; i < table.image_count; ++i) {
            // emplace keeps the first valid slot for a shared offset, in table order and then slot
            // order.
            if (table.slots[i].valid) slots.emplace(table.image_offsets[i], &table.slots[i]);
        }
    }
    return slots;
}

ImageSpace image_space(const ByteView &file, BlockLocation block, const CostumeOutline &outline,
                     const Costume &costume) {
    const CostumeSpace space = costume_space(file, block, outline, costume);
    const std::map<uint16_t, const ImageSlot *> slots = record_slots(costume);
    std::vector<RecordImage> images;
    std::vector<size_t> sizes;  // their shortest records, from the reading of their runs
    for (const auto &[offset, r] : space.records) {
        if (!r.movable) continue;
        // at() finds every movable record, because movable already required its offset in
        // record_slots.
        const ImageSlot &s = *slots.at(offset);
        images.push_back(RecordImage{s.width, s.height, s.x, s.y, s.pixels});
        sizes.push_back(r.shortest);
    }
    // used comes from the shortest lengths stored while reading the runs, so nothing is encoded
    // again.
    return ImageSpace{distinct_bytes(images, [&](size_t k) { return sizes[k]; }), space.capacity};
}
