/*
 * Reads each costume's recolour lists from the exporter's index.json, turns them into the
 * costume's new colour map and writes that map into the new file's bytes. read_index_colours
 * collects the "palette_indices" and "color_map" lists by costume number. find_recolour checks
 * those lists against the costume's current colour map and the room palette, and builds a
 * Recolour. write_colour_map then lays the Recolour's entries into the output buffer and records
 * which bytes it wrote.
 */
#include "import/recolour.h"

#include <nlohmann/json.hpp>

#include "import/colour_match.h"
#include "import/json_fields.h"

namespace {

using Json = nlohmann::json;

// The range that messages quote; read_index keeps to the same bounds.
constexpr const char *kIndexRange = "0 to 255";

std::string costume_name(int number) { return "costume " + std::to_string(number); }

// "entry 3" of a list, as messages name it: colour-map entries count
// from 0, as the colour map does.
std::string entry_of(const char *list, size_t entry) {
    return std::string("\"") + list + "\" entry " + std::to_string(entry);
}

// Only integer JSON values from 0 to 255 pass. Unsigned values are compared as uint64_t, so a very
// large value cannot wrap when read as int64_t. For example, 300 gives "300, outside 0 to 255",
// and 2.5 is refused as no whole number.
bool read_index(const Json &value, uint8_t &index, std::string &why) {
    if (!value.is_number_integer()) {
        why = json_kind(value) + ", not a whole number (" + kIndexRange + ")";
        return false;
    }
    const bool outside = value.is_number_unsigned() ? value.get<uint64_t>() > 255
                                                    : (value.get<int64_t>() < 0 || value.get<int64_t>() > 255);
    if (outside) {
        why = value.dump() + ", outside " + kIndexRange;
        return false;
    }
    index = uint8_t(value.get<int64_t>());
    return true;
}

// A flag is set only when its key is present, so an empty list still counts as given and later
// fails the size check in find_recolour. The first bad entry ends the read with its reason.
bool read_lists(const Json &costume, int number, IndexColours &lists, std::string &reason) {
    const std::string name = costume_name(number);
    if (const auto at = costume.find("palette_indices"); at != costume.end()) {
        if (!at->is_array()) {
            reason = name + ": \"palette_indices\" is " + json_kind(*at) + ", not a list";
            return false;
        }
        lists.has_indices = true;
        for (size_t e = 0; e < at->size(); ++e) {
            uint8_t index = 0;
            std::string why;
            if (!read_index((*at)[e], index, why)) {
                reason = name + ": " + entry_of("palette_indices", e) + " is " + why;
                return false;
            }
            lists.palette_indices.push_back(index);
        }
    }
    if (const auto at = costume.find("color_map"); at != costume.end()) {
        if (!at->is_array()) {
            reason = name + ": \"color_map\" is " + json_kind(*at) + ", not a list";
            return false;
        }
        lists.has_rgb = true;
        for (size_t e = 0; e < at->size(); ++e) {
            const Json &c = (*at)[e];
            uint8_t rgb[3] = {};
            std::string why;
            // An entry must be a list of exactly three values; the loop stops at the first bad
            // component, and the message does not say which one it was.
            bool good = c.is_array() && c.size() == 3;
            for (size_t k = 0; good && k < 3; ++k) good = read_index(c[k], rgb[k], why);
            if (!good) {
                reason = name + ": " + entry_of("color_map", e) + " is not a colour as [red, green, blue], each " +
                         kIndexRange;
                return false;
            }
            lists.color_map.push_back(RgbColor{rgb[0], rgb[1], rgb[2]});
        }
    }
    return true;
}

}  // namespace

