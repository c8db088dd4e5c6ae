/*
 * Hashes the loaded file as it lies on disk by masking copies of its unmasked bytes again, 16 KiB
 * at a time, and pairs that hex digest with the size.
 */
#include "lec/file_identity.h"

#include <algorithm>
#include <cstring>

#include "core/sha256.h"

FileIdentity file_identity(const LecFile &file) {
    Sha256 hash;
    uint8_t piece[16384];
    for (size_t at = 0; at < file.size; at += sizeof piece) {
        const size_t n = std::min(sizeof piece, file.size - at);
        // The copy keeps the loaded bytes unmasked; masking the copy gives back the disk bytes.
        std::memcpy(piece, file.bytes.get() + at, n);
        unmask_buffer(piece, n);  // the mask is its own inverse
        hash.add(piece, n);
    }
    return FileIdentity{file.size, hex_digest(hash.finish())};
}

std::string identity_text(const FileIdentity &identity) {
    return std::to_string(identity.size) + " bytes, SHA-256 " + identity.sha256;
}
