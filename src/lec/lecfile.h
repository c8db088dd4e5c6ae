// The LEC file: loaded whole, unmasked, and indexed by its costumes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/error.h"
#include "lec/byte_reader.h"

// A location in the file buffer: the offset of a block's first tag byte.
using BlockLocation = size_t;
constexpr BlockLocation kNoBlock = static_cast<size_t>(-1);

// The 8 bytes that open every block: a 4-character tag, then the length of
// the whole block (these 8 bytes included), unsigned 32-bit big-endian.
struct BlockHeader {
    char tag[4];
    uint32_t size;
};
constexpr size_t kBlockHeaderSize = 8;

// The kind of a room's palette block: the two tags carry the same layout.
enum class PaletteKind : uint8_t { None, Clut, Apal };
// "none", "CLUT" or "APAL".
const char *palette_kind_name(PaletteKind kind);

struct CostumeEntry {
    BlockLocation costume_block = kNoBlock;  // its COST block
    BlockLocation palette_block = kNoBlock;  // CLUT or APAL of its room, or none
    int32_t room = -1;                       // its room: the LFLF block's place in the file, from 0
    PaletteKind palette_kind = PaletteKind::None;  // the tag at palette_block
};

// The costumes of the file in file order. Its entries are counted before
// they are filled: at least 1024 (entries past count are none), and as
// many as the file has beyond that, so a file with more costumes loses none.
struct CostumeIndex {
    std::vector<CostumeEntry> entries;
    int32_t count = 0;
    int32_t room_count = 0;  // rooms (LFLF blocks) of the file
};

// Memory from malloc, released with free: a file is read into memory that
// nobody has zeroed first, which for a large file costs as much as reading
// it.
struct FreeBytes {
    void operator()(uint8_t *p) const;
};
using ByteBuffer = std::unique_ptr<uint8_t[], FreeBytes>;

// A loaded LEC file: the whole file, unmasked, in one allocation, and its
// costume index. Every location in the index is a position in bytes.
// Nothing changes either after loading. A caller owns it; it moves but is
// not copied.
struct LecFile {
    ByteBuffer bytes;
    size_t size = 0;
    CostumeIndex index;

    ByteView view() const { return ByteView{bytes.get(), size}; }
};

// Every byte of the file is XORed with this on disk. The file opens with
// the tag kLecFileTag, so its first four bytes on the disk are those of the
// tag masked: what the desktop's file type looks for (cmake/desktop.cmake
// reads both constants from here to write it).
constexpr uint8_t kLecMask = 0xA7;
constexpr char kLecFileTag[] = "LECF";

// Reads path whole, unmasks it and indexes it into out. False with the
// reason in error: CannotOpen, NotLec, BadLoff, BadLflf, BadRoom or
// NoMemory; out is then empty.
bool read_lec_file(const char *path, LecFile &out, Error &error);

// The same from a masked file already in memory: takes ownership of data,
// unmasks it in place and indexes it. Used by read_lec_file and by callers
// that do not read from disk (the web page, the tests).
bool adopt_lec_buffer(ByteBuffer data, size_t size, LecFile &out, Error &error);

// A copy of bytes into memory of the kind adopt_lec_buffer takes; none
// when there is no memory for it.
ByteBuffer copy_to_buffer(const uint8_t *bytes, size_t size);

// XORs size bytes with the mask, in place.
void unmask_buffer(uint8_t *data, size_t size);

// Indexes an unmasked file. False with the reason in error (index then
// empty).
bool index_lec_bytes(const ByteView &file, CostumeIndex &index, Error &error);
