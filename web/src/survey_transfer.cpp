#include "survey_transfer.h"

#include <algorithm>
#include <string>
#include <type_traits>

namespace {

// --- The wire: each field as its bits, little-endian, in a fixed number of
// bytes. Packing writes them; unpacking reads them back and checks each
// against what the field allows. The field lists below are written once,
// for both. ---

// The bits of a value as it travels: a signed value as its two's
// complement in its own width (a room of -1 as 32 bits, an offset of -1
// as 16), an enumeration as its underlying number.
template <class T> uint64_t bits(const T &value) {
    if constexpr (std::is_enum_v<T>) {
        return uint64_t(std::underlying_type_t<T>(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? 1 : 0;
    } else if constexpr (std::is_signed_v<T>) {
        return uint64_t(std::make_unsigned_t<T>(value));
    } else {
        return uint64_t(value);
    }
}

// The value of those bits, cut to T's width.
template <class T> T from_bits(uint64_t v) {
    if constexpr (std::is_enum_v<T>) {
        return T(std::underlying_type_t<T>(v));
    } else if constexpr (std::is_same_v<T, bool>) {
        return v != 0;
    } else if constexpr (std::is_signed_v<T>) {
        return T(std::make_unsigned_t<T>(v));
    } else {
        return T(v);
    }
}

// The low bytes of v.
uint64_t low_bytes(uint64_t v, int bytes) { return bytes >= 8 ? v : v & ((uint64_t{1} << (8 * bytes)) - 1); }

class Packer {
public:
    // A field; max is the reader's check.
    template <class T> bool field(int bytes, const T &value, uint64_t = UINT64_MAX) {
        put(bytes, bits(value));
        return true;
    }
    // A field that the reader checks against what it knows already.
    template <class T> bool same(int bytes, const T &value, const T &) {
        put(bytes, bits(value));
        return true;
    }
    // A text: its length, then its bytes.
    bool text(const std::string &s) {
        put(4, s.size());
        out.insert(out.end(), s.begin(), s.end());
        return true;
    }
    // The number of items of a list whose items follow.
    template <class List> bool count(const List &items, uint64_t) {
        put(4, items.size());
        return true;
    }
    std::vector<uint8_t> out;

private:
    void put(int bytes, uint64_t v) {
        for (int k = 0; k < bytes; ++k) out.push_back(uint8_t(v >> (8 * k)));
    }
};

// Reads what Packer wrote; each read false once the bytes end or the value
// is not one the field allows, nothing read past the end.
class Unpacker {
public:
    Unpacker(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    // A value of at most max.
    template <class T> bool field(int bytes, T &value, uint64_t max = UINT64_MAX) {
        uint64_t v = 0;
        if (!get(bytes, v) || v > max) return false;
        value = from_bits<T>(v);
        return true;
    }
    // The value expected, and no other.
    template <class T> bool same(int bytes, T &value, const T &expected) {
        uint64_t v = 0;
        if (!get(bytes, v) || v != low_bytes(bits(expected), bytes)) return false;
        value = expected;
        return true;
    }
    bool text(std::string &s) {
        uint64_t n = 0;
        if (!get(4, n) || n > left()) return false;
        s.assign(reinterpret_cast<const char *>(data_ + at_), size_t(n));
        at_ += size_t(n);
        return true;
    }
    // At most max items, and no more than the bytes left: each item takes
    // one byte or more, so that no count from the bytes reserves more.
    template <class List> bool count(List &items, uint64_t max) {
        uint64_t n = 0;
        if (!get(4, n) || n > max || n > left()) return false;
        items.resize(size_t(n));
        return true;
    }
    size_t left() const { return size_ - at_; }

private:
    bool get(int bytes, uint64_t &v) {
        if (size_t(bytes) > left()) return false;
        v = 0;
        for (int k = 0; k < bytes; ++k) v |= uint64_t(data_[at_ + size_t(k)]) << (8 * k);
        at_ += size_t(bytes);
        return true;
    }
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// --- The fields, once for both directions: Survey is a const
// CostumeSurvey when packing, a CostumeSurvey to fill when unpacking. ---

// What a costume's survey must say as the file's index says it: its number
// (its place in the index), its room and its palette's kind.
struct Origin {
    int number;
    int32_t room;
    PaletteKind palette_kind;
};

// Costume s, in the order CostumeSurvey declares its fields.
template <class Wire, class Survey> bool costume_fields(Wire &w, Survey &s, const Origin &origin) {
    if (!w.same(4, s.number, origin.number) || !w.same(4, s.room, origin.room) ||
        !w.same(1, s.palette_kind, origin.palette_kind) || !w.field(1, s.selected, 1) || !w.field(1, s.readable, 1) ||
        !w.text(s.error) || !w.field(1, s.mode, bits(CostumeMode::DOTT)) || !w.field(1, s.colors, kColorMapSize)) {
        return false;
    }
    for (int c = 0; c < kColorMapSize; ++c) {
        if (!w.field(1, s.color_map[c]) || !w.field(1, s.rgb[c].r) || !w.field(1, s.rgb[c].g) ||
            !w.field(1, s.rgb[c].b)) {
            return false;
        }
    }
    if (!w.count(s.images, UINT32_MAX)) return false;
    for (auto &e : s.images) {
        if (!w.field(1, e.table, kTableCount - 1) || !w.field(4, e.slot, kSlotsPerTable - 1) ||
            !w.field(4, e.width, UINT16_MAX) || !w.field(4, e.height, UINT16_MAX) || !w.field(4, e.x) ||
            !w.field(4, e.y) || !w.field(4, e.row, kTableCount) || !w.field(4, e.column, kSlotsPerTable)) {
            return false;
        }
    }
    auto &sheet = s.sheet;
    if (!w.field(8, s.image_bytes_used) || !w.field(8, s.image_bytes_capacity) || !w.field(1, s.space_measured, 1) ||
        !w.field(4, sheet.rows, kTableCount) || !w.field(4, sheet.columns, kSlotsPerTable) ||
        !w.field(8, sheet.cell_width) || !w.field(8, sheet.cell_height) || !w.field(8, sheet.origin_x) ||
        !w.field(8, sheet.origin_y) || !w.count(sheet.tables, kTableCount)) {
        return false;
    }
    for (auto &table : sheet.tables) {
        if (!w.field(1, table, kTableCount - 1)) return false;
    }
    return true;
}

// A part's head: its first costume, which must be the one expected, and
// the number of costumes in it, at most most.
struct PartHead {
    uint64_t first = 0, count = 0;
};
template <class Wire, class Head> bool head_fields(Wire &w, Head &head, uint64_t first, uint64_t most) {
    return w.same(4, head.first, first) && w.field(4, head.count, most);
}

}  // namespace

std::vector<uint8_t> pack_survey(const std::vector<CostumeSurvey> &costumes, size_t first, size_t count) {
    first = std::min(first, costumes.size());
    const size_t end = first + std::min(count, costumes.size() - first);
    Packer out;
    const PartHead head{first, end - first};
    head_fields(out, head, head.first, head.count);
    for (size_t n = first; n < end; ++n) {
        const CostumeSurvey &s = costumes[n];
        costume_fields(out, s, Origin{s.number, s.room, s.palette_kind});
    }
    return std::move(out.out);
}

bool unpack_survey_part(const uint8_t *data, size_t size, const CostumeIndex &index, size_t first,
                        std::vector<CostumeSurvey> &part, Error &error) {
    Unpacker in(data, size);
    PartHead head;
    if (index.count < 0 || index.entries.size() < size_t(index.count) || first > size_t(index.count) ||
        !head_fields(in, head, first, uint64_t(index.count) - first)) {
        return fail(error, "the survey handed over is not one of this file");
    }
    std::vector<CostumeSurvey> read(static_cast<size_t>(head.count));
    for (size_t k = 0; k < read.size(); ++k) {
        const size_t n = first + k;
        const CostumeEntry &entry = index.entries[n];
        if (!costume_fields(in, read[k], Origin{int(n), entry.room, entry.palette_kind})) {
            return fail(error, "the survey handed over is damaged at costume " + std::to_string(n));
        }
    }
    if (in.left()) return fail(error, "the survey handed over has bytes past its end");
    part = std::move(read);
    return true;
}
