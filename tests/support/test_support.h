// Helpers shared by the unit tests: the library without a display, a
// recorder for fatal messages and alerts, and loading built files.
#pragma once

#include <string>
#include <vector>

#include "lec/costume.h"
#include "lec_builder.h"
#include "viewer/tables.h"

// Starts Allegro once with no system driver (memory bitmaps only) and sets
// the colour depth for bitmaps made from now on.
void use_depth(int depth);

// While alive, fatal messages are recorded instead of shown, and alerts of
// the export are recorded instead of opened.
class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // Every fatal message since construction, in order.
    const std::vector<std::string> &fatals() const;
    // Every alert since construction as "line1|line2|line3" ("" for none).
    const std::vector<std::string> &alerts() const;
};

// Copies the (masked) file into a fresh buffer and loads it into the
// viewer's document as load_lec_file would after reading it. False after
// the failure has been reported through the viewer's fatal_error.
bool load_bytes(const lecb::Bytes &masked_file);

// The (masked) file loaded as a LecFile of the caller's own, as the
// programs below the viewer load one; the test fails when it cannot be.
LecFile lec_of(const lecb::Bytes &masked_file);

// The core's decoder and outline on the viewer's file, decoding into
// the viewer's costume; a failure is reported through fatal_error.
bool decode_indices(BlockLocation costume_block, uint64_t pixel_cap = kCostumePixelCap);
bool outline(BlockLocation costume_block, CostumeOutline &out);

// A colour map and room palette for screen and export tests: colour-map
// entry c names palette entry 8c + 3 of the ramp palette, except that the
// entry named by kMagentaColor is the library's mask colour (255, 0, 255).
constexpr int kMagentaColor = 5;
inline uint8_t map_entry(int c) { return uint8_t(8 * c + 3); }
lecb::Palette test_palette();

// Releases the costume's bitmaps, its pixels and the file.
void release_all();
