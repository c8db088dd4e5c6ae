/*
 * Checks a sprite sheet submitted for one costume against the layout the export gives that
 * costume, then cuts the sheet into one image submission per frame. cut_sheet refuses early on
 * cheap checks: an unreadable costume, missing or oversized frame data, or frame data that names
 * other frames, places or a different sheet size. It then compares the PNG header's size before
 * decoding the picture. A Background object decides which pixels are unpainted. Paint outside
 * every used cell is refused, and each image's rectangle is grown over the paint in its own cell
 * before it is cropped out. Each refusal is one "name: reason" line in refusals.
 */
#include "import/sheet_import.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "core/file_names.h"
#include "import/colour_match.h"
#include "import/json_fields.h"

namespace {

using Json = nlohmann::json;

// One frame as the export lays it out.
struct FrameRect {
    // Signed 64-bit fields hold the values read_rect allows (0 to 2^31 - 1) as well as products
    // such as column * cell_width without overflow.
    int64_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const FrameRect &) const = default;
};

// Gives, for example, "(32, 0) 32 x 48" for x 32, y 0, w 32, h 48.
std::string rect_text(const FrameRect &r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ") " + std::to_string(r.w) + " x " +
           std::to_string(r.h);
}

// A name from the document, quoted, for a message: at most 40 bytes of
// it, anything that is not UTF-8 replaced.
std::string quoted(const std::string &name) {
    // dump writes the first 40 bytes as a JSON string, quotes and escapes included, and the
    // replace handler turns bytes that are not UTF-8 (such as a sequence cut at byte 40) into
    // replacement characters.
    const bool cut = name.size() > 40;
    std::string text = Json(name.substr(0, 40)).dump(-1, ' ', false, Json::error_handler_t::replace);
    // The mark goes before the closing quote, so a 50-byte name reads as "first forty bytes...".
    if (cut) text.insert(text.size() - 1, "...");
    return text;
}

// Up to three names of list, then how many more.
std::string some_of(const std::vector<std::string> &list) {
    std::string text;
    // Five names give "a, b, c and 2 more"; three or fewer are simply joined with commas.
    for (size_t k = 0; k < list.size() && k < 3; ++k) text += (k ? ", " : "") + list[k];
    if (list.size() > 3) text += " and " + std::to_string(list.size() - 3) + " more";
    return text;
}

// The member key of object as an object: null, with the reason, when it
// is missing or something else.
const Json *object_member(const Json &object, const char *key, std::string &reason) {
    const auto at = object.find(key);
    if (at == object.end()) {
        reason = std::string("no \"") + key + "\" object";
        return nullptr;
    }
    if (!at->is_object()) {
        reason = std::string("\"") + key + "\" is " + json_kind(*at) + ", not an object";
        return nullptr;
    }
    return &*at;
}

// Reads {x, y, w, h} (or {w, h} when !at) of object within 0 to 2^31 - 1.
bool read_rect(const Json &object, bool at, FrameRect &r, std::string &reason) {
    constexpr long kMax = 0x7FFFFFFF;
    long x = 0, y = 0, w = 0, h = 0;
    // When at is false, x and y are never read and stay 0, so only w and h come from the object.
    if ((at && (!read_field(object, "x", 0, kMax, x, reason) || !read_field(object, "y", 0, kMax, y, reason))) ||
        !read_field(object, "w", 0, kMax, w, reason) || !read_field(object, "h", 0, kMax, h, reason)) {
        return false;
    }
    r = FrameRect{x, y, w, h};
    return true;
}

// A member that the export writes false and that says the frame's pixels
// are laid another way when true: absent or false.
bool check_false(const Json &frame, const char *key, std::string &reason) {
    const auto at = frame.find(key);
    // Only a missing member or the boolean false passes; true, a number, a string or null is
    // refused.
    if (at == frame.end() || (at->is_boolean() && !at->get<bool>())) return true;
    reason = std::string("\"") + key + "\" is " + json_kind(*at) + ", and vestrel-import reads frames as " +
             "vestrel-export writes them (false)";
    return false;
}

