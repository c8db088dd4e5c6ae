/*
 * Turns a decoded picture into a costume's colour-map indices. map_to_costume_colours walks every
 * pixel. For a palette picture whose palette begins with the costume's colours, indices below the
 * colour count are copied straight across. Other pixels go through ColourMatcher, which settles
 * transparency, caches the entries of the last opaque colour and prefers the entry the previous
 * image had. Each refused pixel goes to FaultTally, which counts them by kind and writes one
 * sentence per kind as the reason. paint_unpainted later turns kUnpaintedIndex into the lowest
 * black entry.
 */
#include "import/colour_match.h"

#include <cstdio>

#include "lec/costume.h"

namespace {

// "(x, y)", appended in place: GCC 12 at -O2 and above warns falsely
// (-Wrestrict) about a literal + std::string temporary.
std::string position_text(uint32_t x, uint32_t y) {
    std::string text;
    // Room for the longest result: a bracket, two ten-digit numbers, the comma and space and the
    // closing bracket make 24 characters.
    text.reserve(24);
    text += '(';
    text += std::to_string(x);
    text += ", ";
    text += std::to_string(y);
    text += ')';
    return text;
}

// The old image's index at the pixel that now stands at (x, y). It is -1 when there is no old
// image or the shifted position falls outside it. With dx 2, pixel (0, 0) reads old pixel (2, 0).
int previous_index(const PreviousImage &previous, uint32_t x, uint32_t y) {
    // Widened to 64 bits, so a negative dx or dy added to an unsigned coordinate gives a negative
    // position instead of wrapping.
    const int64_t px = int64_t(x) + previous.dx, py = int64_t(y) + previous.dy;
    if (!previous.pixels || px < 0 || py < 0 || px >= previous.width || py >= previous.height) return -1;
    return previous.pixels[size_t(py) * size_t(previous.width) + size_t(px)];
}

// The kinds of pixel no entry takes.
enum Fault { kTransparent, kPartlyTransparent, kForeign, kPastPalette, kFaultKinds };

// Reads pixels by colour, remembering the last colour's entries: sprites
// are long stretches of one colour.
class ColourMatcher {
public:
    ColourMatcher(const CostumeColours &colours, int transparent) : colours_(colours), transparent_(transparent) {}

    // The index of pixel (x, y) of colour c; when no entry takes it, -1
    // with its kind of fault in fault.
    int match(RgbaColor c, uint32_t x, uint32_t y, const PreviousImage &previous, Fault &fault) {
        // Fully transparent pixels skip the colour cache. They take the transparent entry when it
        // lies within the costume's colours, whatever their RGB.
        if (c.a == 0) {
            if (transparent_ >= 0 && transparent_ < colours_.count) return transparent_;
            fault = kTransparent;
            return -1;
        }
        // Any alpha from 1 to 254 is refused, whatever the colour.
        if (c.a != 255) {
            fault = kPartlyTransparent;
            return -1;
        }
        // The colour packed into 24 bits as the cache key: red 0x12, green 0x34 and blue 0x56 give
        // 0x123456.
        const uint32_t key = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        // The entries are scanned again only when the colour differs from the last opaque one, so
        // a run of one colour costs one scan.
        if (!cached_ || key != key_) {
            cached_ = true;
            key_ = key;
            entries_ = 0;
            for (int i = 0; i < colours_.count; ++i) {
                const RgbColor &k = colours_.rgb[i];
                if (k.r == c.r && k.g == c.g && k.b == c.b) entries_ |= uint32_t{1} << i;
            }
        }
        // Looked up before the foreign check, so a still-black unpainted pixel is kept even when
        // black is none of the costume's colours; paint_unpainted settles those later.
        const int before = previous_index(previous, x, y);
        // A pixel the file never painted stays so where it is still black.
        if (before == kUnpaintedIndex && key == 0) return kUnpaintedIndex;
        if (entries_ == 0) {
            fault = kForeign;
            return -1;
        }
        // Of several entries with the colour, the previous image's entry wins. With entries 3 and
        // 7 matching and 7 there before, the pixel keeps 7. With 2 there before, or no previous
        // pixel, it takes 3.
        if (before >= 0 && before < kColorMapSize && (entries_ >> before & 1)) return before;
        int lowest = 0;
        while (!(entries_ >> lowest & 1)) ++lowest;
        return lowest;
    }

