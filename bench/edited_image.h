// An image as a person edits it, for the benchmarks that put images back:
// one pixel of an exported image takes another colour of its costume.
#pragma once

#include <cstdint>
#include <vector>

#include "document/document.h"
#include "import/import.h"

// One pixel of the image (width x height indices, row by row) to its
// predecessor's colour in the runs' column order, where it is a span of
// its own (any changed pixel if none is): the record then needs no more
// bytes, so the image goes back into its own place.
void change_one_pixel(std::vector<uint8_t> &pixels, uint16_t width, uint16_t height);

// The first image of costume 0 of file (surveyed, costume 0 with images)
// exported as vestrel-export writes it (the default transparent entry),
// one pixel changed. False when costume 0 has no image to change.
bool edited_first_image(const Document &file, ImageSubmission &image);
