// Which LEC file, exactly: its size and the SHA-256 of its bytes as they
// lie on disk (masked), as sha256sum gives it. An export records it, so
// that images are put back into the file they were taken from and not
// into another version of it.
#pragma once

#include <cstdint>
#include <string>

#include "lec/lecfile.h"

struct FileIdentity {
    uint64_t size = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits
    bool operator==(const FileIdentity &other) const { return size == other.size && sha256 == other.sha256; }
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};

// The identity of the loaded file, from its unmasked bytes masked again
// piece by piece (the file is not copied).
FileIdentity file_identity(const LecFile &file);

// "123456 bytes, SHA-256 0123abcd...": an identity in messages.
std::string identity_text(const FileIdentity &identity);
