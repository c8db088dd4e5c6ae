// The LEC file that fuzz_import puts pictures into, and the framing of its
// input; shared with the seed writer, whose seeds are pictures of this
// file's slots.
//
// The input is two bytes of choices followed by the bytes of a PNG image:
//
//   byte 0  the slot: index (modulo their number) into the file's valid
//           images, in the survey's order (costume, table, slot)
//   byte 1  bits 0-5: the transparent colour-map index plus one (0: none;
//           33 to 63 name entries no costume has); bit 6: the image gets
//           new offsets, (x + 3, y - 2) from its old ones; bit 7: the same
//           picture is submitted for the next slot in that order too
#pragma once

#include <cstddef>
#include <cstdint>

#include "lec_builder.h"

constexpr size_t kImportChoiceBytes = 2;
constexpr uint8_t kImportNewOffsets = 0x40;
constexpr uint8_t kImportNextSlotToo = 0x80;
constexpr int kImportOffsetDx = 3, kImportOffsetDy = -2;

// The choice byte 1 for a transparent index (-1 none) and the flags.
constexpr uint8_t import_choices(int transparent, uint8_t flags = 0) {
    return uint8_t(((transparent + 1) & 0x3F) | flags);
}
constexpr int import_transparent(uint8_t choices) { return int(choices & 0x3F) - 1; }

// The file, unmasked: two rooms (a CLUT and a PALS palette); costumes of
// both layouts at 16 and 32 colours, small images, slots that share a
// record, colour-map entries that share a colour (black among them), and
// one image whose runs take far more bytes than it needs, so that a
// changed costume has room to move its records.
lecb::Bytes import_fixture_file();
