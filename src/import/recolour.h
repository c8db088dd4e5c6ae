// A costume recoloured: its colour map, given in index.json, put back.
//
// A costume's colours are its colour map, 16 or 32 bytes of its header,
// each an entry of its room's palette. index.json lists them twice, as
// the room palette's entries ("palette_indices") and as the RGB colours
// they give ("color_map"); the entries are what the file stores, so a
// recolour is a change of "palette_indices". A changed "color_map" alone
// names colours the room palette may not even hold: it is refused with the
// list to edit, never ignored. A recolour writes the colour map's bytes
// and nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/rgb.h"
#include "lec/costume.h"
#include "lec/lecfile.h"
#include "lec/palette.h"

// What index.json gives of one costume's colours (either list may be
// missing, as in an older export or a hand-made index).
struct IndexColours {
    bool has_indices = false;
    std::vector<uint8_t> palette_indices;  // each 0 to 255
    bool has_rgb = false;
    std::vector<RgbColor> color_map;
};
// By costume number.
using IndexColourLists = std::map<int, IndexColours>;

// Reads "palette_indices" and "color_map" of each costume of an
// index.json's text. False with the reason, naming the costume and the
// entry, for an entry that is not a whole number from 0 to 255 (or not an
// RGB triple), or a list that is not one. A document that is no JSON is
// refused as read_image_offsets refuses it; one of another shape is
// read_image_offsets' to name: it reads as no lists.
bool read_index_colours(const std::string &json_text, IndexColourLists &lists, std::string &reason);

// A costume's new colour map.
struct Recolour {
    int count = 0;
    std::array<uint8_t, kColorMapSize> map{};
    std::array<RgbColor, kColorMapSize> rgb{};  // through the palette in force
};
using Recolours = std::map<int, Recolour>;

// The costume's colours as the file has them, for the check of a list.
struct CostumeColourMap {
    int count = 0;
    const uint8_t *map = nullptr;
    const RgbColor *rgb = nullptr;
};

// The recolour that lists gives costume number, whose colours are now
// was and whose palette in force is palette: none (false, no refusal)
// when its palette_indices are the file's; check_rgb also holds its
// color_map to the colours of the entries before or after. False with
// refused set and the refusal in reason (naming the costume and entry)
// when a list does not fit.
bool find_recolour(int number, const IndexColours &lists, const CostumeColourMap &was, const RoomPalette &palette,
                   bool check_rgb, Recolour &recolour, bool &refused, std::string &reason);

// Where a costume's colour map starts in its block, of layout mode.
size_t colour_map_offset(CostumeMode mode);

// Writes the new colour map into out (out[p - out_base] is position p of
// the file), the costume's block at block of layout mode; adds the
// positions written to written.
void write_colour_map(BlockLocation block, CostumeMode mode, const Recolour &recolour, std::vector<uint8_t> &out,
                      size_t out_base, std::vector<std::pair<size_t, size_t>> &written);
