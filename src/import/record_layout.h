// Where a costume's changed image records go in its COST block.
//
// The block keeps its size and its place, and so does its space for image
// records (model/image_space.h): bytes that the new images do not need
// stay inside the records as longer runs of the same pixels, so that the
// new file has the image space of the old one. A changed record goes:
//   1. into its own place, when its new image fits there and its runs can
//      be drawn out to its old length, and it covers no other record;
//   2. else the unchanged records stay and the changed ones go into the
//      space that is free around them, when they fill it;
//   3. else every record is laid out again in the space, slots of
//      identical images sharing one record, first in the order of the old
//      offsets, then largest first; the space left is spread over the
//      records as longer runs, the last of each stretch first;
// and the stored offsets of the slots whose record moved are rewritten.
// A record without an image whose header a record now covers is given up:
// its slots name the one kept (model/image_space.h).
// A record must start within the 16 bits of a stored offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/image_space.h"
#include "lec/costume.h"
#include "lec/lecfile.h"

// The record at block-relative offset gets a new image.
struct RecordChange {
    uint16_t offset = 0;
    RecordImage image;
};

// A range of file positions, [begin, end).
using ByteRange = std::pair<size_t, size_t>;

// Why a layout was refused.
enum class LayoutRefusal { None, NoRecord, CannotMove, TooLarge, InPieces };

// Writes changes into out, where out[p - out_base] is position p of the
// unmasked new file (a copy of file, whole or only the costume's block),
// and adds every range of file positions it wrote to written. outline and costume are
// the reading of the costume block at block of file (validated: the
// records and lists it names are inside file). after receives the bytes the
// images take after the change, the shortest way, and the capacity. False
// with the reason in reason (and its kind in refusal), and out as it was,
// when the records do not fit or a changed record cannot be placed.
bool lay_out_records(const ByteView &file, BlockLocation block, const CostumeOutline &outline, const Costume &costume,
                     const std::vector<RecordChange> &changes, std::vector<uint8_t> &out,
                     size_t out_base, std::vector<ByteRange> &written, ImageSpace &after, std::string &reason,
                     LayoutRefusal &refusal);
