// The decoded costume as the viewer shows it: one bitmap per valid image,
// in the colour depth of the screen, painted with the room palette.
#pragma once

#include "lec/lecfile.h"

struct BITMAP;

// Decodes the COST block of the document into costume (the core's
// decode_costume_indices) and makes one bitmap of the current colour depth
// per valid image, every colour-map index painted through makecol from
// room_palette and the pixels no run reached left black, as the bitmap is
// cleared. Expects no bitmap to be held (release_costume_bitmaps). False
// after the failure has been reported through fatal_error.
bool decode_costume(BlockLocation costume_block);

// The bitmap of a valid slot of the costume last decoded (none for others).
BITMAP *slot_bitmap(int table, int slot);

// Destroys every slot's bitmap.
void release_costume_bitmaps();
