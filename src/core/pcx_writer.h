// PCX files of decoded images, through the library's PCX encoder.
#pragma once

#include <string>

struct BITMAP;

// Writes bmp to path as the library's PCX writer makes it (at 15 to 32
// bits per pixel a 24-bit, three-plane, run-length encoded file), whole or
// not at all (core/whole_file.h). False after a reported failure, whose
// reason is the system's ("No space left on device", ...).
bool write_pcx_whole(const std::string &path, BITMAP *bmp);
