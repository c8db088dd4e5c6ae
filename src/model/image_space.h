// The image space of a costume: the bytes its image records may take in
// all (its capacity), and the bytes they take when each is encoded the
// shortest way (used). "Room" is another thing: the room of the LEC file
// that holds a costume and its palette.
//
// A costume keeps its size and its place in the file (other files of a
// game record where costumes are), so what its images may take is fixed.
// A record (12-byte header, then run data) takes the bytes from its offset
// to the end of the run that completes its image. The bytes that the
// costume's records take together, less anything else that lies in the
// block (the header, the tables' offset lists, the headers of records
// without an image, records that cannot move), are the costume's space:
// its capacity. A record that runs past the block or whose runs end
// before its image is complete cannot move: it stays, outside the space.
//
// An import that needs fewer bytes keeps the rest inside its records, as
// longer runs of the same pixels (run_encoder.h), so that the new file
// has the same space as the old one: edits can be chained and undone.
//
// Slots whose images are identical (pixels, size and offsets) may share
// one record, as the format allows: the used figure counts each distinct
// image once, which is what the import needs when it lays the records out
// again. An edit is accepted when the distinct images of the costume,
// each encoded the shortest way, take at most the capacity.
//
// So may slots whose records hold no image (a width or a height of 0: a
// bare 12-byte header, which draws nothing whatever its other fields say).
// Of those whose header lies inside the block, the first in the block is
// kept; the headers of the others are space, as their slots can name the
// kept one instead when the import needs their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "lec/costume.h"
#include "lec/lecfile.h"

// What a record's image is: equal ones may share a record.
struct RecordImage {
    uint16_t width = 0, height = 0;
    int16_t x = 0, y = 0;
    const uint8_t *pixels = nullptr;  // width x height indices, row by row
};
bool same_image(const RecordImage &a, const RecordImage &b);

// A valid slot's record as it lies in the block.
struct SpaceRecord {
    uint16_t offset = 0;  // block-relative
    size_t length = 0;    // header and the run data the decoder reads
    bool movable = false;  // inside the block and its image complete
    size_t shortest = 0;   // when movable: its image's record the shortest way (shortest_record_size)
};

struct CostumeSpace {
    size_t block_length = 0;  // the block's bytes, as its header gives them, cut by the end of the file
    // One flag per byte of the block: 1 where image records may lie.
    std::vector<uint8_t> available;
    std::map<uint16_t, SpaceRecord> records;  // the valid slots' records by offset, once each
    // Records without an image, inside the block: the one kept (0 when
    // there is none) and the others, whose headers count as space.
    uint16_t kept_empty = 0;
    std::vector<uint16_t> spare_empty;
    size_t capacity = 0;                      // the flags set
};

// The space of the costume whose block is at block of file; outline and
// costume are its reading (outline_costume and decode_costume_indices).
CostumeSpace costume_space(const ByteView &file, BlockLocation block, const CostumeOutline &outline,
                           const Costume &costume);

// The first valid slot naming each record, by the record's offset.
std::map<uint16_t, const ImageSlot *> record_slots(const Costume &costume);

// The bytes of the record of image, encoded the shortest way.
size_t shortest_record_size(const RecordImage &image, int color_count);

// The bytes the records of the images take, each distinct image once and
// the shortest way.
size_t used_bytes(const std::vector<RecordImage> &images, int color_count);

struct ImageSpace {
    size_t used = 0, capacity = 0;
};

// The costume's image space as it is: capacity, and used by the images of its
// movable records.
ImageSpace image_space(const ByteView &file, BlockLocation block, const CostumeOutline &outline,
                     const Costume &costume);
