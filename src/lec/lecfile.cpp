// LEC file loading and the costume index.
//
// A LEC file is a tree of blocks. Each block opens with an 8-byte header:
//
//   +0  4  tag, four ASCII characters
//   +4  4  size of the whole block, header included, unsigned big-endian
//
// and the next block at the same level starts at start + size. On disk
// every byte is XORed with 0xA7. After unmasking, the file reads:
//
//   0      "LECF" and its size (the size is not used)
//   8      "LOFF" and its size (not used either)
//   16     room count N, one byte
//   17     N room entries of 5 bytes, stepped over
//   17+5N  N "LFLF" blocks, one per room, back to back
//
// An LFLF block holds a "ROOM" block first, then the room's other blocks;
// every "COST" block directly inside LFLF (after ROOM) is a costume. The
// room's palette is the first block directly inside ROOM that is either a
// "CLUT" block or a "PALS" block with an "APAL" block at its offset 16 + S,
// S being the big-endian value at its offset 20 (PALS holds a WRAP block
// whose first child is an offset table of size S, the APAL follows it).
//
// Nothing in the file is trusted to stay inside the buffer: every header is
// checked to lie wholly inside the file and to have a size of at least 8
// (a smaller one would stand still or walk backwards), and a bad one is
// reported with the message of the level where it is met.
//
// A block may claim more than the block that holds it, or than the file:
// the walk steps on by the size as given and the next header is read, or
// the level ends, where the sum leads. The walk's positions are 64-bit
// (lec/byte_reader.h), so that a size near 2^32 leads past the end of the
// file on every build, never round to an earlier block.
#include "lec/lecfile.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/platform.h"
#include "core/whole_file.h"

