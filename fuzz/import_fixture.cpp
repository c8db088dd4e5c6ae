#include "import_fixture.h"

#include <vector>

using namespace lecb;

namespace {

// Stripes of the first `colors` entries, so that runs of several lengths
// occur.
Image striped(uint16_t w, uint16_t h, int colors, int16_t x, int16_t y, int seed) {
    return image_of(w, h, x, y, [=](int col, int row) {
        const size_t i = size_t(row) * w + size_t(col) + size_t(seed);
        return uint8_t((i / 3 + i / 11) % unsigned(colors));
    });
}

// One colour, stored as one-pixel runs: its record is five times the size
// its image needs.
Image wasteful(uint16_t w, uint16_t h, uint8_t colour, int colors) {
    Image img = image_of(w, h, 0, -int16_t(h), [=](int, int) { return colour; });
    const int shift = colors == 32 ? 3 : 4;
    img.runs = Bytes(size_t(w) * h, uint8_t(colour << shift | 1));
    return img;
}

}  // namespace

Bytes import_fixture_file() {
    // Entries 0 and 200 are black; the rest a ramp of distinct colours.
    Palette pal = ramp_palette();
    pal[0] = Rgb{0, 0, 0};
    pal[200] = Rgb{0, 0, 0};

    // MI2, 16 colours: entries 0 and 5 both black, 9 and 12 one colour.
    CostumeSpec a;
    a.colors = 16;
    for (int i = 0; i < 16; ++i) a.color_map[size_t(i)] = uint8_t(10 + 9 * i);
    a.color_map[0] = 0;
    a.color_map[5] = 200;
    a.color_map[12] = a.color_map[9];
    a.images = {striped(6, 9, 16, -3, -9, 0), striped(5, 7, 16, 0, 0, 4), wasteful(4, 10, 7, 16),
                striped(1, 1, 16, 2, 2, 1)};
    a.tables = {{Slot::of(0), Slot::of(0), Slot::of(1)}, {Slot::none(), Slot::of(2), Slot::of(3)}, {Slot::of(1)}};

    // DOTT, 32 colours: entry 31 has entry 1's colour.
    CostumeSpec b;
    b.dott = true;
    b.colors = 32;
    for (int i = 0; i < 32; ++i) b.color_map[size_t(i)] = uint8_t(3 + 7 * i);
    b.color_map[31] = b.color_map[1];
    b.images = {striped(7, 8, 32, -3, -8, 2), striped(3, 12, 32, 1, -12, 5), striped(10, 4, 32, -5, 0, 9)};
    b.tables = {{Slot::of(0), Slot::of(1), Slot::of(2)}, {Slot::of(2), Slot::of(0)}};

    // DOTT at 16 colours and MI2 at 32, in a room whose palette is a PALS.
    CostumeSpec c;
    c.dott = true;
    c.colors = 16;
    for (int i = 0; i < 16; ++i) c.color_map[size_t(i)] = uint8_t(100 + i);
    c.images = {striped(8, 6, 16, 0, -6, 3), wasteful(2, 9, 4, 16)};
    c.tables = {{Slot::of(0), Slot::of(1)}};
    CostumeSpec d;
    d.colors = 32;
    for (int i = 0; i < 32; ++i) d.color_map[size_t(i)] = uint8_t(255 - i);
    d.images = {striped(5, 5, 32, -2, -5, 7)};
    d.tables = {{}, {Slot::of(0), Slot::of(0)}};

    return lec_unmasked({Room{{clut(pal)}, {costume(a), costume(b)}}, Room{{pals(pal)}, {costume(c), costume(d)}}});
}
