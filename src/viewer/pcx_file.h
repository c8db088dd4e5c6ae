// Writing a bitmap as a PCX file, the viewer's export format.
#pragma once

#include <string>

#include "core/error.h"

struct BITMAP;

// Writes bmp as a PCX file through the library's PCX writer (at 15 to 32
// bits per pixel a 24-bit, three-plane file), whole or not at all. False
// with the reason in error, the system's ("No space left on device", ...).
// Defined in pcx_file.cpp, which the viewer's fuzz target replaces.
bool write_bitmap_pcx(const std::string &path, BITMAP *bmp, Error &error);
