#include "fuzz_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "costume/costume.h"
#include "resfile/lecfile.h"
#include "core/error.h"

void fuzz_start() { set_costume_pixel_cap(kFuzzPixelCap); }

bool fuzz_load(const uint8_t *data, size_t size) {
    auto *copy = static_cast<uint8_t *>(std::malloc(size));
    if (!copy && size != 0) std::abort();
    if (size != 0) std::memcpy(copy, data, size);
    unmask_buffer(copy, size);  // masks: the same XOR
    clear_last_error();
    return load_lec_buffer(copy, size);
}
