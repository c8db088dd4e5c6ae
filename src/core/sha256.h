// SHA-256 (FIPS 180-4): the digest that names a file's exact bytes, so
// that a folder of images can say which file it was exported from.
//
// Plain C++ on 32-bit words: every build (32- and 64-bit, MinGW,
// Emscripten) gives the same digest. Bytes may come in pieces of any size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
public:
    Sha256();
    void add(const uint8_t *bytes, size_t count);
    // The digest of everything added; the object is spent afterwards.
    std::array<uint8_t, 32> finish();

private:
    void compress(const uint8_t *block);

    uint32_t state_[8];
    uint8_t pending_[64];
    size_t pending_count_ = 0;
    uint64_t total_ = 0;  // bytes added
};

// A digest as 64 lower-case hexadecimal digits, as sha256sum writes it.
std::string hex_digest(const std::array<uint8_t, 32> &digest);
// The digest of bytes, in hexadecimal.
std::string sha256_hex(const uint8_t *bytes, size_t count);
