#include "import/record_layout.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "lec/run_encoder.h"

namespace {

constexpr size_t kLastRecordStart = 0xFFFF;  // a stored offset's reach

struct Record {
    uint16_t offset = 0;
    size_t length = 0;         // its bytes in the file
    bool movable = false;
    bool changed = false;
    RecordImage image;         // its image after the change
    size_t shortest = 0;       // its record the shortest way
    size_t longest = 0;        // its record with every pixel a run of its own
    Record *shared = nullptr;  // the record that holds its image instead, laid out again
    size_t placed = 0, size = 0;  // its new offset and bytes
    bool rewritten() const { return changed || placed != offset || size != length; }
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

// First fit of each record in order into the stretches, at its shortest;
// false when one does not fit.
bool first_fit(std::vector<Record *> order, Stretches free) {
    for (Record *r : order) {
        bool placed = false;
        for (ByteRange &s : free) {
            if (s.first > kLastRecordStart || s.second - s.first < r->shortest) continue;
            r->placed = s.first;
            r->size = r->shortest;
            s.first += r->shortest;
            placed = true;
            break;
        }
        if (!placed) return false;
    }
    return true;
}

bool fit(std::vector<Record *> order, const Stretches &free) {
    if (first_fit(order, free)) return true;
    std::stable_sort(order.begin(), order.end(),
                     [](const Record *a, const Record *b) { return a->shortest > b->shortest; });
    return first_fit(order, free);
}

// Spreads what each stretch has left over the records placed in it (one
// after the other from its start, as first_fit places them): the last one
// draws its runs out first, each up to its longest, moving those after it
// while they stay within reach. True when every stretch is filled.
bool fill(const std::vector<Record *> &placed, const Stretches &stretches) {
    bool filled = true;
    for (const ByteRange &s : stretches) {
        std::vector<Record *> in;
        for (Record *r : placed) {
            if (r->placed >= s.first && r->placed < s.second) in.push_back(r);
        }
        std::sort(in.begin(), in.end(), [](const Record *a, const Record *b) { return a->placed < b->placed; });
        size_t end = s.first;
        for (const Record *r : in) end = r->placed + r->size;
        size_t left = in.empty() ? s.second - s.first : s.second - end;
        for (size_t k = in.size(); k-- > 0 && left > 0;) {
            Record &r = *in[k];
            size_t more = std::min(left, r.longest - r.size);
            if (k + 1 < in.size()) more = std::min(more, kLastRecordStart - in.back()->placed);
            r.size += more;
            for (size_t j = k + 1; j < in.size(); ++j) in[j]->placed += more;
            left -= more;
        }
        if (left > 0) filled = false;
    }
    return filled;
}

void mark(std::vector<uint8_t> &bytes, size_t begin, size_t end, uint8_t value) {
    end = std::min(end, bytes.size());
    if (begin < end) std::fill(bytes.begin() + long(begin), bytes.begin() + long(end), value);
}

using Records = std::map<uint16_t, Record>;

// The records of valid slots, once each (slots may share one), with their
// images after the change. False, with the reason, when a change names no
// record or one that cannot be rewritten.
bool collect_records(const CostumeSpace &space, const Costume &costume, const std::vector<RecordChange> &changes,
                     Records &records, std::string &reason, LayoutRefusal &refusal) {
    const std::map<uint16_t, const ImageSlot *> slots = record_slots(costume);
    for (const auto &[offset, s] : space.records) {
        Record r;
        r.offset = offset;
        r.length = s.length;
        r.movable = s.movable;
        r.placed = offset;
        r.size = s.length;
        if (const auto slot = slots.find(offset); slot != slots.end()) {
            const ImageSlot &im = *slot->second;
            r.image = RecordImage{im.width, im.height, im.x, im.y, im.pixels};
        }
        records.emplace(offset, r);
    }
    for (const RecordChange &c : changes) {
        auto at = records.find(c.offset);
        if (at == records.end()) {
            refusal = LayoutRefusal::NoRecord;
            reason = "no image record at offset " + std::to_string(c.offset);
            return false;
        }
        if (!at->second.movable) {
            refusal = LayoutRefusal::CannotMove;
            reason = "its image record runs past the end of the costume's block or ends before its image, and "
                     "cannot be rewritten";
            return false;
        }
        at->second.image = c.image;
        at->second.changed = true;
    }
    return true;
}

// Each movable record's shortest and longest size, and the image space of the
// images after the change; false, with the reason, when they take more
// than the capacity.
bool measure_records(Records &records, const CostumeSpace &space, int colours, ImageSpace &after, std::string &reason,
                     LayoutRefusal &refusal) {
    std::vector<RecordImage> images;
    for (auto &[offset, r] : records) {
        if (!r.movable) continue;
        r.shortest = shortest_record_size(r.image, colours);
        r.longest = kImageRecordSize + longest_image_runs(r.image.width, r.image.height);
        images.push_back(r.image);
    }
    after = ImageSpace{used_bytes(images, colours), space.capacity};
    if (after.used > after.capacity) {
        refusal = LayoutRefusal::TooLarge;
        reason = "the costume's images need " + std::to_string(after.used) + " bytes, and it has " +
                 std::to_string(after.capacity);
        return false;
    }
    return true;
}

// 1. In place: every changed record within its own bytes of the space,
// over no other record, drawn out to its old length.
bool fits_in_place(const Records &records, const std::vector<uint8_t> &available) {
    for (const auto &[offset, r] : records) {
        if (!r.changed) continue;
        const size_t end = offset + r.length;
        if (!(r.shortest <= r.length && r.length <= r.longest &&
              std::all_of(available.begin() + offset, available.begin() + long(end), [](uint8_t a) { return a; }))) {
            return false;
        }
        for (const auto &[other_offset, other] : records) {
            if (other_offset != offset && other_offset < end && offset < other_offset + other.length) return false;
        }
    }
    return true;
}

// 2. The unchanged records stay; the changed ones go around them and fill
// what is free.
bool place_around(Records &records, const std::vector<uint8_t> &available) {
    std::vector<uint8_t> free_bytes = available;
    std::vector<Record *> changed;
    for (auto &[offset, r] : records) {
        if (r.changed) changed.push_back(&r);
        else mark(free_bytes, offset, offset + r.length, 0);
    }
    const Stretches free = stretches_of(free_bytes);
    return fit(changed, free) && fill(changed, free);
}

// 3. All of them laid out again, one record for each distinct image, but
// those that cannot move, which stay where they are. False when the space
// is in pieces too small for them.
bool place_again(Records &records, const std::vector<uint8_t> &available) {
    std::vector<Record *> all;
    for (auto &[offset, r] : records) {
        r.placed = offset;
        r.size = r.length;
        if (!r.movable) continue;
        for (Record *other : all) {
            if (same_image(other->image, r.image)) {
                r.shared = other;
                break;
            }
        }
        if (!r.shared) all.push_back(&r);
    }
    const Stretches stretches = stretches_of(available);
    if (!fit(all, stretches)) return false;
    // Space that no record can take (a stretch without one, or records too
    // small to draw their runs out over it) is lost.
    fill(all, stretches);
    return true;
}

// The records that changed, moved or were drawn out, encoded at their new
// places (block-relative), all of them before anything is written, so
// that out stays as it was on a failure.
bool encode_records(const ByteView &file, BlockLocation block, const Records &records, int colours,
                    std::vector<std::pair<size_t, std::vector<uint8_t>>> &encoded, std::string &reason,
                    LayoutRefusal &refusal) {
    for (const auto &[offset, r] : records) {
        if (r.shared || !r.rewritten()) continue;
        const RecordImage &im = r.image;
        std::vector<uint8_t> bytes(kImageRecordSize, 0);
        const uint16_t fields[4] = {im.width, im.height, uint16_t(im.x), uint16_t(im.y)};
        for (int k = 0; k < 4; ++k) {
            bytes[size_t(2 * k)] = uint8_t(fields[k] & 0xFF);
            bytes[size_t(2 * k + 1)] = uint8_t(fields[k] >> 8);
        }
        // The two unused words kept from the old record, whose header
        // outline_costume found in the file.
        std::memcpy(bytes.data() + 8, file.data + block + offset + 8, 4);
        if (!encode_image_runs_to(im.pixels, im.width, im.height, colours, r.size - kImageRecordSize, bytes)) {
            refusal = LayoutRefusal::InPieces;  // not reached: sizes stay within a record's range
            reason = "a record cannot be encoded in " + std::to_string(r.size) + " bytes";
            return false;
        }
        encoded.emplace_back(r.placed, std::move(bytes));
    }
    return true;
}

// Writes the encoded records, then the stored offsets of the slots whose
// record moved.
void write_records(BlockLocation block, const CostumeOutline &outline, const CostumeSpace &space,
                   const Records &records, const std::vector<std::pair<size_t, std::vector<uint8_t>>> &encoded,
                   std::vector<uint8_t> &out, size_t out_base, std::vector<ByteRange> &written) {
    for (const auto &[placed, bytes] : encoded) {
        std::memcpy(out.data() + (block + placed - out_base), bytes.data(), bytes.size());
        written.emplace_back(block + placed, block + placed + bytes.size());
    }
    // A record without an image whose header a record now covers is
    // gone: its slots name the kept one instead (costume_space counted
    // such headers as space only when there is one to keep).
    std::set<uint16_t> covered;
    for (const uint16_t empty : space.spare_empty) {
        for (const auto &[placed, bytes] : encoded) {
            if (placed < size_t(empty) + kImageRecordSize && empty < placed + bytes.size()) covered.insert(empty);
        }
    }
    const uint16_t base = costume_offset_base(outline.mode);
    for (int t = 0; t < kTableCount; ++t) {
        for (int i = 0; i < outline.image_count[t]; ++i) {
            const SlotOutline &s = outline.slots[t][i];
            size_t placed;
            if (s.valid) {
                const Record *r = &records.at(s.offset);
                if (r->shared) r = r->shared;
                placed = r->placed;
            } else if (covered.count(s.offset)) {
                placed = space.kept_empty;
            } else {
                continue;
            }
            if (placed == s.offset) continue;
            const uint16_t stored = uint16_t(placed - base);
            const size_t at = block + outline.table_offsets[t] + 2 * size_t(i);
            out[at - out_base] = uint8_t(stored & 0xFF);
            out[at + 1 - out_base] = uint8_t(stored >> 8);
            written.emplace_back(at, at + 2);
        }
    }
}

}  // namespace

bool lay_out_records(const ByteView &file, BlockLocation block, const CostumeOutline &outline, const Costume &costume,
                     const std::vector<RecordChange> &changes, std::vector<uint8_t> &out, size_t out_base,
                     std::vector<ByteRange> &written, ImageSpace &after, std::string &reason,
                     LayoutRefusal &refusal) {
    refusal = LayoutRefusal::None;
    const CostumeSpace space = costume_space(file, block, outline, costume);
    const int colours = outline.color_count;
    Records records;
    if (!collect_records(space, costume, changes, records, reason, refusal) ||
        !measure_records(records, space, colours, after, reason, refusal)) {
        return false;
    }
    if (!fits_in_place(records, space.available) && !place_around(records, space.available) &&
        !place_again(records, space.available)) {
        refusal = LayoutRefusal::InPieces;
        reason = "the costume's images need " + std::to_string(after.used) + " bytes, and it has " +
                 std::to_string(after.capacity) + ", in pieces too small for them";
        return false;
    }
    std::vector<std::pair<size_t, std::vector<uint8_t>>> encoded;
    if (!encode_records(file, block, records, colours, encoded, reason, refusal)) return false;
    write_records(block, outline, space, records, encoded, out, out_base, written);
    return true;
}
