// Large LEC files of generated costumes: the files the benchmarks measure
// and make_demo's large files (large_files.h).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "large_files.h"

// Each column gets a top margin of 0 to 9 rows and a bottom margin of 0 to 9 rows, both left at
// colour 0 by the assign. Between them it gets strokes of 1 to 12 pixels, each in colour 1 to 15.
// A stroke stops early at `end`, so the last one may be shorter. When the height is under 10,
// `end` can fall below `y` and the column stays empty.
void paint_strokes(Lcg &rng, lecb::Image &img) {
    img.pixels.assign(size_t(img.width) * img.height, 0);
    for (int x = 0; x < img.width; ++x) {
        int y = int(rng.next(10));
        const int end = img.height - int(rng.next(10));
        while (y < end) {
            const int len = 1 + int(rng.next(12));
            const uint8_t colour = uint8_t(1 + rng.next(15));
            for (int k = 0; k < len && y < end; ++k, ++y) img.pixels[size_t(y) * img.width + size_t(x)] = colour;
        }
    }
}

// A fresh Lcg with its default seed makes every call build the same costume. It holds 15 tables of
// 8 images, 120 in all. Each slot is the index the image gets when it is pushed. All 32 colour-map
// entries are set, but `colors` keeps its default of 16, so only the first 16 are written.
lecb::CostumeSpec many_image_costume() {
    Lcg rng;
    lecb::CostumeSpec c;
    for (int i = 0; i < 32; ++i) c.color_map[size_t(i)] = uint8_t(16 + i * 7);
    for (int t = 0; t < 15; ++t) {
        std::vector<lecb::Slot> table;
        for (int i = 0; i < 8; ++i) {
            lecb::Image img;
            img.width = uint16_t(24 + rng.next(17));
            img.height = uint16_t(40 + rng.next(33));
            // These offsets put the reference point at the middle of the bottom edge.
            img.x = int16_t(-img.width / 2);
            img.y = int16_t(-img.height);
            paint_strokes(rng, img);
            table.push_back(lecb::Slot::of(int(c.images.size())));
            c.images.push_back(std::move(img));
        }
        c.tables.push_back(std::move(table));
    }
    // Offsets inside a costume are 16-bit: the whole block must stay below
    // 64 KiB, as the games' costumes do.
    if (lecb::costume(c).size() >= 65536) std::abort();
    return c;
}

namespace {

// 4096 costumes over 128 rooms gives 32 COST blocks in each LFLF.
constexpr size_t kBigFileRooms = 128;
constexpr size_t kCostumeBlockSize = 64 * 1024;

}  // namespace

// Only one room is built, and the same bytes are written 128 times. That keeps memory near one
// room, about 2 MiB.
bool write_big_file(const std::string &path) {
    lecb::Bytes cost = lecb::costume(many_image_costume());
    if (cost.size() > kCostumeBlockSize) std::abort();
    // Rewriting the size field after the zero padding makes the padding part of the COST block, so
    // every block is exactly 65536 bytes. The offsets inside it were checked below 64 KiB before
    // padding.
    cost.resize(kCostumeBlockSize, 0);
    lecb::put_be32(cost, 4, uint32_t(cost.size()));
    std::vector<lecb::Bytes> lflf_parts{lecb::block("ROOM", {lecb::clut(lecb::ramp_palette())})};
    for (size_t i = 0; i < kBigFileCostumes / kBigFileRooms; ++i) lflf_parts.push_back(cost);
    // Masking is a per-byte XOR, so masking the header and each room apart gives the same bytes as
    // masking the whole file.
    const lecb::Bytes room = lecb::mask(lecb::block("LFLF", lflf_parts));

    // The body is a count byte, then 5 zero bytes for each room. 128 fits in the count byte.
    lecb::Bytes loff_body(1 + 5 * kBigFileRooms, 0);
    loff_body[0] = uint8_t(kBigFileRooms);
    const lecb::Bytes loff = lecb::block("LOFF", loff_body);
    lecb::Bytes head = lecb::block("LECF", loff);
    // The LECF was built around LOFF alone. Its size is widened here to cover the rooms appended
    // after it on disk, about 256 MiB, which fits in 32 bits.
    lecb::put_be32(head, 4, uint32_t(head.size() + kBigFileRooms * room.size()));
    head = lecb::mask(head);

    FILE *f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(head.data(), 1, head.size(), f) == head.size();
    for (size_t r = 0; ok && r < kBigFileRooms; ++r) ok = std::fwrite(room.data(), 1, room.size(), f) == room.size();
    // fclose still runs after a failed write, and its failure also makes the result false. A null
    // `f` returns false without closing.
    if (f && std::fclose(f) != 0) ok = false;
    return ok;
}

// The caller's generator is shared, so each costume in a file differs. x sways by -2 to 2 and y
// lifts by 0 to 2. Each colour-map entry gets 0 to 4 added.
lecb::CostumeSpec sprite_costume(Lcg &rng, int tables, int images) {
    lecb::CostumeSpec c;
    for (int i = 0; i < 16; ++i) c.color_map[size_t(i)] = uint8_t(16 + i * 7 + rng.next(5));
    for (int t = 0; t < tables; ++t) {
        std::vector<lecb::Slot> table;
        for (int i = 0; i < images; ++i) {
            lecb::Image img;
            img.width = uint16_t(24 + rng.next(17));
            img.height = uint16_t(40 + rng.next(31));
            img.x = int16_t(-img.width / 2 + int(rng.next(5)) - 2);
            img.y = int16_t(-img.height + int(rng.next(3)));
            paint_strokes(rng, img);
            table.push_back(lecb::Slot::of(int(c.images.size())));
            c.images.push_back(std::move(img));
        }
        c.tables.push_back(std::move(table));
    }
    return c;
}

// The fixed seed makes equal arguments give equal bytes. The whole file is held in memory, and
// lec_file throws above 255 rooms.
lecb::Bytes sprite_file(int rooms, int costumes, int tables, int images) {
    Lcg rng{54321};
    std::vector<lecb::Room> list;
    for (int r = 0; r < rooms; ++r) {
        lecb::Room room{{lecb::clut(lecb::ramp_palette())}, {}};
        for (int k = 0; k < costumes; ++k) {
            room.lflf_blocks.push_back(lecb::costume(sprite_costume(rng, tables, images)));
            // Offsets inside a costume are 16-bit.
            if (room.lflf_blocks.back().size() >= 65536) std::abort();
        }
        list.push_back(std::move(room));
    }
    return lecb::lec_file(list);
}

lecb::Bytes many_costume_file() {
    return sprite_file(kSpriteRooms, kSpriteCostumesPerRoom, kSpriteTables, kSpriteImagesPerTable);
}
