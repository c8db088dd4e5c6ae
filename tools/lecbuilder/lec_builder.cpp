/*
 * Builds LEC bytes from the inside out. block() wraps a body in a tag and a big-endian size.
 * costume() lays out a COST block at the offsets costume_layout() computes for it. lec_unmasked()
 * nests ROOM and costume blocks in LFLF blocks under a LECF with a LOFF table, and mask() XORs the
 * result. The put_ helpers overwrite bytes already present. This lets the wrap cases use find_tag
 * to find blocks and then patch their sizes.
 */
#include "lec_builder.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace lecb {

void put_be32(Bytes &b, size_t pos, uint32_t v) {
    // at() throws std::out_of_range before any byte is written. So a write past the end leaves `b`
    // unchanged. 0x12345678 is written as 12 34 56 78.
    b.at(pos + 3);
    b[pos] = uint8_t(v >> 24);
    b[pos + 1] = uint8_t(v >> 16);
    b[pos + 2] = uint8_t(v >> 8);
    b[pos + 3] = uint8_t(v);
}

// 0x1234 is written as 34 12.
void put_le16(Bytes &b, size_t pos, uint16_t v) {
    b.at(pos + 1);
    b[pos] = uint8_t(v);
    b[pos + 1] = uint8_t(v >> 8);
}

void put_tag(Bytes &b, size_t pos, const char *tag) {
    b.at(pos + 3);
    std::memcpy(b.data() + pos, tag, 4);
}

void append(Bytes &to, const Bytes &from) { to.insert(to.end(), from.begin(), from.end()); }

Bytes concat(const std::vector<Bytes> &parts) {
    Bytes out;
    for (const Bytes &p : parts) append(out, p);
    return out;
}

// Every byte offset is tried, including offsets inside bodies. `nth` counts down only on matches,
// so nth = 1 returns the second match.
size_t find_tag(const Bytes &b, const char *tag, int nth) {
    for (size_t i = 0; i + 4 <= b.size(); ++i) {
        if (std::memcmp(b.data() + i, tag, 4) == 0 && nth-- == 0) return i;
    }
    return npos;
}

Bytes block(const char *tag, const Bytes &body) {
    // Room for the body first: GCC 12 at -O2 and above warns falsely
    // (-Warray-bounds) about the insert that grows an 8-byte vector.
    Bytes out;
    out.reserve(8 + body.size());
    out.resize(8);
    put_tag(out, 0, tag);
    // The size counts the 8-byte header. For example, an empty body gives size 8.
    put_be32(out, 4, uint32_t(8 + body.size()));
    append(out, body);
    return out;
}

Bytes block(const char *tag, const std::vector<Bytes> &children) { return block(tag, concat(children)); }

Bytes palette_bytes(const Palette &p) {
    Bytes out;
    out.reserve(768);
    for (const Rgb &c : p) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    return out;
}

Bytes clut(const Palette &p) { return block("CLUT", palette_bytes(p)); }
Bytes apal(const Palette &p) { return block("APAL", palette_bytes(p)); }

Bytes pals(const Palette &p) {
    // The OFFS block is 12 bytes, so the APAL starts 28 bytes into PALS.
    const Bytes offs = block("OFFS", Bytes{4, 0, 0, 0});
    return block("PALS", {block("WRAP", {offs, apal(p)})});
}

Image image_of(uint16_t w, uint16_t h, int16_t x, int16_t y, const std::function<uint8_t(int, int)> &colour) {
    Image img;
    img.width = w;
    img.height = h;
    img.x = x;
    img.y = y;
    img.pixels.reserve(size_t(w) * h);
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) img.pixels.push_back(colour(col, row));
    }
    return img;
}

Image one_byte_runs(Image image) {
    Bytes runs;
    for (int x = 0; x < image.width; ++x) {
        // Column order, one byte for each pixel: colour << 4 with a run length of 1. For example,
        // colour 3 becomes 0x31.
        for (int y = 0; y < image.height; ++y) runs.push_back(uint8_t(image.pixels[size_t(y * image.width + x)] << 4 | 1));
    }
    image.runs = runs;
    return image;
}

CostumeSpec over_pixel_cap(CostumeSpec spec) {
    spec.images = {Image{}};
    spec.images[0].width = spec.images[0].height = 65535;
    spec.images[0].runs = Bytes{0x01};
    return spec;
}

