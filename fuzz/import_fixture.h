// The LEC file that fuzz_import puts pictures into, and the framing of its
// input; shared with the seed writer, whose seeds are pictures of this
// file's slots.
//
// The input is two bytes of choices followed by the bytes of a PNG image:
//
//   byte 0  the slot: below kImportBadSlotChoice an index (modulo their
//           number) into the file's valid images, in the survey's order
//           (costume, table, slot); from it on, one of kImportBadSlots,
//           which the import must refuse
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

// Slots that the file has not, (costume, table, slot): out of every range
// a caller could pass, and a slot without an image.
struct ImportSlotKey {
    int costume, table, slot;
};
constexpr ImportSlotKey kImportBadSlots[] = {{0, -1, 0}, {0, 0, -1},  {0, 16, 0}, {0, 0, 256},
                                             {-1, 0, 0}, {4, 0, 0},   {0, 1, 0},  {1, 2, 0}};
constexpr uint8_t kImportBadSlotChoice = 256 - sizeof kImportBadSlots / sizeof kImportBadSlots[0];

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