namespace {

constexpr size_t kInitialIndexCapacity = 1024;
constexpr size_t kRoomCountOffset = 16;
constexpr size_t kFirstRoomEntry = 17;
constexpr size_t kRoomEntrySize = 5;
// PALS: +16 header of the block that precedes APAL, +20 its size S.
constexpr size_t kPalsInnerOffset = 16;
constexpr size_t kPalsInnerSizeOffset = 20;

// Reads the header at pos when it lies wholly inside the file and its size
// can step forward (at least its own 8 bytes).
bool read_header(const ByteView &file, uint64_t pos, BlockHeader &out) {
    if (!file.has(pos, kBlockHeaderSize)) return false;
    std::memcpy(out.tag, file.data + size_t(pos), 4);
    out.size = file.be32_at(pos + 4);
    return out.size >= kBlockHeaderSize;
}

bool tag_equals(const BlockHeader &h, const char tag[4]) { return std::memcmp(h.tag, tag, 4) == 0; }

// The position of a tag that read_header or tag_is found inside the file,
// as a location in the buffer.
BlockLocation location_in_file(const ByteView &file, uint64_t pos) {
    assert(file.has(pos, 4) && "read_header or tag_is found its tag inside the file");
    (void)file;
    return static_cast<BlockLocation>(pos);
}

// The palette block of the ROOM block at room, whose size is room_size.
// kNoBlock when the room has none. False on a malformed block inside ROOM.
bool find_room_palette(const ByteView &file, uint64_t room, uint32_t room_size, BlockLocation &palette) {
    palette = kNoBlock;
    uint64_t candidate = room + kBlockHeaderSize;
    while (candidate - room < room_size) {
        BlockHeader h;
        if (!read_header(file, candidate, h)) return false;
        if (tag_equals(h, "CLUT")) {
            palette = location_in_file(file, candidate);
            return true;
        }
        if (tag_equals(h, "PALS")) {
            // A PALS block too short for S, or whose APAL tag would lie
            // past the file's end, is a PALS block without its APAL block.
            uint32_t inner_size;
            if (file.be32(candidate + kPalsInnerSizeOffset, inner_size)) {
                const uint64_t apal = candidate + kPalsInnerOffset + inner_size;
                if (file.tag_is(apal, "APAL")) {
                    palette = location_in_file(file, apal);
                    return true;
                }
            }
        }
        candidate += h.size;
    }
    return true;
}

// Walks the rooms of the unmasked file and calls on_costume(entry) for
// every COST block directly inside an LFLF after its ROOM, in
// file order. Returns the failure of the first malformed block, or None.
// The checks run in this order and the first that fails is the one named.
template <typename OnCostume>
ErrorCode walk_rooms(const ByteView &file, OnCostume on_costume) {
    if (!file.tag_is(0, kLecFileTag)) return ErrorCode::NotLec;
    if (!file.tag_is(8, "LOFF") || !file.has(kRoomCountOffset, 1)) return ErrorCode::BadLoff;
    const unsigned room_count = file.u8_at(kRoomCountOffset);
    // The first LFLF follows the last room entry directly; the LOFF size
    // is not consulted. Room entries that run past the end are LOFF's fault.
    uint64_t lflf = kFirstRoomEntry + kRoomEntrySize * room_count;
    if (lflf > file.size) return ErrorCode::BadLoff;

    for (unsigned room = 0; room < room_count; ++room) {
        BlockHeader lflf_header;
        if (!read_header(file, lflf, lflf_header) || !tag_equals(lflf_header, "LFLF")) return ErrorCode::BadLflf;
        const uint64_t room_block = lflf + kBlockHeaderSize;
        BlockHeader room_header;
        if (!read_header(file, room_block, room_header) || !tag_equals(room_header, "ROOM")) return ErrorCode::BadRoom;
        BlockLocation palette;
        if (!find_room_palette(file, room_block, room_header.size, palette)) return ErrorCode::BadRoom;
        const PaletteKind kind = palette == kNoBlock           ? PaletteKind::None
                                 : file.tag_is(palette, "CLUT") ? PaletteKind::Clut
                                                                : PaletteKind::Apal;
        // Costume scan: the blocks directly inside LFLF after ROOM.
        uint64_t candidate = room_block + room_header.size;
        while (candidate - lflf < lflf_header.size) {
            BlockHeader h;
            if (!read_header(file, candidate, h)) return ErrorCode::BadLflf;
            if (tag_equals(h, "COST")) {
                on_costume(CostumeEntry{location_in_file(file, candidate), palette, int32_t(room), kind});
            }
            candidate += h.size;
        }
        lflf += lflf_header.size;
    }
    return ErrorCode::None;
}

// An empty index: kInitialIndexCapacity entries, all none. An index that
// has them already has every entry from count on none (every change to it
// keeps that): only those below count are cleared, and those past the
// first kInitialIndexCapacity dropped, their memory kept.
void reset_index(CostumeIndex &index) {
    if (index.entries.size() < kInitialIndexCapacity) {
        index.entries.assign(kInitialIndexCapacity, CostumeEntry{});
    } else {
        const size_t used = std::min(size_t(std::max(index.count, 0)), index.entries.size());
        std::fill_n(index.entries.begin(), used, CostumeEntry{});
        index.entries.resize(kInitialIndexCapacity);
    }
    index.count = 0;
    index.room_count = 0;
}

}  // namespace

const char *palette_kind_name(PaletteKind kind) {
    switch (kind) {
        case PaletteKind::Clut: return "CLUT";
        case PaletteKind::Apal: return "APAL";
        case PaletteKind::None: break;
    }
    return "none";
}

void unmask_buffer(uint8_t *data, size_t size) {
    // Eight bytes at a time; memcpy keeps the loads and stores legal at any
    // alignment and compiles to plain moves.
    constexpr uint64_t mask8 = kLecMask * 0x0101010101010101ull;  // the mask in every byte
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        word ^= mask8;
        std::memcpy(data + i, &word, 8);
    }
    for (; i < size; ++i) data[i] ^= kLecMask;
}

