#include "import/record_layout.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

constexpr size_t kLastRecordStart = 0xFFFF;  // a stored offset's reach

struct Record {
    uint16_t offset = 0;
    size_t length = 0;                // its bytes in the file
    const std::vector<uint8_t> *new_bytes = nullptr;  // set when it changes
    size_t size() const { return new_bytes ? new_bytes->size() : length; }
    size_t placed = 0;                // its new offset
};

// Free stretches of the block, [begin, end) block-relative, in order.
using Stretches = std::vector<ByteRange>;

Stretches stretches_of(const std::vector<uint8_t> &free_bytes) {
    Stretches out;
    size_t k = 0;
    while (k < free_bytes.size()) {
        if (!free_bytes[k]) {
            ++k;
            continue;
        }
        const size_t begin = k;
        while (k < free_bytes.size() && free_bytes[k]) ++k;
        out.emplace_back(begin, k);
    }
    return out;
}

// First fit of each record in order into the stretches; false when one
// does not fit.
bool first_fit(std::vector<Record *> order, Stretches free) {
    for (Record *r : order) {
        bool placed = false;
        for (ByteRange &s : free) {
            if (s.first > kLastRecordStart || s.second - s.first < r->size()) continue;
            r->placed = s.first;
            s.first += r->size();
            placed = true;
            break;
        }
        if (!placed) return false;
    }
    return true;
}

bool fit(std::vector<Record *> order, const Stretches &free) {
    if (first_fit(order, free)) return true;
    std::stable_sort(order.begin(), order.end(), [](const Record *a, const Record *b) { return a->size() > b->size(); });
    return first_fit(order, free);
}

void mark(std::vector<uint8_t> &bytes, size_t begin, size_t end, uint8_t value) {
    end = std::min(end, bytes.size());
    if (begin < end) std::fill(bytes.begin() + long(begin), bytes.begin() + long(end), value);
}

}  // namespace

bool lay_out_records(const ByteView &file, BlockLocation block, const CostumeOutline &outline,
                     const std::vector<RecordChange> &changes, std::vector<uint8_t> &out,
                     std::vector<ByteRange> &written, ImageSpace &space, std::string &reason) {
    // The block's extent, as its header gives it, cut by the end of the file.
    uint32_t block_size = 0;
    file.be32(block + 4, block_size);
    const size_t length = std::min<size_t>(block_size, file.size - block);

    // The records of valid slots, once each (slots may share one).
    std::map<uint16_t, Record> records;
    for (int t = 0; t < kTableCount; ++t) {
        for (int i = 0; i < outline.image_count[t]; ++i) {
            const SlotOutline &s = outline.slots[t][i];
            if (!s.valid || records.count(s.offset)) continue;
            Record r;
            r.offset = s.offset;
            r.length = kImageRecordSize + image_run_length(file, block + s.offset + kImageRecordSize, s.width,
                                                           s.height, outline.color_count);
            records.emplace(s.offset, r);
        }
    }
    for (const RecordChange &c : changes) {
        auto at = records.find(c.offset);
        if (at == records.end()) {
            reason = "no image record at offset " + std::to_string(c.offset);
            return false;
        }
        if (at->second.offset + at->second.length > length) {
            reason = "its image record runs past the end of the costume's block and cannot be rewritten";
            return false;
        }
        at->second.new_bytes = &c.bytes;
    }

    // The space: every byte a record takes, less what else the block holds.
    std::vector<uint8_t> available(length, 0);
    for (const auto &[offset, r] : records) mark(available, offset, offset + r.length, 1);
    mark(available, 0, costume_table_offsets_at(outline.mode, outline.color_count) + 2 * kTableCount, 0);
    for (int t = 0; t < kTableCount; ++t) {
        const size_t list = outline.table_offsets[t];
        mark(available, list, list + 2 * size_t(outline.image_count[t]), 0);
        for (int i = 0; i < outline.image_count[t]; ++i) {
            const SlotOutline &s = outline.slots[t][i];
            if (s.offset != 0 && !s.valid) mark(available, s.offset, size_t(s.offset) + kImageRecordSize, 0);
        }
    }
    for (const auto &[offset, r] : records) {
        if (offset + r.length > length) mark(available, offset, offset + r.length, 0);
    }
    space.capacity = size_t(std::count(available.begin(), available.end(), uint8_t{1}));
    space.used = 0;
    for (const auto &[offset, r] : records) space.used += r.size();

    // 1. In place: within its own bytes of the space, over no other record.
    bool in_place = true;
    for (const auto &[offset, r] : records) {
        if (!r.new_bytes) continue;
        const size_t end = offset + r.size();
        bool fits = r.size() <= r.length &&
                    std::all_of(available.begin() + offset, available.begin() + long(end), [](uint8_t a) { return a; });
        for (const auto &[other_offset, other] : records) {
            if (other_offset != offset && other_offset < end && offset < other_offset + other.length) fits = false;
        }
        if (!fits) in_place = false;
    }
    if (in_place) {
        for (auto &[offset, r] : records) r.placed = offset;
    } else {
        // 2. The unchanged records stay; the changed ones go around them.
        std::vector<uint8_t> free_bytes = available;
        std::vector<Record *> changed;
        for (auto &[offset, r] : records) {
            r.placed = offset;
            if (r.new_bytes) changed.push_back(&r);
            else mark(free_bytes, offset, offset + r.length, 0);
        }
        if (!fit(changed, stretches_of(free_bytes))) {
            // 3. All of them laid out again, but those past the block's
            // end, which stay where they are.
            std::vector<Record *> all;
            for (auto &[offset, r] : records) {
                if (offset + r.length <= length) all.push_back(&r);
            }
            if (!fit(all, stretches_of(available))) {
                reason = "the costume's images need " + std::to_string(space.used) + " bytes, and it has " +
                         std::to_string(space.capacity) +
                         (space.used <= space.capacity ? ", in pieces too small for them" : "");
                return false;
            }
        }
    }

    // Write the records from the old file's bytes or their new ones, then
    // the stored offsets of the slots whose record moved.
    for (const auto &[offset, r] : records) {
        if (!r.new_bytes && r.placed == offset) continue;
        const uint8_t *from = r.new_bytes ? r.new_bytes->data() : file.data + block + offset;
        std::memcpy(out.data() + block + r.placed, from, r.size());
        written.emplace_back(block + r.placed, block + r.placed + r.size());
    }
    const uint16_t base = costume_offset_base(outline.mode);
    for (int t = 0; t < kTableCount; ++t) {
        for (int i = 0; i < outline.image_count[t]; ++i) {
            const SlotOutline &s = outline.slots[t][i];
            if (!s.valid) continue;
            const Record &r = records.at(s.offset);
            if (r.placed == s.offset) continue;
            const uint16_t stored = uint16_t(r.placed - base);
            const size_t at = block + outline.table_offsets[t] + 2 * size_t(i);
            out[at] = uint8_t(stored & 0xFF);
            out[at + 1] = uint8_t(stored >> 8);
            written.emplace_back(at, at + 2);
        }
    }
    return true;
}
