// Where a costume's changed image records go in its COST block.
//
// The block keeps its size and its place: other files of a game record
// where costumes are. A record (12-byte header, then run data) takes the
// bytes from its offset to the end of the run that completes its image.
// The bytes that the costume's valid records take together, less anything
// else that lies in the block (the header, the tables' offset lists, the
// headers of records without an image, records that run past the block),
// are the costume's space for images. A changed record goes:
//   1. into its own place, when its new bytes fit there and cover no other
//      record;
//   2. else the unchanged records stay and the changed ones go into the
//      space that is free around them;
//   3. else every record is laid out again in the space, first in the
//      order of the old offsets, then largest first;
// and the stored offsets of the slots whose record moved are rewritten.
// A record must start within the 16 bits of a stored offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lec/costume.h"
#include "lec/lecfile.h"

// The record at block-relative offset gets new bytes: header and runs.
struct RecordChange {
    uint16_t offset = 0;
    std::vector<uint8_t> bytes;
};

// The bytes of a costume's images: what its records take after the change
// and the space they have.
struct ImageSpace {
    size_t used = 0, capacity = 0;
};

// A range of file positions, [begin, end).
using ByteRange = std::pair<size_t, size_t>;

// Writes changes into out, which holds the unmasked file (a copy of file),
// and adds every range of out it wrote to written. outline is the costume
// block's at block, as outline_costume read it from file (validated: the
// records and lists it names are inside file). False with the reason in
// reason, and out as it was, when the records do not fit or a changed
// record cannot be placed.
bool lay_out_records(const ByteView &file, BlockLocation block, const CostumeOutline &outline,
                     const std::vector<RecordChange> &changes, std::vector<uint8_t> &out,
                     std::vector<ByteRange> &written, ImageSpace &space, std::string &reason);
