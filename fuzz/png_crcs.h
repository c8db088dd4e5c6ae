// libpng refuses a chunk whose CRC is wrong, so a mutation rarely gets
// past the first chunk it touches: the targets that read PNG images set
// the CRC of every whole chunk to its bytes before reading.
#pragma once

#include <cstdint>
#include <vector>

// Sets the CRC of each whole chunk after the signature.
void fix_png_crcs(std::vector<uint8_t> &png);
