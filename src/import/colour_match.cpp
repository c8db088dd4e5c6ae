#include "import/colour_match.h"

#include <cstdio>

#include "lec/costume.h"

namespace {

// "(x, y)", appended in place: GCC 12 at -O2 and above warns falsely
// (-Wrestrict) about a literal + std::string temporary.
std::string position_text(uint32_t x, uint32_t y) {
    std::string text;
    text.reserve(24);
    text += '(';
    text += std::to_string(x);
    text += ", ";
    text += std::to_string(y);
    text += ')';
    return text;
}

int previous_index(const PreviousImage &previous, uint32_t x, uint32_t y) {
    const int64_t px = int64_t(x) + previous.dx, py = int64_t(y) + previous.dy;
    if (!previous.pixels || px < 0 || py < 0 || px >= previous.width || py >= previous.height) return -1;
    return previous.pixels[size_t(py) * size_t(previous.width) + size_t(px)];
}

// Reads pixels by colour, remembering the last colour's entries: sprites
// are long stretches of one colour.
class ColourMatcher {
public:
    ColourMatcher(const CostumeColours &colours, int transparent) : colours_(colours), transparent_(transparent) {}

    // The index of pixel (x, y) of colour c; -1 with reason set when none.
    int match(RgbaColor c, uint32_t x, uint32_t y, const PreviousImage &previous, std::string &reason) {
        if (c.a == 0) {
            if (transparent_ >= 0 && transparent_ < colours_.count) return transparent_;
            reason = "pixel " + position_text(x, y) + " is transparent, and " +
                     (transparent_ < 0 ? std::string("no colour-map entry is transparent (-t none)")
                                       : "the transparent entry " + std::to_string(transparent_) +
                                             " is not one of the costume's " + std::to_string(colours_.count) +
                                             " colours");
            return -1;
        }
        if (c.a != 255) {
            reason = "pixel " + position_text(x, y) + " is partly transparent (alpha " + std::to_string(c.a) +
                     "); a costume's pixels are opaque or, as entry " +
                     (transparent_ >= 0 ? std::to_string(transparent_) : std::string("-t N")) +
                     ", fully transparent";
            return -1;
        }
        const uint32_t key = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        if (!cached_ || key != key_) {
            cached_ = true;
            key_ = key;
            entries_ = 0;
            for (int i = 0; i < colours_.count; ++i) {
                const RgbColor &k = colours_.rgb[i];
                if (k.r == c.r && k.g == c.g && k.b == c.b) entries_ |= uint32_t{1} << i;
            }
        }
        const int before = previous_index(previous, x, y);
        // A pixel the file never painted stays so where it is still black.
        if (before == kUnpaintedIndex && key == 0) return kUnpaintedIndex;
        if (entries_ == 0) {
            reason = "pixel " + position_text(x, y) + " is " + colour_text(RgbColor{c.r, c.g, c.b}) +
                     ", not one of the costume's colours; the nearest is " + nearest(c);
            return -1;
        }
        if (before >= 0 && before < 32 && (entries_ >> before & 1)) return before;
        int lowest = 0;
        while (!(entries_ >> lowest & 1)) ++lowest;
        return lowest;
    }

private:
    std::string nearest(RgbaColor c) const {
        int best = 0;
        long best_distance = -1;
        for (int i = 0; i < colours_.count; ++i) {
            const RgbColor &k = colours_.rgb[i];
            const long dr = long(k.r) - c.r, dg = long(k.g) - c.g, db = long(k.b) - c.b;
            const long distance = dr * dr + dg * dg + db * db;
            if (best_distance < 0 || distance < best_distance) {
                best = i;
                best_distance = distance;
            }
        }
        return colour_text(colours_.rgb[best]) + " (colour-map entry " + std::to_string(best) + ")";
    }

    const CostumeColours &colours_;
    int transparent_;
    bool cached_ = false;
    uint32_t key_ = 0;
    uint32_t entries_ = 0;  // bit i: entry i has the colour
};

bool palette_in_order(const PngPicture &picture, const CostumeColours &colours) {
    if (!picture.indexed || picture.palette.size() < size_t(colours.count)) return false;
    for (int i = 0; i < colours.count; ++i) {
        const RgbaColor &p = picture.palette[size_t(i)];
        const RgbColor &k = colours.rgb[i];
        if (p.r != k.r || p.g != k.g || p.b != k.b) return false;
    }
    return true;
}

}  // namespace

std::string colour_text(RgbColor c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

bool map_to_costume_colours(const PngPicture &picture, const CostumeColours &colours, int transparent,
                            const PreviousImage &previous, std::vector<uint8_t> &indices, std::string &reason) {
    const uint32_t width = picture.width, height = picture.height;
    indices.resize(size_t(width) * height);
    ColourMatcher matcher(colours, transparent);
    if (picture.indexed) {
        const bool by_index = palette_in_order(picture, colours);
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t *row = &picture.pixels[size_t(y) * width];
            uint8_t *out = &indices[size_t(y) * width];
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t p = row[x];
                if (by_index && p < colours.count) {
                    out[x] = p;
                    continue;
                }
                if (p >= picture.palette.size()) {
                    reason = "pixel " + position_text(x, y) + " has index " + std::to_string(p) +
                             ", past the end of the image's palette";
                    return false;
                }
                const int index = matcher.match(picture.palette[p], x, y, previous, reason);
                if (index < 0) return false;
                out[x] = uint8_t(index);
            }
        }
        return true;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *row = &picture.pixels[size_t(y) * width * 4];
        uint8_t *out = &indices[size_t(y) * width];
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t *p = row + size_t(x) * 4;
            const int index = matcher.match(RgbaColor{p[0], p[1], p[2], p[3]}, x, y, previous, reason);
            if (index < 0) return false;
            out[x] = uint8_t(index);
        }
    }
    return true;
}

bool paint_unpainted(std::vector<uint8_t> &indices, uint32_t width, const CostumeColours &colours,
                     std::string &reason) {
    int black = -1;
    for (int i = colours.count - 1; i >= 0; --i) {
        if (colours.rgb[i].r == 0 && colours.rgb[i].g == 0 && colours.rgb[i].b == 0) black = i;
    }
    for (size_t k = 0; k < indices.size(); ++k) {
        if (indices[k] != kUnpaintedIndex) continue;
        if (black < 0) {
            reason = "pixel " + position_text(uint32_t(k % width), uint32_t(k / width)) +
                     " is #000000 where the file never painted it, and black is not one of the costume's colours";
            return false;
        }
        indices[k] = uint8_t(black);
    }
    return true;
}
