// Fuzz target: load and index a LEC file from memory.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "lec/lecfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // One file for every input, as a program keeps one: its index's
    // memory is reused.
    static LecFile lec;
    if (fuzz_load(data, size, lec)) {
        // Every entry must name a COST block inside the buffer.
        const ByteView file = lec.view();
        for (int32_t i = 0; i < lec.index.count; ++i) {
            if (!file.tag_is(lec.index.entries[i].costume_block, "COST")) __builtin_trap();
        }
    }
    return 0;
}
