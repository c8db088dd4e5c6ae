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
#include "import/record_layout.h"
#include "lec/run_encoder.h"

namespace {

using SlotKey = std::tuple<int, int, int>;  // costume, table, slot

// A submitted image that changes its slot.
struct Change {
    const ImageSubmission *image = nullptr;
    uint16_t width = 0, height = 0;
    int16_t x = 0, y = 0;
    std::vector<uint8_t> indices;  // width x height, row by row

    bool same_as(const Change &o) const {
        return width == o.width && height == o.height && x == o.x && y == o.y && indices == o.indices;
    }
};

// What a refusal for lack of image space adds: how many bytes more than are free the
// change needs, and the changed images that grew most, with their growth.
std::string growth_text(const Costume &costume, const std::vector<const Change *> &changes, const ImageSpace &after,
                        const ImageSpace &before) {
    constexpr size_t kNamed = 3;
    std::vector<std::pair<long, const Change *>> grown;
    for (const Change *c : changes) {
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

}  // namespace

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
                           is.y == want.y &&
                           std::memcmp(is.pixels, want.pixels, size_t(want.width) * want.height) == 0;
                }
                if (!good) return "image " + image_name(k, t, i) + " differs in the new file";
            }
        }
    }
    return "";
}

bool import_images(const LecFile &lec, const std::vector<ImageSubmission> &images, const ImageOffsets &offsets,
                   const ImportOptions &options, ImportResult &result, std::vector<std::string> &refusals,
                   const Limits &limits) {
    result = ImportResult{};
    refusals.clear();
    auto refuse = [&](const std::string &name, const std::string &reason) { refusals.push_back(name + ": " + reason); };
    const ByteView file = lec.view();
    const int count = lec.index.count;

    std::map<int, std::vector<const ImageSubmission *>> by_costume;
    std::map<SlotKey, std::string> seen;
    for (const ImageSubmission &im : images) {
        if (im.costume < 0 || im.costume >= count) {
            refuse(im.name, "costume " + std::to_string(im.costume) + " is not in the file (" + costume_range(count) +
                                ")");
            continue;
        }
        const auto [at, fresh] = seen.emplace(SlotKey{im.costume, im.table, im.slot}, im.name);
        if (!fresh) {
            refuse(im.name, "names the same image as " + at->second);
            continue;
        }
        by_costume[im.costume].push_back(&im);
    }
    std::vector<bool> selected(size_t(count), false);
    for (const auto &[c, list] : by_costume) selected[size_t(c)] = true;
    // The import measures each costume's image space from its own decode below.
    const std::vector<CostumeSurvey> surveys = survey_costumes(lec, selected, limits.pixel_cap, SpaceSurvey::Skip);

    std::vector<uint8_t> out(file.data, file.data + file.size);
    std::vector<ByteRange> written;
    // Every change, kept until the check; and each changed slot's change,
    // the slots that share a changed record among them.
    std::vector<std::unique_ptr<Change>> changes;
    ExpectedImages changed_slots;
    std::unique_ptr<CostumeOutline> outline(new (std::nothrow) CostumeOutline);
    if (!outline) {
        refusals.push_back("not enough memory");
        return false;
    }
    for (const auto &[number, list] : by_costume) {
        const CostumeSurvey &s = surveys[size_t(number)];
        const CostumeEntry &entry = lec.index.entries[size_t(number)];
        if (!s.readable) {
            for (const ImageSubmission *im : list) refuse(im->name, "costume " + std::to_string(number) + ": " + s.error);
            continue;
        }
        CostumeColours colours;
        colours.count = s.colors;
        std::copy(s.rgb, s.rgb + s.colors, colours.rgb);
        Costume costume;
        Error error;
        if (!decode_costume_indices(file, entry.costume_block, costume, error, limits.pixel_cap) ||
            !outline_costume(file, entry.costume_block, *outline, error, limits.pixel_cap)) {
            for (const ImageSubmission *im : list) refuse(im->name, error.explained());
            continue;
        }
        const size_t refused_before = refusals.size();
        // No picture can need more pixels than the block's bytes can
        // paint (255 in two bytes) nor than a costume may have: a larger
        // one is refused from its header, before its pixels take memory.
        uint32_t block_size = 0;
        file.be32(entry.costume_block + 4, block_size);
        const uint64_t max_pixels = std::min<uint64_t>(limits.pixel_cap, uint64_t{128} * block_size + 255);
        std::map<uint16_t, const Change *> by_record;
        std::vector<const Change *> costume_changes;
        for (const ImageSubmission *im : list) {
            const bool has_slot = im->table >= 0 && im->table < kTableCount && im->slot >= 0 &&
                                  im->slot < costume.tables[im->table].image_count &&
                                  costume.tables[im->table].slots[im->slot].valid;
            if (!has_slot) {
                refuse(im->name, "costume " + std::to_string(number) + " has no image in slot " +
                                     std::to_string(im->slot) + " of table " + std::to_string(im->table));
                continue;
            }
            const ImageSlot &slot = costume.tables[im->table].slots[im->slot];
            PngPicture picture;
            if (!read_png(im->png.data(), im->png.size(), 0xFFFF, max_pixels, picture, error)) {
                refuse(im->name, error.explained());
                continue;
            }
            auto change = std::make_unique<Change>();
            change->image = im;
            change->width = uint16_t(picture.width);
            change->height = uint16_t(picture.height);
            change->x = slot.x;
            change->y = slot.y;
            if (const auto o = offsets.find({number, im->table, im->slot}); o != offsets.end()) {
                change->x = o->second.first;
                change->y = o->second.second;
            }
            const PreviousImage previous{slot.pixels, slot.width, slot.height, change->x - slot.x,
                                         change->y - slot.y};
            std::string reason;
            if (!map_to_costume_colours(picture, colours, options.transparent, previous, change->indices, reason)) {
                refuse(im->name, reason);
                continue;
            }
            picture = PngPicture{};
            const bool unchanged = change->width == slot.width && change->height == slot.height &&
                                   change->x == slot.x && change->y == slot.y &&
                                   std::memcmp(change->indices.data(), slot.pixels, change->indices.size()) == 0;
            if (unchanged) continue;
            if (!paint_unpainted(change->indices, change->width, colours, reason)) {
                refuse(im->name, reason);
                continue;
            }
            const uint16_t record = costume.tables[im->table].image_offsets[im->slot];
            const auto [at, fresh] = by_record.emplace(record, change.get());
            if (!fresh) {
                if (!at->second->same_as(*change)) {
                    refuse(im->name, "shares its image record with " + at->second->image->name +
                                         ", and the two images differ");
                }
                continue;
            }
            costume_changes.push_back(change.get());
            changes.push_back(std::move(change));
        }
        // The costume's pixels after the change, as the decoder counts
        // them (a shared record in each of its slots), within its cap.
        uint64_t pixel_cost = 0;
        for (const CostumeTable &table : costume.tables) {
            for (int i = 0; i < table.image_count; ++i) {
                if (!table.slots[i].valid) continue;
                const auto c = by_record.find(table.image_offsets[i]);
                pixel_cost += c == by_record.end()
                                  ? costume_pixel_cost(table.slots[i].width, table.slots[i].height)
                                  : costume_pixel_cost(c->second->width, c->second->height);
            }
        }
        if (pixel_cost > limits.pixel_cap) {
            refuse(list.front()->name, "costume " + std::to_string(number) + "'s images would have more than the " +
                                           std::to_string(limits.pixel_cap) + " pixels a costume may have");
        }
        if (refusals.size() != refused_before || costume_changes.empty()) continue;

        std::vector<RecordChange> records;
        for (const Change *c : costume_changes) {
            const uint16_t record = costume.tables[c->image->table].image_offsets[c->image->slot];
            records.push_back(RecordChange{record, RecordImage{c->width, c->height, c->x, c->y, c->indices.data()}});
        }
        ImageSpace after;
        std::string reason;
        LayoutRefusal refusal;
        if (!lay_out_records(file, entry.costume_block, *outline, costume, records, out, written, after, reason,
                             refusal)) {
            std::string names;
            for (const Change *c : costume_changes) names += (names.empty() ? "" : ", ") + c->image->name;
            if (refusal == LayoutRefusal::TooLarge) {
                reason += growth_text(costume, costume_changes, after,
                                      image_space(file, entry.costume_block, *outline, costume));
            }
            refusals.push_back(names + ": costume " + std::to_string(number) + ": " + reason);
            continue;
        }
        result.images_changed += int(costume_changes.size());
        for (const Change *c : costume_changes) result.changed_names.push_back(c->image->name);
        result.costumes.push_back({number, after.used, after.capacity});
        // Every slot of a changed record changes with it.
        for (int t = 0; t < kTableCount; ++t) {
            for (int i = 0; i < costume.tables[t].image_count; ++i) {
                if (!costume.tables[t].slots[i].valid) continue;
                const auto c = by_record.find(costume.tables[t].image_offsets[i]);
                if (c == by_record.end()) continue;
                const Change &change = *c->second;
                changed_slots[{number, t, i}] =
                    ExpectedImage{change.width, change.height, change.x, change.y, change.indices.data()};
                const ImageSubmission &im = *c->second->image;
                if (im.table != t || im.slot != i) {
                    result.shared.push_back(im.name + " also changes " + image_name(number, t, i) +
                                            " (the same image record)");
                }
            }
        }
    }
    if (!refusals.empty()) {
        result = ImportResult{};
        return false;
    }
    const std::string fault =
        check_new_file(lec, ByteView{out.data(), out.size()}, written, changed_slots, limits.pixel_cap);
    if (!fault.empty()) {
        result = ImportResult{};
        refusals.push_back("the new file failed its check (" + fault + "); nothing was written");
        return false;
    }
    unmask_buffer(out.data(), out.size());
    result.file = std::move(out);
    return true;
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

namespace {

using Json = nlohmann::json;

// What a JSON value is, for a message: "a string", "1.5", "null".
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

// Reads the integer member key of object within [low, high]. False with
// the reason, naming the field, when it is missing, no whole number or
// out of range.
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

}  // namespace

bool read_image_offsets(const std::string &json_text, ImageOffsets &offsets, std::string &reason) {
    offsets.clear();
    Json doc;
    try {
        doc = Json::parse(json_text);
    } catch (const Json::parse_error &e) {
        // The parser's own words follow its position: "parse error at line
        // 2, column 12: syntax error while parsing value - unexpected ']'".
        const std::string what = e.what();
        const size_t words = what.find(": ", what.find("column "));
        reason = "not a JSON document: " + text_position(json_text, e.byte) +
                 (words == std::string::npos ? std::string() : what.substr(words));
        return false;
    }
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
