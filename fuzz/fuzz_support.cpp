/*
 * Loads a fuzz input as a LEC file and, in replay builds, folds every noted value into one running
 * FNV-1a digest. fuzz_load masks its own copy, hands it to the loader, then notes the index's
 * counts and each entry's fields; fuzz_note widens a value to eight bytes for fuzz_note_bytes, and
 * fuzz_answer_reset hands back the digest and restarts it for the next input.
 */
#include "fuzz_support.h"

#include <cstdlib>

bool fuzz_load(const uint8_t *data, size_t size, LecFile &out) {
    ByteBuffer copy = copy_to_buffer(data, size);
    // A failed copy stops the run instead of counting as a refused file.
    if (!copy) std::abort();
    unmask_buffer(copy.get(), size);  // masks: the same XOR
    Error error;
    if (!adopt_lec_buffer(std::move(copy), size, out, error)) {
        fuzz_note(uint64_t(error.code));
        return false;
    }
    fuzz_note(uint64_t(out.index.count));
    fuzz_note(uint64_t(out.index.room_count));
    for (int32_t i = 0; i < out.index.count; ++i) {
        const CostumeEntry &e = out.index.entries[size_t(i)];
        // kNoBlock is SIZE_MAX, which differs with the width of size_t.
        fuzz_note(e.costume_block == kNoBlock ? ~uint64_t{0} : uint64_t(e.costume_block));
        fuzz_note(e.palette_block == kNoBlock ? ~uint64_t{0} : uint64_t(e.palette_block));
        fuzz_note(uint64_t(e.room));
        fuzz_note(uint64_t(e.palette_kind));
    }
    return true;
}

#ifdef VESTREL_FUZZ_REPLAY
namespace {
// FNV-1a, 64 bits, over the little-endian bytes of each value.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
// Shared by every note until fuzz_answer_reset restarts it.
uint64_t answer = kFnvOffset;
}  // namespace

void fuzz_note_bytes(const void *bytes, size_t size) {
    const auto *p = static_cast<const uint8_t *>(bytes);
    for (size_t i = 0; i < size; ++i) answer = (answer ^ p[i]) * kFnvPrime;
}

void fuzz_note(uint64_t value) {
    uint8_t bytes[8];
    // Byte i holds bits 8i to 8i+7, so 0x0102 is noted as 02 01 00 00 00 00 00 00 on any host.
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(value >> (8 * i));
    fuzz_note_bytes(bytes, sizeof bytes);
}

uint64_t fuzz_answer_reset() {
    const uint64_t digest = answer;
    answer = kFnvOffset;
    return digest;
}
#endif