bool read_index_colours(const std::string &json_text, IndexColourLists &lists, std::string &reason) {
    lists.clear();
    Json doc;
    if (!parse_json_document(json_text, doc, reason)) return false;
    // A document that is not an object, or that has no "costumes" list, gives empty lists and no
    // refusal.
    const auto costumes = doc.is_object() ? doc.find("costumes") : doc.end();
    if (costumes == doc.end() || !costumes->is_array()) return true;
    for (const Json &costume : *costumes) {
        const auto number = costume.is_object() ? costume.find("number") : costume.end();
        // Capping the number at 0x7FFFFFFF means that get<int> below cannot overflow.
        if (number == costume.end() || !number->is_number_integer() || number->get<int64_t>() < 0 ||
            number->get<int64_t>() > 0x7FFFFFFF) {
            continue;  // read_image_offsets names it
        }
        IndexColours one;
        if (!read_lists(costume, number->get<int>(), one, reason)) return false;
        // A costume with neither list is not stored. If a number appears twice, a later entry with
        // lists replaces the earlier one.
        if (one.has_indices || one.has_rgb) lists[number->get<int>()] = std::move(one);
    }
    return true;
}

// Returns true only when some entry changed. False with refused unset means there is nothing to
// write; false with refused set means reason holds the refusal. Without "palette_indices" the
// existing map is kept, so "color_map" alone never changes anything.
bool find_recolour(int number, const IndexColours &lists, const CostumeColourMap &was, const RoomPalette &palette,
                   bool check_rgb, Recolour &recolour, bool &refused, std::string &reason) {
    refused = false;
    const std::string name = costume_name(number);
    const auto refuse = [&](std::string why) {
        refused = true;
        reason = name + ": " + std::move(why);
        return false;
    };
    const size_t count = size_t(was.count);
    const std::string colours = std::to_string(count) + " colours";
    // Each given list must have exactly was.count entries; for example, 3 entries for a costume of
    // 16 colours is refused.
    if (lists.has_indices && lists.palette_indices.size() != count) {
        return refuse("\"palette_indices\" has " + std::to_string(lists.palette_indices.size()) +
                      " entries, and the costume has " + colours);
    }
    if (check_rgb && lists.has_rgb && lists.color_map.size() != count) {
        return refuse("\"color_map\" has " + std::to_string(lists.color_map.size()) +
                      " entries, and the costume has " + colours);
    }
    recolour.count = was.count;
    bool changed = false;
    for (size_t c = 0; c < count; ++c) {
        const uint8_t index = lists.has_indices ? lists.palette_indices[c] : was.map[c];
        recolour.map[c] = index;
        // The index is a uint8_t, so it always lies within 0 to 255 of the palette's entries.
        recolour.rgb[c] = palette.entries[index];
        changed = changed || index != was.map[c];
    }
    if (check_rgb && lists.has_rgb) {
        // Each colour is the one its entry names, before the recolour or
        // after it: a colour of neither is a recolour of the wrong list.
        for (size_t c = 0; c < count; ++c) {
            const RgbColor given = lists.color_map[c], now = recolour.rgb[c], before = was.rgb[c];
            const auto same = [](RgbColor a, RgbColor b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
            if (same(given, now) || same(given, before)) continue;
            return refuse(entry_of("color_map", c) + " is " + colour_text(given) + ", and " +
                          entry_of("palette_indices", c) + " names palette entry " + std::to_string(recolour.map[c]) +
                          ", " + colour_text(now) + ": a costume is recoloured through \"palette_indices\", the "
                          "room palette's entries of its colours; edit that list");
        }
    }
    return changed;
}

// The colour map starts two bytes past the start of the costume's data for its mode.
size_t colour_map_offset(CostumeMode mode) { return costume_data_start(mode) + 2; }

void write_colour_map(BlockLocation block, CostumeMode mode, const Recolour &recolour, std::vector<uint8_t> &out,
                      size_t out_base, std::vector<std::pair<size_t, size_t>> &written) {
    // out holds the file's bytes from file offset out_base, so the write lands at at - out_base.
    // The caller must make out cover all count bytes.
    const size_t at = block + colour_map_offset(mode);
    for (int c = 0; c < recolour.count; ++c) out[at + size_t(c) - out_base] = recolour.map[size_t(c)];
    // The range [at, at + count) is recorded in file offsets, marking the bytes that may differ
    // from the old file.
    written.emplace_back(at, at + size_t(recolour.count));
}