// Pixels are read down each column, and a run can carry on from the bottom of one column into the
// top of the next. At 16 colours the colour takes the high 4 bits and a length up to 15 the low 4.
// At 32 colours they are 5 and 3 bits, with lengths up to 7. A longer run writes a byte with
// length 0 and then a length byte. Runs over 255 are split, so a 300-pixel run at 16 colours
// becomes (c<<4, 255), (c<<4, 45).
Bytes encode_runs(const Image &img, int colors) {
    const int shift = colors == 32 ? 3 : 4;
    const unsigned inline_max = colors == 32 ? 7 : 15;
    Bytes out;
    auto emit = [&](uint8_t c, unsigned length) {
        while (length > 0) {
            const unsigned n = length > 255 ? 255 : length;
            if (n <= inline_max) {
                out.push_back(uint8_t((c << shift) | n));
            } else {
                out.push_back(uint8_t(c << shift));
                out.push_back(uint8_t(n));
            }
            length -= n;
        }
    };
    const size_t total = size_t(img.width) * img.height;
    if (img.pixels.size() != total) throw std::invalid_argument("image pixels do not match its size");
    size_t n = 0;
    while (n < total) {
        // k % height is the row and k / height the column. With height 2, k = 3 is row 1, column
        // 1.
        auto at = [&](size_t k) { return img.pixels[(k % img.height) * img.width + k / img.height]; };
        const uint8_t c = at(n);
        size_t end = n + 1;
        while (end < total && at(end) == c) ++end;
        emit(c, unsigned(end - n));
        n = end;
    }
    return out;
}

// Computes the same positions costume() writes. For MI2 at 16 colours, the table offsets are at
// 8+2+16+2 = 28 and the lists start at 60. Each list takes 2 bytes a slot. Tables not given all
// point at the end of the lists. Each image record is 12 bytes plus its runs, encoded here and
// again in costume().
CostumeLayout costume_layout(const CostumeSpec &spec) {
    if (spec.tables.size() > 15) throw std::invalid_argument("at most 15 tables hold images");
    CostumeLayout layout;
    layout.data_start = spec.dott ? 14 : 8;
    layout.table_offsets_at = layout.data_start + 2 + size_t(spec.colors) + 2;
    size_t pos = layout.table_offsets_at + 32;
    for (size_t t = 0; t < 16; ++t) {
        layout.table_lists[t] = pos;
        if (t < spec.tables.size()) pos += 2 * spec.tables[t].size();
    }
    for (const Image &img : spec.images) {
        layout.image_records.push_back(pos);
        pos += 12 + (img.runs ? img.runs->size() : encode_runs(img, spec.colors).size());
    }
    return layout;
}

Bytes costume(const CostumeSpec &spec) {
    const CostumeLayout layout = costume_layout(spec);
    // Stored offsets are counted from `base`, which is 6 bytes before data_start. For example, an
    // MI2 list at 60 is stored as 58. Values are truncated to 16 bits.
    const uint16_t base = spec.dott ? 8 : 2;
    Bytes b(layout.table_offsets_at + 32);
    put_tag(b, 0, "COST");
    // DOTT: four skipped bytes at 8, then the "CO" marker at 12 and 13.
    if (spec.dott) {
        b[12] = 'C';
        b[13] = 'O';
    }
    b[layout.data_start + 1] = uint8_t((spec.colors == 32 ? 1 : 0) | (spec.format_extra & 0xFE));
    std::memcpy(b.data() + layout.data_start + 2, spec.color_map.data(), size_t(spec.colors));
    for (size_t t = 0; t < 16; ++t) {
        put_le16(b, layout.table_offsets_at + 2 * t, uint16_t(layout.table_lists[t] - base));
    }
    for (const auto &table : spec.tables) {
        for (const Slot &s : table) {
            uint16_t stored = 0;
            // A raw value wins. Otherwise the image's record is used, and at() throws for an index
            // past the images. A slot with no image stores 0.
            if (s.stored) {
                stored = *s.stored;
            } else if (s.image >= 0) {
                stored = uint16_t(layout.image_records.at(size_t(s.image)) - base);
            }
            b.push_back(uint8_t(stored));
            b.push_back(uint8_t(stored >> 8));
        }
    }
    for (const Image &img : spec.images) {
        Bytes rec(12);
        put_le16(rec, 0, img.width);
        put_le16(rec, 2, img.height);
        put_le16(rec, 4, uint16_t(img.x));
        put_le16(rec, 6, uint16_t(img.y));
        put_le16(rec, 8, img.move_x);
        put_le16(rec, 10, img.move_y);
        append(b, rec);
        append(b, img.runs ? *img.runs : encode_runs(img, spec.colors));
    }
    // The size is written last, so it covers the appended lists and records.
    put_be32(b, 4, uint32_t(b.size()));
    return b;
}

