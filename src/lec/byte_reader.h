// Bounds-checked reads of the file buffer.
//
// Every read of the LEC file goes through a ByteView: it knows where the
// buffer ends, answers whether a range lies inside it, and never reads past
// it. A range check never forms a position beyond the end (pos + n is not
// computed before pos is known to be inside).
//
// Positions given to a ByteView are 64-bit, whatever the width of size_t:
// the file's sizes are 32-bit values, and a block's start plus such a size
// goes past 4 GiB. Where size_t has 32 bits (the web page's WebAssembly) a
// sum formed in it would come round to an earlier position and lead a walk
// back to a block it has passed; formed in 64 bits it stays past the end,
// and every build answers the same. A position that has() accepted lies
// inside the buffer, so it fits size_t.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct ByteView {
    const uint8_t *data = nullptr;
    size_t size = 0;

    // True when the n bytes from pos lie wholly inside the buffer.
    bool has(uint64_t pos, uint64_t n) const { return pos <= size && n <= size - pos; }

    // The unchecked readers below are for positions already checked with
    // has(); the checked ones return false and leave out unchanged.
    uint8_t u8_at(uint64_t pos) const {
        assert(has(pos, 1));
        return data[size_t(pos)];
    }
    uint16_t le16_at(uint64_t pos) const {
        assert(has(pos, 2));
        const uint8_t *p = data + size_t(pos);
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    uint32_t be32_at(uint64_t pos) const {
        assert(has(pos, 4));
        const uint8_t *p = data + size_t(pos);
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
    }

    bool u8(uint64_t pos, uint8_t &out) const {
        if (!has(pos, 1)) return false;
        out = u8_at(pos);
        return true;
    }
    bool le16(uint64_t pos, uint16_t &out) const {
        if (!has(pos, 2)) return false;
        out = le16_at(pos);
        return true;
    }
    bool be32(uint64_t pos, uint32_t &out) const {
        if (!has(pos, 4)) return false;
        out = be32_at(pos);
        return true;
    }
    // A tag matches when its four bytes equal the four characters, case
    // sensitive; a tag that does not lie inside the buffer matches nothing.
    bool tag_is(uint64_t pos, const char tag[4]) const {
        return has(pos, 4) && std::memcmp(data + size_t(pos), tag, 4) == 0;
    }
};
