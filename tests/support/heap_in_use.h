// How much memory the process holds on its heap, for tests that check
// that something was refused without being allocated.
#pragma once

#include <cstddef>

// Bytes the process holds on its heap now (the sanitizer's allocator keeps
// its own count; glibc's arenas and mmapped chunks otherwise; on Windows
// the blocks in use of the C library's heap).
size_t heap_in_use();