Bytes lec_unmasked(const std::vector<Room> &rooms) {
    if (rooms.size() > 255) throw std::invalid_argument("at most 255 rooms");
    Bytes loff_body{uint8_t(rooms.size())};
    for (size_t i = 0; i < rooms.size(); ++i) {
        // Room number and the LFLF's offset; the reader steps over them.
        const Bytes entry{uint8_t(i + 1), 0, 0, 0, 0};
        append(loff_body, entry);
    }
    std::vector<Bytes> parts{block("LOFF", loff_body)};
    for (const Room &room : rooms) {
        std::vector<Bytes> lflf{block("ROOM", room.room_blocks)};
        for (const Bytes &b : room.lflf_blocks) lflf.push_back(b);
        parts.push_back(block("LFLF", lflf));
    }
    return block("LECF", parts);
}

Bytes mask(Bytes b) {
    for (uint8_t &x : b) x ^= 0xA7;
    return b;
}

Bytes lec_file(const std::vector<Room> &rooms) { return mask(lec_unmasked(rooms)); }

Bytes three_costumes_two_rooms() {
    CostumeSpec spec;
    for (int c = 0; c < 16; ++c) spec.color_map[size_t(c)] = uint8_t(15 - c);
    spec.images = {image_of(3, 2, -1, -2, [](int x, int) { return uint8_t(x); }),
                   image_of(2, 4, 1, 0, [](int, int y) { return uint8_t(y + 1); })};
    spec.tables = {{Slot::of(0), Slot::of(1)}, {}, {Slot::of(1)}};
    return lec_file({Room{{clut(ramp_palette())}, {costume(spec)}}, Room{{}, {costume(spec), costume(spec)}}});
}

// The first ROOM's size is set to reach the second ROOM. The second LFLF claims 0xFFFFFFF0 bytes.
// The SCRP's size is 2^32 minus its distance from the first ROOM, so start plus size comes round
// in 32 bits to the first ROOM. At a distance of 100 bytes, that size is 0xFFFFFF9C.
Bytes size_wraps_to_earlier_room() {
    Bytes f = lec_unmasked({Room{{block("RMHD", Bytes(6, 0x11))}, {}}, Room{{}, {block("SCRP", Bytes{1, 2})}}});
    const size_t first_room = find_tag(f, "ROOM"), second_lflf = find_tag(f, "LFLF", 1);
    const size_t second_room = find_tag(f, "ROOM", 1), scrp = find_tag(f, "SCRP");
    put_be32(f, first_room + 4, uint32_t(second_room - first_room));
    put_be32(f, second_lflf + 4, 0xFFFFFFF0u);
    put_be32(f, scrp + 4, uint32_t(0x100000000ull - (scrp - first_room)));
    return f;
}

Bytes pals_wraps_to_earlier_apal(const Bytes &cost) {
    const Palette pal = ramp_palette();
    Bytes f = lec_unmasked({Room{{block("RMHD", Bytes(6, 0x11)), apal(pal), pals(pal)}, {cost}}});
    const size_t at = find_tag(f, "PALS");
    // at+16 is the OFFS block inside WRAP, and at+20 its size field. That size, added to at+16,
    // comes round in 32 bits to the room's own APAL, the first one found.
    put_be32(f, at + 20, uint32_t(0x100000000ull - (at + 16 - find_tag(f, "APAL"))));
    return f;
}

bool write_file(const std::string &path, const Bytes &b) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector skips fwrite. fclose runs whether or not the write failed.
    const bool ok = b.empty() || std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

Palette ramp_palette() {
    Palette p;
    // Entry 40, for example, is (40, 215, 24), since 280 & 255 = 24.
    for (int i = 0; i < 256; ++i) p[size_t(i)] = Rgb{uint8_t(i), uint8_t(255 - i), uint8_t((i * 7) & 255)};
    return p;
}

}  // namespace lecb