void FreeBytes::operator()(uint8_t *p) const { std::free(p); }

ByteBuffer copy_to_buffer(const uint8_t *bytes, size_t size) {
    // malloc(0) may give none, which would read as a lack of memory.
    ByteBuffer copy(static_cast<uint8_t *>(std::malloc(size ? size : 1)));
    if (copy && size) std::memcpy(copy.get(), bytes, size);
    return copy;
}

bool index_lec_bytes(const ByteView &file, CostumeIndex &index, Error &error) {
    reset_index(index);
    // Count first, then fill an index of exactly that size: a file packed
    // with tiny COST blocks needs 16 bytes of index per 8 bytes of file,
    // and growing the index as it fills would need three times that.
    size_t costumes = 0;
    if (const ErrorCode bad = walk_rooms(file, [&](const CostumeEntry &) { ++costumes; }); bad != ErrorCode::None) {
        return fail(error, bad);
    }
    if (costumes > size_t(INT32_MAX)) return fail(error, ErrorCode::NoMemory);
    try {
        if (costumes > kInitialIndexCapacity) index.entries.assign(costumes, CostumeEntry{});
    } catch (const std::bad_alloc &) {
        reset_index(index);
        return fail(error, ErrorCode::NoMemory);
    }
    // The file has been walked whole without a fault: this walk cannot fail.
    walk_rooms(file, [&](const CostumeEntry &entry) { index.entries[size_t(index.count++)] = entry; });
    index.room_count = file.u8_at(kRoomCountOffset);  // the walk read it: inside the file
    return true;
}

namespace {
// Empties a file, keeping its index's memory for the next: a caller that
// loads file after file into one value does not allocate the index again.
// (index_lec_bytes empties the index itself.)
void forget_bytes(LecFile &file) {
    file.bytes.reset();
    file.size = 0;
}
}  // namespace

bool adopt_lec_buffer(ByteBuffer data, size_t size, LecFile &out, Error &error) {
    forget_bytes(out);
    unmask_buffer(data.get(), size);
    if (!index_lec_bytes(ByteView{data.get(), size}, out.index, error)) return false;
    out.bytes = std::move(data);
    out.size = size;
    return true;
}

bool read_lec_file(const char *path, LecFile &out, Error &error) {
    forget_bytes(out);
    reset_index(out.index);
    // The C library reads the file: the graphics library's packfile reader
    // copies byte by byte through a 4 KiB buffer, which made loading a
    // large file a third slower than reading it.
    FILE *f = open_file(path, "rb");
    if (!f) return fail(error, ErrorCode::CannotOpen, system_reason(errno));
    // A directory may open for reading but cannot be read.
    uint64_t size64 = 0;
    if (!open_file_size(f, size64)) {
        const std::string reason = system_reason(errno);
        std::fclose(f);
        return fail(error, ErrorCode::CannotOpen, reason);
    }
    // An empty file cannot be a LEC file; malloc(0) might give none and the
    // file would be reported as a lack of memory.
    if (size64 == 0) {
        std::fclose(f);
        return fail(error, ErrorCode::NotLec);
    }
    if (size64 > SIZE_MAX) {
        std::fclose(f);
        return fail(error, ErrorCode::NoMemory);
    }
    const size_t size = static_cast<size_t>(size64);
    ByteBuffer data(static_cast<uint8_t *>(std::malloc(size)));
    if (!data) {
        std::fclose(f);
        return fail(error, ErrorCode::NoMemory);
    }
    prefault_for_write(data.get(), size);
    // A short read (a failing disk, a file cut while being read) is a file
    // that could not be read.
    std::string reason;
    const bool read = read_exactly(f, data.get(), size, reason);
    std::fclose(f);
    if (!read) return fail(error, ErrorCode::CannotOpen, reason);
    return adopt_lec_buffer(std::move(data), size, out, error);
}
