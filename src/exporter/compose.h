// The pictures the exporter writes, composed from a costume decoded as
// colour-map indices (decode_costume_indexed): still images, the sprite
// sheet, and 32-bit colour bitmaps for PCX files.
#pragma once

#include <cstdint>
#include <vector>

#include "exporter/png_writer.h"
#include "exporter/survey.h"

struct BITMAP;

// A slot's 8-bit bitmap of colour-map indices with the costume's colours.
// The transparent index (-1 for none) only counts when the costume has it.
// The image points into bmp.
IndexedImage slot_image(const CostumeSurvey &s, BITMAP *bmp, int transparent);

// The costume's sheet (see SheetLayout): pixels receives its indices. Its
// palette is the costume's colours, then one more entry for the background
// between and around the images, always transparent and bright magenta
// (the library's mask colour) for tools that ignore alpha. The costume
// decoded must be the one surveyed.
IndexedImage sheet_image(const CostumeSurvey &s, int transparent, std::vector<uint8_t> &pixels);

// A 32-bit bitmap of the slot's colours, pixel for pixel what the viewer's
// decoder paints at 32 bits per pixel (pixels no run reached black), for
// the PCX writer. Null when memory runs out. The caller destroys it.
BITMAP *colour_bitmap(const CostumeSurvey &s, BITMAP *indices);