// The frame data vestrel-export writes nests four levels deep (the
// document, "frames", a frame, its "frame"); a document nested far deeper
// would take the parser's memory many times its size before its first
// field could be checked, so it is refused from its text.
constexpr int kMaxDataDepth = 16;

bool nested_within(const std::string &text, int limit) {
    // Counts open brackets outside strings only, so brackets inside a frame name do not count.
    // escaped makes the character after a backslash, such as \", unable to end a string. The
    // export's own data reaches depth 4, as in {"frames":{"a":{"frame":{...}}}}. Only openings are
    // checked against the limit; unbalanced brackets are left for the parser to report.
    int depth = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Checks the frame data text against the layout the export gives the
// costume: frames by name and place, and the sheet's size. False with the
// reason.
bool check_data(const std::string &text, const CostumeSurvey &s, const std::string &sheet_name,
                const std::map<std::string, FrameRect> &expected, const FrameRect &size, std::string &reason) {
    if (!nested_within(text, kMaxDataDepth)) {
        reason = "nested more than " + std::to_string(kMaxDataDepth) + " levels deep, far more than vestrel-export "
                 "writes";
        return false;
    }
    Json doc;
    if (!parse_json_document(text, doc, reason)) return false;
    if (!doc.is_object()) {
        reason = "the document is " + json_kind(doc) + ", not an object";
        return false;
    }
    const Json *frames = object_member(doc, "frames", reason);
    if (!frames) {
        // An array "frames" gets a hint added to the object_member reason, pointing at the hash
        // layout the export writes.
        if (doc.contains("frames") && doc["frames"].is_array()) {
            reason += " (the \"JSON Hash\" layout that vestrel-export writes)";
        }
        return false;
    }
    std::vector<std::string> unknown, missing;
    // Names the export does not expect are gathered and reported only after the loop. A known
    // frame that is malformed or misplaced is refused at once, so that refusal takes precedence
    // over unknown or missing names.
    for (const auto &[name, frame] : frames->items()) {
        const auto want = expected.find(name);
        if (want == expected.end()) {
            unknown.push_back(quoted(name));
            continue;
        }
        const std::string field = "frame " + name + ": ";
        if (!frame.is_object()) {
            reason = field + "it is " + json_kind(frame) + ", not an object";
            return false;
        }
        const Json *place = object_member(frame, "frame", reason);
        if (!place || !check_false(frame, "rotated", reason) || !check_false(frame, "trimmed", reason)) {
            reason = field + reason;
            return false;
        }
        FrameRect got;
        if (!read_rect(*place, true, got, reason)) {
            reason = field + "\"frame\": " + reason;
            return false;
        }
        // All four of x, y, w and h must match the cell that the costume's layout gives the image.
        if (!(got == want->second)) {
            reason = field + "\"frame\" is at " + rect_text(got) + ", and costume " + std::to_string(s.number) +
                     "'s sheet has it at " + rect_text(want->second);
            return false;
        }
    }
    // Every expected image needs a frame; extra fields inside a frame are not looked at.
    for (const auto &[name, rect] : expected) {
        if (!frames->contains(name)) missing.push_back(name);
    }
    if (!unknown.empty()) {
        reason = "\"frames\" names " + some_of(unknown) + ", no image" + (unknown.size() == 1 ? "" : "s") +
                 " of costume " + std::to_string(s.number);
        return false;
    }
    if (!missing.empty()) {
        reason = "\"frames\" has no frame for " + some_of(missing) + " of costume " + std::to_string(s.number);
        return false;
    }
    // The reason is prefixed with the levels that were found. A missing "meta" gives just its own
    // reason. A missing "size" gives "\"meta\": ..." and a bad "w" gives "\"meta\": \"size\":
    // ...".
    const Json *meta = object_member(doc, "meta", reason);
    const Json *meta_size = meta ? object_member(*meta, "size", reason) : nullptr;
    FrameRect got;
    if (!meta_size || !read_rect(*meta_size, false, got, reason)) {
        reason = std::string(meta ? "\"meta\": " : "") + (meta_size ? "\"size\": " : "") + reason;
        return false;
    }
    // meta's size is read without x and y, so only its width and height are compared with the
    // sheet's.
    if (got.w != size.w || got.h != size.h) {
        reason = "\"meta\": \"size\" is " + std::to_string(got.w) + " x " + std::to_string(got.h) + ", and costume " +
                 std::to_string(s.number) + "'s sheet is " + std::to_string(size.w) + " x " + std::to_string(size.h);
        return false;
    }
    // meta is not null here, since meta_size was found inside it. "image" is optional, but when
    // present it must be a string equal to the sheet's file name.
    if (const auto image = meta->find("image"); image != meta->end()) {
        if (!image->is_string() || image->get_ref<const std::string &>() != sheet_name) {
            reason = "\"meta\": \"image\" is " + (image->is_string() ? quoted(image->get<std::string>()) : json_kind(*image)) +
                     ", not " + quoted(sheet_name);
            return false;
        }
    }
    return true;
}

// The size a PNG's header gives; false when it has none.
bool png_header_size(const std::vector<uint8_t> &png, uint32_t &width, uint32_t &height) {
    // The eight-byte PNG signature comes first, followed by the IHDR chunk's 4-byte length, its
    // type at byte 12, then big-endian width at 16 and height at 20; hence the 24-byte minimum.
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 24 || std::memcmp(png.data(), kSignature, 8) != 0 || std::memcmp(png.data() + 12, "IHDR", 4) != 0) {
        return false;
    }
    const auto be32 = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    width = be32(16);
    height = be32(20);
    return true;
}

