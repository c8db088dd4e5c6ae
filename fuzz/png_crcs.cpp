/*
 * Walks the chunks after the 8-byte PNG signature and rewrites each whole chunk's CRC, stopping at
 * the first chunk whose length runs past the buffer.
 */
#include "png_crcs.h"

#include <zlib.h>

#include <cstddef>

namespace {

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

void fix_png_crcs(std::vector<uint8_t> &png) {
    size_t pos = 8;
    while (pos + 12 <= png.size()) {
        const uint32_t length = be32(&png[pos]);
        if (length > png.size() - pos - 12) break;
        // The CRC covers the type and data but not the length, so a 13-byte IHDR hashes 17 bytes
        // from pos + 4.
        const uLong crc = crc32(0, &png[pos + 4], uInt(length + 4));
        uint8_t *at = &png[pos + 8 + length];
        at[0] = uint8_t(crc >> 24);
        at[1] = uint8_t(crc >> 16);
        at[2] = uint8_t(crc >> 8);
        at[3] = uint8_t(crc);
        pos += size_t(length) + 12;
    }
}
