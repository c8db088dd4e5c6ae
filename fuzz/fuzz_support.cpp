#include "fuzz_support.h"

#include <cstdlib>

bool fuzz_load(const uint8_t *data, size_t size, LecFile &out) {
    ByteBuffer copy = copy_to_buffer(data, size);
    if (!copy) std::abort();
    unmask_buffer(copy.get(), size);  // masks: the same XOR
    Error error;
    return adopt_lec_buffer(std::move(copy), size, out, error);
}