// Whether a pixel of the sheet is its background: nothing painted there.
class Background {
public:
    // When palette_in_order holds for the picture and the costume's colours, the palette entry
    // numbered colours.count also counts as background. Otherwise the index is -1, which no
    // uint8_t index equals, so only transparency counts.
    Background(const PngPicture &p, const CostumeColours &colours)
        : p_(p), background_index_(palette_in_order(p, colours) ? colours.count : -1) {}
    bool at(uint32_t x, uint32_t y) const {
        const size_t k = size_t(y) * p_.width + x;
        // A pixel that is not indexed takes four bytes, and one whose fourth byte (alpha) is zero
        // is background. An indexed pixel is background when it is the background entry or names a
        // palette entry with alpha zero. An index past the palette's end is painted.
        if (!p_.indexed) return p_.pixels[k * 4 + 3] == 0;
        const uint8_t index = p_.pixels[k];
        if (index == background_index_) return true;
        return index < p_.palette.size() && p_.palette[index].a == 0;
    }
    int background_index() const { return background_index_; }

private:
    const PngPicture &p_;
    int background_index_;
};

// The part of p at (left, top), width x height. A sheet read by index
// keeps its palette, the background's entry made transparent, so that it
// reads as the transparent entry wherever it lies in an image, as a fully
// transparent pixel does.
PngPicture crop(const PngPicture &p, int background_index, uint32_t left, uint32_t top, uint32_t width,
                uint32_t height) {
    PngPicture out;
    out.width = width;
    out.height = height;
    out.indexed = p.indexed;
    out.palette = p.palette;
    // The sheet's palette is copied and the background entry made transparent, so the cropped
    // image no longer depends on the background index.
    if (background_index >= 0 && size_t(background_index) < out.palette.size()) {
        out.palette[size_t(background_index)].a = 0;
    }
    const size_t bytes = p.indexed ? 1 : 4;
    out.pixels.resize(size_t(width) * height * bytes);
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are copied one at a time, because the source row is p.width pixels wide and the
        // crop's is width. For RGBA with left 10 and top 5, row 0 starts at byte ((5 * p.width) +
        // 10) * 4. The caller keeps the rectangle inside the picture.
        std::memcpy(&out.pixels[size_t(y) * width * bytes], &p.pixels[((size_t(top) + y) * p.width + left) * bytes],
                    size_t(width) * bytes);
    }
    return out;
}

std::string position(uint64_t x, uint64_t y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

}  // namespace

std::string sheet_data_too_large(uint64_t size) {
    // The shift turns the byte limit into whole MiB, rounded down.
    return "the file is " + std::to_string(size) +
           " bytes, more than the frame data of any sheet that vestrel-export writes (at most " +
           std::to_string(kMaxSheetDataSize >> 20) + " MiB)";
}

