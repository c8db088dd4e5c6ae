// The pictures the exporter writes, composed from a costume decoded as
// colour-map indices (decode_costume_indices): still images, the sprite
// sheet, the animations, and colour images for PCX files.
#pragma once

#include <cstdint>
#include <vector>

#include "encoders/pcx_writer.h"
#include "lec/costume.h"
#include "encoders/gif_writer.h"
#include "encoders/png_writer.h"
#include "model/survey.h"

// A valid slot's indices with the costume's colours. The transparent index
// (-1 for none) only counts when the costume has it. The image points into
// the slot's pixels.
IndexedImage slot_image(const CostumeSurvey &s, const ImageSlot &slot, int transparent);

// The costume's sheet (see SheetLayout): pixels receives its indices. Its
// palette is the costume's colours, then one more entry for the background
// between and around the images, always transparent and bright magenta
// (the library's mask colour) for tools that ignore alpha. costume must be
// the one surveyed, decoded.
IndexedImage sheet_image(const CostumeSurvey &s, const Costume &costume, int transparent,
                         std::vector<uint8_t> &pixels);

// GIF stores delays in hundredths of a second: 100 / fps, rounded to the
// nearest (10 fps: 10, 3 fps: 33, 40 fps: 3, 50 fps: 2). Sheet data gives
// the same delay in milliseconds, so both play at one speed.
int frame_delay_cs(int fps);

// The images of sheet row `row` (one table) as an animation on the sheet's
// cell: every frame at its offsets from the reference point, which lies
// where it lies in the sheet's cells, so the GIFs of a costume line up
// with each other and with its sheet. The palette is the costume's
// colours in colour-map order, then one entry (bright magenta) for the
// transparent surroundings, so that every colour-map index keeps its
// colour when none is transparent; pixels of colour-map index
// `transparent` (-1 none) become that entry too. Each frame covers its image's box and is disposed
// of (restored to the transparent background) before the next. Frames
// point into the decoded images, or into storage when pixels must change.
GifAnimation table_animation(const CostumeSurvey &s, const Costume &costume, int row, int transparent, int fps,
                             std::vector<std::vector<uint8_t>> &storage);

// The slot as a PCX file sees it: its indices and the costume's colours,
// pixel for pixel what the viewer paints at 32 bits per pixel (pixels no
// run reached black). palette receives the 256 colours; the image points
// into it and into the slot's pixels.
PcxImage pcx_image(const CostumeSurvey &s, const ImageSlot &slot, RgbColor (&palette)[256]);
