/*
 * Moves a costume survey across as bytes and back. Packer appends little-endian fields.
 * pack_survey writes a header (first index, count) and then each costume's fields in a fixed
 * order. unpack_survey_part reads the header, and unpack_costume reads each costume in exactly
 * that order, checking every value as it goes. The write order in pack_survey and the read order
 * in unpack_costume must match field for field, or every later field is misread. Parts must arrive
 * in sequence, because each one's first index must equal the number of costumes already held.
 */
#include "export/survey_transfer.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// Little-endian fields, in the order CostumeSurvey declares them.
class Packer {
public:
    void u8(uint64_t v) { out.push_back(uint8_t(v)); }
    // Keeps only the low four bytes of v, lowest first. For example, 0x01020304 is written as 04
    // 03 02 01.
    void u32(uint64_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
    }
    void u64(uint64_t v) {
        for (int k = 0; k < 8; ++k) out.push_back(uint8_t(v >> (8 * k)));
    }
    void i64(int64_t v) { u64(uint64_t(v)); }
    // A 32-bit length followed by the raw characters, with no terminator.
    void text(const std::string &s) {
        u32(s.size());
        out.insert(out.end(), s.begin(), s.end());
    }
    std::vector<uint8_t> out;
};

// Reads what Packer wrote; each read false once the bytes end.
class Unpacker {
public:
    // Holds a pointer, not a copy, so data must stay valid while reading.
    Unpacker(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool u8(uint64_t &v) { return field(1, v); }
    bool u32(uint64_t &v) { return field(4, v); }
    bool u64(uint64_t &v) { return field(8, v); }
    // The 64 bits are reinterpreted as two's complement, which restores what Packer::i64 wrote.
    bool i64(int64_t &v) {
        uint64_t u = 0;
        if (!u64(u)) return false;
        v = int64_t(u);
        return true;
    }
    // A value of at most max.
    bool upto(uint64_t max, uint64_t &v) { return u32(v) && v <= max; }
    bool text(std::string &s) {
        uint64_t n = 0;
        // The length is compared with the bytes remaining before anything is copied. A length
        // reaching past the end is refused, and at_ never passes size_.
        if (!u32(n) || n > size_ - at_) return false;
        s.assign(reinterpret_cast<const char *>(data_ + at_), size_t(n));
        at_ += size_t(n);
        return true;
    }
    // The bytes left: a count of items is at most this, each taking one
    // byte or more, so that no count from the bytes reserves more.
    size_t left() const { return size_ - at_; }

private:
    bool field(size_t n, uint64_t &v) {
        // Comparing n with size_ - at_, rather than at_ + n with size_, cannot overflow because
        // at_ never exceeds size_.
        if (n > size_ - at_) return false;
        v = 0;
        for (size_t k = 0; k < n; ++k) v |= uint64_t(data_[at_ + k]) << (8 * k);
        at_ += n;
        return true;
    }
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// Signed 16-bit values travel as their 16 bits.
int16_t s16(uint64_t v) { return int16_t(uint16_t(v)); }

// Reads one costume in pack_survey's order. On false, s may be partly filled, and the caller
// discards it.
bool unpack_costume(Unpacker &in, int number, const CostumeEntry &entry, CostumeSurvey &s) {
    uint64_t v = 0;
    s.number = number;
    s.room = entry.room;
    s.palette_kind = entry.palette_kind;
    // The number, room and palette come from the index: the bytes must
    // agree with it, as a survey of this file does.
    if (!in.u32(v) || v != uint64_t(number) || !in.u32(v) || int32_t(uint32_t(v)) != entry.room || !in.u8(v) ||
        v != uint64_t(entry.palette_kind)) {
        return false;
    }
    // Flags must be exactly 0 or 1.
    if (!in.u8(v) || v > 1) return false;
    s.selected = v;
    if (!in.u8(v) || v > 1) return false;
    s.readable = v;
    // A layout value above CostumeMode::DOTT is refused.
    if (!in.text(s.error) || !in.u8(v) || v > uint64_t(CostumeMode::DOTT)) return false;
    s.mode = CostumeMode(v);
    // The colour count may be at most kColorMapSize. All kColorMapSize colour-map entries follow
    // whatever the count is, matching pack_survey.
    if (!in.u8(v) || v > uint64_t(kColorMapSize)) return false;
    s.colors = int(v);
    for (int c = 0; c < kColorMapSize; ++c) {
        uint64_t m = 0, r = 0, g = 0, b = 0;
        if (!in.u8(m) || !in.u8(r) || !in.u8(g) || !in.u8(b)) return false;
        s.color_map[c] = uint8_t(m);
        s.rgb[c] = RgbColor{uint8_t(r), uint8_t(g), uint8_t(b)};
    }
    uint64_t images = 0;
    // The image count may not exceed the bytes left. Each image takes at least one byte, so resize
    // can never reserve more than the input could hold. For example, with 100 bytes left a count
    // of 101 is refused.
    if (!in.upto(in.left(), images)) return false;
    s.images.resize(size_t(images));
    for (ImageEntry &e : s.images) {
        uint64_t table = 0, slot = 0, width = 0, height = 0, x = 0, y = 0, row = 0, column = 0;
        // Table and slot must be strictly below their limits, and width and height at most 65535.
        // Row and column use upto, which allows values up to and including kTableCount and
        // kSlotsPerTable. Any 32-bit x and y are accepted, and only their low 16 bits are kept.
        if (!in.u8(table) || table >= uint64_t(kTableCount) || !in.u32(slot) || slot >= uint64_t(kSlotsPerTable) ||
            !in.u32(width) || width > UINT16_MAX || !in.u32(height) || height > UINT16_MAX || !in.u32(x) ||
            !in.u32(y) || !in.upto(kTableCount, row) || !in.upto(kSlotsPerTable, column)) {
            return false;
        }
        e.table = int(table);
        e.slot = int(slot);
        e.width = uint16_t(width);
        e.height = uint16_t(height);
        // x and y were packed as 16-bit patterns, so s16 restores the sign. For example, 0xFFFF
        // becomes -1.
        e.x = s16(x);
        e.y = s16(y);
        e.row = int(row);
        e.column = int(column);
    }
    uint64_t used = 0, capacity = 0, measured = 0;
    if (!in.u64(used) || !in.u64(capacity) || !in.u8(measured) || measured > 1) return false;
    s.image_bytes_used = size_t(used);
    s.image_bytes_capacity = size_t(capacity);
    s.space_measured = measured;
    SheetLayout &sheet = s.sheet;
    uint64_t rows = 0, columns = 0, tables = 0;
    // Rows, columns and the table count are bounded, but cell size and origin are taken as any
    // 64-bit value.
    if (!in.upto(kTableCount, rows) || !in.upto(kSlotsPerTable, columns) || !in.i64(sheet.cell_width) ||
        !in.i64(sheet.cell_height) || !in.i64(sheet.origin_x) || !in.i64(sheet.origin_y) ||
        !in.upto(kTableCount, tables)) {
        return false;
    }
    sheet.rows = int(rows);
    sheet.columns = int(columns);
    sheet.tables.resize(size_t(tables));
    for (int &table : sheet.tables) {
        if (!in.u8(v) || v >= uint64_t(kTableCount)) return false;
        table = int(v);
    }
    return true;
}

}  // namespace

std::vector<uint8_t> pack_survey(const std::vector<CostumeSurvey> &costumes, size_t first, size_t count) {
    // Both ends are clamped to the survey. For example, with 10 costumes, first 8 and count 5 give
    // end 10 and two costumes written. The defaults write the whole survey.
    first = std::min(first, costumes.size());
    const size_t end = first + std::min(count, costumes.size() - first);
    Packer out;
    // This header is what unpack_survey_part checks against the costumes it already holds.
    out.u32(first);
    out.u32(end - first);
    for (size_t n = first; n < end; ++n) {
        const CostumeSurvey &s = costumes[n];
        out.u32(uint32_t(s.number));
        out.u32(uint32_t(s.room));
        out.u8(uint8_t(s.palette_kind));
        out.u8(s.selected);
        out.u8(s.readable);
        out.text(s.error);
        out.u8(uint8_t(s.mode));
        out.u8(uint8_t(s.colors));
        for (int c = 0; c < kColorMapSize; ++c) {
            out.u8(s.color_map[c]);
            out.u8(s.rgb[c].r);
            out.u8(s.rgb[c].g);
            out.u8(s.rgb[c].b);
        }
        out.u32(s.images.size());
        for (const ImageEntry &e : s.images) {
            out.u8(uint8_t(e.table));
            out.u32(uint32_t(e.slot));
            out.u32(e.width);
            out.u32(e.height);
            // Written as their 16 bits, which s16 sign-extends on reading.
            out.u32(uint16_t(e.x));
            out.u32(uint16_t(e.y));
            out.u32(uint32_t(e.row));
            out.u32(uint32_t(e.column));
        }
        out.u64(s.image_bytes_used);
        out.u64(s.image_bytes_capacity);
        out.u8(s.space_measured);
        out.u32(uint32_t(s.sheet.rows));
        out.u32(uint32_t(s.sheet.columns));
        out.i64(s.sheet.cell_width);
        out.i64(s.sheet.cell_height);
        out.i64(s.sheet.origin_x);
        out.i64(s.sheet.origin_y);
        out.u32(s.sheet.tables.size());
        for (int table : s.sheet.tables) out.u8(uint8_t(table));
    }
    return std::move(out.out);
}

bool unpack_survey_part(const uint8_t *data, size_t size, const CostumeIndex &index,
                        std::vector<CostumeSurvey> &costumes, Error &error) {
    Unpacker in(data, size);
    uint64_t first = 0, count = 0;
    // The part must start exactly where costumes ends and fit within the index. For example, with
    // an index of 300 and 200 costumes held, first 200 with count 100 is accepted, but count 101,
    // or first 199, is refused.
    if (index.count < 0 || index.entries.size() < size_t(index.count) || !in.u32(first) ||
        first != costumes.size() || !in.u32(count) || count > uint64_t(index.count) - first) {
        return fail(error, "the survey handed over is not one of this file");
    }
    // Decoded into a separate vector so that a failure part way through leaves costumes unchanged.
    std::vector<CostumeSurvey> read(static_cast<size_t>(count));
    for (size_t k = 0; k < read.size(); ++k) {
        const size_t n = size_t(first) + k;
        if (!unpack_costume(in, int(n), index.entries[n], read[k])) {
            return fail(error, "the survey handed over is damaged at costume " + std::to_string(n));
        }
    }
    // Every byte must be consumed, so trailing data is refused.
    if (in.left()) return fail(error, "the survey handed over has bytes past its end");
    // The part is moved in only after every costume in it has been read successfully.
    costumes.insert(costumes.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return true;
}
