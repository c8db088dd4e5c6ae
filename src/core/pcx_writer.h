// PCX files of decoded images, through the library's PCX encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BITMAP;

// Encodes bmp as the library's PCX writer makes it (at 15 to 32 bits per
// pixel a 24-bit, three-plane, run-length encoded file) into out. False
// after a reported failure.
bool encode_pcx(BITMAP *bmp, std::vector<uint8_t> &out);

// The same, written whole or not at all as the file path
// (core/whole_file.h). False after a reported failure, whose reason is the
// system's ("No space left on device", ...).
bool write_pcx_whole(const std::string &path, BITMAP *bmp);
