#include "import/import.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include <nlohmann/json.hpp>

#include "core/file_names.h"
#include "encoders/png_reader.h"
#include "model/image_space.h"
#include "model/survey.h"
#include "import/colour_match.h"
#include "import/costume_import.h"
#include "import/json_fields.h"
#include "import/record_layout.h"
#include "lec/run_encoder.h"

namespace {

// What a refusal for space adds: how many bytes more than are free the
// change needs, and the changed images that grew most, with their growth.
// Growth and what is free count against costume and before: the costume as
// the file has it, or as an edit left it (EditedCostume).
std::string growth_text(const Costume &costume, const std::vector<const ImageChange *> &changes,
                        const ImageSpace &after, const ImageSpace &before) {
    constexpr size_t kNamed = 3;
    std::vector<std::pair<long, const ImageChange *>> grown;
    for (const ImageChange *c : changes) {
        const ImageSlot &old = costume.tables[c->image->table].slots[c->image->slot];
        const long now = long(shortest_record_size(RecordImage{c->width, c->height, c->x, c->y, c->indices.data()},
                                                   costume.color_count));
        const long was =
            long(shortest_record_size(RecordImage{old.width, old.height, old.x, old.y, old.pixels}, costume.color_count));
        if (now > was) grown.emplace_back(now - was, c);
    }
    std::stable_sort(grown.begin(), grown.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    const size_t free = before.capacity > before.used ? before.capacity - before.used : 0;
    const size_t more = after.used > before.used ? after.used - before.used : 0;
    std::string text = " (" + std::to_string(after.used - after.capacity) + " too many: the change needs " +
                       std::to_string(more) + (more == 1 ? " byte" : " bytes") + " more, and " +
                       std::to_string(free) + (free == 1 ? " is" : " are") + " free)";
    for (size_t k = 0; k < grown.size() && k < kNamed; ++k) {
        text += (k == 0 ? "; grown most: " : ", ") + grown[k].second->image->name + " by " +
                std::to_string(grown[k].first) + (grown[k].first == 1 ? " byte" : " bytes");
    }
    return text;
}

std::string costume_range(int count) {
    return count == 0 ? "it has no costumes" : "its costumes are 0 to " + std::to_string(count - 1);
}

// Everything of one costume that the check compares.
bool same_slot(const ImageSlot &a, const ImageSlot &b) {
    return a.valid == b.valid && (!a.valid || (a.width == b.width && a.height == b.height && a.x == b.x &&
                                                a.y == b.y &&
                                                std::memcmp(a.pixels, b.pixels, size_t(a.width) * a.height) == 0));
}

void refuse(std::vector<std::string> &refusals, const std::string &name, const std::string &reason) {
    refusals.push_back(name + ": " + reason);
}

// --- The phases of one costume's import. ---

// The costume the images go into, as the file has it.
struct CostumeRead {
    Costume costume;
    CostumeColours colours;
    // No picture can need more pixels than the block's bytes can paint
    // (255 in two bytes) nor than a costume may have: a larger one is
    // refused from its header, before its pixels take memory.
    uint64_t max_pixels = 0;
};

// Reads costume number (its survey s gives its colours) and its outline.
// False, each image refused with the reason, when it cannot be read.
bool read_costume(const ByteView &file, const CostumeEntry &entry, int number, const CostumeSurvey &s,
                  const std::vector<const ImageSubmission *> &list, const Limits &limits, CostumeOutline &outline,
                  CostumeRead &read, std::vector<std::string> &refusals) {
    if (!s.readable) {
        for (const ImageSubmission *im : list) refuse(refusals, im->name, "costume " + std::to_string(number) + ": " + s.error);
        return false;
    }
    read.colours.count = s.colors;
    std::copy(s.rgb, s.rgb + s.colors, read.colours.rgb);
    Error error;
    if (!decode_costume_indices(file, entry.costume_block, read.costume, error, limits.pixel_cap) ||
        !outline_costume(file, entry.costume_block, outline, error, limits.pixel_cap)) {
        for (const ImageSubmission *im : list) refuse(refusals, im->name, error.explained());
        return false;
    }
    uint32_t block_size = 0;
    file.be32(entry.costume_block + 4, block_size);
    read.max_pixels = std::min<uint64_t>(limits.pixel_cap, uint64_t{128} * block_size + 255);
    return true;
}

// Reads the submitted image and maps it to the costume's colours, at the
// offsets index.json gives it or else its slot's. Null, refused with the
// reason, when it names no image of the costume or cannot be mapped.
std::unique_ptr<ImageChange> read_and_map(const ImageSubmission &im, int number, const CostumeRead &read,
                                          const ImageOffsets &offsets, const ImportOptions &options,
                                          const EditedCostume *edited, std::vector<std::string> &refusals) {
    const Costume &costume = read.costume;
    const bool has_slot = im.table >= 0 && im.table < kTableCount && im.slot >= 0 &&
                          im.slot < costume.tables[im.table].image_count &&
                          costume.tables[im.table].slots[im.slot].valid;
    if (!has_slot) {
        refuse(refusals, im.name, "costume " + std::to_string(number) + " has no image in slot " +
                                      std::to_string(im.slot) + " of table " + std::to_string(im.table));
        return nullptr;
    }
    const ImageSlot &slot = costume.tables[im.table].slots[im.slot];
    PngPicture read_picture;
    const PngPicture &picture = im.frame ? im.frame->picture : read_picture;
    if (im.frame) {
        // A frame grown to take in what was painted around its image may
        // be more than a record holds.
        if (picture.width > 0xFFFF || picture.height > 0xFFFF ||
            uint64_t{picture.width} * picture.height > read.max_pixels) {
            refuse(refusals, im.name, "grown to " + std::to_string(picture.width) + " x " +
                                          std::to_string(picture.height) +
                                          " pixels, more than an image record can hold");
            return nullptr;
        }
    } else if (Error error; !read_png(im.png.data(), im.png.size(), 0xFFFF, read.max_pixels, read_picture, error)) {
        refuse(refusals, im.name, error.explained());
        return nullptr;
    }
    auto change = std::make_unique<ImageChange>();
    change->image = &im;
    change->width = uint16_t(picture.width);
    change->height = uint16_t(picture.height);
    change->x = slot.x;
    change->y = slot.y;
    if (im.frame) {
        change->x = im.frame->x;
        change->y = im.frame->y;
    } else if (const auto o = offsets.find({number, im.table, im.slot}); o != offsets.end()) {
        change->x = o->second.first;
        change->y = o->second.second;
    }
    const PreviousImage previous{slot.pixels, slot.width, slot.height, change->x - slot.x, change->y - slot.y};
    std::string reason;
    int transparent = options.transparent;
    if (edited) {
        if (const auto t = edited->transparent.find(&im); t != edited->transparent.end()) transparent = t->second;
    }
    const PictureCorner corner = im.frame ? PictureCorner{im.frame->left, im.frame->top} : PictureCorner{};
    if (!map_to_costume_colours(picture, read.colours, transparent, previous, change->indices, reason, corner)) {
        refuse(refusals, im.name, reason);
        return nullptr;
    }
    return change;
}

// The changes of one costume, by the record each rewrites.
struct CostumeChanges {
    std::map<uint16_t, const ImageChange *> by_record;
    std::vector<const ImageChange *> list;  // in the order submitted
};

// Takes a mapped image among the costume's changes, unless it is its
// slot's image as it is (kept, so an unchanged export gives the same
// file). Pixels no run of it reached are painted; a record that two
// different images would rewrite is refused. rival: the change an image
// file made to the same slot, when change is a sheet's frame; the two
// must be equal. The change that stands for the slot's record after it
// (this one, or an equal one taken before); null when unchanged or
// refused.
const ImageChange *find_change(std::unique_ptr<ImageChange> change, const CostumeRead &read,
                               CostumeChanges &changes, ImportOutput &output, std::vector<std::string> &refusals,
                               const ImageChange *rival = nullptr) {
    const ImageSubmission &im = *change->image;
    const ImageSlot &slot = read.costume.tables[im.table].slots[im.slot];
    const bool unchanged = change->width == slot.width && change->height == slot.height && change->x == slot.x &&
                           change->y == slot.y &&
                           std::memcmp(change->indices.data(), slot.pixels, change->indices.size()) == 0;
    if (unchanged) return nullptr;
    std::string reason;
    if (!paint_unpainted(change->indices, change->width, read.colours, reason)) {
        refuse(refusals, im.name, reason);
        return nullptr;
    }
    if (rival) {
        if (rival->same_as(*change)) return rival;
        // Which edit is meant cannot be told: neither is dropped.
        refusals.push_back(rival->image->name + ", " + im.name + ": both change image " +
                           image_name(im.costume, im.table, im.slot) +
                           ", and differently; keep the edit in one of them");
        return nullptr;
    }
    const uint16_t record = read.costume.tables[im.table].image_offsets[im.slot];
    const auto [at, fresh] = changes.by_record.emplace(record, change.get());
    if (!fresh) {
        if (!at->second->same_as(*change)) {
            refuse(refusals, im.name, "shares its image record with " + at->second->image->name +
                                          ", and the two images differ");
            return nullptr;
        }
        return at->second;
    }
    changes.list.push_back(change.get());
    output.changes.push_back(std::move(change));
    return changes.list.back();
}

// The costume's pixels after the change, as the decoder counts them (a
// shared record in each of its slots), within its cap; else refused,
// naming the first image submitted.
void check_pixel_cap(const Costume &costume, const CostumeChanges &changes, int number,
                     const std::vector<const ImageSubmission *> &list, const Limits &limits,
                     std::vector<std::string> &refusals) {
    uint64_t pixel_cost = 0;
    for (const CostumeTable &table : costume.tables) {
        for (int i = 0; i < table.image_count; ++i) {
            if (!table.slots[i].valid) continue;
            const auto c = changes.by_record.find(table.image_offsets[i]);
            pixel_cost += c == changes.by_record.end() ? costume_pixel_cost(table.slots[i].width, table.slots[i].height)
                                                       : costume_pixel_cost(c->second->width, c->second->height);
        }
    }
    if (pixel_cost > limits.pixel_cap) {
        refuse(refusals, list.front()->name, "costume " + std::to_string(number) + "'s images would have more than the " +
                                                 std::to_string(limits.pixel_cap) + " pixels a costume may have");
    }
}

// Lays the changed records out in the costume's block (record_layout.h),
// into the output. False, refused naming the changed images, when they do
// not fit; a refusal for space counts against edited when given.
bool lay_out(const ByteView &file, const CostumeEntry &entry, int number, const CostumeOutline &outline,
             const CostumeRead &read, const CostumeChanges &changes, const EditedCostume *edited,
             ImportOutput &output, ImageSpace &after, std::vector<std::string> &refusals) {
    const Costume &costume = read.costume;
    std::vector<RecordChange> records;
    for (const ImageChange *c : changes.list) {
        const uint16_t record = costume.tables[c->image->table].image_offsets[c->image->slot];
        records.push_back(RecordChange{record, RecordImage{c->width, c->height, c->x, c->y, c->indices.data()}});
    }
    std::string reason;
    LayoutRefusal refusal;
    if (lay_out_records(file, entry.costume_block, outline, costume, records, *output.out, output.base,
                        output.written, after, reason, refusal)) {
        return true;
    }
    // The images named: every changed one, or those new to an edited costume.
    std::vector<const ImageChange *> named;
    for (const ImageChange *c : changes.list) {
        if (!edited || std::find(edited->fresh.begin(), edited->fresh.end(), c->image) != edited->fresh.end()) {
            named.push_back(c);
        }
    }
    if (named.empty()) named = changes.list;
    std::string names;
    for (const ImageChange *c : named) names += (names.empty() ? "" : ", ") + c->image->name;
    if (refusal == LayoutRefusal::TooLarge) {
        reason += edited ? growth_text(*edited->costume, named, after, edited->space)
                         : growth_text(costume, named, after, image_space(file, entry.costume_block, outline, costume));
    }
    refusals.push_back(names + ": costume " + std::to_string(number) + ": " + reason);
    return false;
}

// Records what changed in result, and every slot of a changed record
// (slots may share one) with its new image for the check.
void record_result(int number, const Costume &costume, const CostumeChanges &changes, const ImageSpace &after,
                   ImportOutput &output, ImportResult &result) {
    result.images_changed += int(changes.list.size());
    for (const ImageChange *c : changes.list) result.changed_names.push_back(c->image->name);
    result.costumes.push_back({number, after.used, after.capacity});
    for (int t = 0; t < kTableCount; ++t) {
        for (int i = 0; i < costume.tables[t].image_count; ++i) {
            if (!costume.tables[t].slots[i].valid) continue;
            const auto c = changes.by_record.find(costume.tables[t].image_offsets[i]);
            if (c == changes.by_record.end()) continue;
            const ImageChange &change = *c->second;
            output.changed_slots[{number, t, i}] =
                ExpectedImage{change.width, change.height, change.x, change.y, change.indices.data()};
            const ImageSubmission &im = *change.image;
            if (im.table != t || im.slot != i) {
                result.shared.push_back(im.name + " also changes " + image_name(number, t, i) +
                                        " (the same image record)");
            }
        }
    }
}

}  // namespace

bool ImageChange::same_as(const ImageChange &o) const {
    return width == o.width && height == o.height && x == o.x && y == o.y && indices == o.indices;
}

std::string costume_not_in_file(int costume, int count) {
    return "costume " + std::to_string(costume) + " is not in the file (" + costume_range(count) + ")";
}

std::map<int, std::vector<const ImageSubmission *>> group_submissions(const std::vector<ImageSubmission> &images,
                                                                      int count, std::vector<std::string> &refusals) {
    std::map<int, std::vector<const ImageSubmission *>> by_costume;
    // A slot may have one image file and one frame of a sheet.
    std::map<std::tuple<int, int, int, bool>, std::string> seen;
    for (const ImageSubmission &im : images) {
        if (im.costume < 0 || im.costume >= count) {
            refuse(refusals, im.name, costume_not_in_file(im.costume, count));
            continue;
        }
        const auto [at, fresh] = seen.emplace(std::tuple{im.costume, im.table, im.slot, bool(im.frame)}, im.name);
        if (!fresh) {
            refuse(refusals, im.name, "names the same image as " + at->second);
            continue;
        }
        by_costume[im.costume].push_back(&im);
    }
    return by_costume;
}

bool import_costume(const LecFile &lec, int number, const std::vector<const ImageSubmission *> &list,
                    const CostumeSurvey &survey, const ImageOffsets &offsets, const ImportOptions &options,
                    const Limits &limits, CostumeOutline &outline, ImportOutput &output, ImportResult &result,
                    std::vector<std::string> &refusals, const EditedCostume *edited) {
    const ByteView file = lec.view();
    const CostumeEntry &entry = lec.index.entries[size_t(number)];
    CostumeRead read;
    if (!read_costume(file, entry, number, survey, list, limits, outline, read, refusals)) return false;
    const size_t refused_before = refusals.size();
    CostumeChanges changes;
    // The image files first, then the frames of a sheet, each checked
    // against the file's change to its slot.
    std::map<std::pair<int, int>, const ImageChange *> by_file;
    for (const bool frames : {false, true}) {
        for (const ImageSubmission *im : list) {
            if (bool(im->frame) != frames) continue;
            std::unique_ptr<ImageChange> change = read_and_map(*im, number, read, offsets, options, edited, refusals);
            if (!change) continue;
            const auto file_change = by_file.find({im->table, im->slot});
            const ImageChange *rival = frames && file_change != by_file.end() ? file_change->second : nullptr;
            const ImageChange *taken = find_change(std::move(change), read, changes, output, refusals, rival);
            if (!frames && taken) by_file[{im->table, im->slot}] = taken;
        }
    }
    check_pixel_cap(read.costume, changes, number, list, limits, refusals);
    if (refusals.size() != refused_before) return false;
    if (changes.list.empty()) return true;
    ImageSpace after;
    if (!lay_out(file, entry, number, outline, read, changes, edited, output, after, refusals)) return false;
    record_result(number, read.costume, changes, after, output, result);
    return true;
}

std::string check_costume(int k, const Costume &a, const Costume &b, const ExpectedImages &changed) {
    if (a.mode != b.mode || a.color_count != b.color_count ||
        std::memcmp(a.color_map, b.color_map, size_t(a.color_count)) != 0 ||
        std::memcmp(a.table_offsets, b.table_offsets, sizeof a.table_offsets) != 0) {
        return "costume " + std::to_string(k) + "'s header changed";
    }
    for (int t = 0; t < kTableCount; ++t) {
        if (a.tables[t].image_count != b.tables[t].image_count) {
            return "costume " + std::to_string(k) + "'s table " + std::to_string(t) + " changed";
        }
        for (int i = 0; i < a.tables[t].image_count; ++i) {
            const ImageSlot &was = a.tables[t].slots[i], &is = b.tables[t].slots[i];
            const auto c = changed.find({k, t, i});
            bool good;
            if (c == changed.end()) {
                good = same_slot(was, is);
            } else {
                const ExpectedImage &want = c->second;
                good = is.valid && is.width == want.width && is.height == want.height && is.x == want.x &&
                       is.y == want.y && std::memcmp(is.pixels, want.pixels, size_t(want.width) * want.height) == 0;
            }
            if (!good) return "image " + image_name(k, t, i) + " differs in the new file";
        }
    }
    return "";
}

std::string check_new_file(const LecFile &old, const ByteView &after, std::vector<ByteRange> written,
                           const ExpectedImages &changed, uint64_t pixel_cap) {
    const ByteView before = old.view();
    if (after.size != before.size) return "the file's size changed";
    std::sort(written.begin(), written.end());
    size_t pos = 0;
    for (const ByteRange &r : written) {
        if (r.first > pos && std::memcmp(before.data + pos, after.data + pos, r.first - pos) != 0) {
            return "bytes outside the rewritten records changed";
        }
        pos = std::max(pos, r.second);
    }
    if (pos < before.size && std::memcmp(before.data + pos, after.data + pos, before.size - pos) != 0) {
        return "bytes outside the rewritten records changed";
    }
    CostumeIndex index;
    Error error;
    if (!index_lec_bytes(after, index, error)) return "the new file cannot be indexed: " + error.explained();
    if (index.count != old.index.count) return "the new file has another number of costumes";
    Costume a, b;
    for (int k = 0; k < index.count; ++k) {
        const CostumeEntry &e = old.index.entries[size_t(k)], &n = index.entries[size_t(k)];
        if (e.costume_block != n.costume_block || e.palette_block != n.palette_block || e.room != n.room) {
            return "costume " + std::to_string(k) + " moved in the new file";
        }
        Error ea, eb;
        const bool read_a = decode_costume_indices(before, e.costume_block, a, ea, pixel_cap);
        const bool read_b = decode_costume_indices(after, n.costume_block, b, eb, pixel_cap);
        if (read_a != read_b) return "costume " + std::to_string(k) + " cannot be read in the new file";
        if (!read_a) continue;
        if (std::string fault = check_costume(k, a, b, changed); !fault.empty()) return fault;
    }
    return "";
}

bool import_images(const LecFile &lec, const std::vector<ImageSubmission> &images, const ImageOffsets &offsets,
                   const ImportOptions &options, ImportResult &result, std::vector<std::string> &refusals,
                   const Limits &limits) {
    result = ImportResult{};
    refusals.clear();
    const ByteView file = lec.view();
    const int count = lec.index.count;
    const std::map<int, std::vector<const ImageSubmission *>> by_costume = group_submissions(images, count, refusals);
    std::vector<bool> selected(size_t(count), false);
    for (const auto &[c, list] : by_costume) selected[size_t(c)] = true;
    // The import measures each costume's image space from its own decode below.
    const std::vector<CostumeSurvey> surveys = survey_costumes(lec, selected, limits.pixel_cap, SpaceSurvey::Skip);

    std::vector<uint8_t> out(file.data, file.data + file.size);
    ImportOutput output;
    output.out = &out;
    std::unique_ptr<CostumeOutline> outline(new (std::nothrow) CostumeOutline);
    if (!outline) {
        refusals.push_back("not enough memory");
        return false;
    }
    for (const auto &[number, list] : by_costume) {
        import_costume(lec, number, list, surveys[size_t(number)], offsets, options, limits, *outline, output, result,
                       refusals);
    }
    if (!refusals.empty()) {
        result = ImportResult{};
        return false;
    }
    const std::string fault = check_new_file(lec, ByteView{out.data(), out.size()}, output.written,
                                             output.changed_slots, limits.pixel_cap);
    if (!fault.empty()) {
        result = ImportResult{};
        refusals.push_back(new_file_fault(fault));
        return false;
    }
    unmask_buffer(out.data(), out.size());
    result.file = std::move(out);
    return true;
}

std::string new_file_fault(const std::string &fault) {
    return "the new file failed its check (" + fault + "); nothing was written";
}

std::string import_summary(const ImportResult &result) {
    const int n = result.images_changed;
    const size_t costumes = result.costumes.size();
    std::string text = std::to_string(n) + (n == 1 ? " image" : " images") + " of " + std::to_string(costumes) +
                       (costumes == 1 ? " costume" : " costumes") + " changed";
    for (const ImportResult::CostumeSpace &c : result.costumes) {
        text += "; costume " + std::to_string(c.costume) + " uses " + std::to_string(c.used) + " of its " +
                std::to_string(c.capacity) + " bytes of images";
    }
    text += "\n";
    for (const std::string &line : result.shared) text += line + "\n";
    return text;
}

using Json = nlohmann::json;

std::string json_kind(const Json &value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::string:
        return "a string";
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "a list";
    default:
        return value.dump();
    }
}