    // Why no entry takes the pixel: the part after its position, as
    // ", not one of the costume's colours; the nearest is ...".
    std::string why(Fault fault, RgbaColor c) const {
        // kPastPalette falls to the default and gets no text; its sentence names the index
        // instead.
        switch (fault) {
        case kTransparent:
            return transparent_ < 0 ? "no colour-map entry is transparent (-t none)"
                                    : "the transparent entry " + std::to_string(transparent_) +
                                          " is not one of the costume's " + std::to_string(colours_.count) +
                                          " colours";
        case kPartlyTransparent:
            return "a costume's pixels are opaque or, as entry " +
                   (transparent_ >= 0 ? std::to_string(transparent_) : std::string("-t N")) + ", fully transparent";
        case kForeign:
            return "the nearest is " + nearest(c);
        default:
            return "";
        }
    }

private:
    // Uses squared distance in RGB; the strict comparison keeps the lower entry on a tie.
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

// The pixels no entry takes, by kind: all are counted, so that one
// refusal names every fault of a picture, not one a run.
class FaultTally {
public:
    // The first pixel of each kind supplies the colour, index and reason. Later pixels only add a
    // position, up to three, and raise the count.
    void add(Fault fault, uint32_t x, uint32_t y, RgbaColor c, uint8_t index, const ColourMatcher &matcher) {
        Kind &k = kinds_[fault];
        if (k.count == 0) {
            k.colour = c;
            k.index = index;
            k.why = matcher.why(fault, c);
        }
        if (k.count < kPositionsShown) k.positions.push_back(position_text(x, y));
        ++k.count;
    }

    bool empty() const {
        for (const Kind &k : kinds_) {
            if (k.count) return false;
        }
        return true;
    }

    // One sentence a kind: the one pixel as "pixel (3, 5) is #123457, not
    // one of the costume's colours; the nearest is ...", or several as
    // "6 pixels are not of the costume's colours, first at (3, 4), (4, 4),
    // (5, 4); the first is #123457, and the nearest is ...".
    std::string text() const {
        std::string out;
        // Kinds appear in enum order, joined with ". ".
        for (int f = 0; f < kFaultKinds; ++f) {
            const Kind &k = kinds_[f];
            if (k.count == 0) continue;
            if (!out.empty()) out += ". ";
            out += k.count == 1 ? one(Fault(f), k) : several(Fault(f), k);
        }
        return out;
    }

private:
    static constexpr uint64_t kPositionsShown = 3;
    struct Kind {
        uint64_t count = 0;
        std::vector<std::string> positions;  // the first few
        RgbaColor colour{};                  // the first pixel's
        uint8_t index = 0;                   // the first pixel's palette index
        std::string why;                     // of the first pixel
    };

    static std::string one(Fault fault, const Kind &k) {
        const std::string pixel = "pixel " + k.positions.front();
        switch (fault) {
        case kTransparent:
            return pixel + " is transparent, and " + k.why;
        case kPartlyTransparent:
            return pixel + " is partly transparent (alpha " + std::to_string(k.colour.a) + "); " + k.why;
        case kForeign:
            return pixel + " is " + colour_text(RgbColor{k.colour.r, k.colour.g, k.colour.b}) +
                   ", not one of the costume's colours; " + k.why;
        default:
            return pixel + " has index " + std::to_string(k.index) + ", past the end of the image's palette";
        }
    }

    static std::string several(Fault fault, const Kind &k) {
        // "first at" appears only when more pixels failed than are named: 6 pixels with 3
        // positions give "first at", while 2 pixels give "at".
        std::string at = k.count > k.positions.size() ? "first at " : "at ";
        for (size_t i = 0; i < k.positions.size(); ++i) at += (i ? ", " : "") + k.positions[i];
        const std::string n = std::to_string(k.count) + " pixels ";
        switch (fault) {
        case kTransparent:
            return n + "are transparent, " + at + ", and " + k.why;
        case kPartlyTransparent:
            return n + "are partly transparent, " + at + " (the first alpha " + std::to_string(k.colour.a) + "); " +
                   k.why;
        case kForeign:
            return n + "are not of the costume's colours, " + at + "; the first is " +
                   colour_text(RgbColor{k.colour.r, k.colour.g, k.colour.b}) + ", and " + k.why;
        default:
            return n + "have indices past the end of the image's palette, " + at + " (the first " +
                   std::to_string(k.index) + ")";
        }
    }

