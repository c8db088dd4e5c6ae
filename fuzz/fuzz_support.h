// What the fuzz targets share: the decoder's lowered cap, loading an
// input as a LEC file, and the answer a target notes for replays. A
// malformed file is an expected outcome: its reason is dropped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lec/lecfile.h"

// The decoder's pixel cap while fuzzing: 64 Ki pixels, a 256 x 256 image.
// The program's cap (64 Mi pixels) lets one hostile costume ask for 256 MiB
// of images, and making, clearing and painting them held fuzz_decode to
// about 50 runs a second (3,000 at 1 Mi pixels, 9,600 at 64 Ki); encoding
// them held fuzz_export lower still. Real costumes need far less than
// either, every path of the decoder is still reached below it, and the
// cap's own check is the same code at any value.
constexpr uint64_t kFuzzPixelCap = uint64_t{1} << 16;

// Loads the input as the unmasked bytes of a LEC file. The inputs are kept
// unmasked so that the fuzzer's comparison feedback (the tags it sees in
// memcmp) lands in the input as the loader will read it; the copy is masked
// here and unmasked again by the loader. The copy is exactly size bytes
// long, so that a read one past the end is caught. False when the loader
// refused it. Notes the loader's answer: its failure, or the index.
bool fuzz_load(const uint8_t *data, size_t size, LecFile &out);

// The answer to an input: what a target found (results, failure codes,
// positions, sizes, pixels, written bytes), folded into one digest. The
// replay programs (replay_main.cpp) print it per input, so that a 32-bit
// and a 64-bit build can be held to the same answers; a value is noted as
// 64 bits whatever its type, so that the width of size_t does not enter
// it. Under libFuzzer the notes cost nothing: they compile to nothing.
#ifdef VESTREL_FUZZ_REPLAY
void fuzz_note(uint64_t value);
void fuzz_note_bytes(const void *bytes, size_t size);
// The digest since the last reset, and a fresh start.
uint64_t fuzz_answer_reset();
#else
inline void fuzz_note(uint64_t) {}
inline void fuzz_note_bytes(const void *, size_t) {}
#endif
