/*
 * Measures how many bytes of a costume block its images could be rewritten into, and how many
 * bytes their shortest encodings would need. costume_space records each distinct offset named by a
 * valid slot, marks those records' bytes in a per-byte map of the block, then clears the header
 * and offset tables, the headers of invalid slots with a nonzero offset, and every record that
 * cannot move; capacity counts what stays marked. image_room turns the movable records into images
 * and pairs used_bytes of them with that capacity.
 */
#include "export/image_room.h"

#include <algorithm>
#include <cstring>

#include "lec/run_encoder.h"

namespace {

void mark(std::vector<uint8_t> &bytes, size_t begin, size_t end, uint8_t value) {
    // The end is clamped to the map, so a range running past the block is cut short, and an empty
    // or inverted range changes nothing.
    end = std::min(end, bytes.size());
    if (begin < end) std::fill(bytes.begin() + long(begin), bytes.begin() + long(end), value);
}

// The image of the first valid slot naming the record at offset.
const ImageSlot *slot_of(const Costume &costume, uint16_t offset) {
    for (const CostumeTable &table : costume.tables) {
        for (int i = 0; i < table.image_count; ++i) {
            // The first match wins: when two slots share an offset, the one in the earlier table
            // is used.
            if (table.slots[i].valid && table.image_offsets[i] == offset) return &table.slots[i];
        }
    }
    return nullptr;
}

bool complete(const ImageSlot &slot) {
    const size_t n = size_t(slot.width) * slot.height;
    // A slot with any pixel still holding kUnpaintedIndex is incomplete, and its record then stays
    // where it is.
    return std::find(slot.pixels, slot.pixels + n, uint8_t(kUnpaintedIndex)) == slot.pixels + n;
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
    file.be32(block + 4, block_size);
    // A size field larger than the bytes left in the file after block is cut to those bytes.
    space.block_length = std::min<size_t>(block_size, file.size - block);
    const size_t length = space.block_length;

    for (int t = 0; t < kTableCount; ++t) {
        for (int i = 0; i < outline.image_count[t]; ++i) {
            const SlotOutline &s = outline.slots[t][i];
            // Several slots may name one record: only its first appearance is measured.
            if (!s.valid || space.records.count(s.offset)) continue;
            SpaceRecord r;
            r.offset = s.offset;
            r.length = kImageRecordSize + image_run_length(file, block + s.offset + kImageRecordSize, s.width,
                                                           s.height, outline.color_count);
            const ImageSlot *slot = slot_of(costume, s.offset);
            // Movable only when the record ends inside the block and a complete decoded slot names
            // its offset.
            r.movable = s.offset + r.length <= length && slot && complete(*slot);
            space.records.emplace(s.offset, r);
        }
    }
    std::vector<uint8_t> &available = space.available;
    available.assign(length, 0);
    for (const auto &[offset, r] : space.records) mark(available, offset, offset + r.length, 1);
    // Records are marked before anything is cleared, so bytes a record shares with a table never
    // count: a record at 100..140 overlapping a list at 130..136 leaves 34 bytes.
    mark(available, 0, costume_table_offsets_at(outline.mode, outline.color_count) + 2 * kTableCount, 0);
    for (int t = 0; t < kTableCount; ++t) {
        const size_t list = outline.table_offsets[t];
        mark(available, list, list + 2 * size_t(outline.image_count[t]), 0);
        for (int i = 0; i < outline.image_count[t]; ++i) {
            const SlotOutline &s = outline.slots[t][i];
            if (s.offset != 0 && !s.valid) mark(available, s.offset, size_t(s.offset) + kImageRecordSize, 0);
        }
    }
    for (const auto &[offset, r] : space.records) {
        // Cleared last, so bytes an unmovable record shares with a movable one are not counted as
        // room.
        if (!r.movable) mark(available, offset, offset + r.length, 0);
    }
    space.capacity = size_t(std::count(available.begin(), available.end(), uint8_t{1}));
    return space;
}

size_t shortest_record_size(const RecordImage &image, int color_count) {
    return kImageRecordSize + shortest_image_runs(image.pixels, image.width, image.height, color_count);
}

size_t used_bytes(const std::vector<RecordImage> &images, int color_count) {
    size_t used = 0;
    std::vector<const RecordImage *> counted;
    for (const RecordImage &image : images) {
        // Images equal in size, position and pixels would share one record, so only the first is
        // counted: of three images where two match, two sizes are summed.
        const bool repeated = std::any_of(counted.begin(), counted.end(),
                                          [&](const RecordImage *other) { return same_image(*other, image); });
        if (repeated) continue;
        counted.push_back(&image);
        used += shortest_record_size(image, color_count);
    }
    return used;
}

ImageRoom image_room(const ByteView &file, BlockLocation block, const CostumeOutline &outline,
                     const Costume &costume) {
    const CostumeSpace space = costume_space(file, block, outline, costume);
    std::vector<RecordImage> images;
    for (const auto &[offset, r] : space.records) {
        if (!r.movable) continue;
        // Never null here: a record is movable only when slot_of found its slot.
        const ImageSlot &s = *slot_of(costume, offset);
        images.push_back(RecordImage{s.width, s.height, s.x, s.y, s.pixels});
    }
    return ImageRoom{used_bytes(images, costume.color_count), space.capacity};
}
