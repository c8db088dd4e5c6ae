// The decoded costume: one character's images, in 16 tables of up to 256.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/error.h"
#include "lec/lecfile.h"

enum class CostumeMode : uint8_t { MI2, DOTT };
// "MI2" or "DOTT": the layout's name, on screen (as the "mode") and in listings.
const char *costume_mode_name(CostumeMode mode);

constexpr int kTableCount = 16;
// An image record: its 12-byte header (width, height, x, y and two unused
// words), then its run-length data.
constexpr size_t kImageRecordSize = 12;
constexpr int kSlotsPerTable = 256;
// A costume's colour map holds 16 entries, or 32 when bit 0 of its format
// byte is set: the longest is kColorMapSize.
constexpr int kColorMapSize = 32;
constexpr int kShortColorMapSize = 16;
// A run's byte holds the colour in its upper bits and the run's length in
// the lower ones: 4 bits of length with 16 colours, 3 with 32.
constexpr int run_length_bits(int color_count) { return color_count == kColorMapSize ? 3 : 4; }

struct ImageSlot {
    uint16_t width = 0;
    uint16_t height = 0;
    int16_t x = 0;  // offset of the top left corner from the reference point
    int16_t y = 0;
    // A valid slot's image: width x height colour-map indices, row by row,
    // top row first; kUnpaintedIndex where no run reached. It lives in the
    // costume's pixel store until the next decode.
    const uint8_t *pixels = nullptr;
    bool valid = false;
};

struct CostumeTable {
    int16_t image_count = 0;  // 0..256; only slots below it are read
    uint16_t image_offsets[kSlotsPerTable] = {};  // block-relative, 0 = no image
    // A std::array, so that a checked build stops an index past the last
    // slot: a plain array as a struct's last member is taken for one of
    // open length, and is not checked.
    std::array<ImageSlot, kSlotsPerTable> slots;
};

struct CostumeOutline;

// A decoded costume. It owns its pixels: every valid slot's pixels point
// into its own store, which a move carries along (a copy would not), so it
// moves but is not copied.
struct Costume {
    CostumeMode mode = CostumeMode::MI2;
    int16_t color_count = kShortColorMapSize;  // or kColorMapSize
    uint8_t color_map[kColorMapSize] = {};  // indices into the room palette
    uint16_t table_offsets[kTableCount] = {};  // block-relative
    CostumeTable tables[kTableCount];
    // The images of every valid slot, one allocation for all of them.
    std::vector<uint8_t> pixel_store;
    // The decoder's reading of the block (100 KiB), made by the first
    // decode and kept, as the pixel store is, for the next: a program that
    // decodes costume after costume does not allocate it each time.
    std::unique_ptr<CostumeOutline> outline;

    Costume() = default;
    Costume(const Costume &) = delete;
    Costume &operator=(const Costume &) = delete;
    Costume(Costume &&) = default;
    Costume &operator=(Costume &&) = default;

    // Forgets the decoded images and frees their memory; every slot's
    // pixels become none.
    void release_pixels();
};

// A costume whose valid images together need more pixels than the cap is
// refused before any pixel is decoded (real costumes need well under 1 Mi).
// Each image row also costs a bitmap of the viewer's a row pointer, as
// much memory as two 32-bit pixels: an image counts as width x height +
// 2 x height, so that tall, narrow images cannot need three times what the
// cap allows. Both programs use kCostumePixelCap; a caller that wants one
// decode to stay small (the fuzz targets) passes a lower one.
constexpr uint64_t kCostumePixelCap = uint64_t{64} << 20;
constexpr uint64_t costume_pixel_cost(uint16_t width, uint16_t height) {
    return uint64_t{width} * height + 2 * uint64_t{height};
}

// Decodes the COST block at costume_block of file into costume: every valid
// image as colour-map indices (0..color_count-1) in the costume's own
// store, which the programs turn into what they show or write. Pixels that
// no run reached (run data cut by the end of the file) hold
// kUnpaintedIndex: on screen they keep the cleared colour, black, not the
// colour of map entry 0. The images the costume held before are gone.
//
// Decoding into the same costume again leaves what the format leaves:
// colour-map entries from color_count on and slots at or above a table's
// image_count keep what they held (nobody may read them).
//
// False with the reason in error: BadCostume for a block that is no costume
// (the costume unchanged), or one whose images need more than pixel_cap;
// NoMemory when the images cannot be held (the costume without images).
bool decode_costume_indices(const ByteView &file, BlockLocation costume_block, Costume &costume, Error &error,
                            uint64_t pixel_cap = kCostumePixelCap);
constexpr int kUnpaintedIndex = 255;

// Where the layout's costume data starts (14 DOTT, 8 MI2), the base that
// makes a stored offset block-relative (8 DOTT, 2 MI2: offset = stored +
// base, modulo 65536), and where the 16 stored table offsets lie; all
// block-relative. The header ends with those 32 bytes.
size_t costume_data_start(CostumeMode mode);
uint16_t costume_offset_base(CostumeMode mode);
size_t costume_table_offsets_at(CostumeMode mode, int color_count);

// The bytes of run data that the decoder reads for a width x height image
// whose runs start at pos of file: up to and including the run that
// completes the image, or to the end of the file when it is cut. A record
// takes kImageRecordSize plus this many bytes.
size_t image_run_length(const ByteView &file, size_t pos, uint16_t width, uint16_t height, int color_count);

// The same reading, which also tells whether the runs reach every pixel
// (else the decoder leaves kUnpaintedIndex in the rest) and, when they do,
// the bytes of the shortest run data of the image they paint: what
// shortest_image_runs (lec/run_encoder.h) gives for the decoded pixels,
// taken from the runs, which are far fewer than the pixels.
struct ImageRuns {
    size_t length = 0;     // as image_run_length
    bool complete = false;
    size_t shortest = 0;   // 0 unless complete
};
ImageRuns read_image_runs(const ByteView &file, size_t pos, uint16_t width, uint16_t height, int color_count);

// --- Tables with images. ---
//
// A table holds images when at least one slot below its image_count is
// valid. Both programs use this one meaning; the one difference is the
// viewer's costume load, which stops at the first table whose image_count
// is not 0 and refuses the costume when none of its slots is valid.

// The lowest valid slot of the table, or its image_count when none is.
int first_valid_slot(const CostumeTable &table);
bool table_has_images(const CostumeTable &table);

// --- The costume without its pixels. ---

// What a COST block says of each slot, read and checked before any bitmap
// is made.
struct SlotOutline {
    uint16_t offset;  // block-relative, 0 = no image
    uint16_t width, height;
    int16_t x, y;
    bool valid;
};

struct CostumeOutline {
    CostumeMode mode;
    int16_t color_count;
    uint8_t color_map[kColorMapSize];
    uint16_t table_offsets[kTableCount];
    int16_t image_count[kTableCount];
    SlotOutline slots[kTableCount][kSlotsPerTable];
};

// Reads everything of the COST block but its pixels: the same reading and
// the same checks as decode_costume_indices, which decodes the pixels of
// exactly the slots found valid here. False with BadCostume in error.
bool outline_costume(const ByteView &file, BlockLocation costume_block, CostumeOutline &out, Error &error,
                     uint64_t pixel_cap = kCostumePixelCap);