    Kind kinds_[kFaultKinds];
};

}  // namespace

// Alpha is not compared. A palette shorter than the costume's colour count never reads by index.
bool palette_in_order(const PngPicture &picture, const CostumeColours &colours) {
    if (!picture.indexed || picture.palette.size() < size_t(colours.count)) return false;
    for (int i = 0; i < colours.count; ++i) {
        const RgbaColor &p = picture.palette[size_t(i)];
        const RgbColor &k = colours.rgb[i];
        if (p.r != k.r || p.g != k.g || p.b != k.b) return false;
    }
    return true;
}

std::string colour_text(RgbColor c) {
    // '#', six hex digits and the terminator fill the eight bytes.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

bool map_to_costume_colours(const PngPicture &picture, const CostumeColours &colours, int transparent,
                            const PreviousImage &previous, std::vector<uint8_t> &indices, std::string &reason,
                            PictureCorner corner) {
    const uint32_t width = picture.width, height = picture.height;
    indices.resize(size_t(width) * height);
    ColourMatcher matcher(colours, transparent);
    FaultTally faults;
    Fault fault = kForeign;
    if (picture.indexed) {
        // Decided once per picture. When false, every pixel goes through the matcher; when true,
        // only indices at or past the count do.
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
                // An index with no palette entry is counted with its index and no colour.
                if (p >= picture.palette.size()) {
                    faults.add(kPastPalette, corner.x + x, corner.y + y, RgbaColor{}, p, matcher);
                    continue;
                }
                // The matcher gets picture-local coordinates for the previous image, while faults
                // get corner-shifted ones, since messages count from the larger picture.
                const int index = matcher.match(picture.palette[p], x, y, previous, fault);
                if (index < 0) {
                    faults.add(fault, corner.x + x, corner.y + y, picture.palette[p], p, matcher);
                    continue;
                }
                out[x] = uint8_t(index);
            }
        }
    } else {
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t *row = &picture.pixels[size_t(y) * width * 4];
            uint8_t *out = &indices[size_t(y) * width];
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t *p = row + size_t(x) * 4;
                const RgbaColor c{p[0], p[1], p[2], p[3]};
                const int index = matcher.match(c, x, y, previous, fault);
                if (index < 0) {
                    faults.add(fault, corner.x + x, corner.y + y, c, 0, matcher);
                    continue;
                }
                out[x] = uint8_t(index);
            }
        }
    }
    // Refused pixels leave their index untouched, so indices is complete only when this returns
    // true.
    if (faults.empty()) return true;
    reason = faults.text();
    return false;
}

bool paint_unpainted(std::vector<uint8_t> &indices, uint32_t width, const CostumeColours &colours,
                     std::string &reason) {
    int black = -1;
    // Walking down from the top entry, the last match is the lowest black entry: with entries 2
    // and 5 black, black ends as 2.
    for (int i = colours.count - 1; i >= 0; --i) {
        if (colours.rgb[i].r == 0 && colours.rgb[i].g == 0 && colours.rgb[i].b == 0) black = i;
    }
    for (size_t k = 0; k < indices.size(); ++k) {
        if (indices[k] != kUnpaintedIndex) continue;
        // Reached only when an unpainted pixel exists, so a costume without black is refused only
        // for images that have one. The position comes from the flat index: width 10 and k 23 give
        // (3, 2).
        if (black < 0) {
            reason = "pixel " + position_text(uint32_t(k % width), uint32_t(k / width)) +
                     " is #000000 where the file never painted it, and black is not one of the costume's colours";
            return false;
        }
        indices[k] = uint8_t(black);
    }
    return true;
}