bool read_field(const Json &object, const char *key, long low, long high, long &value, std::string &reason) {
    const std::string field = std::string("\"") + key + "\"";
    const auto at = object.find(key);
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    if (at == object.end()) {
        reason = field + " is missing (a whole number, " + range + ")";
        return false;
    }
    if (!at->is_number_integer()) {
        reason = field + " is " + json_kind(*at) + ", not a whole number (" + range + ")";
        return false;
    }
    // An unsigned past long's range is out of range as well.
    const bool outside = at->is_number_unsigned() ? at->get<uint64_t>() > uint64_t(high)
                                                  : (at->get<int64_t>() > high || at->get<int64_t>() < low);
    if (outside) {
        reason = field + " is " + at->dump() + ", outside " + range;
        return false;
    }
    value = at->get<long>();
    return true;
}

namespace {

// The line and column of a syntax error's byte (1-based, as the parser
// counts it) in text.
std::string text_position(const std::string &text, size_t byte) {
    const size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
    size_t line = 1, line_start = 0;
    for (size_t k = 0; k < end; ++k) {
        if (text[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(end - line_start + 1);
}

// Follows the fields of a JSON document as it is read, to name the one
// that holds the value at which the reading stopped: the member's key
// within an object, the list's own key within a list.
class FieldTracker : public nlohmann::json_sax<Json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override {
        open_.push_back(field());
        return true;
    }
    bool key(string_t &name) override {
        open_.back() = name;
        return true;
    }
    bool end_object() override {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        open_.push_back(field());
        return true;
    }
    bool end_array() override {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string &token, const nlohmann::detail::exception &) override {
        stopped_at = position;
        stopped_token = token;
        stopped_in = field();
        return false;
    }
    std::size_t stopped_at = 0;
    std::string stopped_token, stopped_in;

private:
    std::string field() const { return open_.empty() ? std::string() : open_.back(); }
    std::vector<std::string> open_;  // for each object or list open, the field it stands for now
};

// The refusal of a document that holds a number past the range of a double
// ("1e400"), which the parser does not take: the number, its field and
// where it begins (the parser stops at its end).
std::string number_out_of_range(const std::string &json_text) {
    FieldTracker tracker;
    Json::sax_parse(json_text, &tracker);
    return (tracker.stopped_in.empty() ? std::string("the document") : "\"" + tracker.stopped_in + "\"") + " is " +
           tracker.stopped_token + ", a number out of range (" +
           text_position(json_text, tracker.stopped_at + 1 - std::min(tracker.stopped_at, tracker.stopped_token.size())) + ")";
}

}  // namespace

bool parse_json_document(const std::string &text, Json &doc, std::string &reason) {
    try {
        doc = Json::parse(text);
    } catch (const Json::parse_error &e) {
        // The parser's own words follow its position: "parse error at line
        // 2, column 12: syntax error while parsing value - unexpected ']'".
        const std::string what = e.what();
        const size_t words = what.find(": ", what.find("column "));
        reason = "not a JSON document: " + text_position(text, e.byte) +
                 (words == std::string::npos ? std::string() : what.substr(words));
        return false;
    } catch (const Json::out_of_range &) {
        // Not a parse error to the parser, which throws it as another kind.
        reason = number_out_of_range(text);
        return false;
    }
    return true;
}

bool read_image_offsets(const std::string &json_text, ImageOffsets &offsets, std::string &reason) {
    offsets.clear();
    Json doc;
    if (!parse_json_document(json_text, doc, reason)) return false;
    const auto costumes = doc.is_object() ? doc.find("costumes") : doc.end();
    if (!doc.is_object() || costumes == doc.end() || !costumes->is_array()) {
        reason = "no \"costumes\" list, as vestrel-export writes it";
        return false;
    }
    size_t costume_entry = 0;
    for (const Json &costume : *costumes) {
        ++costume_entry;
        long c;
        const std::string entry = "costume entry " + std::to_string(costume_entry) + " of \"costumes\"";
        if (!costume.is_object()) {
            reason = entry + " is " + json_kind(costume) + ", not an object";
            return false;
        }
        std::string why;
        if (!read_field(costume, "number", 0, 0x7FFFFFFF, c, why)) {
            reason = entry + ": " + why;
            return false;
        }
        const auto list = costume.find("images");
        if (list == costume.end()) continue;
        if (!list->is_array()) {
            reason = "costume " + std::to_string(c) + ": \"images\" is not a list";
            return false;
        }
        size_t image_entry = 0;
        for (const Json &image : *list) {
            ++image_entry;
            // The image is named by its file once its table and slot are
            // read; before, by its place in the costume's list.
            const std::string place =
                "costume " + std::to_string(c) + ", image entry " + std::to_string(image_entry) + " of \"images\"";
            long t, i, x, y;
            if (!image.is_object()) {
                reason = place + " is " + json_kind(image) + ", not an object";
                return false;
            }
            if (!read_field(image, "table", 0, kTableCount - 1, t, why) ||
                !read_field(image, "slot", 0, kSlotsPerTable - 1, i, why)) {
                reason = place + ": " + why;
                return false;
            }
            if (!read_field(image, "x", -32768, 32767, x, why) || !read_field(image, "y", -32768, 32767, y, why)) {
                reason = "image " + image_file_name(int(c), int(t), int(i), "png") + ": " + why;
                return false;
            }
            offsets[{int(c), int(t), int(i)}] = {int16_t(x), int16_t(y)};
        }
    }
    return true;
}