bool cut_sheet(const SheetSubmission &sheet, const CostumeSurvey &s, uint64_t pixel_cap,
               std::vector<ImageSubmission> &frames, std::vector<std::string> &refusals) {
    const std::string data_name = sheet_data_file_name(sheet.costume);
    // refuse returns false, so each "return refuse(...)" records one refusal and ends the cut.
    const auto refuse = [&](const std::string &name, const std::string &reason) {
        refusals.push_back(name + ": " + reason);
        return false;
    };
    if (!s.readable) return refuse(sheet.name, "costume " + std::to_string(s.number) + ": " + s.error);
    if (!sheet.has_data) {
        return refuse(sheet.name, "its frame data " + data_name +
                                      " is missing; a sheet is read with the frame data vestrel-export --sheet "
                                      "writes beside it");
    }
    const SheetLayout &layout = s.sheet;
    if (s.images.empty()) return refuse(sheet.name, "costume " + std::to_string(s.number) + " has no images, and so no sheet");
    if (layout.pixels() > pixel_cap) {
        return refuse(sheet.name, "costume " + std::to_string(s.number) + "'s sheet would have more than the " +
                                      std::to_string(pixel_cap) + " pixels vestrel-export writes in one");
    }
    if (sheet.data.size() > kMaxSheetDataSize) {
        return refuse(data_name, sheet_data_too_large(sheet.data.size()));
    }
    // The sheet's width is columns * cell_width; four columns of 32-pixel cells make it 128 wide.
    const FrameRect size{0, 0, layout.columns * layout.cell_width, layout.rows * layout.cell_height};
    std::map<std::string, FrameRect> expected;
    for (const ImageEntry &e : s.images) {
        // Each image is expected in its own cell, one cell in size, at column * cell_width and row
        // * cell_height.
        expected[image_name(s.number, e.table, e.slot)] =
            FrameRect{e.column * layout.cell_width, e.row * layout.cell_height, layout.cell_width, layout.cell_height};
    }
    std::string reason;
    if (!check_data(std::string(sheet.data.begin(), sheet.data.end()), s, sheet.name, expected, size, reason)) {
        return refuse(data_name, reason);
    }

    // The picture, its size checked from its header before it takes memory.
    uint32_t width = 0, height = 0;
    // The size is compared only when the header can be read. An unreadable header is left for
    // read_png to refuse with its own reason.
    if (png_header_size(sheet.png, width, height) && (width != size.w || height != size.h)) {
        return refuse(sheet.name, "the sheet is " + std::to_string(width) + " x " + std::to_string(height) +
                                      " pixels, and costume " + std::to_string(s.number) + "'s is " +
                                      std::to_string(size.w) + " x " + std::to_string(size.h) + " (as " + data_name +
                                      " says)");
    }
    PngPicture picture;
    Error error;
    // read_png receives the expected sheet's larger side and its pixel count as its limits.
    if (!read_png(sheet.png.data(), sheet.png.size(), uint32_t(std::max(size.w, size.h)), uint64_t(size.w * size.h),
                  picture, error)) {
        return refuse(sheet.name, error.explained());
    }
    CostumeColours colours;
    colours.count = s.colors;
    std::copy(s.rgb, s.rgb + s.colors, colours.rgb);
    const Background background(picture, colours);

    // Pixels painted in cells that hold no frame.
    std::vector<bool> used(size_t(layout.rows) * size_t(layout.columns), false);
    // A cell counts as used when some image is placed in it; paint anywhere in the other cells is
    // refused below.
    for (const ImageEntry &e : s.images) used[size_t(e.row) * size_t(layout.columns) + size_t(e.column)] = true;
    uint64_t outside = 0;
    std::vector<std::string> first;
    for (uint32_t y = 0; y < picture.height; ++y) {
        const size_t row = size_t(y / uint64_t(layout.cell_height));
        for (uint32_t x = 0; x < picture.width; ++x) {
            if (used[row * size_t(layout.columns) + size_t(x / uint64_t(layout.cell_width))] || background.at(x, y)) {
                continue;
            }
            // Every painted pixel is counted, but only the first three positions are kept for the
            // message.
            if (++outside <= 3) first.push_back(position(x, y));
        }
    }
    if (outside > 0) {
        // "first at" is used only when more pixels were counted than are listed.
        std::string at = outside > first.size() ? "first at " : "at ";
        for (size_t k = 0; k < first.size(); ++k) at += (k ? ", " : "") + first[k];
        return refuse(sheet.name, outside == 1 ? "pixel " + first[0] + " is painted outside every frame; a sheet's "
                                                 "images are read from their frames only"
                                               : std::to_string(outside) + " pixels are painted outside every frame, " +
                                                     at + "; a sheet's images are read from their frames only");
    }

    // Each image: its rectangle, grown to take in what was painted in its
    // frame around it.
    std::vector<ImageSubmission> cut;
    for (const ImageEntry &e : s.images) {
        const int64_t cell_x = e.column * layout.cell_width, cell_y = e.row * layout.cell_height;
        // The image's rectangle in cell coordinates is the layout's origin plus the image's own
        // offset.
        int64_t left = layout.origin_x + e.x, top = layout.origin_y + e.y;
        int64_t right = left + e.width, bottom = top + e.height;  // exclusive
        // An empty image starts with inverted bounds, so the first painted pixel sets all four. If
        // nothing is painted, right stays at or below left.
        if (e.width == 0 || e.height == 0) {
            left = top = INT64_MAX;
            right = bottom = INT64_MIN;
        }
        const int64_t image_left = left, image_top = top, image_right = right, image_bottom = bottom;
        for (int64_t y = 0; y < layout.cell_height; ++y) {
            const bool in_rows = y >= image_top && y < image_bottom;
            for (int64_t x = 0; x < layout.cell_width; ++x) {
                // Pixels inside the image belong to it whatever they hold, so x jumps to the
                // rectangle's last column and the loop's increment steps past it.
                if (in_rows && x >= image_left && x < image_right) {
                    x = image_right - 1;
                    continue;
                }
                if (background.at(uint32_t(cell_x + x), uint32_t(cell_y + y))) continue;
                // Paint outside the rectangle grows it. An image spanning x 10 to 20 with a
                // painted pixel at x 25 gets right 26.
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        }
        auto frame = std::make_shared<SheetFrame>();
        const std::string name = sheet.name + " (frame " + image_name(s.number, e.table, e.slot) + ")";
        // right <= left happens only for an empty image with nothing painted, since a nonempty
        // image starts with right > left. Such a frame keeps its stored offsets and gets an empty
        // indexed picture that carries the sheet's palette.
        if (right <= left) {  // an image without pixels, and nothing painted
            frame->x = e.x;
            frame->y = e.y;
            frame->picture.indexed = true;
            frame->picture.palette = picture.palette;
        } else {
            // The grown rectangle's offsets are relative to the origin again. With origin_x 40 and
            // left 5, x is -35, and it must fit the signed 16 bits of an image's offset.
            const int64_t x = left - layout.origin_x, y = top - layout.origin_y;
            if (x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX) {
                return refuse(name, "grown to offsets (" + std::to_string(x) + ", " + std::to_string(y) +
                                        "), outside -32768 to 32767");
            }
            frame->x = int16_t(x);
            frame->y = int16_t(y);
            // left and top here are sheet coordinates: the cell's corner plus the grown
            // rectangle's corner.
            frame->left = uint32_t(cell_x + left);
            frame->top = uint32_t(cell_y + top);
            frame->picture = crop(picture, background.background_index(), frame->left, frame->top,
                                  uint32_t(right - left), uint32_t(bottom - top));
        }
        ImageSubmission submission;
        submission.name = name;
        submission.costume = s.number;
        submission.table = e.table;
        submission.slot = e.slot;
        submission.frame = std::move(frame);
        cut.push_back(std::move(submission));
    }
    // The cuts are moved into frames only after every image has been cut, so a refusal midway
    // leaves frames as it was.
    for (ImageSubmission &frame : cut) frames.push_back(std::move(frame));
    return true;
}
